// Reading of lanectl's arguments: hex bytes, numbers and flags. Every fault raises UsageError.
#pragma once

#include "tools/Subcommand.h"

#include "options/NumberRules.h"
#include "protocol/Bytes.h"
#include "protocol/Wording.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parklane::lanectl {

// Hex bytes from one or more arguments, each with or without blanks: "55D544" or "55 D5 44".
// Each blank-separated group holds an even number of hex digits. An empty argument adds no byte.
Bytes ParseHexArguments(Args args);

// A number of the rule's kind; a number that does not keep the rule is a usage error whose
// text names `what` and says the rule's range.
std::int64_t ParseNumberArgument(std::string_view text, const WholeNumberRule& rule,
                                 std::string_view what);
double ParseNumberArgument(std::string_view text, const DecimalNumberRule& rule,
                           std::string_view what);

// A number for a one-byte field (ADDRESS, CODE, BOARD, COMMAND): decimal or 0x hex from 0 to
// 4294967295, of which the low eight bits are kept. `what` names the field in errors.
std::uint8_t ParseByteArgument(std::string_view text, std::string_view what);

// A signed 32-bit number (ARGUMENT): decimal or 0x hex, with an optional leading '-'.
std::int32_t ParseInt32Argument(std::string_view text, std::string_view what);

// Text from the command line as a usage error may show it: quoted, control characters escaped.
std::string Quoted(std::string_view text);

// The option of the subcommand's table that arg is; a usage error "unknown option 'ARG'" when it
// is none of them.
const OptionInfo& RequireOption(const Subcommand& subcommand, const std::string& arg);

// The options of decode and parse.
inline constexpr OptionInfo InputOptionList[] = {
    {"json", nullptr, "the result as one JSON object (one per line with --file)."},
    {"file", "PATH",
     "one result line for every line of PATH (- reads standard input): lines as HEX or LOG-LINE, "
     "or a log the console saved as text or as CSV; a line that is not bytes gets \"error: ...\" "
     "as its result, a notice of the console \"notice: ...\". Exit status 1 when any line gave a "
     "negative answer or an error."},
    {"language", "LANG",
     "the language of the text: en (English, the default, as scripts read it) or zh_CN (Chinese, "
     "as the console shows it). JSON keeps its keys and names in either; its problems, faults and "
     "reasons follow the language."},
};

// What decode and parse take besides their bytes.
struct InputOptions {
    bool json = false;               // --json
    std::optional<std::string> file; // --file PATH: one line to read per line of PATH, - for stdin
    TextLanguage language = TextLanguage::English; // --language LANG
    std::vector<std::string> rest;                 // everything else, in order
};

// Takes --json (anywhere), --file PATH and --language LANG out of args; any other argument that
// starts with "--" is a usage error.
InputOptions TakeInputOptions(Args args);

// The bytes of one line as the log shows it, or as "copy with times" copies it, or bare hex:
// the time and the "发送 IP:" / "接收 IP:" prefix are left out. Throws UsageError when the rest
// is not hex bytes.
Bytes BytesOfLogLine(std::string_view line);

} // namespace parklane::lanectl
