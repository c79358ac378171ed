// Cuts the frames out of a byte stream from the serial line, which may deliver a frame in
// pieces or several frames at once.
#pragma once

#include "protocol/Bytes.h"

#include <cstddef>
#include <vector>

namespace parklane {

// Controller frames are cut by their length field as soon as they are complete. Direct frames
// carry no length, so every other byte is held until the line goes quiet: the caller decides
// when it has been idle long enough (a short gap, or the end of one write) and calls Flush.
// Bytes that come before a controller frame form a chunk of their own.
class FrameStream {
public:
    // Held bytes with no trustworthy controller frame at their start are handed over as one
    // chunk once they reach this size, so a stream of noise never grows without bound.
    static constexpr std::size_t MaxHeldWithoutFrame = 4096;

    // Takes bytes as they arrived; returns the chunks now complete, in order.
    std::vector<Bytes> Push(ByteView bytes);
    // The line is idle: every byte still held, as one chunk (empty when nothing is held).
    Bytes Flush();
    // How many bytes are held for lack of an end.
    std::size_t held() const { return buffer_.size(); }

private:
    Bytes buffer_;
};

} // namespace parklane
