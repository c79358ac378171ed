// Decoding of the card replies and word replies that come back from the lane controller.
#pragma once

#include "protocol/Bytes.h"
#include "protocol/Wording.h"

#include <cstdint>

namespace parklane {

// A card reply is taken to be this long, counted from its 0x55.
inline constexpr std::size_t CardReplySize = 28;
// A word reply is read up to its two value bytes, counted from its 0x55.
inline constexpr std::size_t WordReplySize = 14;
// The decoder looks at no more than this many bytes of a received block.
inline constexpr std::size_t ReplyWorkingCopySize = 512;

struct ControllerReply {
    std::uint8_t command = 0;  // offset 11, every frame found
    std::uint16_t address = 0; // offsets 5 (high) and 6, every frame found
    // Card reply (0xA2)
    std::uint64_t card = 0;  // offsets 12..16, offset 16 most significant
    std::uint16_t value = 0; // offsets 17 (high), 18
    std::uint8_t bits01 = 0; // bits 0 and 1 of offset 19
    std::uint8_t bit2 = 0;   // bit 2 of offset 19
    std::uint8_t b20 = 0;
    std::uint8_t b21 = 0;
    std::uint8_t b22 = 0;
    // Word reply (0xE3)
    std::uint16_t word = 0; // offsets 12 (high), 13
};

// What a received block turned out to hold.
enum class ReplyKind {
    None, // no reply: see NoReplyReason
    Card, // a card reply (0xA2)
    Word, // a word reply (0xE3)
};

// Why a block holds no reply the decoder can read.
enum class NoReplyReason {
    None,             // a reply was decoded
    NoFrameStart,     // no leading 55 and no 55 D5 with a reply command after it
    CutBeforeCommand, // a leading 55, but the block ends before the command byte
    NotAReply,        // a leading 55 whose command byte is neither A2 nor E3
    CardReplyCut,     // a card reply with fewer than 28 bytes
    NotACardReply,    // a leading 55 and A2 at offset 11, but no D5 after the 55
    WordReplyCut,     // a word reply without its two value bytes
};

// Which members of the record a decode filled; the others are not to be relied on.
struct ReplyMembers {
    bool command = false; // command and address
    bool card = false;    // card, value, bits01, bit2, b20, b21, b22
    bool word = false;
    bool operator==(const ReplyMembers&) const = default;
};

// The outcome of reading one received block.
struct DecodedReply {
    ReplyKind kind = ReplyKind::None;
    NoReplyReason reason = NoReplyReason::NoFrameStart;
    // Offset of the frame's 0x55 in the block; meaningful when filled.command.
    std::size_t start = 0;
    ControllerReply reply;
    ReplyMembers filled;

    bool decoded() const { return kind != ReplyKind::None; }
};

// Finds the first card reply or word reply in the block and reads it. Reads only the first
// ReplyWorkingCopySize bytes and never a byte outside the block: a byte it needs that is
// missing gives ReplyKind::None with the reason. A frame start found fills command and address
// even when the rest of the reply is missing.
DecodedReply DecodeReply(ByteView block);

// DecodeReply in the record form: fills the members it read into `reply`, leaves the others as
// they were, and returns 0 when a reply was decoded, 1 otherwise.
int DecodeControllerReply(ByteView block, ControllerReply& reply);

// A plain sentence for a reason ("the card reply is cut short: a card reply has 28 bytes").
// In the language given.
const char* NoReplyReasonText(NoReplyReason reason, TextLanguage language = TextLanguage::English);

} // namespace parklane
