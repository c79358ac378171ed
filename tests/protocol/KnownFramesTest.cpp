// Every known frame, byte for byte from its builder, and read back as a valid frame.
#include "KnownFrames.h"

#include "protocol/FrameParser.h"
#include "protocol/LogLines.h"

#include <gtest/gtest.h>

namespace parklane::test {
namespace {

// HexLogLine is compared rather than raw Bytes, so a mismatch prints both frames as readable hex,
// and the row's name says which frame failed.
TEST(KnownFrames, EachBuilderMakesTheKnownBytes) {
    for (const KnownFrame& frame : KnownFrames()) {
        EXPECT_EQ(HexLogLine(frame.build()), HexLogLine(FromHex(frame.hex))) << frame.what;
    }
}

TEST(KnownFrames, TheParserReadsEachAsAValidFrameOfItsKind) {
    for (const KnownFrame& frame : KnownFrames()) {
        const Bytes bytes = FromHex(frame.hex);
        // The frame is copied into an ExactBytes block of its exact size, so a parser that reads
        // even one byte past the end is reported by AddressSanitizer.
        const ParsedFrame parsed = ParseFrame(ExactBytes(bytes).view());
        EXPECT_TRUE(parsed.valid) << frame.what << ": "
                                  << ::testing::PrintToString(ProblemTexts(parsed));
        // The expected kind comes from the first byte alone: 0x55 is a controller frame, 0x05 a
        // direct voice frame, and any other first byte is taken as a direct screen frame.
        const FrameKind expected = bytes[0] == 0x55   ? FrameKind::Controller
                                   : bytes[0] == 0x05 ? FrameKind::DirectVoice
                                                      : FrameKind::DirectScreen;
        EXPECT_EQ(parsed.kind, expected) << frame.what;
    }
}

} // namespace
} // namespace parklane::test
