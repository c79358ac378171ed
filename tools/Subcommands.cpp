// The dispatcher that runs one of lanectl's subcommands, and the help that lists them.
#include "Subcommand.h"

#include "BuildCommand.h"

#include <algorithm>
#include <exception>
#include <sstream>

namespace parklane::lanectl {

std::string HelpText() {
    std::string text = "Usage: lanectl COMMAND ARG...\n"
                       "Builds, decodes and parses the frames of the car-park lane's devices.\n"
                       "\n"
                       "Commands:\n";
    for (const Subcommand& sub : Subcommands()) {
        for (const std::string& form : sub.synopsis) {
            text += "  lanectl " + form + "\n";
        }
        text += "      " + std::string(sub.summary) + "\n";
    }
    text += "\n"
            "HEX: bytes with or without blanks (55D544 or \"55 D5 44\"), in one or more "
            "arguments.\n"
            "Exit status: 0 done, 1 a negative answer (see above), 2 a usage error.\n"
            "\n";
    text += BuildHelpText();
    return text;
}

int RunLanectl(Args args, std::ostream& out, std::ostream& err) {
    // Output is held back until the subcommand has succeeded, so that a usage error leaves
    // standard output empty.
    std::ostringstream buffer;
    try {
        if (args.empty()) {
            throw UsageError("missing COMMAND; lanectl --help lists the commands");
        }
        int status = ExitDone;
        if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
            buffer << HelpText();
        } else {
            const auto& table = Subcommands();
            const auto it = std::find_if(table.begin(), table.end(),
                                         [&](const Subcommand& s) { return args[0] == s.name; });
            if (it == table.end()) {
                throw UsageError("unknown COMMAND '" + args[0] +
                                 "'; lanectl --help lists the commands");
            }
            try {
                status = it->run(args.subspan(1), it->live ? out : buffer);
            } catch (const UsageError& e) {
                throw UsageError(std::string(it->name) + ": " + e.what());
            }
        }
        out << buffer.str();
        out.flush();
        return status;
    } catch (const UsageError& e) {
        err << "lanectl: " << e.what() << '\n';
        return ExitUsage;
    } catch (const std::exception& e) {
        err << "lanectl: " << e.what() << '\n';
        return ExitNegative;
    }
}

} // namespace parklane::lanectl
