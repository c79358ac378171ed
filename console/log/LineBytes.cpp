// Reading the bytes of a log line back from its hex text.
#include "LineBytes.h"

#include <algorithm>

namespace parklane {

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsHexPair(std::string_view s, std::size_t at) {
    return HexValue(s[at]) >= 0 && HexValue(s[at + 1]) >= 0;
}

std::uint8_t PairValue(std::string_view s, std::size_t at) {
    return static_cast<std::uint8_t>(HexValue(s[at]) << 4 | HexValue(s[at + 1]));
}
} // namespace

std::optional<Bytes> BytesOfLine(std::string_view text, LineDirection direction) {
    Bytes bytes;
    std::size_t end = text.size();
    switch (direction) {
    case LineDirection::Sent:
        // Groups of " XX" from the end.
        while (end >= 3 && text[end - 3] == ' ' && IsHexPair(text, end - 2)) {
            bytes.push_back(PairValue(text, end - 2));
            end -= 3;
        }
        break;
    case LineDirection::Received:
        // Groups of "XX " from the end.
        while (end >= 3 && text[end - 1] == ' ' && IsHexPair(text, end - 3)) {
            bytes.push_back(PairValue(text, end - 3));
            end -= 3;
        }
        break;
    case LineDirection::Notice:
        return std::nullopt;
    }
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

} // namespace parklane
