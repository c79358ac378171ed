// Decoding of card replies and word replies.
#include "ControllerReply.h"

#include "ControllerFrame.h"

#include <algorithm>

namespace parklane {

namespace {
// A search position starts a reply when 55 D5 stand there and byte 11 names a reply command.
bool IsReplyStart(ByteView b, std::size_t i) {
    return i + 11 < b.size() && b[i] == 0x55 && b[i + 1] == 0xD5 &&
           (b[i + 11] == CmdCardRead || b[i + 11] == CmdWordReply);
}
} // namespace

int DecodeControllerReply(ByteView block, ControllerReply& reply) {
    const ByteView b = block.first(std::min(block.size(), ReplyWorkingCopySize));

    // 1. The frame start: a leading 0x55 is taken as it stands; otherwise search.
    std::size_t s = 0;
    if (b.empty() || b[0] != 0x55) {
        bool found = false;
        for (std::size_t i = 1; i < b.size(); ++i) {
            if (IsReplyStart(b, i)) {
                s = i;
                found = true;
                break;
            }
        }
        if (!found) {
            return 1;
        }
    }
    // A leading 0x55 of a block too short to hold a command byte decodes nothing.
    if (s + 11 >= b.size()) {
        return 1;
    }

    // 2. Fields of every frame found.
    reply.command = b[s + 11];
    reply.address = static_cast<std::uint16_t>(b[s + 5] << 8 | b[s + 6]);

    if (reply.command == CmdCardRead) {
        if (b.size() < s + CardReplySize) {
            return 1;
        }
        const ByteView r = b.subspan(s, CardReplySize);
        if (r[0] != 0x55 || r[1] != 0xD5 || r[11] != CmdCardRead) {
            return 1;
        }
        std::uint64_t card = 0;
        for (int i = 16; i >= 12; --i) {
            card = card << 8 | r[static_cast<std::size_t>(i)];
        }
        reply.card = card;
        reply.value = static_cast<std::uint16_t>(r[17] << 8 | r[18]);
        reply.bits01 = r[19] & 0x03;
        reply.bit2 = (r[19] >> 2) & 0x01;
        reply.b20 = r[20];
        reply.b21 = r[21];
        reply.b22 = r[22];
        return 0;
    }
    if (reply.command == CmdWordReply) {
        if (b.size() < s + 14) {
            return 1;
        }
        reply.word = static_cast<std::uint16_t>(b[s + 12] << 8 | b[s + 13]);
        return 0;
    }
    return 1;
}

} // namespace parklane
