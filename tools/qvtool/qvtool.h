// qvtool, the command-line companion of Quorvane: every database scriptable and checkable
// without the windows.
//
//   qvtool COMMAND ... [--help]
//
// Each command is one entry of a table (qvtool.cc) and runs from a function of its own. A command
// that fails prints one line, "qvtool COMMAND: what went wrong", on the error stream, with the
// ISAM layer's message where there is one, and returns non-zero: 1 when the command failed (or
// `check` found a problem, or `find` found nothing), 2 when the command line is wrong.
#pragma once

#include <iostream>
#include <string>
#include <vector>

// Runs one command line (without the program's name). Every database it opens is closed again.
int RunQvtool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err);
