// The virtual lane's devices fed with real frames from the protocol builders.
#include "lane/VirtualLane.h"

#include "protocol/ControllerFrame.h"
#include "protocol/ControllerReply.h"
#include "protocol/FrameParser.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <gtest/gtest.h>

namespace parklane {
namespace {

// The frame builders take GBK bytes, so test text written in UTF-8 goes through ToGbk first.
Bytes Gbk(std::string_view utf8) {
    return ToGbk(utf8);
}

// A lane whose every device already holds something, so that a frame that should change
// nothing has something to spoil.
VirtualLane BusyLane() {
    // Each setup frame is checked to have acted, so a broken builder shows up here rather than as
    // a puzzling comparison later.
    VirtualLane lane;
    EXPECT_TRUE(lane.Receive(BuildOneLineControllerFrame(1, 254, Gbk("欢迎"))).acted);
    EXPECT_TRUE(lane.Receive(BuildTwoLineControllerFrame(1, Gbk("一"), Gbk("二"))).acted);
    EXPECT_TRUE(lane.Receive(BuildSpeechControllerFrame(1, 98, Gbk("请通行"))).acted);
    lane.PresentCard(Card{.id = 0x0102030405});
    return lane;
}

// Compares device state only. lastEvent and revision are left out because a refused frame is
// expected to change them.
void ExpectSameDevices(const LaneModel& a, const LaneModel& b) {
    EXPECT_EQ(a.gateOpen, b.gateOpen);
    EXPECT_EQ(a.gateArgument, b.gateArgument);
    EXPECT_EQ(a.screens, b.screens);
    EXPECT_EQ(a.multiLine, b.multiLine);
    EXPECT_EQ(a.multiLineCount, b.multiLineCount);
    EXPECT_EQ(a.announcements, b.announcements);
    // The presence check is fatal so that the dereference below never touches an empty optional.
    ASSERT_EQ(a.announcement.has_value(), b.announcement.has_value());
    if (a.announcement) {
        EXPECT_EQ(a.announcement->text, b.announcement->text);
    }
    ASSERT_EQ(a.card.has_value(), b.card.has_value());
    if (a.card) {
        EXPECT_EQ(a.card->id, b.card->id);
    }
}

TEST(VirtualLane, GateFramesOpenAndCloseTheGate) {
    VirtualLane lane;
    const LaneResult open = lane.Receive(BuildGateOpenControllerFrame(1, 5));
    EXPECT_TRUE(open.acted);
    // A gate frame is obeyed without any reply frame.
    EXPECT_TRUE(open.reply.empty());
    EXPECT_EQ(open.event, "gate opened (argument 5)");
    EXPECT_TRUE(lane.model().gateOpen);
    EXPECT_EQ(lane.model().gateArgument, 5);
    // The model keeps the latest event line, the same text Receive returned.
    EXPECT_EQ(lane.model().lastEvent, open.event);

    const LaneResult close = lane.Receive(BuildGateCloseControllerFrame(1));
    EXPECT_TRUE(close.acted);
    EXPECT_EQ(close.event, "gate closed");
    EXPECT_FALSE(lane.model().gateOpen);
}

TEST(VirtualLane, OneLineFramesSetTheScreenTheirCodeNames) {
    VirtualLane lane;
    lane.Receive(BuildOneLineControllerFrame(1, 254, Gbk("第一行 一行屏")));
    lane.Receive(BuildOneLineControllerFrame(1, 250, Gbk("158")));
    lane.Receive(BuildOneLineDirectFrame(7, Gbk("直连")));
    // A direct one-line frame with no text still creates screen 3, holding an empty string.
    const LaneResult empty = lane.Receive(BuildOneLineDirectFrame(3, {}));

    // Keys are one-line screen codes: the controller builder's code argument and the direct
    // builder's first argument both land here.
    const std::map<std::uint8_t, std::string> expected = {
        {3, ""}, {7, "直连"}, {250, "158"}, {254, "第一行 一行屏"}};
    EXPECT_EQ(lane.model().screens, expected);
    EXPECT_EQ(empty.event, "screen 3: \"\"");
    // A later frame to the same code replaces its text; the multi-line screen is untouched.
    const LaneResult again = lane.Receive(BuildOneLineDirectFrame(250, Gbk("99")));
    EXPECT_EQ(again.event, "screen 250: \"99\"");
    EXPECT_EQ(lane.model().screens.at(250), "99");
    // One-line frames never touch the multi-line screen.
    EXPECT_EQ(lane.model().multiLineCount, 0);
}

TEST(VirtualLane, MultiLineFramesShowExactlyTheLastFramesLines) {
    VirtualLane lane;
    const LaneResult three = lane.Receive(BuildThreeLineControllerFrame(
        1, Gbk("粤B12345"), Gbk("无需取卡 车牌自动识别"), Gbk("一车一杆 冲杆后果自负")));
    EXPECT_TRUE(three.acted);
    EXPECT_EQ(lane.model().multiLineCount, 3);
    EXPECT_EQ(lane.model().multiLine[0], "粤B12345");
    EXPECT_EQ(lane.model().multiLine[2], "一车一杆 冲杆后果自负");
    EXPECT_EQ(three.event, "screen lines: 1 \"粤B12345\", 2 \"无需取卡 车牌自动识别\", 3 "
                           "\"一车一杆 冲杆后果自负\"");

    // Two lines after three: line 3 of the earlier frame must not linger.
    lane.Receive(BuildTwoLineDirectFrame(1, Gbk("甲"), 2, Gbk("乙")));
    const std::array<std::string, 4> two = {"甲", "乙", "", ""};
    // Lines past the new frame's count are cleared rather than kept from the three-line frame.
    EXPECT_EQ(lane.model().multiLine, two);
    EXPECT_EQ(lane.model().multiLineCount, 2);

    lane.Receive(BuildFourLineDirectFrame(1, Gbk("1"), 2, Gbk("2"), 3, Gbk("3"), 4, Gbk("4")));
    const std::array<std::string, 4> four = {"1", "2", "3", "4"};
    EXPECT_EQ(lane.model().multiLine, four);
    EXPECT_EQ(lane.model().multiLineCount, 4);
    // The multi-line frames leave the one-line screens map empty.
    EXPECT_TRUE(lane.model().screens.empty());
}

TEST(VirtualLane, MultiLineBlocksWithNumbersBeyondTheScreenAreSkipped) {
    VirtualLane lane;
    const LaneResult partly = lane.Receive(BuildTwoLineDirectFrame(2, Gbk("B"), 7, Gbk("X")));
    EXPECT_TRUE(partly.acted);
    EXPECT_EQ(lane.model().multiLine[1], "B");
    // The count is 2 for this frame even though only one of its two blocks was shown.
    EXPECT_EQ(lane.model().multiLineCount, 2);
    EXPECT_NE(partly.event.find("line numbers 7 skipped"), std::string::npos) << partly.event;

    const LaneModel before = lane.model();
    const LaneResult none = lane.Receive(BuildTwoLineDirectFrame(0, Gbk("A"), 9, Gbk("B")));
    EXPECT_FALSE(none.acted);
    EXPECT_EQ(none.event.rfind("frame ignored: ", 0), 0u) << none.event;
    ExpectSameDevices(before, lane.model());
}

TEST(VirtualLane, AnnouncementsReadSpeechOrVoiceCodesThroughThePlateTable) {
    const VoiceCodes xiang = PlateToVoiceCodes(Gbk("湘E06751"));
    const VoiceCodes yue = PlateToVoiceCodes(Gbk("粤B8C312"));
    // The controller form carries nine codes in one array. The direct form below holds the eight
    // after the first and ends with 0x00.
    const std::uint8_t fixed[] = {0x28, 2, 20, 3, 19, 4, 18, 5, 17};
    const std::uint8_t direct[] = {2, 20, 3, 19, 4, 18, 5, 17, 0};
    struct Case {
        const char* name;
        Bytes frame;
        AnnouncementKind kind;
        // Empty when the frame names no board, as the controller's plain code list does.
        std::optional<std::uint8_t> board;
        std::string text;
    };
    const Case cases[] = {
        {"controller speech", BuildSpeechControllerFrame(1, 1, Gbk("[n1]粤B98X58 欢迎光临")),
         AnnouncementKind::Speech, 1, "[n1]粤B98X58 欢迎光临"},
        {"direct speech", BuildSpeechDirectFrame(98, Gbk("欢迎光临")), AnnouncementKind::Speech, 98,
         "欢迎光临"},
        {"empty speech", BuildSpeechDirectFrame(98, {}), AnnouncementKind::Speech, 98, ""},
        // The 0x00 form: 0x00 is the code of "0", so the ninth place is read as a zero.
        {"controller codes", BuildVoiceCodeControllerFrame(1, fixed, 9),
         AnnouncementKind::VoiceCodes, std::nullopt, "Z2F3E4D5C"},
        {"direct codes", BuildVoiceCodeDirectFrame(98, direct, 9), AnnouncementKind::VoiceCodes, 98,
         "2F3E4D5C0"},
        // The 0xF2 form: the pad after the plate is silence.
        {"controller plate codes", BuildVoiceCode2ControllerFrame(1, 97, yue.codes, yue.count),
         AnnouncementKind::VoiceCodes, 97, "粤B8C312"},
        {"direct plate codes", BuildVoiceCode2DirectFrame(98, xiang.codes, xiang.count),
         AnnouncementKind::VoiceCodes, 98, "湘E06751"},
    };
    // One lane takes every case in turn, so each announcement replaces the one before it.
    VirtualLane lane;
    std::uint64_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LaneResult r = lane.Receive(c.frame);
        EXPECT_TRUE(r.acted) << r.event;
        ASSERT_TRUE(lane.model().announcement.has_value());
        const Announcement& a = *lane.model().announcement;
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.board, c.board);
        EXPECT_EQ(a.text, c.text);
        // The counter rises by one per accepted announcement, the empty speech included.
        EXPECT_EQ(lane.model().announcements, ++count);
        // The event line quotes the spoken or decoded text.
        EXPECT_NE(r.event.find("\"" + c.text + "\""), std::string::npos) << r.event;
    }
}

