// qvtool info, list, find, add and delete: a database and its records.
#pragma once

#include "command_line.h"

int RunInfo(const Invocation& invocation, Io& io);
int RunList(const Invocation& invocation, Io& io);
int RunFind(const Invocation& invocation, Io& io);
int RunAdd(const Invocation& invocation, Io& io);
int RunDelete(const Invocation& invocation, Io& io);
