// Cutting frames out of a byte stream that arrives in pieces.
#include "lane/FrameStream.h"

#include "lane/VirtualLane.h"
#include "protocol/ControllerFrame.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <gtest/gtest.h>

namespace parklane {
namespace {

// Join appends the parts in the order given, so a test can build one burst of back-to-back frames.
// An empty list gives an empty buffer.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Slice returns a view of bytes [from, to) of the buffer, so the buffer must outlive the view.
// Callers keep from <= to <= size; for example, Slice(frame, 0, split) and Slice(frame, split,
// size) together cover the frame exactly once.
ByteView Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return ByteView(bytes).subspan(from, to - from);
}

TEST(FrameStream, AControllerFrameSplitAnywhereComesOutWholeOnceComplete) {
    const Bytes frame =
        BuildThreeLineControllerFrame(1, ToGbk("粤B12345"), ToGbk("0时0分"), ToGbk("0.00"));
    // Every cut from 1 to size-1 is tried, so both pushes carry at least one byte. held() equal to
    // split shows that an unfinished controller frame is neither emitted early nor partly dropped.
    for (std::size_t split = 1; split < frame.size(); ++split) {
        SCOPED_TRACE(split);
        FrameStream stream;
        EXPECT_TRUE(stream.Push(Slice(frame, 0, split)).empty());
        EXPECT_EQ(stream.held(), split);
        const std::vector<Bytes> chunks = stream.Push(Slice(frame, split, frame.size()));
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0], frame);
        EXPECT_EQ(stream.held(), 0u);
    }
    // One byte at a time.
    FrameStream stream;
    std::vector<Bytes> chunks;
    // Here there is one Push per byte, with chunks gathered across calls. The frame must come out
    // once, only when its last byte arrives.
    for (std::uint8_t b : frame) {
        for (Bytes& c : stream.Push(ByteView(&b, 1))) {
            chunks.push_back(std::move(c));
        }
    }
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0], frame);
}

TEST(FrameStream, FramesBackToBackAreCutApart) {
    const Bytes open = BuildGateOpenControllerFrame(1, 5);
    const Bytes read = BuildCardReadControllerFrame(1, 100);
    const Bytes close = BuildGateCloseControllerFrame(1);
    const Bytes burst = Join({open, read, close});
    FrameStream stream;
    // All but the last four bytes: two frames out, the third held.
    const std::vector<Bytes> first = stream.Push(Slice(burst, 0, burst.size() - 4));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], open);
    EXPECT_EQ(first[1], read);
    EXPECT_EQ(stream.held(), close.size() - 4);
    const std::vector<Bytes> rest = stream.Push(Slice(burst, burst.size() - 4, burst.size()));
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], close);
}

TEST(FrameStream, DirectFramesWaitForTheIdleLine) {
    const Bytes screen = BuildOneLineDirectFrame(254, ToGbk("第一行 一行屏"));
    FrameStream stream;
    // A direct frame is never emitted by Push, even once all its bytes are in. Only Flush hands it
    // over, and it also empties the buffer, so a second Flush returns nothing.
    EXPECT_TRUE(stream.Push(Slice(screen, 0, 5)).empty());
    EXPECT_TRUE(stream.Push(Slice(screen, 5, screen.size())).empty());
    EXPECT_EQ(stream.Flush(), screen);
    EXPECT_TRUE(stream.Flush().empty());
    EXPECT_EQ(stream.held(), 0u);
}

TEST(FrameStream, BytesBeforeAFrameAreAChunkOfTheirOwn) {
    const Bytes noise = {0x00, 0x55, 0x13, 0x55, 0xD5};
    const Bytes close = BuildGateCloseControllerFrame(1);
    FrameStream stream;
    // The leading bytes that form no frame are not dropped. They come out as their own chunk ahead
    // of the frame that follows them.
    const std::vector<Bytes> chunks = stream.Push(Join({noise, close}));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], noise);
    EXPECT_EQ(chunks[1], close);
}

