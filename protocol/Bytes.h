// Byte buffers shared by every frame builder and decoder.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace parklane {

// A frame buffer: every builder returns a new one and keeps nothing.
using Bytes = std::vector<std::uint8_t>;
// A read-only view of bytes owned by the caller.
using ByteView = std::span<const std::uint8_t>;

} // namespace parklane
