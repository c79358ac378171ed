// Reading of lanectl's arguments: hex bytes, numbers and flags.
#include "tools/Arguments.h"

#include "commands/FrameForms.h"
#include "protocol/LogLines.h"

namespace parklane::lanectl {

// Passes the text through unchanged to QuotedForMessage, so lanectl's usage errors quote text the
// same way the shared messages do.
std::string Quoted(std::string_view text) {
    return QuotedForMessage(text);
}

// Any NumberError from the shared rule check becomes a UsageError with the same text, so a bad
// number ends the command as a usage fault.
std::int64_t ParseNumberArgument(std::string_view text, const WholeNumberRule& rule,
                                 std::string_view what) {
    try {
        return ParseNumber(text, rule, what);
    } catch (const NumberError& e) {
        throw UsageError(e.what());
    }
}

double ParseNumberArgument(std::string_view text, const DecimalNumberRule& rule,
                           std::string_view what) {
    try {
        return ParseNumber(text, rule, what);
    } catch (const NumberError& e) {
        throw UsageError(e.what());
    }
}

// A FrameFormError from the shared hex reader becomes a UsageError with its message unchanged.
Bytes ParseHexArguments(Args args) {
    try {
        return ParseHexTexts(args);
    } catch (const FrameFormError& e) {
        throw UsageError(e.what());
    }
}

std::uint8_t ParseByteArgument(std::string_view text, std::string_view what) {
    // The mask keeps only the low eight bits of whatever ByteField accepts: 0x1FF gives 0xFF and
    // 256 gives 0.
    return static_cast<std::uint8_t>(ParseNumberArgument(text, rules::ByteField, what) & 0xFF);
}

std::int32_t ParseInt32Argument(std::string_view text, std::string_view what) {
    return static_cast<std::int32_t>(ParseNumberArgument(text, rules::Int32, what));
}

// The returned reference points into the subcommand's own table, so it stays valid as long as that
// table does.
const OptionInfo& RequireOption(const Subcommand& subcommand, const std::string& arg) {
    if (const OptionInfo* option = FindOption(subcommand.options, arg)) {
        return *option;
    }
    throw UsageError("unknown option " + Quoted(arg));
}

InputOptions TakeInputOptions(Args args) {
    InputOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only arguments that start with "--" are checked against the table, so "-" and bare hex
        // words fall through to rest.
        if (arg.starts_with("--") && FindOption(InputOptionList, arg) == nullptr) {
            std::string known;
            const std::size_t count = std::size(InputOptionList);
            for (std::size_t k = 0; k < count; ++k) {
                // With the three entries of InputOptionList this builds "--json, --file and
                // --language": the first gets "--", the last " and --", any between ", --".
                known += k == 0 ? "--" : k + 1 == count ? " and --" : ", --";
                known += InputOptionList[k].name;
            }
            throw UsageError("unknown option " + Quoted(arg) + " (" + known + " are known here)");
        }
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--file") {
            if (i + 1 >= args.size()) {
                throw UsageError("--file needs a PATH (- for standard input)");
            }
            // The value is always the next argument, even when it starts with "--": "--file
            // --json" reads a file named --json.
            options.file = args[++i];
        } else if (arg == "--language") {
            if (i + 1 >= args.size()) {
                throw UsageError("--language needs a LANG (en or zh_CN)");
            }
            const std::optional<TextLanguage> language = ParseTextLanguage(args[++i]);
            if (!language) {
                throw UsageError("language " + Quoted(args[i]) + " is not known; give en or zh_CN");
            }
            options.language = *language;
        } else {
            options.rest.push_back(arg);
        }
    }
    // This is checked after the loop, so hex given before or after --file is refused alike.
    if (options.file && !options.rest.empty()) {
        throw UsageError("give either HEX... or --file PATH, not both");
    }
    return options;
}

Bytes BytesOfLogLine(std::string_view line) {
    const LogLineParts parts = ReadLogLine(line);
    if (parts.direction == LogLineParts::Direction::Notice) {
        throw UsageError("a notice of the console holds no bytes");
    }
    // The whole hex part goes in as one argument, so blanks between its byte groups are accepted.
    return ParseHexArguments(std::vector<std::string>{std::string(parts.hex)});
}

} // namespace parklane::lanectl
