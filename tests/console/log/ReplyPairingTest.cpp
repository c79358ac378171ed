// Replies paired with their requests, pieces of a reply joined, and requests left unanswered.
#include "console/log/LogTimeline.h"

#include "protocol/ControllerFrame.h"
#include "protocol/LaneFrames.h"

#include <gtest/gtest.h>

namespace parklane {
namespace {

constexpr char Camera[] = "192.168.1.100";
constexpr std::int64_t Wall = 1'800'000'000'000;

// A 28-byte card reply from the given address, carrying the payload used throughout these tests.
Bytes CardReply(std::uint8_t address) {
    Bytes payload = {0x22, 0x04, 0x1C, 0x5E, 0xAB, 0x00, 0x64, 0x05, 1, 2, 3, 0, 0, 0};
    return BuildControllerFrame(address, CmdCardRead, payload);
}

// A 16-byte word reply from the given address with the value 0x01F4, 500.
Bytes WordReply(std::uint8_t address) {
    const std::uint8_t payload[] = {0x01, 0xF4};
    return BuildControllerFrame(address, CmdWordReply, payload);
}

// Sent and Received append a line with wall time Wall+ms and monotonic time 5000+ms, then return
// its index. Deadlines and Expire work on the monotonic times.
class Timeline : public ::testing::Test {
protected:
    std::size_t Sent(std::int64_t ms, const Bytes& frame) {
        timeline.Append(LineDirection::Sent, Camera, frame, Wall + ms, 5000 + ms);
        return timeline.size() - 1;
    }
    std::size_t Received(std::int64_t ms, ByteView block, const char* link = Camera) {
        timeline.Append(LineDirection::Received, link, block, Wall + ms, 5000 + ms);
        return timeline.size() - 1;
    }
    LogTimeline timeline;
};

// A notice between request and reply does not break the pairing, and the latency is the monotonic
// difference, 5062 minus 5000.
TEST_F(Timeline, CardReplyIsPairedWithItsCardReadAndShowsTheLatency) {
    const auto request = Sent(0, BuildCardReadControllerFrame(1, 100));
    timeline.Append(LineDirection::Notice, Camera, {}, Wall + 10, 5010);
    const auto reply = Received(62, CardReply(1));
    EXPECT_EQ(timeline.RequestOf(reply), request);
    EXPECT_EQ(timeline.ReplyTo(request), reply);
    EXPECT_EQ(timeline.LatencyOf(reply), 62);
    // Once answered, the request is not returned even by an Expire 10 s later.
    EXPECT_TRUE(timeline.Expire(5000 + 10'000).empty()); // answered: never marked
    EXPECT_FALSE(timeline[request].noAnswer());
}

// From the cases: a word reply answers a gate open or a card read, and the same gate-open command
// sent back answers a gate open. A card reply to a gate open, a reply from another address, a gate
// close after a gate open, and anything after a direct screen frame all pair with nothing.
TEST_F(Timeline, WhichRepliesAnswerWhichRequests) {
    struct Case {
        const char* name;
        Bytes request;
        Bytes reply;
        bool paired;
    };
    const std::uint8_t gate[] = {3};
    const Case cases[] = {
        {"word reply to a gate open", BuildGateOpenControllerFrame(1, 3), WordReply(1), true},
        {"word reply to a card read (no card at the reader)", BuildCardReadControllerFrame(1, 100),
         WordReply(1), true},
        {"gate open sent back", BuildGateOpenControllerFrame(1, 3),
         BuildControllerFrame(1, CmdGateOpen, gate), true},
        {"card reply to a gate open", BuildGateOpenControllerFrame(1, 3), CardReply(1), false},
        {"card reply from another address", BuildCardReadControllerFrame(1, 100), CardReply(2),
         false},
        {"gate close sent back to a gate open", BuildGateOpenControllerFrame(1, 3),
         BuildGateCloseControllerFrame(1), false},
        {"direct screen frame gets no answer", BuildOneLineDirectFrame(1, Bytes{'A'}), WordReply(1),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clear empties the timeline, so each case's request and reply get indices 0 and 1.
        timeline.Clear();
        const auto request = Sent(0, c.request);
        const auto reply = Received(40, c.reply);
        EXPECT_EQ(timeline.RequestOf(reply).has_value(), c.paired);
        if (c.paired) {
            EXPECT_EQ(*timeline.RequestOf(reply), request);
        }
    }
}

TEST_F(Timeline, UnansweredRequestIsMarkedOnceWhenItsTimeRunsOut) {
    const auto request = Sent(0, BuildCardReadControllerFrame(1, 100));
    // The deadline is the request's monotonic time 5000 plus the 500 ms default timeout.
    ASSERT_EQ(timeline.NextDeadline(), 5000 + 500);
    EXPECT_TRUE(timeline.Expire(5000 + 499).empty());
    // The deadline itself counts as run out: at 5500 the request is returned and marked.
    EXPECT_EQ(timeline.Expire(5000 + 500), std::vector<std::size_t>{request});
    EXPECT_TRUE(timeline[request].noAnswer());
    // A request is returned only once, and its mark changes its entry without appending a line.
    EXPECT_TRUE(timeline.Expire(5000 + 2000).empty());
    EXPECT_EQ(timeline.size(), 1u); // the mark is no new line

    // A reply after the time ran out answers nothing.
    const auto late = Received(700, CardReply(1));
    EXPECT_FALSE(timeline.RequestOf(late).has_value());

    // With a 2000 ms timeout, the request sent at 6000 has its deadline at 8000. Nothing expires
    // at 7500, and the reply at 7900 pairs with latency 1900.
    timeline.SetTimeout(std::chrono::milliseconds(2000));
    const auto patient = Sent(1000, BuildCardReadControllerFrame(1, 100));
    EXPECT_TRUE(timeline.Expire(5000 + 2500).empty());
    const auto reply = Received(2900, CardReply(1));
    EXPECT_EQ(timeline.RequestOf(reply), patient);
    EXPECT_EQ(timeline.LatencyOf(reply), 1900);
}

// Of the controller frames here only the card read gets a deadline, so no other frame is marked,
// and once the card read expires no deadline is left.
TEST_F(Timeline, OnlyACardReadIsMarkedWhenNothingAnswers) {
    const Bytes text = {'A', 'B'};
    const Bytes codes = {0x28, 0x01};
    const struct {
        const char* name;
        Bytes frame;
    } silent[] = {
        {"gate open", BuildGateOpenControllerFrame(1, 3)},
        {"gate close", BuildGateCloseControllerFrame(1)},
        {"one-line screen", BuildOneLineControllerFrame(1, 0x01, text)},
        {"three-line screen", BuildThreeLineControllerFrame(1, text, text, text)},
        {"speech", BuildSpeechControllerFrame(1, 1, text)},
        {"voice codes", BuildVoiceCodeControllerFrame(1, codes, 2)},
        {"voice codes 2", BuildVoiceCode2ControllerFrame(1, 1, codes, 2)},
    };
    for (const auto& c : silent) {
        SCOPED_TRACE(c.name);
        timeline.Clear();
        const auto frame = Sent(0, c.frame);
        const auto card = Sent(10, BuildCardReadControllerFrame(1, 100));
        EXPECT_EQ(timeline.Expire(5000 + 10'000), std::vector<std::size_t>{card});
        EXPECT_FALSE(timeline[frame].noAnswer());
        EXPECT_FALSE(timeline.NextDeadline().has_value()); // nothing is held once its time ran out
    }
}

TEST_F(Timeline, ReplyFromAnotherAddressAnswersNothingAndNamesTheCardReadItFollows) {
    for (const Bytes& reply : {CardReply(2), WordReply(2)}) {
        timeline.Clear();
        const auto request = Sent(0, BuildCardReadControllerFrame(1, 100));
        // Both a card reply and a word reply from address 2 answer nothing here.
        const auto wrong = Received(40, reply);
        EXPECT_FALSE(timeline.RequestOf(wrong).has_value());
        // AskedOf names the open card read this reply followed, and the entry is marked as from
        // the wrong address.
        EXPECT_EQ(timeline.AskedOf(wrong), request);
        EXPECT_TRUE(timeline[wrong].wrongAddress());
        EXPECT_FALSE(timeline.ReplyTo(request).has_value());
        // The right controller may still answer in time.
        const auto right = Received(90, CardReply(1));
        EXPECT_EQ(timeline.RequestOf(right), request);
        EXPECT_FALSE(timeline.AskedOf(right).has_value());
        EXPECT_EQ(timeline.ReplyTo(request), right);
    }
    // Unanswered, the card read still runs out of time; a reply with no question waiting is
    // nobody's wrong address, nor is one that follows only a gate command.
    timeline.Clear();
    const auto request = Sent(0, BuildCardReadControllerFrame(1, 100));
    Received(40, CardReply(2));
    // The reply from address 2 does not stop the card read from expiring at its own 5500 deadline.
    EXPECT_EQ(timeline.Expire(5000 + 500), std::vector<std::size_t>{request});
    EXPECT_FALSE(timeline[Received(600, CardReply(2))].wrongAddress());
    Sent(700, BuildGateOpenControllerFrame(1, 3));
    EXPECT_FALSE(timeline[Received(740, WordReply(2))].wrongAddress());
}

// Two open card reads to the same address are answered first in, first out.
TEST_F(Timeline, RequestsAreAnsweredInTheOrderSent) {
    const auto first = Sent(0, BuildCardReadControllerFrame(1, 100));
    const auto second = Sent(5, BuildCardReadControllerFrame(1, 100));
    EXPECT_EQ(timeline.RequestOf(Received(60, CardReply(1))), first);
    EXPECT_EQ(timeline.RequestOf(Received(200, CardReply(1))), second);
}

// Pieces on one link join while each comes at most 30 ms after the one before. So 60, 85 and 115
// ms make one reply, and the pairing and the latency of 115 go to the last piece.
TEST_F(Timeline, PiecesWithin30MsOnOneLinkAreJoinedForPairing) {
    const Bytes reply = CardReply(1);
    const ByteView whole(reply);
    const auto request = Sent(0, BuildCardReadControllerFrame(1, 100));
    const auto a = Received(60, whole.first(10));
    Received(70, whole.first(3), "10.0.0.9"); // another link between the pieces
    const auto b = Received(85, whole.subspan(10, 10));
    const auto c = Received(115, whole.subspan(20)); // 30 ms after b: still one reply
    EXPECT_FALSE(timeline.RequestOf(a).has_value());
    EXPECT_FALSE(timeline.RequestOf(b).has_value());
    EXPECT_EQ(timeline.RequestOf(c), request);
    EXPECT_EQ(timeline.LatencyOf(c), 115);
    for (std::size_t line : {a, b, c}) {
        // Every piece reports the same list of parts, in arrival order.
        EXPECT_EQ(timeline.PartsOf(line).lines, (std::vector<std::size_t>{a, b, c}));
    }

    // 31 ms apart: two blocks, neither a whole reply.
    timeline.Clear();
    Sent(0, BuildCardReadControllerFrame(1, 100));
    const auto d = Received(60, whole.first(10));
    // 31 ms after d is past the 30 ms bound, so e starts a block of its own and neither half
    // pairs.
    const auto e = Received(91, whole.subspan(10));
    EXPECT_EQ(timeline.PartsOf(d).lines, std::vector<std::size_t>{d});
    EXPECT_EQ(timeline.PartsOf(e).lines, std::vector<std::size_t>{e});
    EXPECT_FALSE(timeline.RequestOf(e).has_value());
}

// A reply with a bad CRC or length is marked faulty, pairs with nothing, and leaves its request to
// expire at 5500.
TEST_F(Timeline, ReplyWithAWrongCrcOrLengthAnswersNothingAndIsMarked) {
    Bytes changedCard = CardReply(1);
    changedCard[16] ^= 0x01; // under the body CRC
    Bytes changedAddress = WordReply(1);
    changedAddress[6] = 2; // under the header CRC; the request went to address 2
    const Bytes word = WordReply(1);
    // The word reply without its last two bytes, its body CRC.
    const Bytes noBodyCrc(word.begin(), word.end() - 2);
    struct Case {
        const char* name;
        Bytes request;
        Bytes reply;
    };
    const Case cases[] = {
        {"card byte changed", BuildCardReadControllerFrame(1, 100), changedCard},
        {"address changed", BuildCardReadControllerFrame(2, 100), changedAddress},
        {"word reply without its body CRC", BuildCardReadControllerFrame(1, 100), noBodyCrc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timeline.Clear();
        const auto request = Sent(0, c.request);
        const auto reply = Received(40, c.reply);
        EXPECT_FALSE(timeline.RequestOf(reply).has_value());
        EXPECT_TRUE(timeline.FaultyReply(reply));
        // The request line is never faulty; only the received reply is.
        EXPECT_FALSE(timeline.FaultyReply(request));
        EXPECT_EQ(timeline.Expire(5000 + 500), std::vector<std::size_t>{request});
    }
    timeline.Clear();
    Sent(0, BuildCardReadControllerFrame(1, 100));
    // The same card reply unchanged is not faulty.
    EXPECT_FALSE(timeline.FaultyReply(Received(40, CardReply(1))));
}

TEST_F(Timeline, FaultOfAReplyCutIntoPiecesGoesWithItsLastPiece) {
    // A card reply of 30 bytes: its first 28 read as a card reply whose length field calls for
    // two bytes more.
    const Bytes reply = BuildControllerFrame(
        1, CmdCardRead,
        Bytes{0x22, 0x04, 0x1C, 0x5E, 0xAB, 0x00, 0x64, 0x05, 1, 2, 3, 0, 0, 0, 0, 0});
    const ByteView whole(reply);
    const auto request = Sent(0, BuildCardReadControllerFrame(1, 100));
    // These 28 bytes read as a card reply whose length field calls for 30, so this piece alone is
    // faulty.
    const auto a = Received(60, whole.first(28));
    EXPECT_TRUE(timeline.FaultyReply(a));
    const auto b = Received(70, whole.subspan(28));
    // When the last two bytes arrive 10 ms later, the pieces join into one whole reply, the first
    // piece loses its mark and the pairing goes to b.
    EXPECT_FALSE(timeline.FaultyReply(a));
    EXPECT_FALSE(timeline.FaultyReply(b));
    EXPECT_EQ(timeline.RequestOf(b), request);

    // The rest never comes: the first piece keeps its mark and the request its no-answer.
    timeline.Clear();
    const auto alone = Sent(0, BuildCardReadControllerFrame(1, 100));
    const auto cut = Received(60, whole.first(28));
    const auto other = Received(100, WordReply(7)); // a block of its own, 40 ms later
    EXPECT_TRUE(timeline.FaultyReply(cut));
    // A whole word reply from address 7, while the card read asked address 1, is still no fault of
    // the frame.
    EXPECT_FALSE(timeline.FaultyReply(other));
    EXPECT_EQ(timeline.Expire(5000 + 500), std::vector<std::size_t>{alone});
}

// 200 pieces of 100 bytes, each 10 ms after the last, would all join under the 30 ms rule, yet
// PartsOf stays within ReplyPairing::MaxJoinedParts.
TEST_F(Timeline, SteadyStreamIsNotJoinedWithoutBound) {
    const Bytes chunk(100, 0x11);
    std::size_t last = 0;
    for (int i = 0; i < 200; ++i) {
        last = Received(i * 10, chunk);
    }
    EXPECT_LE(timeline.PartsOf(last).lines.size(), ReplyPairing::MaxJoinedParts);
}

} // namespace
} // namespace parklane