TEST(FrameStream, ABrokenHeaderRunsToTheNextFrameStart) {
    Bytes broken = BuildGateOpenControllerFrame(1, 5);
    broken[9] ^= 0xFF; // header CRC: its length cannot be trusted
    broken[8] = 0xF0;  // and it claims far more bytes than follow
    const Bytes close = BuildGateCloseControllerFrame(1);
    FrameStream stream;
    // With a failed header check the claimed length is not used. The stream cuts at the start of
    // the next frame instead, so the broken frame comes out byte for byte and the close frame
    // stays whole.
    const std::vector<Bytes> chunks = stream.Push(Join({broken, close}));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], broken);
    EXPECT_EQ(chunks[1], close);

    // On its own it is held until the line is idle, then handed over as it came.
    EXPECT_TRUE(stream.Push(broken).empty());
    // With no later frame start to cut at, the broken bytes stay held, and Flush returns them
    // unchanged.
    EXPECT_EQ(stream.Flush(), broken);
}

TEST(FrameStream, AFrameCutShortComesOutAtTheIdleLine) {
    const Bytes open = BuildGateOpenControllerFrame(1, 5);
    FrameStream stream;
    // The first 12 bytes of the open frame are held, and Flush returns exactly those bytes. The
    // buffer is then empty, so the full frame pushed next is cut cleanly.
    EXPECT_TRUE(stream.Push(Slice(open, 0, 12)).empty());
    EXPECT_EQ(stream.Flush(), Bytes(open.begin(), open.begin() + 12));
    // The next burst starts afresh.
    const std::vector<Bytes> chunks = stream.Push(open);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0], open);
}

TEST(FrameStream, NoiseIsNeverHeldWithoutBound) {
    FrameStream stream;
    const Bytes noise(1000, 0xAA);
    std::size_t out = 0;
    for (int i = 0; i < 20; ++i) {
        for (const Bytes& c : stream.Push(noise)) {
            out += c.size();
        }
        EXPECT_LT(stream.held(), FrameStream::MaxHeldWithoutFrame);
    }
    EXPECT_EQ(out + stream.held(), 20u * noise.size());
}

TEST(FrameStream, ALongFrameWithARightHeaderIsWaitedFor) {
    // The payload is three times the noise limit. Because the header checks out, the stream keeps
    // waiting past that limit, and the 700-byte pieces come out as one chunk.
    const Bytes payload(3 * FrameStream::MaxHeldWithoutFrame, 0x41);
    const Bytes frame = BuildControllerFrame(1, CmdScreenText, payload);
    FrameStream stream;
    std::vector<Bytes> chunks;
    for (std::size_t at = 0; at < frame.size(); at += 700) {
        for (Bytes& c : stream.Push(Slice(frame, at, std::min(frame.size(), at + 700)))) {
            chunks.push_back(std::move(c));
        }
    }
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0], frame);
}

TEST(FrameStream, ASplitStreamReachesTheLaneFrameByFrame) {
    const Bytes burst =
        Join({BuildGateOpenControllerFrame(1, 5), BuildOneLineControllerFrame(1, 250, ToGbk("158")),
              BuildCardReadControllerFrame(1, 100)});
    FrameStream stream;
    VirtualLane lane;
    std::vector<std::string> events;
    std::size_t replies = 0;
    // The burst goes in 7-byte pieces, and each chunk is passed straight to the lane. There must
    // be three frames and so three events, with a reply counted only for the card read, and the
    // screen text must land in the model.
    for (std::size_t at = 0; at < burst.size(); at += 7) {
        for (const Bytes& c : stream.Push(Slice(burst, at, std::min(burst.size(), at + 7)))) {
            const LaneResult r = lane.Receive(c);
            events.push_back(r.event);
            replies += r.reply.empty() ? 0 : 1;
        }
    }
    EXPECT_EQ(stream.held(), 0u);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "gate opened (argument 5)");
    EXPECT_EQ(events[1], "screen 250: \"158\"");
    EXPECT_EQ(replies, 1u);
    EXPECT_EQ(lane.model().screens.at(250), "158");
}

} // namespace
} // namespace parklane
