// lanectl's entry point: hands the arguments to the subcommand table.
#include "Subcommand.h"
#include "Version.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--version" || args[0] == "-v")) {
        std::cout << "lanectl " << parklane::VersionText() << "\n";
        return 0;
    }
    return parklane::lanectl::RunLanectl(args, std::cout, std::cerr);
}
