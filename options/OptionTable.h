// The options of a program's command line as one table that the program reads them by, its help
// lists and its manual page is made from, so that none of the three can leave one out. No Qt.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace parklane {

struct OptionInfo {
    const char* name;            // the long name without its dashes: "picture-dir"
    const char* value = nullptr; // what follows it, as the help calls it ("DIR"); none: a switch
    const char* help = "";       // one paragraph, a sentence or more
    const char* shortName = nullptr; // "h" for -h, or none
    bool hidden = false;             // read, but left out of the help and the manual page
};

// The option in the table whose long name (or short name) the argument is; null when there is
// none. `dashes` is how the table's options are written:
// "--" for the programs' own, "-" for Qt's.
const OptionInfo* FindOption(std::span<const OptionInfo> table, std::string_view argument,
                             std::string_view dashes = "--");

// The option as its help line starts: "--picture-dir DIR", "-h, --help".
std::string OptionSynopsis(const OptionInfo& option, std::string_view dashes = "--");

// Text set in a manual page (roff): backslashes and hyphens escaped, and a line that would
// start with a request ('.' or '\'') kept as text.
std::string RoffText(std::string_view text);

// The options that are not hidden as a list of a manual page, one tagged paragraph (.TP) each:
// the option in bold, its value in italics, then its help.
std::string ManPageOptionList(std::span<const OptionInfo> table, std::string_view dashes = "--");

} // namespace parklane
