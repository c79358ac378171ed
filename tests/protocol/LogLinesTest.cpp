// The message log's forms of sent frames and received blocks.
#include "KnownFrames.h"

#include "protocol/HexText.h"
#include "protocol/LogLines.h"

#include <cctype>

#include <gtest/gtest.h>

namespace parklane::test {
namespace {

// Each byte becomes a blank and two uppercase hex digits, so lowercase input comes out uppercase
// and an empty input gives an empty string.
TEST(HexLogLine, EachByteAfterABlank) {
    EXPECT_EQ(HexLogLine(FromHex("55 D5 44 00 00 00 01 00 04 0E AA D0 05 2E F8")),
              " 55 D5 44 00 00 00 01 00 04 0E AA D0 05 2E F8");
    EXPECT_EQ(HexLogLine({}), "");
    EXPECT_EQ(HexLogLine(FromHex("0a ff")), " 0A FF");
}

// Three characters per byte: the 23-byte self-test frame gives 69, and 41 zero bytes give 123.
TEST(HexLogLine, SelfTestLinesHaveThreeCharactersPerByte) {
    EXPECT_EQ(HexLogLine(FromHex("55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 "
                                 "17 1A"))
                  .size(),
              69u);
    EXPECT_EQ(HexLogLine(Bytes(41, 0)).size(), 123u);
}

// The leading blank of HexLogLine's form supplies the space after the colon, so the line is 发送,
// the address, a colon, then the hex.
TEST(CardReadSendLine, SendWordAddressColonAndHexLogLine) {
    EXPECT_EQ(CardReadSendLine("192.168.1.100",
                               FromHex("55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6")),
              "发送 192.168.1.100: 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6");
}

// Received lines put the blank after each byte instead, so they end in a space, and an empty block
// leaves only the prefix and its space.
TEST(ReceiveLine, EachByteFollowedByABlank) {
    EXPECT_EQ(ReceiveLine("127.0.0.1", FromHex("55 D5 44")), "接收 127.0.0.1: 55 D5 44 ");
    EXPECT_EQ(ReceiveLine("127.0.0.1", {}), "接收 127.0.0.1: ");
}

// ReadLogLine takes two kinds of line. Live lines may carry a time with milliseconds before a tab.
// Saved rows carry a date and time, then a direction word the log writes, separated by tabs or
// blanks. A prefix it cannot read is not stripped: the whole line comes back as Bytes, for the hex
// reader to refuse.
TEST(ReadLogLine, TimePrefixAndHexOfEveryLineForm) {
    const Bytes card = FromHex("55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6");
    struct Case {
        std::string line;
        LogLineParts::Direction direction;
        const char* time;
        const char* ip;
        std::string hex;
    };
    // The direction comes from the line inside the row, not from the saved row's word: a "sent"
    // row of bare hex stays Bytes, while a row wrapping a 发送 line is Sent. Received lines keep
    // their trailing blank in hex. A notice row leaves hex empty.
    const Case cases[] = {
        {CardReadSendLine("192.168.1.100", card), LogLineParts::Direction::Sent, "",
         "192.168.1.100", HexLogLine(card)},
        {"12:00:01.002\t" + ReceiveLine("10.0.0.9", FromHex("55 D5")),
         LogLineParts::Direction::Received, "12:00:01.002", "10.0.0.9", " 55 D5 "},
        {"23:59:59.999\t" + HexLogLine(card), LogLineParts::Direction::Bytes, "23:59:59.999", "",
         HexLogLine(card)},
        // Not a time: left as it stands for the hex reader to refuse.
        {"12:00:01\t55", LogLineParts::Direction::Bytes, "", "", "12:00:01\t55"},
        {"接收 no colon", LogLineParts::Direction::Bytes, "", "", "接收 no colon"},
        // Rows of a log saved as text: date and time, direction, the line as shown.
        {"2026-12-15 08:03:35.123\tsent\t" + HexLogLine(card), LogLineParts::Direction::Bytes,
         "2026-12-15 08:03:35.123", "", HexLogLine(card)},
        {"2026-12-15 08:03:35.124\treceived\t" + ReceiveLine("10.0.0.9", FromHex("55 D5")),
         LogLineParts::Direction::Received, "2026-12-15 08:03:35.124", "10.0.0.9", " 55 D5 "},
        {"2026-12-15 08:03:35.125 sent " + CardReadSendLine("10.0.0.9", card),
         LogLineParts::Direction::Sent, "2026-12-15 08:03:35.125", "10.0.0.9", HexLogLine(card)},
        {"2026-12-15 08:03:35.126\tnotice\t简易系统不支持该功能", LogLineParts::Direction::Notice,
         "2026-12-15 08:03:35.126", "", ""},
        // No direction the log writes: left as it stands.
        {"2026-12-15 08:03:35.127\tsend\t55", LogLineParts::Direction::Bytes, "", "",
         "2026-12-15 08:03:35.127\tsend\t55"},
    };
    for (const Case& c : cases) {
        const LogLineParts parts = ReadLogLine(c.line);
        EXPECT_EQ(parts.direction, c.direction) << c.line;
        EXPECT_EQ(parts.time, c.time) << c.line;
        EXPECT_EQ(parts.ip, c.ip) << c.line;
        EXPECT_EQ(parts.hex, c.hex) << c.line;
    }
    // A notice keeps its text in its own field.
    EXPECT_EQ(ReadLogLine("2026-12-15 08:03:35.126\tnotice\t简易系统不支持该功能").notice,
              "简易系统不支持该功能");
}

} // namespace
} // namespace parklane::test

namespace parklane {
namespace {

// HexNumber pads to the width it is given, and CardNumberText always gives ten digits: 0x01
// becomes 0000000001.
TEST(HexText, BytesNumbersAndCardNumbers) {
    const std::uint8_t bytes[] = {0x55, 0xD5, 0x0A};
    EXPECT_EQ(HexBytes(bytes), "55 D5 0A");
    EXPECT_EQ(HexBytes({}), "");
    EXPECT_EQ(HexByte(0x0C), "0C");
    EXPECT_EQ(HexNumber(0x2646, 4), "2646");
    EXPECT_EQ(HexNumber(0xF, 4), "000F");
    // A card's identifier travels least significant byte first; its text is read the other way.
    EXPECT_EQ(CardNumberText(0x9A12345678ULL), "9A12345678");
    EXPECT_EQ(CardNumberText(0x01), "0000000001");
    // HexDigitValue and HexDigit undo each other for every hex digit of either case, with HexDigit
    // always giving the uppercase digit. A character that is not a hex digit gives -1.
    for (char c : std::string("0123456789abcdefABCDEF")) {
        EXPECT_EQ(HexDigit(static_cast<unsigned>(HexDigitValue(c))),
                  static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    EXPECT_EQ(HexDigitValue('g'), -1);
    EXPECT_EQ(HexDigitValue('x'), -1);
}

} // namespace
} // namespace parklane
