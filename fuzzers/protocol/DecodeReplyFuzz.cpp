// Fuzz target of the reply decoder: besides running clean under the sanitizers, the result and
// every filled member must agree with where a reply stands in the first 512 bytes.
#include "FuzzCheck.h"

#include "protocol/ControllerFrame.h"
#include "protocol/ControllerReply.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

using parklane::ByteView;

bool IsReplyCommand(std::uint8_t b) {
    return b == parklane::CmdCardRead || b == parklane::CmdWordReply;
}

// Where the decoder must take its frame start: offset 0 when the block begins with 0x55,
// otherwise the first 55 D5 whose byte 11 places on names a reply, all inside the window.
std::optional<std::size_t> FrameStart(ByteView w) {
    if (!w.empty() && w[0] == 0x55) {
        return 0;
    }
    for (std::size_t i = 1; i + 11 < w.size(); ++i) {
        if (w[i] == 0x55 && w[i + 1] == 0xD5 && IsReplyCommand(w[i + 11])) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView block(data, size);
    parklane::ControllerReply reply;
    const int result = parklane::DecodeControllerReply(block, reply);
    FUZZ_CHECK(result == 0 || result == 1);

    // Bytes after the first 512 never change the answer.
    const ByteView window = block.first(std::min(size, parklane::ReplyWorkingCopySize));
    parklane::ControllerReply windowReply;
    FUZZ_CHECK(parklane::DecodeControllerReply(window, windowReply) == result);

    const std::optional<std::size_t> start = FrameStart(window);
    bool decodable = false;
    if (start && *start + 11 < window.size()) {
        const std::size_t s = *start;
        const std::uint8_t command = window[s + 11];
        if (command == parklane::CmdCardRead) {
            decodable = s + parklane::CardReplySize <= window.size() && window[s + 1] == 0xD5;
        } else if (command == parklane::CmdWordReply) {
            decodable = s + 14 <= window.size();
        }
    }
    FUZZ_CHECK(result == (decodable ? 0 : 1));
    if (result != 0) {
        return 0;
    }

    const std::size_t s = *start;
    FUZZ_CHECK(reply.command == window[s + 11]);
    FUZZ_CHECK(reply.address == (window[s + 5] << 8 | window[s + 6]));
    if (reply.command == parklane::CmdWordReply) {
        FUZZ_CHECK(reply.word == (window[s + 12] << 8 | window[s + 13]));
        return 0;
    }
    std::uint64_t card = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        card |= static_cast<std::uint64_t>(window[s + 12 + i]) << (8 * i);
    }
    FUZZ_CHECK(reply.card == card);
    FUZZ_CHECK(reply.value == (window[s + 17] << 8 | window[s + 18]));
    FUZZ_CHECK(reply.bits01 == (window[s + 19] & 0x03));
    FUZZ_CHECK(reply.bit2 == ((window[s + 19] >> 2) & 0x01));
    FUZZ_CHECK(reply.b20 == window[s + 20]);
    FUZZ_CHECK(reply.b21 == window[s + 21]);
    FUZZ_CHECK(reply.b22 == window[s + 22]);
    return 0;
}
