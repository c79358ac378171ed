// The subcommands of lanectl: how one is described and run, and the usage error they raise.
#pragma once

#include "options/OptionTable.h"

#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace parklane::lanectl {

// The arguments after the subcommand's name, as the shell gave them.
using Args = std::span<const std::string>;

// Bad input on the command line: lanectl prints the text on one line and exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Standard output could not take what lanectl wrote (closed, full, a broken line): lanectl
// says so on one line and exits with 1, so that no lost output passes for success.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Flushes out. Returns an empty text when everything written so far reached it, or the
// system's reason why not ("No space left on device").
std::string FlushOutput(std::ostream& out);

// Exit status of a subcommand that did its work; 1 reports a negative answer (no reply decoded,
// a frame that is not valid), 2 is kept for usage errors.
inline constexpr int ExitDone = 0;
inline constexpr int ExitNegative = 1;
inline constexpr int ExitUsage = 2;

struct Subcommand {
    const char* name;
    // Lines of the help that show the forms, each without the leading "lanectl ".
    std::vector<std::string> synopsis;
    const char* summary;
    // Writes the result to out and returns the exit status; throws UsageError on bad input.
    // Nothing written to out reaches standard output when it throws.
    int (*run)(Args args, std::ostream& out);
    // A live subcommand (send, sim) writes to standard output as things happen instead of once
    // at the end; it must raise every UsageError before it writes anything.
    bool live = false;
    // More of "lanectl help NAME" after the forms and the summary: options, input forms.
    const char* details = nullptr;
    // The whole of "lanectl help NAME", for a subcommand whose help is made from a table.
    std::string (*help)() = nullptr;
    // Every option the subcommand reads: it refuses any other, and its help and the manual page
    // list these.
    std::vector<OptionInfo> options = {};
};

// Every subcommand, in the order the help lists them. A new subcommand lives in a file of its
// own and is added to the table in SubcommandTable.cpp, which is part of the program itself.
const std::vector<Subcommand>& Subcommands();

// Runs "lanectl ARGS...": output to out, a usage error as one line to err. Returns the exit
// status.
int RunLanectl(Args args, std::ostream& out, std::ostream& err);

// lanectl's own options (--help, --version), which stand before any COMMAND.
std::span<const OptionInfo> LanectlOptionTable();

// The full help text of lanectl --help.
std::string HelpText();
// The manual page's COMMANDS and OPTIONS sections (roff), made from the subcommand table and the
// option tables (lanectl --help-man).
std::string ManPageSections();
// The usage of one subcommand: lanectl help NAME, lanectl NAME --help.
std::string SubcommandHelp(const Subcommand& subcommand);

} // namespace parklane::lanectl
