// Reading of lanectl's arguments: hex bytes, numbers and flags.
#include "tools/Arguments.h"

#include "protocol/HexText.h"
#include "protocol/LogLines.h"

namespace parklane::lanectl {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    quoted += EscapedForMessage(text);
    quoted += '\'';
    return quoted;
}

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

Bytes ParseHexArguments(Args args) {
    Bytes bytes;
    for (const std::string& arg : args) {
        std::size_t i = 0;
        while (i < arg.size()) {
            if (IsBlank(arg[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < arg.size() && !IsBlank(arg[end])) {
                ++end;
            }
            const std::string_view group(arg.data() + i, end - i);
            for (char c : group) {
                if (HexDigitValue(c) >= 0) {
                    continue;
                }
                if (static_cast<unsigned char>(c) < 0x80) {
                    throw UsageError(Quoted(std::string(1, c)) + " in " + Quoted(group) +
                                     " is not a hex digit");
                }
                throw UsageError(Quoted(group) + " holds a character that is not a hex digit");
            }
            if (group.size() % 2 != 0) {
                throw UsageError("odd number of hex digits in " + Quoted(group) +
                                 ": every byte takes two");
            }
            for (std::size_t k = 0; k < group.size(); k += 2) {
                bytes.push_back(static_cast<std::uint8_t>(HexDigitValue(group[k]) << 4 |
                                                          HexDigitValue(group[k + 1])));
            }
            i = end;
        }
    }
    return bytes;
}

std::uint8_t ParseByteArgument(std::string_view text, std::string_view what) {
    return static_cast<std::uint8_t>(ParseNumberArgument(text, rules::ByteField, what) & 0xFF);
}

std::int32_t ParseInt32Argument(std::string_view text, std::string_view what) {
    return static_cast<std::int32_t>(ParseNumberArgument(text, rules::Int32, what));
}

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
        if (arg.starts_with("--") && FindOption(InputOptionList, arg) == nullptr) {
            std::string known;
            for (const OptionInfo& option : InputOptionList) {
                known += known.empty() ? "--" : " and --";
                known += option.name;
            }
            throw UsageError("unknown option " + Quoted(arg) + " (" + known + " are known here)");
        }
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--file") {
            if (i + 1 >= args.size()) {
                throw UsageError("--file needs a PATH (- for standard input)");
            }
            options.file = args[++i];
        } else {
            options.rest.push_back(arg);
        }
    }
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
    return ParseHexArguments(std::vector<std::string>{std::string(parts.hex)});
}

} // namespace parklane::lanectl
