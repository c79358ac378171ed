// Cutting controller frames by their length field and holding direct frames until the line is
// idle.
#include "lane/FrameStream.h"

#include "protocol/ControllerFrame.h"

#include <algorithm>
#include <array>
#include <optional>

namespace parklane {

namespace {

// Every controller frame starts with these six bytes.
constexpr std::array<std::uint8_t, 6> ControllerStart = {0x55, 0xD5, 0x44, 0x00, 0x00, 0x00};

// The first position at or after from where a controller frame may start: the whole start
// pattern, or as much of it as the bytes still hold at their end. size() when there is none.
std::size_t FindControllerStart(ByteView bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i) {
        const std::size_t n = std::min(ControllerStart.size(), bytes.size() - i);
        if (std::equal(ControllerStart.begin(), ControllerStart.begin() + n, bytes.begin() + i)) {
            return i;
        }
    }
    return bytes.size();
}

// The whole size of the controller frame at the start of bytes, judged from a header whose CRC
// is right; 0 when the header is not complete yet; nullopt when it cannot be trusted.
std::optional<std::size_t> TrustedFrameSize(ByteView bytes) {
    if (bytes.size() < ControllerHeaderSize) {
        return 0;
    }
    const std::uint16_t crc = CalcCrc16(CrcSeed, CrcPolynomial, bytes, 1, 8);
    const auto stored = static_cast<std::uint16_t>(bytes[9] | bytes[10] << 8);
    const std::size_t length = static_cast<std::size_t>(bytes[7] << 8 | bytes[8]);
    // The length counts the command byte and the body CRC, so it is never under 3.
    if (crc != stored || length < 3) {
        return std::nullopt;
    }
    return ControllerHeaderSize + length;
}

} // namespace

std::vector<Bytes> FrameStream::Push(ByteView bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    std::vector<Bytes> chunks;
    std::size_t start = 0;
    const auto cut = [&](std::size_t size) {
        chunks.emplace_back(buffer_.begin() + static_cast<std::ptrdiff_t>(start),
                            buffer_.begin() + static_cast<std::ptrdiff_t>(start + size));
        start += size;
    };
    while (start < buffer_.size()) {
        const ByteView rest = ByteView(buffer_).subspan(start);
        const std::size_t at = FindControllerStart(rest, 0);
        if (at == rest.size()) {
            break; // no frame start: a direct frame or noise, held until the line is idle
        }
        if (at > 0) {
            cut(at);
            continue;
        }
        const std::optional<std::size_t> size = TrustedFrameSize(rest);
        if (!size) {
            // A start pattern with a broken header: its length says nothing. It runs up to the
            // next frame start, or to the end of the burst.
            const std::size_t next = FindControllerStart(rest, 1);
            if (next == rest.size()) {
                break;
            }
            cut(next);
            continue;
        }
        if (*size == 0 || *size > rest.size()) {
            break; // the rest of the frame is still on its way
        }
        cut(*size);
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
    // Only a frame whose header is right may hold more than the limit while the rest of it
    // comes in.
    if (buffer_.size() >= MaxHeldWithoutFrame &&
        (FindControllerStart(buffer_, 0) != 0 || !TrustedFrameSize(buffer_))) {
        chunks.push_back(Flush());
    }
    return chunks;
}

Bytes FrameStream::Flush() {
    Bytes chunk;
    chunk.swap(buffer_);
    return chunk;
}

} // namespace parklane
