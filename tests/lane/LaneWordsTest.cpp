// The virtual lane's word patterns: filling them, and a lane that speaks in the words it is given.
#include "lane/LaneWords.h"
#include "lane/VirtualLane.h"

#include "protocol/ControllerFrame.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <gtest/gtest.h>

namespace parklane {
namespace {

TEST(LaneWords, FillPutsEachArgumentInItsPlaceOnce) {
    struct Case {
        const char* name;
        std::string_view pattern;
        std::initializer_list<std::string_view> arguments;
        std::string filled;
    };
    const Case cases[] = {
        {"in order", "card %1 at %2", {"12", "reader"}, "card 12 at reader"},
        {"out of order", "%2 then %1", {"a", "b"}, "b then a"},
        {"twice", "%1-%1", {"x"}, "x-x"},
        {"an argument that looks like a place",
         "screen %1: \"%2\"",
         {"254", "%1 %2 100%"},
         "screen 254: \"%1 %2 100%\""},
        {"a place without an argument", "%1 and %3", {"one"}, "one and %3"},
        {"a percent sign before no digit", "100% sure, %0 and %", {"x"}, "100% sure, %0 and %"},
        {"UTF-8 around the places", "读卡器处有卡 %1", {"0102030405"}, "读卡器处有卡 0102030405"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FillWords(c.pattern, c.arguments), c.filled);
    }
}

// A screen text from the line that happens to hold a place is shown as it came.
TEST(LaneWords, TextsFromTheLineAreNeverReadAsPlaces) {
    VirtualLane lane;
    EXPECT_EQ(lane.Receive(BuildOneLineControllerFrame(1, 254, ToGbk("%2%1"))).event,
              "screen 254: \"%2%1\"");
    EXPECT_EQ(lane.Receive(BuildSpeechControllerFrame(1, 98, ToGbk("%1"))).event,
              "announcement on board 98: \"%1\"");
}

// Every line the lane writes comes from its words; a fault with words of its own replaces the
// parser's sentence, one without keeps it.
TEST(LaneWords, TheLaneSpeaksInTheWordsItIsGiven) {
    LaneWords words;
    words.frameIgnored = "IGNORED[%1]";
    words.gateOpenedArgument = "OPEN[%1]";
    words.cardPresented = "CARD[%1]";
    words.noCardWordReply = "NOCARD[%1]";
    words.otherController = "OTHER[%1/%2]";
    words.problemSeparator = " + ";
    words.problems[FrameProblemKind::HeaderCrc] = "HEADER";
    VirtualLane lane;
    lane.SetWords(words);

    EXPECT_EQ(lane.Receive(BuildGateOpenControllerFrame(1, 5)).event, "OPEN[5]");
    EXPECT_EQ(lane.Receive(BuildCardReadControllerFrame(1, 100)).event, "NOCARD[100]");
    EXPECT_EQ(lane.PresentCard(Card{.id = 0x1234567890}), "CARD[1234567890]");
    EXPECT_EQ(lane.Receive(BuildGateOpenControllerFrame(2, 5)).event, "IGNORED[OTHER[2/1]]");

    Bytes bad = BuildGateOpenControllerFrame(1, 5);
    bad[9] ^= 0x01; // the header CRC
    EXPECT_EQ(lane.Receive(bad).event, "IGNORED[HEADER]");
    bad = BuildGateOpenControllerFrame(1, 5);
    bad.back() ^= 0x01; // the body CRC: no words of its own, so the parser's sentence
    const std::string body = lane.Receive(bad).event;
    EXPECT_EQ(body.rfind("IGNORED[body CRC is ", 0), 0u) << body;
}

} // namespace
} // namespace parklane
