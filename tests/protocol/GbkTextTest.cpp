// Text conversion between UTF-8 and the GBK bytes that devices take.
#include "KnownFrames.h"

#include "protocol/GbkText.h"
#include "protocol/LogLines.h"

#include <gtest/gtest.h>

namespace parklane::test {
namespace {

// Checks ToGbk and FromGbk against fixed byte sequences, with each expected value written as
// spaced hex and parsed by FromHex. ToGbk results are compared after HexLogLine, so a mismatch
// prints both sides as readable hex, tagged with the input or the case name. Characters that have
// no GBK form, and broken UTF-8, must come out as '?' (0x3F). FromGbk must turn bytes that start
// no valid GBK character into U+FFFD, which is EF BF BD in UTF-8, and must keep the ASCII byte
// that follows them.
TEST(ToGbk, KnownTexts) {
    struct Case {
        const char* utf8;
        const char* gbk;
    };
    const Case cases[] = {
        {"", ""},
        {"158", "31 35 38"},
        {"粤B8C312", "D4 C1 42 38 43 33 31 32"},
        {"0时0分", "30 CA B1 30 B7 D6"},
        {"欢迎光临", "BB B6 D3 AD B9 E2 C1 D9"},
        {"请交费18.88元", "C7 EB BD BB B7 D1 31 38 2E 38 38 D4 AA"},
        {"a\r\x01", "61 0D 01"}, // control bytes pass unchanged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexLogLine(ToGbk(c.utf8)), HexLogLine(FromHex(c.gbk))) << c.utf8;
    }
}

TEST(ToGbk, CharactersWithoutAGbkFormBecomeQuestionMarks) {
    struct Case {
        const char* what;
        std::string utf8;
        const char* gbk;
    };
    // Literals are split after a hex escape because C++ would otherwise read a following hex
    // letter such as B as part of that escape, so "\x80B" would be one out-of-range escape rather
    // than two characters.
    const Case cases[] = {
        {"emoji",
         "A\xF0\x9F\x98\x80"
         "B",
         "41 3F 42"},
        {"emoji between Chinese characters",
         "粤\xF0\x9F\x9A\x97"
         "B",
         "D4 C1 3F 42"},
        {"Hangul", "\xED\x95\x9C", "3F"},
        {"lone continuation byte",
         "A\x80"
         "B",
         "41 3F 42"},
        {"cut two-byte sequence at the end", "A\xC3", "41 3F"},
        {"cut three-byte sequence before ASCII",
         "\xE7\xB2"
         "B",
         "3F 3F 42"},
        {"overlong encoding of '/'", "\xC0\xAF", "3F 3F"},
        {"surrogate half", "\xED\xA0\x80", "3F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexLogLine(ToGbk(c.utf8)), HexLogLine(FromHex(c.gbk))) << c.what;
    }
}

TEST(FromGbk, KnownBytesAndBytesThatAreNotGbk) {
    struct Case {
        const char* gbk;
        const char* utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"D4 C1 42 38 43 33 31 32", "粤B8C312"},
        {"5B 6E 31 5D D4 C1", "[n1]粤"},
        {"D4", "\xEF\xBF\xBD"}, // a lead byte with nothing after it
        {"80 41", "\xEF\xBF\xBD"
                  "A"}, // 0x80 starts no GBK character
        {"FF 41", "\xEF\xBF\xBD"
                  "A"},
        {"D4 0D", "\xEF\xBF\xBD\r"}, // a lead byte before a line end keeps the line end
    };
    for (const Case& c : cases) {
        // ExactBytes gives the input its own buffer of exactly its length, so a trailing lead byte
        // such as D4 has no memory after it for FromGbk to read.
        const ExactBytes gbk(FromHex(c.gbk));
        EXPECT_EQ(FromGbk(gbk.view()), c.utf8) << c.gbk;
    }
}

} // namespace
} // namespace parklane::test
