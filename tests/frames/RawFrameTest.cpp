// Frames typed as hex: the reader, and a controller frame's length and CRCs filled in.
#include "frames/RawFrame.h"

#include "KnownFrames.h"
#include "protocol/ControllerFrame.h"
#include "protocol/LogLines.h"

#include <gtest/gtest.h>

namespace parklane {
namespace {

using test::FromHex;

TEST(FillControllerFrame, FillsLengthAndBothCrcsOfATypedFrame) {
    struct Case {
        const char* typed;
        const char* filled;
    };
    const Case cases[] = {
        // gate close, address 1: the worked example, typed with zeros in the filled places
        {"55 D5 44 00 00 00 01 00 00 00 00 D1 00 00", "55 D5 44 00 00 00 01 00 03 B1 DE D1 83 C8"},
        // gate close, address 16, typed with wrong values rather than zeros
        {"55 D5 44 00 00 00 10 FF FF 12 34 D1 56 78", "55 D5 44 00 00 00 10 00 03 F8 01 D1 83 C8"},
        // self-test frame 1: header CRC 0x2646, body CRC 0x1A17
        {"55D544000000010000 0000 A7 280115000000000000 0000",
         "55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 17 1A"},
        // card read, address 0, already right: unchanged
        {"55 D5 44 00 00 00 00 00 05 5B E1 A2 00 64 7E A6",
         "55 D5 44 00 00 00 00 00 05 5B E1 A2 00 64 7E A6"},
    };
    for (const Case& c : cases) {
        const HexRead typed = ReadHexText(c.typed);
        ASSERT_TRUE(typed.ok()) << c.typed;
        const HexRead filled = FillControllerFrame(typed.bytes);
        ASSERT_TRUE(filled.ok()) << c.typed << ": " << filled.error;
        EXPECT_EQ(HexLogLine(filled.bytes), HexLogLine(FromHex(c.filled))) << c.typed;
    }
}

TEST(FillControllerFrame, RefusesWhatIsNoWholeControllerFrame) {
    const char* cases[] = {
        "55 D5 44 00 00 00 01 00 00 00 00 D1 00", // 13 bytes: no room for the body CRC
        "55 D5 45 00 00 00 01 00 00 00 00 D1 00 00",
        "FE 00 31 35 38 0D",
        "",
    };
    for (const char* typed : cases) {
        const HexRead filled = FillControllerFrame(ReadHexText(typed).bytes);
        EXPECT_FALSE(filled.ok()) << typed;
        EXPECT_TRUE(filled.bytes.empty()) << typed;
    }
    // One payload byte more than the length field holds, then the largest that fits.
    Bytes big(MaxControllerPayload + ControllerOverhead + 1, 0);
    big[0] = 0x55;
    big[1] = 0xD5;
    big[2] = 0x44;
    EXPECT_FALSE(FillControllerFrame(big).ok());
    big.pop_back();
    EXPECT_TRUE(FillControllerFrame(big).ok());
}

TEST(ReadHexText, ReadsPairsWithOrWithoutSeparatorsAndRefusesTheRest) {
    struct Case {
        const char* text;
        const char* bytes; // null: refused
    };
    const Case cases[] = {
        {"55D544", "55 D5 44"},
        {" 55 d5,44\n\t0d ", "55 D5 44 0D"},
        {"", ""},
        {"5", nullptr},
        {"55 D", nullptr},
        {"0x55", nullptr},
        {"55 GG", nullptr},
        {"55-D5", nullptr},
    };
    for (const Case& c : cases) {
        const HexRead read = ReadHexText(c.text);
        if (c.bytes == nullptr) {
            EXPECT_FALSE(read.ok()) << c.text;
            EXPECT_TRUE(read.bytes.empty()) << c.text;
        } else {
            EXPECT_TRUE(read.ok()) << c.text << ": " << read.error;
            EXPECT_EQ(HexLogLine(read.bytes), HexLogLine(FromHex(c.bytes))) << c.text;
        }
    }
}

TEST(AwaitsReply, OnlyACardReadToAControllerIsAnswered) {
    EXPECT_TRUE(AwaitsReply(FromHex("55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6")));
    EXPECT_FALSE(AwaitsReply(FromHex("55 D5 44 00 00 00 01 00 03 B1 DE D1 83 C8")));
    EXPECT_FALSE(AwaitsReply(FromHex("A2 00 31 35 38 0D")));
    EXPECT_FALSE(AwaitsReply(FromHex("55 D5 44 00 00 00 01 00 05 87 BB")));
}

} // namespace
} // namespace parklane
