// Screen line blocks, voice code lists, speech blocks and plate-to-voice codes at their
// boundaries; the known frames themselves are in KnownFramesTest.
#include "KnownFrames.h"

#include "protocol/ControllerFrame.h"
#include "protocol/LaneFrames.h"
#include "protocol/LogLines.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace parklane::test {
namespace {

// The block is the first argument, a width flag, the GBK text and 0x0D, so its size is the text's
// plus three. The flag turns on when the GBK text reaches nine bytes: "粤B12345" is 2+6 = 8 bytes
// and keeps 0x00, while "粤B123456" is 9 bytes and gets 0x20.
TEST(ScreenLineBlock, WidthFlagTurnsOnAtNineBytes) {
    struct Case {
        const char* text;
        std::uint8_t flag;
    };
    const Case cases[] = {
        {"", 0x00},          {"1", 0x00},         {"12345678", 0x00},
        {"粤B12345", 0x00}, // 8 bytes: a Chinese character counts 2
        {"123456789", 0x20}, {"粤B123456", 0x20}, {"第一行 一行屏", 0x20},
    };
    for (const Case& c : cases) {
        // The flag depends on the encoded byte count, not the character count, so the text is
        // converted to GBK before building and measuring.
        const Bytes text = Gbk(c.text);
        const Bytes block = BuildScreenLineBlock(0x07, text);
        ASSERT_EQ(block.size(), text.size() + 3) << c.text;
        EXPECT_EQ(block[0], 0x07) << c.text;
        EXPECT_EQ(block[1], c.flag) << c.text;
        EXPECT_TRUE(std::equal(text.begin(), text.end(), block.begin() + 2)) << c.text;
        EXPECT_EQ(block.back(), 0x0D) << c.text;
    }
}

// Empty lines are enough: the two- and three-line builders must equal a 0xA6 controller frame
// whose line blocks are numbered 01, 02, 03 in order. The one-line builder keeps the code it was
// given, here 0x01, as its block's first byte.
TEST(ScreenFrames, ControllerFramesNumberTheirLinesAndKeepTheScreenCodeForOneLine) {
    EXPECT_EQ(HexLogLine(BuildTwoLineControllerFrame(16, {}, {})),
              HexLogLine(BuildControllerFrame(16, 0xA6, FromHex("01 00 0D 02 00 0D"))));
    EXPECT_EQ(HexLogLine(BuildThreeLineControllerFrame(1, {}, {}, {})),
              HexLogLine(BuildControllerFrame(1, 0xA6, FromHex("01 00 0D 02 00 0D 03 00 0D"))));
    EXPECT_EQ(HexLogLine(BuildOneLineControllerFrame(1, 0x01, {})),
              HexLogLine(BuildControllerFrame(1, 0xA6, FromHex("01 00 0D"))));
}

// The list is always nine bytes long. It holds the first min(count, codes present) codes in order,
// with a negative count taken as zero and anything above nine capped at nine. The pad byte fills
// the rest.
TEST(VoiceCodeList, TakesAtMostCountCodesAndPadsTheRest) {
    const Bytes twelve = FromHex("01 02 03 04 05 06 07 08 09 0A 0B 0C");
    struct Case {
        const char* what;
        Bytes codes;
        int count;
        const char* list; // with pad 0xEE
    };
    const Case cases[] = {
        {"count 0", twelve, 0, "EE EE EE EE EE EE EE EE EE"},
        {"negative count as 0", twelve, -3, "EE EE EE EE EE EE EE EE EE"},
        {"count 1", twelve, 1, "01 EE EE EE EE EE EE EE EE"},
        {"count 8", twelve, 8, "01 02 03 04 05 06 07 08 EE"},
        {"count 9", twelve, 9, "01 02 03 04 05 06 07 08 09"},
        {"count 10 sends nine", twelve, 10, "01 02 03 04 05 06 07 08 09"},
        {"count above the codes pads, never reads past them", FromHex("01 02"), 5,
         "01 02 EE EE EE EE EE EE EE"},
        {"no codes", {}, 9, "EE EE EE EE EE EE EE EE EE"},
    };
    for (const Case& c : cases) {
        // The codes sit in an ExactBytes block, so a builder that trusts count over the real
        // number of codes is reported when it reads past them. The case with count 5 and two codes
        // shows this.
        const ExactBytes codes(c.codes);
        EXPECT_EQ(HexLogLine(BuildVoiceCodeList(codes.view(), c.count, 0xEE)),
                  HexLogLine(FromHex(c.list)))
            << c.what;
    }
}

// Each size is fixed whatever the count: 13 bytes for both direct forms, 23 for the controller
// form, and 24 for the second controller form, which takes one argument more.
TEST(VoiceFrames, SizesOfTheCodeFramesDoNotDependOnTheCount) {
    for (int count : {0, 1, 9, 12}) {
        const Bytes codes(12, 0x05);
        EXPECT_EQ(BuildVoiceCodeDirectFrame(1, codes, count).size(), 13u);
        EXPECT_EQ(BuildVoiceCode2DirectFrame(1, codes, count).size(), 13u);
        EXPECT_EQ(BuildVoiceCodeControllerFrame(1, codes, count).size(), 23u);
        EXPECT_EQ(BuildVoiceCode2ControllerFrame(1, 2, codes, count).size(), 24u);
    }
}

TEST(SpeechBlock, CheckByteCoversStartAndLength) {
    // The layout is FD, a two-byte length high byte first, 01 01, the text, then a check byte. The
    // length is the text's plus three: 00 03 for no text, 0B for the eight GBK bytes of 欢迎光临. Both
    // check bytes equal the XOR of every byte before them, e.g. FD^00^03^01^01 = FE.
    EXPECT_EQ(HexLogLine(BuildSpeechBlock({})), " FD 00 03 01 01 FE");
    EXPECT_EQ(HexLogLine(BuildSpeechBlock(Gbk("欢迎光临"))),
              " FD 00 0B 01 01 BB B6 D3 AD B9 E2 C1 D9 C6");
    // 256 text bytes: the length field's high byte is used.
    const Bytes block = BuildSpeechBlock(Bytes(256, 'a'));
    // 256 text bytes give a length of 259 = 0x0103, stored as 01 then 03.
    EXPECT_EQ(block[1], 0x01);
    EXPECT_EQ(block[2], 0x03);
    // The check byte here is taken from SpeechCheckByte over all bytes but the last, so this case
    // does not rest on a hand-computed value.
    EXPECT_EQ(block.back(), SpeechCheckByte(ByteView(block).first(block.size() - 1)));
}

TEST(SpeechBlock, TextTooLongForTheLengthFieldIsRefused) {
    // MaxSpeechText is the longest text whose length plus three still fits the two-byte field,
    // which then reads FF FF. One byte more throws length_error in both the block and the direct
    // frame.
    const Bytes largest(MaxSpeechText, 'a');
    const Bytes block = BuildSpeechBlock(largest);
    EXPECT_EQ(block[1], 0xFF);
    EXPECT_EQ(block[2], 0xFF);
    EXPECT_THROW(BuildSpeechBlock(Bytes(MaxSpeechText + 1, 'a')), std::length_error);
    EXPECT_THROW(BuildSpeechDirectFrame(1, Bytes(MaxSpeechText + 1, 'a')), std::length_error);
    // The controller form runs out of room in its own length field first.
    EXPECT_THROW(BuildSpeechControllerFrame(1, 1, largest), std::length_error);
}

TEST(PlateToVoiceCodes, OneCodePerCharacterAndTheCharacterCountAsCount) {
    struct Case {
        const char* plate;
        const char* codes;
        int count;
    };
    const Case cases[] = {
        {"湘E06751", "3A 13 00 06 07 05 01", 7},
        {"粤B8C312", "3B 10 08 11 03 01 02", 7},
        {"湘e06751", "3A 13 00 06 07 05 01", 7},
        {"湘E-0675", "3A 13 00 00 06 07 05", 7},
        {"京AZ", "29 0F 28", 3},
        {"广", "54", 1},
        // No double-byte character: every code is counted, the last one included.
        {"B12345", "10 01 02 03 04 05", 6},
        {"abc", "0F 10 11", 3},
        // Two double-byte characters count one each.
        {"粤港A1", "3B 48 0F 01", 4},
        // A Chinese character outside the table leaves 00 in its place.
        {"中A", "00 0F", 2},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        // The plate is copied into an ExactBytes block, so a conversion that looks for a second
        // byte beyond the plate's end is reported.
        const ExactBytes plate(Gbk(c.plate));
        // The count is the number of characters, a double-byte GBK character counting once: "粤港A1"
        // is six bytes but four codes. Lowercase letters take their uppercase code, and '-' or a
        // character outside the table leaves 00.
        const VoiceCodes v = PlateToVoiceCodes(plate.view());
        EXPECT_EQ(HexLogLine(v.codes), HexLogLine(FromHex(c.codes))) << c.plate;
        EXPECT_EQ(v.count, c.count) << c.plate;
    }
}

TEST(PlateToVoiceCodes, ALeadByteAtTheEndIsOneCharacterWithoutCode) {
    // 0xD4 stands last with no byte after it. It still counts as one character and takes code 00,
    // so "B" followed by it gives 10 00 with count 2.
    const ExactBytes plate(FromHex("42 D4"));
    const VoiceCodes v = PlateToVoiceCodes(plate.view());
    EXPECT_EQ(HexLogLine(v.codes), " 10 00");
    EXPECT_EQ(v.count, 2);
}

// Codes 0 to 9 are the digits, 15 to 40 the letters (either case), and 41 to 84 the Chinese
// characters. Codes 10 to 14 and anything above 84 name nothing, and any text that is not exactly
// one known character gives -1.
TEST(VoiceCodeTable, EndsOfEachRangeAndTheGaps) {
    struct Case {
        const char* character;
        int code;
    };
    const Case cases[] = {{"0", 0},   {"9", 9},   {"A", 15},  {"Z", 40},  {"z", 40},
                          {"京", 41}, {"湘", 58}, {"粤", 59}, {"广", 84}, {"-", -1},
                          {"中", -1}, {"AB", -1}, {"", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(VoiceCodeOfCharacter(c.character), c.code) << c.character;
    }
    EXPECT_EQ(CharacterOfVoiceCode(0), "0");
    EXPECT_EQ(CharacterOfVoiceCode(40), "Z");
    EXPECT_EQ(CharacterOfVoiceCode(41), "京");
    EXPECT_EQ(CharacterOfVoiceCode(84), "广");
    for (int code : {10, 11, 12, 13, 14, 85, 255}) {
        EXPECT_EQ(CharacterOfVoiceCode(static_cast<std::uint8_t>(code)), "") << code;
    }
    // The provinces that start an ordinary plate: 京 to 新, before the special regions.
    const VoiceCodeRange provinces = ProvinceVoiceCodes();
    // The code just after provinces.last naming 港 shows that the province range ends right before
    // the special regions.
    EXPECT_EQ(CharacterOfVoiceCode(provinces.first), "京");
    EXPECT_EQ(CharacterOfVoiceCode(provinces.last), "新");
    EXPECT_EQ(CharacterOfVoiceCode(static_cast<std::uint8_t>(provinces.last + 1)), "港");
    // Every code of the table names a character that converts back to it.
    for (int code = 0; code <= 84; ++code) {
        const std::string c = CharacterOfVoiceCode(static_cast<std::uint8_t>(code));
        if (!c.empty()) {
            EXPECT_EQ(VoiceCodeOfCharacter(c), code) << c;
        }
    }
}

} // namespace
} // namespace parklane::test