TEST(VirtualLane, VoiceCodesWithoutACharacterShowTheirNumber) {
    VirtualLane lane;
    // Codes 12 and 200 have no character in the plate table and show as their number in brackets;
    // code 1 shows as the digit.
    const std::uint8_t codes[] = {12, 1, 200};
    lane.Receive(BuildVoiceCode2DirectFrame(98, codes, 3));
    ASSERT_TRUE(lane.model().announcement.has_value());
    EXPECT_EQ(lane.model().announcement->text, "[12]1[200]");
    // The code list is padded to VoiceCodeSlots whatever count the frame gave.
    EXPECT_EQ(lane.model().announcement->codes.size(), VoiceCodeSlots);
}

TEST(VirtualLane, AVoiceBoardFilterIgnoresOtherBoards) {
    VirtualLane lane;
    // With the filter set, a frame naming board 101 is refused, while frames for board 98 and
    // frames naming no board are spoken.
    lane.SetVoiceBoard(98);
    const LaneResult other = lane.Receive(BuildSpeechDirectFrame(101, Gbk("别的")));
    EXPECT_FALSE(other.acted);
    EXPECT_EQ(other.event, "frame ignored: voice board 101 is not on this lane (board 98 is)");
    EXPECT_FALSE(lane.model().announcement.has_value());

    EXPECT_TRUE(lane.Receive(BuildSpeechDirectFrame(98, Gbk("本板"))).acted);
    // The controller's plain code list names no board: the lane's board speaks it.
    const std::uint8_t codes[] = {1, 2};
    EXPECT_TRUE(lane.Receive(BuildVoiceCodeControllerFrame(1, codes, 2)).acted);
    // The count is two, not three: the refused frame for board 101 left the counter alone.
    EXPECT_EQ(lane.model().announcements, 2u);
}

