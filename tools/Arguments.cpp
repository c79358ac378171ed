// Reading of lanectl's arguments: hex bytes, numbers and flags.
#include "Arguments.h"

#include "LogLines.h"

#include <limits>

namespace parklane::lanectl {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// A magnitude in decimal or 0x hex, up to limit; throws UsageError naming the field.
std::uint64_t ParseMagnitude(std::string_view digits, std::string_view text, std::string_view what,
                             std::uint64_t limit, const std::string& range) {
    int base = 10;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty()) {
        throw UsageError(std::string(what) + " " + Quoted(text) + " is not a number");
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        const int d = HexValue(c);
        if (d < 0 || d >= base) {
            throw UsageError(std::string(what) + " " + Quoted(text) +
                             " is not a number (decimal, or hex after 0x)");
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (value > limit) {
            throw UsageError(std::string(what) + " " + std::string(text) + " is out of range (" +
                             range + ")");
        }
    }
    return value;
}

} // namespace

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
                if (HexValue(c) >= 0) {
                    continue;
                }
                if (static_cast<unsigned char>(c) < 0x80) {
                    throw UsageError("'" + std::string(1, c) + "' in " + Quoted(group) +
                                     " is not a hex digit");
                }
                throw UsageError(Quoted(group) + " holds a character that is not a hex digit");
            }
            if (group.size() % 2 != 0) {
                throw UsageError("odd number of hex digits in " + Quoted(group) +
                                 ": every byte takes two");
            }
            for (std::size_t k = 0; k < group.size(); k += 2) {
                bytes.push_back(
                    static_cast<std::uint8_t>(HexValue(group[k]) << 4 | HexValue(group[k + 1])));
            }
            i = end;
        }
    }
    return bytes;
}

std::uint8_t ParseByteArgument(std::string_view text, std::string_view what) {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    const std::string range = "0 to 4294967295; the low eight bits are sent";
    if (!text.empty() && text[0] == '-') {
        // A well-formed negative number is out of range, anything else is not a number.
        ParseMagnitude(text.substr(1), text, what, std::numeric_limits<std::uint64_t>::max() / 16,
                       range);
        throw UsageError(std::string(what) + " " + std::string(text) + " is out of range (" +
                         range + ")");
    }
    const std::uint64_t value = ParseMagnitude(text, text, what, limit, range);
    return static_cast<std::uint8_t>(value & 0xFF);
}

std::int32_t ParseInt32Argument(std::string_view text, std::string_view what) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    const std::uint64_t magnitude =
        ParseMagnitude(digits, text, what, limit, "-2147483648 to 2147483647");
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<std::int32_t>(magnitude);
}

std::string FormatHex(ByteView bytes) {
    // The log line without its leading blank.
    std::string line = HexLogLine(bytes);
    if (!line.empty()) {
        line.erase(0, 1);
    }
    return line;
}

std::vector<std::string> TakeJsonFlag(Args args, bool& json) {
    json = false;
    std::vector<std::string> rest;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (arg.starts_with("--")) {
            throw UsageError("unknown option " + Quoted(arg) + " (only --json is known here)");
        } else {
            rest.push_back(arg);
        }
    }
    return rest;
}

} // namespace parklane::lanectl
