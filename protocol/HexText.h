// Hex text of bytes and numbers, and the text of a card number, as every part of the system
// shows them: upper-case digits, a byte always as two.
#pragma once

#include "protocol/Bytes.h"

#include <cstdint>
#include <string>

namespace parklane {

// The upper-case hex digit of the low four bits of value.
constexpr char HexDigit(unsigned value) {
    return "0123456789ABCDEF"[value & 0x0F];
}

// The value of one hex digit of either case, or -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends the byte as two upper-case hex digits.
inline void AppendHexByte(std::string& out, std::uint8_t b) {
    out.push_back(HexDigit(b >> 4));
    out.push_back(HexDigit(b));
}

// A byte as two hex digits: 0x0C gives "0C".
inline std::string HexByte(std::uint8_t b) {
    std::string s;
    AppendHexByte(s, b);
    return s;
}

// A number as exactly `digits` hex digits, most significant first (higher digits are cut off):
// HexNumber(0x2646, 4) gives "2646".
inline std::string HexNumber(std::uint64_t value, int digits) {
    std::string s(static_cast<std::size_t>(digits > 0 ? digits : 0), '0');
    for (auto it = s.rbegin(); it != s.rend(); ++it, value >>= 4) {
        *it = HexDigit(static_cast<unsigned>(value & 0x0F));
    }
    return s;
}

// Bytes as hex pairs separated by single blanks, in the order they stand: "55 D5 44".
inline std::string HexBytes(ByteView bytes) {
    std::string s;
    s.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!s.empty()) {
            s.push_back(' ');
        }
        AppendHexByte(s, b);
    }
    return s;
}

// Digits of a card number: the card reader's identifier is five bytes.
inline constexpr int CardNumberDigits = 10;

// A card number as the installer reads it off a card: ten hex digits, most significant byte
// first ("9A12345678"), whatever order the bytes travel in.
inline std::string CardNumberText(std::uint64_t card) {
    return HexNumber(card, CardNumberDigits);
}

} // namespace parklane
