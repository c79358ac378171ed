// What the decode pane and the tool tip say of each kind of line, from the lane's own parser and
// reply decoder.
#include "console/log/LineDecode.h"

#include "protocol/ControllerFrame.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"
#include "protocol/LogLines.h"

#include <gtest/gtest.h>

namespace parklane {
namespace {

// A 28-byte card reply from address 1, since BuildControllerFrame adds 14 bytes to the 14-byte
// payload. The tests read the first five payload bytes, 22 04 1C 5E AB, back to front as card
// AB5E1C0422. They read the next two, 00 64, as value 100, and 0x05 (binary 101) as 1 in bits 0
// and 1 and 1 in bit 2.
const Bytes CardReplyFrame = BuildControllerFrame(
    1, CmdCardRead, Bytes{0x22, 0x04, 0x1C, 0x5E, 0xAB, 0x00, 0x64, 0x05, 1, 2, 3, 0, 0, 0});

// Joins the values of every field with this name using " | ". A name listed twice shows both
// values, and an absent name gives "", which the tests use to show a field is not listed.
std::string Field(const std::vector<DecodeField>& fields, const std::string& name) {
    std::string values;
    for (const DecodeField& f : fields) {
        if (f.name == name) {
            values += (values.empty() ? "" : " | ") + f.value;
        }
    }
    return values;
}

// Each case names only the fields it checks; any other field DecodeFields returns is not compared.
// CRCs are shown high byte first: the broken case's bytes 18 9C read as 9C18.
TEST(LineDecode, SentFramesShowKindBuilderFieldsTextsAndBothCrcs) {
    struct Case {
        const char* name;
        Bytes frame;
        std::map<std::string, std::string> fields;
        std::string summary;
    };
    // The last byte is the high byte of the body CRC. Flipping its low bit turns 9D into 9C, so
    // the decoder reads 9C18 against the expected 9D18 while the header and builder are still
    // recognised.
    Bytes badBody = BuildGateOpenControllerFrame(1, 3);
    badBody.back() ^= 0x01;
    const Case cases[] = {
        {"card read",
         BuildCardReadControllerFrame(1, 100),
         {{"Kind", "controller frame (standard car park)"},
          {"Builder", "BuildCardReadControllerFrame"},
          {"Address", "1"},
          {"Command", "A2 card-read"},
          {"Header CRC", "BB87, expected BB87: good"},
          {"Body CRC", "A67E, expected A67E: good"},
          {"Card-read argument", "100"}},
         "controller 1 card-read, CRCs good"},
        {"three-line screen",
         BuildThreeLineControllerFrame(1, ToGbk("粤B8C312"), ToGbk("0时0分"), ToGbk("0.00")),
         {{"Builder", "BuildThreeLineControllerFrame"},
          {"Command", "A6 screen-text"},
          {"Line 1", "code 01, width flag 00 (matches), text \"粤B8C312\" (D4 C1 42 38 43 33 31 "
                     "32)"}},
         "controller 1 screen-text: 粤B8C312 | 0时0分 | 0.00, CRCs good"},
        {"broken body CRC",
         badBody,
         {{"Builder", "BuildGateOpenControllerFrame"},
          {"Body CRC", "9C18, expected 9D18: BAD"},
          {"Gate-open argument", "3"}},
         "controller 1 gate-open, body CRC is 9C18 (bytes 18 9C), expected 9D18 (bytes 18 9D)"},
        {"direct speech",
         BuildSpeechDirectFrame(98, ToGbk("欢迎光临")),
         {{"Kind", "direct voice frame (simple car park)"},
          {"Builder", "BuildSpeechDirectFrame"},
          {"Voice board", "98"},
          {"Speech", "\"欢迎光临\" (BB B6 D3 AD B9 E2 C1 D9)"}},
         "direct voice speech: 欢迎光临"},
        {"direct screen, two lines",
         BuildTwoLineDirectFrame(1, ToGbk("欢迎光临"), 2, ToGbk("车位158")),
         {{"Builder", "BuildTwoLineDirectFrame"}},
         "direct screen: 欢迎光临 | 车位158"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fields = DecodeFields(c.frame, LineDirection::Sent);
        for (const auto& [name, value] : c.fields) {
            // The field name is streamed so a failure tells which field of which case differs.
            EXPECT_EQ(Field(fields, name), value) << name;
        }
        EXPECT_EQ(DecodeSummary(c.frame, LineDirection::Sent), c.summary);
    }
}

TEST(LineDecode, ReceivedBlocksShowTheReplyDecodersVerdict) {
    // Two zero bytes come ahead of the reply; the decoder skips them and counts them as stray
    // bytes instead of giving up.
    Bytes stray = {0x00, 0x00};
    stray.insert(stray.end(), CardReplyFrame.begin(), CardReplyFrame.end());
    const auto card = DecodeFields(stray, LineDirection::Received);
    EXPECT_EQ(Field(card, "Reply decoder"), "card reply (result 0), after 2 stray bytes");
    EXPECT_EQ(Field(card, "Card"), "AB5E1C0422");
    EXPECT_EQ(Field(card, "Value"), "100");
    EXPECT_EQ(Field(card, "Bits 0 and 1"), "1");
    EXPECT_EQ(Field(card, "Bit 2"), "1");
    EXPECT_EQ(DecodeSummary(CardReplyFrame, LineDirection::Received),
              "card reply from 1: card AB5E1C0422");

    // The two payload bytes are read high byte first: 0x01F4 is 500.
    const std::uint8_t word[] = {0x01, 0xF4};
    EXPECT_EQ(DecodeSummary(BuildControllerFrame(1, CmdWordReply, word), LineDirection::Received),
              "word reply from 1: 500");

    // Cut to 27 bytes: the decoder says why it stops, the parser how far it reads.
    const ByteView cut = ByteView(CardReplyFrame).first(27);
    // 27 bytes is one short of the 28 a card reply needs, yet the parser still reads far enough to
    // list Address 1 and to blame the length field.
    const auto fields = DecodeFields(cut, LineDirection::Received);
    EXPECT_EQ(Field(fields, "Reply decoder"),
              "no reply (result 1): the card reply is cut short: a card reply has 28 bytes");
    EXPECT_EQ(Field(fields, "Address"), "1");
    EXPECT_NE(Field(fields, "Problem").find("length field"), std::string::npos);

    // rfind from position 0 only checks that the summary begins with "no reply: "; two bytes
    // cannot hold any frame.
    EXPECT_EQ(DecodeSummary(Bytes{0x01, 0x02}, LineDirection::Received).rfind("no reply: ", 0), 0u);
}

TEST(LineDecode, ReplyWithAWrongCrcOrLengthIsAFaultFirstAndShowsNoFieldAsRead) {
    Bytes changed = CardReplyFrame;
    changed[16] = 0xAC; // the card's most significant byte
    // Byte 16 lies under the body CRC, so that CRC check fails while the header stays good.
    const auto fields = DecodeFields(changed, LineDirection::Received);
    ASSERT_FALSE(fields.empty());
    // The fault must be the very first field, ahead of the envelope's own fields.
    EXPECT_EQ(fields.front().name, "Fault");
    EXPECT_EQ(fields.front().value.rfind("body CRC is ", 0), 0u) << fields.front().value;
    EXPECT_EQ(Field(fields, "Reply decoder"),
              "card reply (result 0), not read: its frame has a fault");
    // The envelope is still listed below, with its CRC verdicts; none of the reply's members.
    for (const char* name : {"Card", "Value", "Bits 0 and 1", "Word"}) {
        EXPECT_EQ(Field(fields, name), "") << name;
    }
    // The summary leads with the same fault text the first field holds.
    EXPECT_EQ(DecodeSummary(changed, LineDirection::Received),
              "faulty card reply: " + fields.front().value);

    // A word reply cut before its body CRC: the length field calls for it.
    const std::uint8_t value[] = {0x01, 0xF4};
    Bytes word = BuildControllerFrame(1, CmdWordReply, value);
    // Dropping the last two bytes removes the body CRC, leaving 14 of the 16 bytes the length
    // field calls for, counted from the 0x55 the block starts with.
    word.resize(word.size() - 2);
    EXPECT_EQ(DecodeSummary(word, LineDirection::Received),
              "faulty word reply: the reply is cut short: its length field calls for 16 bytes, the "
              "block holds 14 bytes from its 55");
    // A faulty reply lists no Word, just as the card reply above lists no Card.
    EXPECT_EQ(Field(DecodeFields(word, LineDirection::Received), "Word"), "");
}

TEST(LineDecode, PaneNamesTheRequestAndThePartsAReplyCameIn) {
    LogTimeline timeline;
    std::vector<Bytes> shown;
    // Each line gets wall time 1'800'000'000'000 plus ms and monotonic time ms. shown keeps a copy
    // of its bytes at the same index, which bytesAt hands to the pane.
    const auto add = [&](LineDirection d, ByteView bytes, int ms) {
        timeline.Append(d, "192.168.1.100", bytes, 1'800'000'000'000 + ms, ms);
        shown.emplace_back(bytes.begin(), bytes.end());
    };
    const Bytes request = BuildCardReadControllerFrame(1, 100);
    const ByteView reply(CardReplyFrame);
    add(LineDirection::Sent, request, 0);
    // The reply comes in two pieces, 9 and 19 bytes, 10 ms apart, so the timeline joins them and
    // counts the latency to the last piece: 70 ms.
    add(LineDirection::Received, reply.first(9), 60);
    add(LineDirection::Received, reply.subspan(9), 70);
    const auto bytesAt = [&](std::size_t i) { return ByteView(shown[i]); };

    const std::string pane = DecodePaneText(timeline, 1, bytesAt);
    EXPECT_NE(pane.find("Came in 2 parts (lines 2, 3)"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Answers line 1 (controller 1 card-read, CRCs good) after 70 ms"),
              std::string::npos)
        << pane;
    EXPECT_NE(pane.find("Card: AB5E1C0422"), std::string::npos) << pane;
    EXPECT_NE(DecodePaneText(timeline, 0, bytesAt).find("Answered by line 3 after 70 ms"),
              std::string::npos);

    // A second card read at 1000 ms gets no reply. Expiring at 1500 ms meets its 500 ms deadline
    // exactly, and index 3 is that request.
    add(LineDirection::Sent, request, 1000);
    timeline.Expire(1500);
    EXPECT_NE(DecodePaneText(timeline, 3, bytesAt).find("无应答: no answer within 500 ms"),
              std::string::npos);
}

TEST(LineDecode, ReplyFromAnotherAddressLeadsWithTheFaultAndShowsNoFieldAsRead) {
    LogTimeline timeline;
    // The request asks address 2 while CardReplyFrame comes from address 1.
    const Bytes request = BuildCardReadControllerFrame(2, 100);
    const std::vector<Bytes> shown = {request, CardReplyFrame};
    timeline.Append(LineDirection::Sent, "192.168.1.100", shown[0], 1'800'000'000'000, 0);
    timeline.Append(LineDirection::Received, "192.168.1.100", shown[1], 1'800'000'000'040, 40);
    const std::string pane =
        DecodePaneText(timeline, 1, [&](std::size_t i) { return ByteView(shown[i]); });
    const auto fault =
        pane.find("Fault: 地址不符: 应答来自地址 1，而第 1 行询问的是地址 2，其字段不可信");
    ASSERT_NE(fault, std::string::npos) << pane;
    // The fault is listed above the byte count, so it leads the envelope.
    EXPECT_LT(fault, pane.find("Bytes: 28")) << pane;
    EXPECT_NE(pane.find("card reply (result 0), 未采信: 地址不符"), std::string::npos) << pane;
    // The card number would come from the reply's fields, which are not shown when the address
    // does not match, and the reply is paired with no request.
    EXPECT_EQ(pane.find("AB5E1C0422"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Answers line"), std::string::npos) << pane;
}

} // namespace
} // namespace parklane
