// Finding log lines by hex bytes or by text.
#include "console/log/LogFind.h"

#include "protocol/LogLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parklane {
namespace {

// Blanks are dropped, and the rest is hex only when it is an even count of hex digits. The needle
// is then upper-case pairs joined by single blanks, so AB5E1C0422 gives five bytes. An odd count
// like 87 B, or any other character like the x of 0x87, leaves the text as typed.
TEST(LogFind, TypedTextIsHexBytesOnlyWhenItIsWholePairs) {
    struct Case {
        const char* typed;
        bool hex;
        const char* needle;
    };
    const Case cases[] = {
        {"87 BB", true, "87 BB"},
        {" 87bb ", true, "87 BB"},
        {"a2", true, "A2"},
        {"87 B", false, "87 B"},
        {"7 BB", false, "7 BB"},
        {"接收", false, "接收"},
        {"AB5E1C0422", true, "AB 5E 1C 04 22"},
        {"0x87", false, "0x87"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const FindQuery q = ParseFindQuery(c.typed);
        EXPECT_EQ(q.hex, c.hex);
        EXPECT_EQ(q.needle, c.needle);
    }
    // Text made only of blanks is an empty query.
    EXPECT_TRUE(ParseFindQuery("   ").empty());
}

TEST(LogFind, HexBytesMatchWholeBytesInEveryLineForm) {
    const Bytes frame = {0x55, 0xD5, 0x44, 0x00, 0x00, 0x00, 0x01, 0x00,
                         0x05, 0x87, 0xBB, 0xA2, 0x00, 0x64, 0x7E, 0xA6};
    // Lower-case typed hex matches the upper-case hex of every line form.
    const FindQuery q = ParseFindQuery("87 bb");
    EXPECT_TRUE(LineMatches(q, HexLogLine(frame)));
    EXPECT_TRUE(LineMatches(q, CardReadSendLine("192.168.1.100", frame)));
    EXPECT_TRUE(LineMatches(q, ReceiveLine("192.168.1.100", frame)));
    // First byte after the send line's colon, last byte of a receive line.
    EXPECT_TRUE(LineMatches(ParseFindQuery("55"), CardReadSendLine("1.2.3.4", frame)));
    EXPECT_TRUE(LineMatches(ParseFindQuery("A6"), ReceiveLine("1.2.3.4", frame)));
    // Digits of the IP text are not bytes.
    EXPECT_FALSE(LineMatches(ParseFindQuery("10"), ReceiveLine("10.0.0.1", frame)));
    EXPECT_FALSE(LineMatches(ParseFindQuery("87 BC"), HexLogLine(frame)));

    const std::string repeated = HexLogLine(Bytes{0xAA, 0xAA, 0xAA});
    // " AA AA AA" holds bytes at offsets 1, 4 and 7. The two spans start at 1 and 4 and overlap on
    // the middle byte, and no span starts inside a byte.
    const auto spans = MatchesInLine(ParseFindQuery("AA AA"), repeated);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].first, 1u);
    EXPECT_EQ(spans[1].first, 4u);
}

TEST(LogFind, FindsLinesAndStepsThroughThemBothWaysWithWrapAround) {
    const std::vector<std::string> lines = {" 55 D5 44", std::string(SimpleSystemNotice),
                                            "接收 1.2.3.4: 55 D5 ", " 01 02"};
    const auto lineAt = [&](std::size_t i) { return std::string_view(lines[i]); };
    const auto matches = FindLines(ParseFindQuery("D5"), lines.size(), lineAt);
    EXPECT_EQ(matches, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(FindLines(ParseFindQuery("简易"), lines.size(), lineAt),
              (std::vector<std::uint32_t>{1}));
    EXPECT_TRUE(FindLines(ParseFindQuery("没有"), lines.size(), lineAt).empty());

    // From -1, before any line, going forward gives the first match.
    EXPECT_EQ(NextMatch(matches, -1, true), 0u);
    EXPECT_EQ(NextMatch(matches, 0, true), 2u);
    EXPECT_EQ(NextMatch(matches, 2, true), 0u); // wraps
    EXPECT_EQ(NextMatch(matches, 2, false), 0u);
    EXPECT_EQ(NextMatch(matches, 0, false), 2u); // wraps
    EXPECT_EQ(NextMatch(matches, 1, false), 0u);
    EXPECT_FALSE(NextMatch({}, 0, true).has_value());
}

// EntryMatches works on the kept entry with scratch as its buffer. It must agree with LineMatches
// on the line's text for every query and line, including queries across blanks, colons and half
// bytes.
TEST(LogFind, ALineKeptAsItsBytesMatchesWhereItsTextWould) {
    const Bytes frame = {0x55, 0xD5, 0x44, 0x00, 0x00, 0x00, 0x01, 0x00,
                         0x05, 0x87, 0xBB, 0xA2, 0x00, 0x64, 0x7E, 0xA6};
    const Bytes few = {0x87, 0xBB};
    // Lines in every form, with IP texts that hold hex, blanks and colons of their own.
    const std::vector<std::pair<std::string, Bytes>> lines = {
        {CardReadSendLine("1.2.3.4", frame), frame},
        {ReceiveLine("10.0.0.1", frame), frame},
        {HexLogLine(few), few},
        {HexLogLine(frame), frame},
        {CardReadSendLine("87 BB", few), few},
        {ReceiveLine("cam 87 BB", few), few},
        {ReceiveLine("87:BB 55", few), few},
        {ReceiveLine("D5 ", Bytes{0x44}), Bytes{0x44}},
        {std::string(SimpleSystemNotice), {}},
        {" BB 87", Bytes{0x01}},
        {"", {}},
    };
    for (const char* typed :
         {"87 BB",  "87",     "BB 87", "10",       "55",  "D5 44",  "接收",
          "简易",   "发送 1", "4: 5",  "1: 55 D5", ": ",  "5 D",    "A6",
          "0.1: 5", "BB 55",  " ",     "B 8",      "cam", "D5  44", "接收 D5 : 44"}) {
        SCOPED_TRACE(typed);
        const FindQuery query = ParseFindQuery(typed);
        // One scratch string serves every line of a query, so what an earlier entry left in it
        // must not change a result.
        std::string scratch;
        for (const auto& [text, bytes] : lines) {
            EXPECT_EQ(EntryMatches(query, EntryOfLine(text, bytes), scratch),
                      LineMatches(query, text))
                << text;
        }
    }
}

} // namespace
} // namespace parklane
