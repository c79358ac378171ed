// lanectl's entry point: hands the arguments to the subcommand table.
#include "Subcommand.h"

#ifdef LANECTL_WITH_LINKS
#include "LinkCommands.h"
#endif

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef LANECTL_WITH_LINKS
    parklane::lanectl::AddSubcommand(parklane::lanectl::SendSubcommand);
    parklane::lanectl::AddSubcommand(parklane::lanectl::SimSubcommand);
#endif
    return parklane::lanectl::RunLanectl(args, std::cout, std::cerr);
}