TEST(VirtualLane, CardReadIsAnsweredWithTheCardAtTheReaderOrAWordReply) {
    VirtualLane lane;
    const LaneResult none = lane.Receive(BuildCardReadControllerFrame(1, 100));
    EXPECT_TRUE(none.acted);
    // With no card presented the lane still answers, with a word reply instead of a card reply.
    EXPECT_EQ(none.event, "card read (argument 100): no card at the reader, word reply sent");
    ControllerReply word;
    ASSERT_EQ(DecodeControllerReply(none.reply, word), 0);
    EXPECT_EQ(word.command, CmdWordReply);
    EXPECT_EQ(word.address, 1);
    EXPECT_EQ(word.word, NoCardWord);
    // The reply is a whole frame that the same parser accepts as valid.
    EXPECT_TRUE(ParseFrame(none.reply).valid);

    lane.PresentCard(Card{.id = 0x9A12345678,
                          .value = 0x1234,
                          .bits01 = 2,
                          .bit2 = true,
                          .b20 = 0x20,
                          .b21 = 0x21,
                          .b22 = 0x22});
    const LaneResult card = lane.Receive(BuildCardReadControllerFrame(1, 100));
    EXPECT_EQ(card.event, "card read (argument 100): card reply sent, card 9A12345678");
    // A card reply has its own fixed size, distinct from the 16-byte word reply checked at the
    // end.
    ASSERT_EQ(card.reply.size(), CardReplySize);
    // The identifier goes least significant byte first.
    EXPECT_EQ(Bytes(card.reply.begin() + 12, card.reply.begin() + 17),
              (Bytes{0x78, 0x56, 0x34, 0x12, 0x9A}));
    const ParsedFrame parsed = ParseFrame(card.reply);
    EXPECT_TRUE(parsed.valid);
    // The length field counts the bytes after the controller header.
    EXPECT_EQ(parsed.lengthField, CardReplySize - ControllerHeaderSize);
    ControllerReply reply;
    ASSERT_EQ(DecodeControllerReply(card.reply, reply), 0);
    EXPECT_EQ(reply.command, CmdCardRead);
    EXPECT_EQ(reply.address, 1);
    EXPECT_EQ(reply.card, 0x9A12345678u);
    EXPECT_EQ(reply.value, 0x1234);
    EXPECT_EQ(reply.bits01, 2);
    // A bit2 set to true in the card comes back as 1.
    EXPECT_EQ(reply.bit2, 1);
    EXPECT_EQ(reply.b20, 0x20);
    EXPECT_EQ(reply.b21, 0x21);
    EXPECT_EQ(reply.b22, 0x22);

    lane.RemoveCard();
    // After RemoveCard the same request gets the 16-byte word reply again.
    EXPECT_EQ(lane.Receive(BuildCardReadControllerFrame(1, 100)).reply.size(), 16u);
}

