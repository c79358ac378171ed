// The dispatcher that runs one of lanectl's subcommands, and the help that lists them.
#include "tools/Subcommand.h"

#include "options/NumberRules.h"
#include "tools/Arguments.h"
#include "tools/BuildCommand.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <sstream>

namespace parklane::lanectl {

std::string FlushOutput(std::ostream& out) {
    // A long text fails in the write that overflows the stream's buffer, before the flush: errno
    // then still holds that write's reason, which a reset here would lose.
    if (out) {
        // errno is cleared so that a value left over from some earlier call is not reported as the
        // reason this flush failed.
        errno = 0;
        out.flush();
        if (out) {
            return {};
        }
    }
    const int error = errno;
    // When the stream failed without setting errno, the text is generic rather than empty, so the
    // caller still sees a failure.
    return error != 0 ? std::strerror(error) : "the output was refused";
}

namespace {

// Linear search over the static table; the pointer stays valid for the whole run, and with
// duplicate names the first entry wins.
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

constexpr OptionInfo LanectlOptions[] = {
    {"help", nullptr,
     "Prints the commands and exits; lanectl help COMMAND, or lanectl COMMAND --help, prints one "
     "command's usage.",
     "h"},
    {"version", nullptr, "Prints the version and the commit it was built from, and exits.", "v"},
    // The manual page's COMMANDS and OPTIONS sections are made from the tables at build time.
    {"help-man", nullptr, "Prints the manual page's COMMANDS and OPTIONS sections (roff).", nullptr,
     true},
};

// Words in lines of at most 98 bytes; a line that goes on is indented by two blanks.
std::string Wrapped(const std::string& text) {
    // Trace: with 95 bytes on a line, a 3-byte word gives 95 + 1 + 3 = 99 > 98, so it starts a new
    // line at length 2 after its indent. A single word longer than 98 bytes is never split.
    constexpr std::size_t Width = 98;
    std::string wrapped;
    std::size_t lineLength = 0;
    std::size_t start = 0;
    // The <= lets a final word that ends at text.size() be taken; two blanks in a row give an
    // empty word, which keeps one blank in the output.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view word(text.data() + start, end - start);
        if (lineLength > 0 && lineLength + 1 + word.size() > Width) {
            wrapped += "\n  ";
            lineLength = 2;
        } else if (lineLength > 0) {
            wrapped += ' ';
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
        // Skips the blank that ended the word; after the last word end is text.size(), so start
        // passes it and the loop ends.
        start = end + 1;
    }
    return wrapped;
}

// A subcommand's options as its help lists them: "--wait MS: how long ...".
std::string OptionsHelp(const Subcommand& sub) {
    std::string text;
    for (const OptionInfo& option : sub.options) {
        // Hidden options are read by the subcommand but left out of its help text.
        if (!option.hidden) {
            text += Wrapped(OptionSynopsis(option) + ": " + option.help) + "\n";
        }
    }
    return text;
}

// Text of the help as a manual page sets it: each line a line of its own, a line that starts
// with blanks going on from the one before.
std::string ManPageLines(const std::string& text) {
    std::string roff;
    std::size_t start = 0;
    // The < here means a final newline adds no empty line, so no trailing .sp is emitted.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) {
            roff += ".sp\n";
        } else {
            // An unindented line gets a .br so that it starts a line of its own, except at the
            // start or right after .sp; indented lines get none and so run on from the line
            // before.
            if (first == 0 && !roff.empty() && !roff.ends_with(".sp\n")) {
                roff += ".br\n";
            }
            roff += RoffText(line.substr(first)) + "\n";
        }
        start = end + 1;
    }
    return roff;
}

} // namespace

std::span<const OptionInfo> LanectlOptionTable() {
    return LanectlOptions;
}

