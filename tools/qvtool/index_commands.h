// qvtool index define, index list and reindex: the named indexes of a database.
#pragma once

#include "command_line.h"

int RunIndexDefine(const Invocation& invocation, Io& io);
int RunIndexList(const Invocation& invocation, Io& io);
int RunReindex(const Invocation& invocation, Io& io);