TEST(VirtualLane, AControllerAtAnotherAddressAnswersWithItsOwnAddress) {
    // The constructor argument is the controller address this lane answers to.
    VirtualLane lane(16);
    // A lane at address 16 refuses a frame for address 1, the address the default lane answers.
    EXPECT_FALSE(lane.Receive(BuildCardReadControllerFrame(1, 100)).acted);
    const LaneResult r = lane.Receive(BuildCardReadControllerFrame(16, 100));
    ControllerReply reply;
    ASSERT_EQ(DecodeControllerReply(r.reply, reply), 0);
    // The reply carries the lane's own address.
    EXPECT_EQ(reply.address, 16);
}

// Sets the length field and makes the header CRC agree with it, so that only the length is
// wrong.
Bytes WithLengthField(Bytes frame, std::uint16_t length) {
    // The length goes high byte first in bytes 7 and 8, so a length of 5 becomes 0x00, 0x05.
    frame[7] = static_cast<std::uint8_t>(length >> 8);
    frame[8] = static_cast<std::uint8_t>(length & 0xFF);
    // The header CRC is recomputed so the parser reaches the length check instead of stopping at a
    // CRC mismatch.
    const std::uint16_t crc = CalcCrc16(CrcSeed, CrcPolynomial, frame, 1, 8);
    // The CRC is stored low byte first in bytes 9 and 10, the opposite order from the length.
    frame[9] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[10] = static_cast<std::uint8_t>(crc >> 8);
    return frame;
}

Bytes Flipped(Bytes frame, std::size_t at) {
    // Flipping the lowest bit changes one byte by one. at() throws on an index past the end
    // instead of writing out of bounds.
    frame.at(at) ^= 0x01;
    return frame;
}

