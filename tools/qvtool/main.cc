// qvtool: see qvtool.h.
#include <iostream>
#include <string>
#include <vector>

#include "qvtool.h"

int main(int argc, char** argv) {
    // The program name is left out; RunQvtool's result is the exit status.
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunQvtool(args, std::cin, std::cout, std::cerr);
}
