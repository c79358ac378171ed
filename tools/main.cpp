// lanectl's entry point: hands the arguments to the subcommand table.
#include "Subcommand.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return parklane::lanectl::RunLanectl(args, std::cout, std::cerr);
}
