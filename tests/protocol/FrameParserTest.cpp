// The general frame reader: the fields of each kind of frame, and a clear problem for each
// fault, without reading outside the input.
#include "KnownFrames.h"

#include "protocol/ControllerFrame.h"
#include "protocol/FrameParser.h"
#include "protocol/LaneFrames.h"
#include "protocol/LogLines.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace parklane::test {
namespace {

// Copies the bytes into an ExactBytes block, so the parser sees a view that ends exactly where the
// input ends. The cut tests below rely on this.
ParsedFrame Parse(const Bytes& bytes) {
    const ExactBytes exact(bytes);
    return ParseFrame(exact.view());
}

std::string Problems(const ParsedFrame& f) {
    // Used only in failure messages, to print every problem text the frame carries.
    return ::testing::PrintToString(ProblemTexts(f));
}

bool HasProblem(const ParsedFrame& f, const std::string& part) {
    // Matches a substring of any problem text, so a case only needs to name the distinctive part
    // of the message. A frame with no problems never matches.
    return std::any_of(f.problems.begin(), f.problems.end(), [&](const FrameProblem& p) {
        return p.text.find(part) != std::string::npos;
    });
}

// A controller frame for address 1 with a correct envelope around any payload.
Bytes Controller(std::uint8_t command, const Bytes& payload) {
    // Always uses address 1, and builds correct length and CRC fields for whatever payload is
    // given, including payloads the parser must refuse.
    return BuildControllerFrame(1, command, payload);
}

Bytes Join(Bytes a, const Bytes& b) {
    // The first argument is taken by value, so appending to it changes neither caller's bytes.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rewrites the header CRC after a change to offsets 1 to 8.
void FixHeaderCrc(Bytes& frame) {
    // The header CRC covers the eight bytes at offsets 1 to 8 and is stored low byte first at
    // offsets 9 and 10. Without this rewrite, a change to the length field or a fixed byte would
    // also show up as a header CRC fault.
    const std::uint16_t crc = CalcCrc16(CrcSeed, CrcPolynomial, frame, 1, 8);
    frame[9] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[10] = static_cast<std::uint8_t>(crc >> 8);
}

// ---- Fields of valid frames --------------------------------------------------------------------

TEST(ParseFrame, ControllerEnvelopeFields) {
    const ParsedFrame f =
        Parse(FromHex("55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 17 1A"));
    // The problem texts are printed only if the assertion fails.
    ASSERT_TRUE(f.valid) << Problems(f);
    EXPECT_EQ(f.kind, FrameKind::Controller);
    EXPECT_TRUE(f.problems.empty());
    EXPECT_EQ(f.address, 1);
    // The length field counts the bytes after offset 10. For this 23-byte frame that is 23 - 11 =
    // 12: the command, nine payload bytes and the two body CRC bytes.
    EXPECT_EQ(f.lengthField, 12);
    EXPECT_TRUE(f.lengthMatches);
    // The CRC bytes 46 26 read as 0x2646, and the body CRC bytes 17 1A read as 0x1A17, because
    // both CRCs are little-endian.
    EXPECT_EQ(f.headerCrc, 0x2646);
    EXPECT_TRUE(f.headerCrcMatches);
    EXPECT_EQ(f.bodyCrc, 0x1A17);
    EXPECT_TRUE(f.bodyCrcMatches);
    EXPECT_EQ(f.command, 0xA7);
    EXPECT_EQ(f.commandName, "voice");
    EXPECT_EQ(HexLogLine(f.payload), " 28 01 15 00 00 00 00 00 00");
    // A nine-byte voice payload that is not a speech block is read as a plain code list, and no
    // voice board is reported.
    EXPECT_EQ(f.voiceCodeForm, VoiceCodeForm::Codes);
    EXPECT_EQ(HexLogLine(f.voiceCodes), " 28 01 15 00 00 00 00 00 00");
    EXPECT_FALSE(f.voiceBoard);
    EXPECT_FALSE(f.speech);
}

TEST(ParseFrame, ControllerScreenLines) {
    const ParsedFrame f = Parse(FromHex(
        "55 D5 44 00 00 00 01 00 26 1E A8 A6 01 00 D4 C1 42 31 32 33 34 35 0D 02 20 CE DE D0 E8 "
        "C8 A1 BF A8 20 B3 B5 C5 C6 D7 D4 B6 AF CA B6 B1 F0 0D 93 1B"));
    ASSERT_TRUE(f.valid) << Problems(f);
    EXPECT_EQ(f.commandName, "screen-text");
    ASSERT_EQ(f.screenLines.size(), 2u);
    EXPECT_EQ(f.screenLines[0].code, 1);
    // The fault cases below show that flag 00 goes with a text of eight bytes and flag 20 with a
    // text of nine or more. The first line has eight text bytes and carries 00.
    EXPECT_EQ(f.screenLines[0].widthFlag, 0x00);
    EXPECT_EQ(f.screenLines[0].textUtf8, "粤B12345");
    // The raw text bytes are kept next to their UTF-8 conversion, so both can be checked.
    EXPECT_EQ(HexLogLine(f.screenLines[0].text), " D4 C1 42 31 32 33 34 35");
    EXPECT_EQ(f.screenLines[1].code, 2);
    EXPECT_EQ(f.screenLines[1].widthFlag, 0x20);
    EXPECT_TRUE(f.screenLines[1].widthFlagMatches);
    EXPECT_EQ(f.screenLines[1].textUtf8, "无需取卡 车牌自动识别");
}

TEST(ParseFrame, ControllerSpeechAndCodeList2CarryTheVoiceBoard) {
    const ParsedFrame speech = Parse(FromHex(
        "55 D5 44 00 00 00 01 00 1B 78 42 A7 62 FD 00 14 01 01 5B 6E 32 5D C7 EB BD BB B7 D1 31 "
        "38 2E 38 38 D4 AA A6 8C 19"));
    ASSERT_TRUE(speech.valid) << Problems(speech);
    // The board byte 62 comes first in both payloads below, and it is reported as voiceBoard.
    EXPECT_EQ(speech.voiceBoard, 0x62);
    ASSERT_TRUE(speech.speech);
    // The length field 0x14 is 20: the 17 text bytes plus 3. This matches the fault case where a
    // text of 7 bytes calls for 10.
    EXPECT_EQ(speech.speech->lengthField, 0x14);
    EXPECT_EQ(speech.speech->textUtf8, "[n2]请交费18.88元");
    EXPECT_EQ(speech.speech->check, 0xA6);
    EXPECT_TRUE(speech.speech->checkMatches);
    EXPECT_EQ(speech.voiceCodeForm, VoiceCodeForm::None);

    const ParsedFrame codes2 =
        Parse(FromHex("55 D5 44 00 00 00 01 00 0D CF 37 A7 62 3B 10 08 11 03 01 02 F2 F2 59 C8"));
    ASSERT_TRUE(codes2.valid) << Problems(codes2);
    EXPECT_EQ(codes2.voiceBoard, 0x62);
    EXPECT_EQ(codes2.voiceCodeForm, VoiceCodeForm::Codes2);
    EXPECT_EQ(HexLogLine(codes2.voiceCodes), " 3B 10 08 11 03 01 02 F2 F2");
}

TEST(ParseFrame, ShortSpeechIsToldFromACodeListByItsLengthField) {
    // Speech of 2 and 3 text bytes makes payloads of 9 and 10 bytes, the sizes of code lists.
    for (const char* text : {"AB", "ABC"}) {
        // A speech payload is seven bytes plus the text, so "AB" and "ABC" make 9 and 10 bytes.
        // The parser must decide by the speech block's length field, not by the payload size.
        const ParsedFrame f = Parse(BuildSpeechControllerFrame(1, 0x61, Gbk(text)));
        ASSERT_TRUE(f.valid) << Problems(f);
        ASSERT_TRUE(f.speech) << text;
        EXPECT_EQ(f.speech->textUtf8, text);
        EXPECT_EQ(f.voiceCodeForm, VoiceCodeForm::None);
    }
    const ParsedFrame direct = Parse(BuildSpeechDirectFrame(0x61, Gbk("ABC")));
    ASSERT_TRUE(direct.valid) << Problems(direct);
    ASSERT_TRUE(direct.speech);
    EXPECT_EQ(direct.speech->textUtf8, "ABC");
    // Code lists whose second or first code happens to be FD stay code lists.
    const ParsedFrame list = Parse(BuildVoiceCodeControllerFrame(1, FromHex("01 FD 02 03"), 4));
    ASSERT_TRUE(list.valid) << Problems(list);
    EXPECT_EQ(list.voiceCodeForm, VoiceCodeForm::Codes);
    const ParsedFrame directList = Parse(BuildVoiceCodeDirectFrame(0x61, FromHex("FD 01"), 2));
    ASSERT_TRUE(directList.valid) << Problems(directList);
    EXPECT_EQ(directList.voiceCodeForm, VoiceCodeForm::Codes);
}

TEST(ParseFrame, GateAndCardReadArguments) {
    const ParsedFrame open = Parse(FromHex("55 D5 44 00 00 00 10 00 04 47 75 D0 05 2E F8"));
    ASSERT_TRUE(open.valid) << Problems(open);
    // Offset 6 holds 10, so the address is 16. The single payload byte 05 is the gate argument.
    EXPECT_EQ(open.address, 16);
    EXPECT_EQ(open.gateArgument, 5);

    // Address 0 is accepted. A gate-close frame has no payload, so its length field is 3.
    const ParsedFrame close = Parse(FromHex("55 D5 44 00 00 00 00 00 03 6D 84 D1 83 C8"));
    ASSERT_TRUE(close.valid) << Problems(close);
    EXPECT_EQ(close.commandName, "gate-close");
    EXPECT_TRUE(close.payload.empty());

    const ParsedFrame read = Parse(FromHex("55 D5 44 00 00 00 01 00 05 87 BB A2 12 34 DA 52"));
    ASSERT_TRUE(read.valid) << Problems(read);
    // A two-byte card-read payload is a request, and its argument is read high byte first: 12 34
    // gives 0x1234. No reply is filled.
    EXPECT_EQ(read.cardReadArgument, 0x1234);
    EXPECT_FALSE(read.reply);
}

TEST(ParseFrame, CardReplyAndWordReplyFields) {
    const ParsedFrame card =
        Parse(Controller(CmdCardRead, FromHex("78 56 34 12 9A 01 F4 06 11 22 33 00 00 00")));
    ASSERT_TRUE(card.valid) << Problems(card);
    EXPECT_FALSE(card.cardReadArgument);
    ASSERT_TRUE(card.reply);
    EXPECT_EQ(card.reply->card, 0x9A12345678ULL);
    EXPECT_EQ(card.reply->value, 500);
    EXPECT_EQ(card.reply->bits01, 2);
    EXPECT_EQ(card.reply->bit2, 1);
    EXPECT_EQ(card.reply->b22, 0x33);

    // A reply carries the high byte of its address word at offset 5.
    Bytes word = Controller(CmdWordReply, FromHex("01 F4"));
    // Offset 5 becomes the high byte of the address, and offset 6 still holds 01, giving 0x0201.
    // The header CRC has to be rewritten so the change is not also reported as a CRC fault.
    word[5] = 0x02;
    FixHeaderCrc(word);
    const ParsedFrame w = Parse(word);
    ASSERT_TRUE(w.valid) << Problems(w);
    ASSERT_TRUE(w.reply);
    EXPECT_EQ(w.reply->word, 500);
    EXPECT_EQ(w.reply->address, 0x0201);
}

TEST(ParseFrame, DirectVoiceFrames) {
    const ParsedFrame speech =
        Parse(FromHex("05 12 62 FD 00 0B 01 01 BB B6 D3 AD B9 E2 C1 D9 C6 0D"));
    ASSERT_TRUE(speech.valid) << Problems(speech);
    EXPECT_EQ(speech.kind, FrameKind::DirectVoice);
    EXPECT_EQ(speech.voiceBoard, 0x62);
    ASSERT_TRUE(speech.speech);
    EXPECT_EQ(speech.speech->textUtf8, "欢迎光临");
    EXPECT_EQ(speech.speech->expectedCheck, 0xC6);

    // This direct code frame is thirteen bytes: 05 12, the board, nine codes and a closing 0D.
    const ParsedFrame codes = Parse(FromHex("05 12 62 02 14 03 13 04 12 05 11 00 0D"));
    ASSERT_TRUE(codes.valid) << Problems(codes);
    EXPECT_EQ(codes.voiceCodeForm, VoiceCodeForm::Codes);
    EXPECT_EQ(HexLogLine(codes.voiceCodes), " 02 14 03 13 04 12 05 11 00");

    // Here the pad and closing byte are F2, which the fault messages tie to the second code-list
    // form.
    const ParsedFrame codes2 = Parse(FromHex("05 12 62 3A 13 00 06 07 05 01 F2 F2 F2"));
    ASSERT_TRUE(codes2.valid) << Problems(codes2);
    EXPECT_EQ(codes2.voiceCodeForm, VoiceCodeForm::Codes2);
    EXPECT_EQ(HexLogLine(codes2.voiceCodes), " 3A 13 00 06 07 05 01 F2 F2");
}

TEST(ParseFrame, DirectScreenBlocks) {
    // A direct screen frame has no envelope. Its first line may carry code FE, and each line ends
    // at 0D.
    const ParsedFrame one = Parse(FromHex("FE 20 B5 DA D2 BB D0 D0 20 D2 BB D0 D0 C6 C1 0D"));
    ASSERT_TRUE(one.valid) << Problems(one);
    EXPECT_EQ(one.kind, FrameKind::DirectScreen);
    ASSERT_EQ(one.screenLines.size(), 1u);
    EXPECT_EQ(one.screenLines[0].code, 0xFE);
    EXPECT_EQ(one.screenLines[0].textUtf8, "第一行 一行屏");

    // Empty texts, and a screen code of 0D that must not be taken for a line end.
    const ParsedFrame empty = Parse(FromHex("0D 00 0D 02 00 0D"));
    ASSERT_TRUE(empty.valid) << Problems(empty);
    ASSERT_EQ(empty.screenLines.size(), 2u);
    EXPECT_EQ(empty.screenLines[0].code, 0x0D);
    EXPECT_TRUE(empty.screenLines[0].text.empty());
    EXPECT_TRUE(empty.screenLines[1].text.empty());
}

TEST(ParseFrame, LargestControllerFrameIsReadAndOneByteMoreIsRefused) {
    // The text is three bytes shorter than the largest payload, leaving room for the line's code,
    // flag and 0D. This fills the length field to FFFF.
    Bytes line = BuildScreenLineBlock(1, Bytes(MaxControllerPayload - 3, 'x'));
    const Bytes largest = Controller(CmdScreenText, line);
    ASSERT_EQ(largest.size(), MaxParsedFrameSize);
    const ParsedFrame f = Parse(largest);
    EXPECT_TRUE(f.valid) << Problems(f);
    EXPECT_EQ(f.lengthField, 0xFFFF);

    // One byte more is refused before any field is read, so the frame kind stays Unknown.
    const ParsedFrame over = Parse(Join(largest, {0x00}));
    EXPECT_FALSE(over.valid);
    EXPECT_EQ(over.kind, FrameKind::Unknown);
    EXPECT_TRUE(HasProblem(over, "longer than any lane frame")) << Problems(over);
}

// ---- Faults
// --------------------------------------------------------------------------------------

TEST(ParseFrame, WrongCrcsNameTheValueFoundAndTheValueExpected) {
    Bytes header = FromHex("55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 17 1A");
    // Changing the low CRC byte from 46 to 47 makes the header CRC read 0x2647. The message gives
    // each value both as a number and as its bytes in line order.
    header[9] = 0x47;
    const ParsedFrame h = Parse(header);
    EXPECT_FALSE(h.valid);
    EXPECT_FALSE(h.headerCrcMatches);
    EXPECT_TRUE(h.bodyCrcMatches);
    EXPECT_EQ(h.headerCrc, 0x2647);
    EXPECT_EQ(h.expectedHeaderCrc, 0x2646);
    EXPECT_EQ(h.problems, (std::vector<FrameProblem>{
                              {FrameProblemKind::HeaderCrc,
                               "header CRC is 2647 (bytes 47 26), expected 2646 (bytes 46 26)"}}));

    Bytes body = FromHex("55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 17 1A");
    // The body CRC covers the ten bytes from offset 11 up to the CRC itself: 23 - 11 - 2. Changing
    // a payload byte breaks only that CRC.
    body[13] = 0x02; // a payload byte changed on the line
    const ParsedFrame b = Parse(body);
    EXPECT_FALSE(b.valid);
    EXPECT_TRUE(b.headerCrcMatches);
    EXPECT_FALSE(b.bodyCrcMatches);
    EXPECT_EQ(b.bodyCrc, 0x1A17);
    EXPECT_EQ(b.expectedBodyCrc, CalcCrc16(CrcSeed, CrcPolynomial, body, 11, 10));
    ASSERT_EQ(b.problems.size(), 1u);
    EXPECT_EQ(b.problems[0].kind, FrameProblemKind::BodyCrc);
    EXPECT_EQ(b.problems[0].text.rfind("body CRC is 1A17 (bytes 17 1A), expected ", 0), 0u);
}

TEST(ParseFrame, LengthFieldThatDisagreesWithTheFrame) {
    Bytes frame = FromHex("55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 17 1A");
    // The field says 13 where the 23-byte frame calls for 12. With the header CRC rewritten, the
    // length is the only fault reported.
    frame[8] = 0x0D;
    FixHeaderCrc(frame);
    const ParsedFrame f = Parse(frame);
    EXPECT_FALSE(f.valid);
    EXPECT_FALSE(f.lengthMatches);
    EXPECT_TRUE(f.headerCrcMatches);
    EXPECT_TRUE(f.bodyCrcMatches);
    EXPECT_EQ(f.problems,
              (std::vector<FrameProblem>{{FrameProblemKind::LengthField,
                                          "length field is 13 (00 0D), expected 12 (00 0C) for a "
                                          "frame of 23 bytes: the frame is 1 byte short of what "
                                          "its length field calls for"}}));
}

TEST(ParseFrame, ControllerFaults) {
    struct Case {
        const char* what;
        Bytes frame;
        const char* problem;
    };
    Bytes fixedBytes = Controller(CmdGateClose, {});
    // A nonzero byte at offset 4 breaks the rule that bytes 3 to 5 are zero. The header CRC is
    // fixed so that this rule is the only one tested.
    fixedBytes[4] = 0x01;
    FixHeaderCrc(fixedBytes);
    Bytes requestByte5 = Controller(CmdGateClose, {});
    // Offset 5 must be zero in a request, although in a reply it holds the high byte of the
    // address.
    requestByte5[5] = 0x01;
    FixHeaderCrc(requestByte5);
    const Bytes gateClose = Controller(CmdGateClose, {});
    // The gate-close frame plus one byte is 15 bytes, which calls for a length field of 4 where it
    // holds 3. A card-read payload must be 2 bytes long as a request or at least 14 as a reply,
    // and a controller screen frame may carry three lines at most.
    const Case cases[] = {
        {"a byte after the frame", Join(gateClose, {0x00}),
         "length field is 3 (00 03), expected 4 (00 04) for a frame of 15 bytes: 1 byte follows "
         "the end its length field calls for"},
        {"bytes 3 to 5 not zero", fixedBytes, "bytes 3 to 5 are 00 01 00, expected 00 00 00"},
        {"byte 5 of a request", requestByte5, "bytes 3 to 5 are 00 00 01"},
        {"unknown command", Controller(0xA5, {}), "command byte A5 is not a command of the lane"},
        {"gate open without argument", Controller(CmdGateOpen, {}),
         "gate-open payload has 0 bytes, expected 1"},
        {"gate open with two bytes", Controller(CmdGateOpen, FromHex("05 05")),
         "gate-open payload has 2 bytes, expected 1"},
        {"gate open argument 0", Controller(CmdGateOpen, FromHex("00")),
         "gate-open argument is 0, expected 1 to 255"},
        {"gate close with payload", Controller(CmdGateClose, FromHex("01")),
         "gate-close payload has 1 byte, expected none"},
        {"card read of 5 bytes", Controller(CmdCardRead, FromHex("00 64 00 00 00")),
         "card-read payload has 5 bytes, expected 2 (a request) or at least 14 (a card reply)"},
        {"card read of 13 bytes", Controller(CmdCardRead, Bytes(13, 0)),
         "card-read payload has 13 bytes"},
        {"word reply without its value", Controller(CmdWordReply, FromHex("01")),
         "word-reply payload has 1 byte, expected at least 2"},
        {"empty screen text", Controller(CmdScreenText, {}), "screen-text payload is empty"},
        {"four lines in a controller frame",
         Controller(CmdScreenText, FromHex("01 00 0D 02 00 0D 03 00 0D 04 00 0D")),
         "a controller screen frame carries at most 3 lines, this one 4"},
        {"lines not numbered", Controller(CmdScreenText, FromHex("01 00 0D 05 00 0D")),
         "line 2 carries code 05, expected its line number 02"},
        {"width flag 00 for nine bytes",
         Controller(CmdScreenText, FromHex("FE 00 31 32 33 34 35 36 37 38 39 0D")),
         "line 1: width flag is 00, expected 20 for a text of 9 bytes"},
        {"width flag 20 for eight bytes",
         Controller(CmdScreenText, FromHex("FE 20 31 32 33 34 35 36 37 38 0D")),
         "line 1: width flag is 20, expected 00 for a text of 8 bytes"},
        {"line without 0D", Controller(CmdScreenText, FromHex("01 00 0D 02 00 31 32")),
         "line 2 has no closing 0D"},
        {"line cut after its code", Controller(CmdScreenText, FromHex("01 00 0D 02")),
         "line 2 is cut short"},
        {"voice payload of 5 bytes", Controller(CmdVoice, FromHex("01 02 03 04 05")),
         "voice payload of 5 bytes is neither"},
        {"speech check byte", Controller(CmdVoice, FromHex("62 FD 00 05 01 01 41 42 00")),
         "speech check byte is 00, expected"},
        {"speech length field",
         Controller(CmdVoice, FromHex("62 FD 00 09 01 01 41 42 43 44 45 46 47 B7")),
         "speech length field is 9 (00 09), expected 10 (00 0A) for a text of 7 bytes"},
        {"speech without 01 01", Controller(CmdVoice, FromHex("62 FD 00 07 01 02 41 42 43 44 BA")),
         "speech block carries 01 02 after its length, expected 01 01"},
        {"speech block cut short", Controller(CmdVoice, FromHex("62 FD 00 03 01")),
         "speech block is cut short: 4 bytes"},
    };
    for (const Case& c : cases) {
        // Every case starts with 55, so the kind stays Controller even when the frame is refused.
        // Each message is matched by substring.
        const ParsedFrame f = Parse(c.frame);
        EXPECT_EQ(f.kind, FrameKind::Controller) << c.what;
        EXPECT_FALSE(f.valid) << c.what;
        EXPECT_TRUE(HasProblem(f, c.problem)) << c.what << ": " << Problems(f);
    }
}

TEST(ParseFrame, DirectFrameFaults) {
    struct Case {
        const char* what;
        Bytes frame;
        FrameKind kind;
        const char* problem;
    };
    // The kind follows the first byte: 05 gives DirectVoice and 55 gives Controller. Bytes with no
    // usable line end give Unknown. A direct code frame must be thirteen bytes, so twelve is
    // "neither" form, and a direct screen frame allows four lines where a controller frame allows
    // three.
    const Case cases[] = {
        {"speech closing with 0A", FromHex("05 12 62 FD 00 03 01 01 FE 0A"), FrameKind::DirectVoice,
         "direct speech frame closes with 0A, expected 0D"},
        {"speech check byte", FromHex("05 12 62 FD 00 03 01 01 FF 0D"), FrameKind::DirectVoice,
         "speech check byte is FF, expected FE"},
        {"code frame closing with 0A", FromHex("05 12 62 01 02 03 04 05 06 07 08 09 0A"),
         FrameKind::DirectVoice, "closes with 0A, expected 0D (pad 00) or F2 (pad F2)"},
        {"code frame one byte short", FromHex("05 12 62 01 02 03 04 05 06 07 08 0D"),
         FrameKind::DirectVoice, "direct voice frame of 12 bytes is neither"},
        {"05 alone", FromHex("05"), FrameKind::DirectVoice, "direct voice frame is cut short"},
        {"05 12 and a board only", FromHex("05 12 62"), FrameKind::DirectVoice,
         "direct voice frame is cut short: 3 bytes"},
        {"five screen lines", FromHex("01 00 0D 02 00 0D 03 00 0D 04 00 0D 05 00 0D"),
         FrameKind::DirectScreen, "a direct screen frame carries at most 4 lines, this one 5"},
        {"screen width flag", FromHex("01 00 31 32 33 34 35 36 37 38 39 0D"),
         FrameKind::DirectScreen, "line 1: width flag is 00, expected 20 for a text of 9 bytes"},
        {"second screen line cut", FromHex("01 00 0D 02 00 31"), FrameKind::DirectScreen,
         "line 2 has no closing 0D"},
        {"bytes without 0D", FromHex("12 34 56 78"), FrameKind::Unknown, "not a lane frame"},
        {"0D too early for a line", FromHex("01 0D"), FrameKind::Unknown, "not a lane frame"},
        {"empty input", {}, FrameKind::Unknown, "input is empty"},
        {"55 alone", FromHex("55"), FrameKind::Controller, "controller frame is cut short: 1 byte"},
    };
    for (const Case& c : cases) {
        const ParsedFrame f = Parse(c.frame);
        EXPECT_EQ(f.kind, c.kind) << c.what;
        EXPECT_FALSE(f.valid) << c.what;
        EXPECT_TRUE(HasProblem(f, c.problem)) << c.what << ": " << Problems(f);
    }
}

// A card reply's payload: card 78 56 34 12 9A, value 01 F4, byte 19 = 06, bytes 20 to 22, three
// bytes nobody reads.
const char* const CardReplyPayload = "78 56 34 12 9A 01 F4 06 11 22 33 00 00 00";

// The frame with its header CRC made right again after a change to offsets 1 to 8.
Bytes WithHeaderCrc(Bytes frame) {
    // Does the same as FixHeaderCrc but returns the corrected copy, so it can be used inside the
    // case list.
    const std::uint16_t crc = CalcCrc16(CrcSeed, CrcPolynomial, frame, 1, 8);
    frame[9] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[10] = static_cast<std::uint8_t>(crc >> 8);
    return frame;
}

TEST(ReplyFrameFaults, ReplyIsAFaultWhenACrcOrItsLengthIsWrong) {
    const Bytes card = Controller(CmdCardRead, FromHex(CardReplyPayload));
    const Bytes word = Controller(CmdWordReply, FromHex("01 F4"));
    Bytes cardChanged = card;
    // Offsets 12 to 16 hold the card bytes low byte first, so offset 16 is the most significant
    // one. Only the body CRC sees the change.
    cardChanged[16] = 0x9B; // the card's most significant byte, under the body CRC
    Bytes addressChanged = card;
    addressChanged[6] = 0x02; // under the header CRC
    Bytes shortLength = card;
    // A card reply needs at least 17: its fourteen payload bytes plus 3.
    shortLength[8] = 0x05;
    Bytes longLength = card;
    // 0x13 is 19, which calls for a frame of 19 + 11 = 30 bytes when the block holds only 28.
    longLength[8] = 0x13;
    // A card reply of 31 bytes whose length field and CRCs agree: more than the decoder reads.
    const Bytes longer =
        Controller(CmdCardRead, FromHex(std::string(CardReplyPayload) + " 44 55 66"));
    struct Case {
        const char* what;
        Bytes block;
        std::vector<std::string> faults;
    };
    // Stray bytes before a sound reply and a stray 55 D5 after it add no fault. A word reply cut
    // from 16 to 14 bytes still decodes, so only its length is at fault. When both CRCs are zero,
    // the header fault is listed before the body fault.
    const std::vector<Case> cases = {
        {"sound card reply", card, {}},
        {"sound card reply after stray bytes and before others",
         Join(Join(FromHex("00 00"), card), FromHex("55 D5")),
         {}},
        {"sound word reply", word, {}},
        {"card reply longer than the decoder reads", longer, {}},
        {"card byte changed",
         cardChanged,
         {"body CRC is 63F3 (bytes F3 63), expected 4FD4 (bytes D4 4F)"}},
        {"address changed",
         addressChanged,
         {"header CRC is ED22 (bytes 22 ED), expected 0246 (bytes 46 02)"}},
        {"length field too small for a card reply",
         WithHeaderCrc(shortLength),
         {"length field is 5 (00 05), a card reply has at least 17 (00 11)"}},
        {"length field beyond the block",
         WithHeaderCrc(longLength),
         {"the reply is cut short: its length field calls for 30 bytes, the block holds 28 bytes "
          "from its 55"}},
        {"word reply without its body CRC",
         Bytes(word.begin(), word.end() - 2),
         {"the reply is cut short: its length field calls for 16 bytes, the block holds 14 bytes "
          "from its 55"}},
        {"both CRCs zero",
         FromHex("55 D5 44 00 00 00 01 00 11 00 00 A2 78 56 34 12 9A 01 F4 06 11 22 "
                 "33 00 00 00 00 00"),
         {"header CRC is 0000 (bytes 00 00), expected ED22 (bytes 22 ED)",
          "body CRC is 0000 (bytes 00 00), expected 63F3 (bytes F3 63)"}},
    };
    for (const Case& c : cases) {
        const ExactBytes exact(c.block);
        const DecodedReply decoded = DecodeReply(exact.view());
        // Each case must decode, so that it tests the fault check and not the decoder's refusal.
        ASSERT_TRUE(decoded.decoded()) << c.what;
        std::vector<std::string> texts;
        for (const FrameProblem& fault : ReplyFrameFaults(exact.view(), decoded)) {
            texts.push_back(fault.text);
        }
        EXPECT_EQ(texts, c.faults) << c.what;
    }
    // Nothing decoded, nothing to fault.
    const Bytes cut(card.begin(), card.end() - 1);
    // A card reply one byte short decodes to nothing, and with nothing decoded no faults are
    // reported.
    EXPECT_TRUE(ReplyFrameFaults(cut, DecodeReply(cut)).empty());
}

TEST(ParseFrame, CutControllerFrameTellsWhatItsLengthFieldCallsFor) {
    const Bytes whole =
        FromHex("55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 17 1A");
    // The first twelve bytes hold the whole header and the command at offset 11, so the address,
    // the header CRC and the command are still read. The length field of 12 calls for 23 bytes.
    const ParsedFrame f = Parse(Bytes(whole.begin(), whole.begin() + 12));
    EXPECT_FALSE(f.valid);
    EXPECT_EQ(f.address, 1);
    EXPECT_TRUE(f.headerCrcMatches);
    EXPECT_EQ(f.command, 0xA7);
    EXPECT_EQ(f.problems, (std::vector<FrameProblem>{
                              {FrameProblemKind::ControllerCut,
                               "controller frame is cut short: 12 bytes, a controller frame has "
                               "at least 14; its length field calls for 23 bytes"}}));
}

TEST(ParseFrame, EveryCutOfEveryKnownFrameIsInvalidAndStaysInsideTheInput) {
    // Each prefix is read from a block of exactly its size; AddressSanitizer reports any read
    // past its end. A direct screen frame cut right after a line end is a complete frame of
    // fewer lines, and so is valid.
    for (const KnownFrame& known : KnownFrames()) {
        // Only strict prefixes are tried. The whole frame is never parsed here, only every shorter
        // cut from empty upward.
        const Bytes whole = FromHex(known.hex);
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const Bytes cut(whole.begin(), whole.begin() + n);
            const ParsedFrame f = Parse(cut);
            // A frame that starts with neither 55 nor 05 is a screen block list. A non-empty cut
            // ending on 0D holds complete lines, so it is expected to be valid. The empty cut and
            // every voice or controller cut must be refused.
            const bool screenLinesEnd =
                whole[0] != 0x55 && whole[0] != 0x05 && n > 0 && cut.back() == 0x0D;
            EXPECT_EQ(f.valid, screenLinesEnd) << known.what << " cut to " << n;
            // A frame is valid exactly when it carries no problems, so no refusal can be silent.
            EXPECT_EQ(f.valid, f.problems.empty()) << known.what << " cut to " << n;
        }
    }
}

} // namespace
} // namespace parklane::test
