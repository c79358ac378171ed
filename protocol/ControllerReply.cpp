// Decoding of card replies and word replies.
#include "protocol/ControllerReply.h"

#include "protocol/ControllerFrame.h"

#include <algorithm>

namespace parklane {

namespace {
// A search position starts a reply when 55 D5 stand there and byte 11 names a reply command.
bool IsReplyStart(ByteView b, std::size_t i) {
    // Byte i + 11 must exist before it is read. A search match needs only 55 D5 and a reply
    // command 11 bytes on; the third start byte is not checked.
    return i + 11 < b.size() && b[i] == 0x55 && b[i + 1] == 0xD5 &&
           (b[i + 11] == CmdCardRead || b[i + 11] == CmdWordReply);
}

// Takes the record by value, so fields filled before the failure (command, address, start) reach
// the caller together with the reason.
DecodedReply NoReply(DecodedReply d, NoReplyReason reason) {
    d.kind = ReplyKind::None;
    d.reason = reason;
    return d;
}
} // namespace

DecodedReply DecodeReply(ByteView block) {
    // Bytes past ReplyWorkingCopySize are ignored, so they are never read.
    const ByteView b = block.first(std::min(block.size(), ReplyWorkingCopySize));
    DecodedReply d;

    // The frame start: a leading 0x55 is taken as it stands; otherwise search.
    std::size_t s = 0;
    // A block that starts with 0x55 is taken at offset 0 with no further test; otherwise the
    // search begins at 1, because offset 0 is known not to hold 0x55. An empty block runs no
    // search and gives NoFrameStart.
    if (b.empty() || b[0] != 0x55) {
        std::size_t i = 1;
        while (i < b.size() && !IsReplyStart(b, i)) {
            ++i;
        }
        if (i >= b.size()) {
            return NoReply(d, NoReplyReason::NoFrameStart);
        }
        s = i;
    }
    // A leading 0x55 of a block too short to hold a command byte decodes nothing.
    if (s + 11 >= b.size()) {
        // Only a leading 0x55 can fail here: a start found by the search already has its byte 11
        // inside the block.
        return NoReply(d, NoReplyReason::CutBeforeCommand);
    }

    // Fields of every frame found.
    d.start = s;
    d.reply.command = b[s + 11];
    // Offset 5 is the high byte; a frame sent to the controller holds 0 there.
    d.reply.address = static_cast<std::uint16_t>(b[s + 5] << 8 | b[s + 6]);
    d.filled.command = true;

    if (d.reply.command == CmdCardRead) {
        // A card reply needs all 28 bytes from its 0x55; a block of 27 from the start gives
        // CardReplyCut with command and address already filled.
        if (b.size() < s + CardReplySize) {
            return NoReply(d, NoReplyReason::CardReplyCut);
        }
        const ByteView r = b.subspan(s, CardReplySize);
        // After a search the 55 D5 and A2 always hold, so only a leading 0x55 without D5 reaches
        // NotACardReply.
        if (r[0] != 0x55 || r[1] != 0xD5 || r[11] != CmdCardRead) {
            return NoReply(d, NoReplyReason::NotACardReply);
        }
        std::uint64_t card = 0;
        // Offset 16 is read first and ends up most significant: bytes 01 02 03 04 05 at offsets 12
        // to 16 give card 0x0504030201.
        for (int i = 16; i >= 12; --i) {
            card = card << 8 | r[static_cast<std::size_t>(i)];
        }
        d.reply.card = card;
        d.reply.value = static_cast<std::uint16_t>(r[17] << 8 | r[18]);
        d.reply.bits01 = r[19] & 0x03;
        d.reply.bit2 = (r[19] >> 2) & 0x01;
        d.reply.b20 = r[20];
        d.reply.b21 = r[21];
        d.reply.b22 = r[22];
        d.filled.card = true;
        d.kind = ReplyKind::Card;
        d.reason = NoReplyReason::None;
        return d;
    }
    if (d.reply.command == CmdWordReply) {
        // A word reply is read only as far as its value; its body CRC is not needed here.
        if (b.size() < s + WordReplySize) {
            return NoReply(d, NoReplyReason::WordReplyCut);
        }
        d.reply.word = static_cast<std::uint16_t>(b[s + 12] << 8 | b[s + 13]);
        d.filled.word = true;
        d.kind = ReplyKind::Word;
        d.reason = NoReplyReason::None;
        return d;
    }
    // Reached only by a leading 0x55, since the search accepts nothing but A2 and E3.
    return NoReply(d, NoReplyReason::NotAReply);
}

// Copies only the member groups the decode marked as filled, so after a cut card reply the
// caller's card fields keep their earlier values.
int DecodeControllerReply(ByteView block, ControllerReply& reply) {
    const DecodedReply d = DecodeReply(block);
    if (d.filled.command) {
        reply.command = d.reply.command;
        reply.address = d.reply.address;
    }
    if (d.filled.card) {
        reply.card = d.reply.card;
        reply.value = d.reply.value;
        reply.bits01 = d.reply.bits01;
        reply.bit2 = d.reply.bit2;
        reply.b20 = d.reply.b20;
        reply.b21 = d.reply.b21;
        reply.b22 = d.reply.b22;
    }
    if (d.filled.word) {
        reply.word = d.reply.word;
    }
    return d.decoded() ? 0 : 1;
}

const char* NoReplyReasonText(NoReplyReason reason, TextLanguage language) {
    static constexpr Wording Decoded{"a reply was decoded", "已解出应答"};
    static constexpr Wording NoFrameStart{
        "no reply in the block: it does not start with 55 and holds no 55 D5 with A2 or E3 eleven "
        "bytes on",
        "数据块中没有应答: 不以 55 开头, 也没有其后第 11 字节为 A2 或 E3 的 55 D5"};
    static constexpr Wording CutBeforeCommand{
        "the frame is cut short before its command byte (offset 11)",
        "帧在命令字节 (偏移 11) 之前中断"};
    static constexpr Wording NotAReply{
        "the frame at the start of the block is not a reply: its command byte is neither A2 nor E3",
        "数据块开头的帧不是应答: 其命令字节既不是 A2 也不是 E3"};
    static constexpr Wording CardReplyCut{"the card reply is cut short: a card reply has 28 bytes",
                                          "卡号应答不完整: 卡号应答有 28 字节"};
    static constexpr Wording NotACardReply{
        "not a card reply: the 55 at its start is not followed by D5",
        "不是卡号应答: 开头的 55 之后不是 D5"};
    static constexpr Wording WordReplyCut{
        "the word reply is cut short: its value takes offsets 12 and 13",
        "数值应答不完整: 其数值占偏移 12 和 13"};
    static constexpr Wording Unknown{"no reply", "没有应答"};
    // A reason outside the listed values falls through to the generic "no reply" text.
    switch (reason) {
    case NoReplyReason::None:
        return Pick(language, Decoded);
    case NoReplyReason::NoFrameStart:
        return Pick(language, NoFrameStart);
    case NoReplyReason::CutBeforeCommand:
        return Pick(language, CutBeforeCommand);
    case NoReplyReason::NotAReply:
        return Pick(language, NotAReply);
    case NoReplyReason::CardReplyCut:
        return Pick(language, CardReplyCut);
    case NoReplyReason::NotACardReply:
        return Pick(language, NotACardReply);
    case NoReplyReason::WordReplyCut:
        return Pick(language, WordReplyCut);
    }
    return Pick(language, Unknown);
}

} // namespace parklane
