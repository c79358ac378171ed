// Decoding of the card replies and word replies that come back from the lane controller.
#pragma once

#include "Bytes.h"

#include <cstdint>

namespace parklane {

// A card reply is taken to be this long, counted from its 0x55.
inline constexpr std::size_t CardReplySize = 28;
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

// Finds the first card reply or word reply in the block and fills the reply from it.
// Returns 0 when one was decoded, 1 otherwise. Reads only the first ReplyWorkingCopySize bytes
// and never a byte outside the block: a byte it needs that is missing gives 1.
int DecodeControllerReply(ByteView block, ControllerReply& reply);

} // namespace parklane
