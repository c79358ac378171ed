// Reading of typed numbers by their rules, and text made safe to echo in messages.
#include "options/NumberRules.h"

#include "protocol/GbkText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace parklane {

namespace {

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    // Letters a to f have values 10 to 15, which pass only in base 16; in base 10 they, and any
    // other character, give -1.
    return v < base ? v : -1;
}

std::string DecimalText(double v) {
    char text[32];
    // to_chars gives the shortest text that reads back as the same value, so 0.01 stays "0.01"
    // rather than to_string's "0.010000".
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc() ? std::string(text, end) : std::to_string(v);
}

[[noreturn]] void Refuse(std::string_view text, std::string_view what, const char* kind,
                         const std::string& range, const std::string& notes) {
    std::string message =
        std::string(what) + " '" + EscapedForMessage(text) + "' is not " + kind + " " + range;
    if (!notes.empty()) {
        message += " (" + notes + ")";
    }
    throw NumberError(message);
}

// The code point of a well-formed sequence, or -1.
long DecodeSequence(std::string_view s, std::size_t at, std::size_t n) {
    // A length of 0, or a sequence running past the end of the text, gives -1 at once.
    if (n == 0 || at + n > s.size()) {
        return -1;
    }
    const auto lead = static_cast<unsigned char>(s[at]);
    // The lead byte keeps only its payload bits: the mask is 0x7F >> 2 = 0x1F for two bytes, 0x0F
    // for three, 0x07 for four.
    long cp = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[at + k]);
        if ((c & 0xC0) != 0x80) {
            return -1;
        }
        cp = cp << 6 | (c & 0x3F);
    }
    // Overlong forms are refused, as are values past U+10FFFF and surrogates: C0 80 decodes to 0,
    // below the two-byte minimum 0x80.
    static constexpr long Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < Smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return -1;
    }
    return cp;
}

bool MustEscape(long cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

} // namespace

std::string RangeText(const WholeNumberRule& rule) {
    return "from " + std::to_string(rule.min) + " to " + std::to_string(rule.max);
}

std::string RangeText(const DecimalNumberRule& rule) {
    return "from " + DecimalText(rule.min) + " to " + DecimalText(rule.max);
}

std::int64_t ParseNumber(std::string_view text, const WholeNumberRule& rule,
                         std::string_view what) {
    std::string notes = rule.hex ? "decimal, or hex after 0x" : "";
    if (rule.note != nullptr) {
        notes += (notes.empty() ? "" : "; ") + std::string(rule.note);
    }
    const auto refuse = [&] { Refuse(text, what, rule.kind, RangeText(rule), notes); };

    std::string_view digits = text;
    // A '-' is refused before any digit is read when the rule allows no negative numbers.
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) {
        if (rule.min >= 0) {
            refuse();
        }
        digits.remove_prefix(1);
    }
    int base = 10;
    if (rule.hex && digits.size() >= 2 && digits[0] == '0' &&
        (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty()) {
        refuse();
    }
    // The magnitude is read only as far as the range's end on its side allows, so that no
    // number of digits can overflow it.
    const std::uint64_t limit =
        negative ? static_cast<std::uint64_t>(-(rule.min + 1)) + 1
                 : static_cast<std::uint64_t>(std::max<std::int64_t>(rule.max, 0));
    std::uint64_t magnitude = 0;
    for (char c : digits) {
        const int d = DigitValue(c, base);
        if (d < 0) {
            refuse();
        }
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        // Checked after every digit, so ByteField's "0x100000000" is refused as soon as it reaches
        // 4294967296.
        if (magnitude > limit) {
            refuse();
        }
    }
    if (!negative) {
        const auto value = static_cast<std::int64_t>(magnitude);
        // A positive value can still fall below a positive min: "0" is refused for Baud.
        if (value < rule.min) {
            refuse();
        }
        return value;
    }
    // Negated as -(m - 1) - 1, so a magnitude of 2^63 gives the smallest int64 without overflow.
    return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
}

double ParseNumber(std::string_view text, const DecimalNumberRule& rule, std::string_view what) {
    double value = 0;
    // The whole text must be read: "1.5s" stops before 's' and is refused, and "+1" is refused
    // because from_chars takes no '+'. NaN and infinity, which from_chars can read, are refused by
    // isfinite.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value) || value < rule.min || value > rule.max) {
        Refuse(text, what, rule.kind, RangeText(rule), "");
    }
    return value;
}

std::string EscapedForMessage(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8SequenceLength(lead);
        const long cp = DecodeSequence(text, i, n);
        char escape[24];
        // A byte that starts no well-formed sequence is escaped on its own and reading goes on at
        // the next byte, so one bad byte never swallows the valid text after it.
        if (cp < 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", lead);
            out += escape;
            ++i;
            continue;
        }
        if (MustEscape(cp)) {
            if (cp < 0x80) {
                std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(cp));
            } else {
                std::snprintf(escape, sizeof escape, "\\u{%04lX}", cp);
            }
            out += escape;
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

} // namespace parklane