TEST(VirtualLane, FaultyOrForeignFramesChangeNothingAndSayWhy) {
    const Bytes open = BuildGateOpenControllerFrame(1, 5);
    const Bytes read = BuildCardReadControllerFrame(1, 100);
    const Bytes screen = BuildOneLineControllerFrame(1, 254, Gbk("坏"));
    struct Case {
        const char* name;
        Bytes frame;
        const char* why; // a piece of the event line
    };
    const Case cases[] = {
        {"header CRC", Flipped(open, 9), "CRC"},
        {"CRC-covered address", Flipped(open, 6), "CRC"},
        {"body CRC", Flipped(open, open.size() - 1), "CRC"},
        {"payload under the body CRC", Flipped(screen, 14), "CRC"},
        {"length field too long", WithLengthField(open, 5), ""},
        {"length field too short", WithLengthField(read, 4), ""},
        {"cut short", Bytes(open.begin(), open.end() - 3), ""},
        {"other address", BuildGateOpenControllerFrame(2, 5),
         "addressed to controller 2, this lane's controller is 1"},
        {"card read to another address", BuildCardReadControllerFrame(0, 100),
         "addressed to controller 0"},
        {"word reply", BuildWordReplyFrame(1, 7), "word reply"},
        {"card reply", BuildCardReplyFrame(1, Card{.id = 5}), "card reply"},
        {"unknown command", BuildControllerFrame(1, 0x42, {}), ""},
        {"garbage", Bytes{0x13, 0x37, 0x00, 0xFF}, ""},
        {"empty", Bytes{}, "no bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh busy lane per case, so each case starts from devices that hold something and
        // cannot inherit an earlier case's event.
        VirtualLane lane = BusyLane();
        const LaneModel before = lane.model();
        const LaneResult r = lane.Receive(c.frame);
        EXPECT_FALSE(r.acted);
        EXPECT_TRUE(r.reply.empty());
        EXPECT_EQ(r.event.rfind("frame ignored: ", 0), 0u) << r.event;
        // The prefix alone is not enough: a reason must follow it.
        EXPECT_GT(r.event.size(), std::string("frame ignored: ").size());
        EXPECT_NE(r.event.find(c.why), std::string::npos) << r.event;
        // The refusal is still recorded as the last event even though no device changed.
        EXPECT_EQ(lane.model().lastEvent, r.event);
        ExpectSameDevices(before, lane.model());
    }
}

TEST(VirtualLane, EveryChangeMovesTheRevision) {
    VirtualLane lane;
    std::uint64_t revision = lane.model().revision;
    const auto moved = [&] {
        // Any increase counts; the test does not require a step of exactly one.
        const bool m = lane.model().revision > revision;
        revision = lane.model().revision;
        return m;
    };
    lane.Receive(BuildGateOpenControllerFrame(1, 5));
    EXPECT_TRUE(moved());
    lane.Receive(Bytes{0x01});
    // A refused one-byte frame changes only the last event, and that alone moves the revision.
    EXPECT_TRUE(moved()); // the last event changed
    // CloseGate and OpenGate act without a frame. The text passed in becomes the reason in the
    // event line.
    lane.CloseGate("test");
    EXPECT_TRUE(moved());
    EXPECT_FALSE(lane.model().gateOpen);
    lane.OpenGate("camera");
    EXPECT_TRUE(moved());
    EXPECT_TRUE(lane.model().gateOpen);
    EXPECT_EQ(lane.model().lastEvent, "gate opened (camera)");
}

TEST(VirtualLane, CardsKeepOnlyWhatAReplyCanCarry) {
    VirtualLane lane;
    // Only five bytes of identifier fit a reply, so the top byte 0xFF is dropped. bits01 keeps its
    // two low bits, so 7 becomes 3.
    lane.PresentCard(Card{.id = 0xFF'1122334455, .bits01 = 7});
    ASSERT_TRUE(lane.model().card.has_value());
    EXPECT_EQ(lane.model().card->id, 0x1122334455u);
    EXPECT_EQ(lane.model().card->bits01, 3);
    // RemoveCard returns its event line, with the identifier in hex.
    EXPECT_EQ(lane.RemoveCard(), "card 1122334455 taken from the reader");
    EXPECT_FALSE(lane.model().card.has_value());
}

} // namespace
} // namespace parklane
