// zentlib-config: see tools/config/config_tool.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/config/config_tool.h"

int main(int argc, char** argv) {
    // argv[0] is the program's own name, so args[0] becomes the command, if given.
    std::vector<std::string> args(argv + 1, argv + argc);
    return ZentlibTools::RunConfigTool(args, std::cout, std::cerr);
}
