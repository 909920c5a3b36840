// qvtool form new, form show and create: definitions and the database made from one.
#pragma once

#include "command_line.h"

int RunFormNew(const Invocation& invocation, Io& io);
int RunFormShow(const Invocation& invocation, Io& io);
int RunCreate(const Invocation& invocation, Io& io);