std::string ManPageSections() {
    std::string roff = ".SH COMMANDS\n";
    for (const Subcommand& sub : Subcommands()) {
        for (std::size_t i = 0; i < sub.synopsis.size(); ++i) {
            // The first form opens the entry with .TP, and each further form is stacked under the
            // same tag with .TQ.
            roff += i == 0 ? ".TP\n" : ".TQ\n";
            roff += "\\fBlanectl " + RoffText(sub.synopsis[i]) + "\\fR\n";
        }
        std::string summary = sub.summary;
        // summary[0] is read unchecked, so every subcommand's summary must be non-empty here; the
        // period is added below, so summaries carry none.
        summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
        roff += RoffText(summary) + ".\n";
        std::string more;
        if (sub.help != nullptr) {
            // A help made from a table (the forms of build): what follows its usage and summary,
            // line for line.
            const std::string help = sub.help();
            // Everything after the first blank line of a table-made help is set with .nf and .fi
            // to keep its line breaks; a help with no blank line adds nothing.
            const std::size_t body = help.find("\n\n");
            if (body != std::string::npos) {
                more = ".nf\n" + RoffText(help.substr(body + 2)) + ".fi\n";
            }
        } else if (sub.details != nullptr) {
            more = ManPageLines(sub.details);
        }
        // The indented .RS block is written only when there is an option list or extra text to put
        // in it.
        if (!sub.options.empty() || !more.empty()) {
            roff += ".RS\n";
            roff += ManPageOptionList(sub.options);
            if (!more.empty()) {
                roff += ".PP\n" + more;
            }
            roff += ".RE\n";
        }
    }
    roff += ".SH OPTIONS\n";
    roff += ManPageOptionList(LanectlOptions);
    return roff;
}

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
    // A table-made help replaces the whole generated usage text.
    if (sub.help != nullptr) {
        return sub.help();
    }
    std::string text = "Usage:\n";
    for (const std::string& form : sub.synopsis) {
        text += "  lanectl " + form + "\n";
    }
    std::string summary = sub.summary;
    // Only an ASCII lowercase first letter is raised, so a summary that begins otherwise stays as
    // it is.
    if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') {
        summary[0] = static_cast<char>(summary[0] - 'a' + 'A');
    }
    text += '\n';
    text += summary;
    text += ".\n";
    if (!sub.options.empty() || sub.details != nullptr) {
        text += '\n';
        text += OptionsHelp(sub);
        if (sub.details != nullptr) {
            text += sub.details;
        }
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
        // --help or -h as the first argument wins over anything that follows; bare "help" gives
        // the same text.
        if (IsHelpOption(args[0]) || (args[0] == "help" && args.size() == 1)) {
            buffer << HelpText();
        } else if (args[0] == "--help-man" && args.size() == 1) {
            buffer << ManPageSections();
        } else if (args[0] == "help") {
            if (args.size() > 2) {
                throw UsageError("help takes one COMMAND, not " + Quoted(args[2]));
            }
            // args[1] exists here, because "help" alone was taken by the first branch.
            buffer << SubcommandHelp(RequireSubcommand(args[1]));
        } else {
            const Subcommand& sub = RequireSubcommand(args[0]);
            const Args rest = args.subspan(1);
            // A --help or -h anywhere after the command name shows its usage and does not run it,
            // even when it stands where an option's value would go.
            if (std::any_of(rest.begin(), rest.end(), IsHelpOption)) {
                buffer << SubcommandHelp(sub);
            } else {
                try {
                    // A live subcommand writes straight to out, so its lines appear as they
                    // happen; the others write to buffer, and a throw discards what they wrote.
                    status = sub.run(rest, sub.live ? out : buffer);
                } catch (const UsageError& e) {
                    // Only a usage error gets the command's name and the pointer to its help, for
                    // example "sim: unknown option '--x'; lanectl help sim shows its usage".
                    throw UsageError(std::string(sub.name) + ": " + e.what() + "; lanectl help " +
                                     sub.name + " shows its usage");
                }
            }
        }
        // After a live run buffer is empty, and this flush only checks that out took everything.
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
