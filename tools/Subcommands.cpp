// The dispatcher that runs one of lanectl's subcommands, and the help that lists them.
#include "Subcommand.h"

#include "Arguments.h"
#include "BuildCommand.h"
#include "NumberRules.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <sstream>

namespace parklane::lanectl {

std::string FlushOutput(std::ostream& out) {
    // A long text fails in the write that overflows the stream's buffer, before the flush: errno
    // then still holds that write's reason, which a reset here would lose.
    if (out) {
        errno = 0;
        out.flush();
        if (out) {
            return {};
        }
    }
    const int error = errno;
    return error != 0 ? std::strerror(error) : "the output was refused";
}

namespace {

const Subcommand* FindSubcommand(std::string_view name) {
    const auto& table = Subcommands();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const Subcommand& s) { return name == s.name; });
    return it == table.end() ? nullptr : &*it;
}

const Subcommand& RequireSubcommand(const std::string& name) {
    if (const Subcommand* sub = FindSubcommand(name)) {
        return *sub;
    }
    throw UsageError("unknown COMMAND " + Quoted(name) + "; lanectl --help lists the commands");
}

bool IsHelpOption(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

} // namespace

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
            "lanectl help COMMAND, or lanectl COMMAND --help, shows one command's usage.\n"
            "lanectl --version prints the version and the commit it was built from.\n"
            "Exit status: 0 done, 1 a negative answer (see above) or a failure, 2 a usage "
            "error.\n"
            "\n";
    text += BuildHelpText();
    return text;
}

std::string SubcommandHelp(const Subcommand& sub) {
    if (sub.help != nullptr) {
        return sub.help();
    }
    std::string text = "Usage:\n";
    for (const std::string& form : sub.synopsis) {
        text += "  lanectl " + form + "\n";
    }
    std::string summary = sub.summary;
    if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') {
        summary[0] = static_cast<char>(summary[0] - 'a' + 'A');
    }
    text += '\n';
    text += summary;
    text += ".\n";
    if (sub.details != nullptr) {
        text += '\n';
        text += sub.details;
    }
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
        if (IsHelpOption(args[0]) || (args[0] == "help" && args.size() == 1)) {
            buffer << HelpText();
        } else if (args[0] == "help") {
            if (args.size() > 2) {
                throw UsageError("help takes one COMMAND, not " + Quoted(args[2]));
            }
            buffer << SubcommandHelp(RequireSubcommand(args[1]));
        } else {
            const Subcommand& sub = RequireSubcommand(args[0]);
            const Args rest = args.subspan(1);
            if (std::any_of(rest.begin(), rest.end(), IsHelpOption)) {
                buffer << SubcommandHelp(sub);
            } else {
                try {
                    status = sub.run(rest, sub.live ? out : buffer);
                } catch (const UsageError& e) {
                    throw UsageError(std::string(sub.name) + ": " + e.what() + "; lanectl help " +
                                     sub.name + " shows its usage");
                }
            }
        }
        out << buffer.str();
        if (const std::string failure = FlushOutput(out); !failure.empty()) {
            throw OutputError(failure);
        }
        return status;
    } catch (const OutputError& e) {
        err << "lanectl: cannot write to standard output: " << e.what() << '\n';
        return ExitNegative;
    } catch (const UsageError& e) {
        err << "lanectl: " << EscapedForMessage(e.what()) << '\n';
        return ExitUsage;
    } catch (const std::exception& e) {
        err << "lanectl: " << EscapedForMessage(e.what()) << '\n';
        return ExitNegative;
    }
}

} // namespace parklane::lanectl
