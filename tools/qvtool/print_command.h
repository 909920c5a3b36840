// qvtool print: records printed to a PDF file, one a page, laid out by the database's printer
// definition as the program prints them.
#pragma once

#include "command_line.h"

int RunPrint(const Invocation& invocation, Io& io);
