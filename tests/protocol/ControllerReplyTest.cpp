// The reply decoder: where it finds a reply, what it reads from it, and that it never reads a
// byte outside the block or past its first 512 bytes.
#include "KnownFrames.h"

#include "protocol/ControllerReply.h"

#include <gtest/gtest.h>

namespace parklane::test {
namespace {

// A 28-byte card reply from address 1: card bytes 78 56 34 12 9A, value 01 F4, byte 19 = 06,
// bytes 20 to 22 = 11 22 33.
const char* const CardReply = "55 D5 44 00 00 00 01 00 11 00 00 A2 78 56 34 12 9A 01 F4 06 11 "
                              "22 33 00 00 00 00 00";
const char* const WordReply = "55 D5 44 00 00 00 02 00 05 00 00 E3 01 F4 00 00";

int Decode(const Bytes& block, ControllerReply& reply) {
    const ExactBytes exact(block);
    return DecodeControllerReply(exact.view(), reply);
}

Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

void ExpectCardFields(const ControllerReply& r) {
    EXPECT_EQ(r.command, 0xA2);
    EXPECT_EQ(r.address, 1);
    EXPECT_EQ(r.card, 0x9A12345678ULL);
    EXPECT_EQ(r.value, 500);
    EXPECT_EQ(r.bits01, 2);
    EXPECT_EQ(r.bit2, 1);
    EXPECT_EQ(r.b20, 0x11);
    EXPECT_EQ(r.b21, 0x22);
    EXPECT_EQ(r.b22, 0x33);
}

TEST(DecodeControllerReply, CardReplyFields) {
    ControllerReply r;
    ASSERT_EQ(Decode(FromHex(CardReply), r), 0);
    ExpectCardFields(r);
}

TEST(DecodeControllerReply, CardReplyAfterStrayBytesDecodesTheSame) {
    ControllerReply r;
    ASSERT_EQ(Decode(Join(FromHex("00 00"), FromHex(CardReply)), r), 0);
    ExpectCardFields(r);
}

TEST(DecodeControllerReply, Byte19KeepsOnlyItsLowThreeBits) {
    Bytes reply = FromHex(CardReply);
    reply[19] = 0xF9; // bits 0-1 = 1, bit 2 = 0, the rest ignored
    ControllerReply r;
    ASSERT_EQ(Decode(reply, r), 0);
    EXPECT_EQ(r.bits01, 1);
    EXPECT_EQ(r.bit2, 0);
}

TEST(DecodeControllerReply, AddressWordTakesOffsetFiveAsHighByte) {
    Bytes reply = FromHex(WordReply);
    reply[5] = 0x01;
    ControllerReply r;
    ASSERT_EQ(Decode(reply, r), 0);
    EXPECT_EQ(r.address, 0x0102);
}

TEST(DecodeControllerReply, WordReplyFillsTheWordAndLeavesCardMembers) {
    ControllerReply r;
    r.card = 0x1111;
    r.value = 0x2222;
    ASSERT_EQ(Decode(FromHex(WordReply), r), 0);
    EXPECT_EQ(r.command, 0xE3);
    EXPECT_EQ(r.address, 2);
    EXPECT_EQ(r.word, 500);
    EXPECT_EQ(r.card, 0x1111u);
    EXPECT_EQ(r.value, 0x2222);
}

TEST(DecodeControllerReply, NothingToDecodeSaysWhyAndWhatItRead) {
    struct Case {
        const char* what;
        Bytes block;
        NoReplyReason reason;
    };
    const Bytes card = FromHex(CardReply);
    const Case cases[] = {
        {"empty block", {}, NoReplyReason::NoFrameStart},
        {"one byte", FromHex("00"), NoReplyReason::NoFrameStart},
        {"a lone 55", FromHex("55"), NoReplyReason::CutBeforeCommand},
        {"card reply cut to 27 bytes", Bytes(card.begin(), card.end() - 1),
         NoReplyReason::CardReplyCut},
        // A leading 55 is the frame start as it stands: a reply later in the block is not seen.
        {"leading 55 of another command",
         Join(FromHex("55 D5 44 00 00 00 01 00 04 0E AA D0 05 2E F8"), card),
         NoReplyReason::NotAReply},
        {"leading 55 without D5 before a card reply", Join(FromHex("55 00"), card),
         NoReplyReason::NotAReply},
        {"leading 55 without D5, A2 at offset 11",
         FromHex("55 00 44 00 00 00 01 00 11 00 00 A2 78 56 34 12 9A 01 F4 06 11 22 33 00 00 00 "
                 "00 00"),
         NoReplyReason::NotACardReply},
        // The search passes over a 55 D5 whose command is not a reply.
        {"only a voice frame after a stray byte",
         FromHex("00 55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 17 1A"),
         NoReplyReason::NoFrameStart},
        {"55 D5 with the command byte missing", FromHex("00 55 D5 44 00 00 00 01 00 05 87 BB"),
         NoReplyReason::NoFrameStart},
        {"word reply without its value", FromHex("55 D5 44 00 00 00 02 00 05 00 00 E3 01"),
         NoReplyReason::WordReplyCut},
        {"leading 55 and nothing up to the command byte", FromHex("55 D5 44 00 00 00 01 00 05"),
         NoReplyReason::CutBeforeCommand},
    };
    for (const Case& c : cases) {
        ControllerReply r;
        EXPECT_EQ(Decode(c.block, r), 1) << c.what;
        const DecodedReply d = DecodeReply(ExactBytes(c.block).view());
        EXPECT_EQ(d.kind, ReplyKind::None) << c.what;
        EXPECT_EQ(d.reason, c.reason) << c.what;
        // A frame start found fills the command and the address, nothing else.
        const bool started =
            c.reason != NoReplyReason::NoFrameStart && c.reason != NoReplyReason::CutBeforeCommand;
        EXPECT_EQ(d.filled, (ReplyMembers{started, false, false})) << c.what;
    }
}

TEST(DecodeReply, SaysWhichKindAndWhereTheReplyStarts) {
    const DecodedReply card =
        DecodeReply(ExactBytes(Join(FromHex("00 00"), FromHex(CardReply))).view());
    EXPECT_EQ(card.kind, ReplyKind::Card);
    EXPECT_EQ(card.reason, NoReplyReason::None);
    EXPECT_EQ(card.start, 2u);
    EXPECT_EQ(card.filled, (ReplyMembers{true, true, false}));
    ExpectCardFields(card.reply);

    const DecodedReply word = DecodeReply(ExactBytes(FromHex(WordReply)).view());
    EXPECT_EQ(word.kind, ReplyKind::Word);
    EXPECT_EQ(word.filled, (ReplyMembers{true, false, true}));
    EXPECT_EQ(word.reply.word, 500);
}

TEST(DecodeControllerReply, KeepsWhatTheDecodeDidNotFill) {
    // A card reply cut short fills command and address and leaves every card member as it was.
    ControllerReply r;
    r.card = 0x77;
    r.word = 0x88;
    const Bytes card = FromHex(CardReply);
    EXPECT_EQ(Decode(Bytes(card.begin(), card.begin() + 20), r), 1);
    EXPECT_EQ(r.command, 0xA2);
    EXPECT_EQ(r.address, 1);
    EXPECT_EQ(r.card, 0x77u);
    EXPECT_EQ(r.word, 0x88);
}

TEST(DecodeControllerReply, TheSearchTakesTheFirstReplyAfterPassingOthers) {
    const Bytes voice =
        FromHex("55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 17 1A");
    const Bytes block =
        Join(Join(Join(FromHex("AA"), voice), FromHex(WordReply)), FromHex(CardReply));
    ControllerReply r;
    ASSERT_EQ(Decode(block, r), 0);
    EXPECT_EQ(r.command, 0xE3);
    EXPECT_EQ(r.word, 500);
}

TEST(DecodeControllerReply, LooksOnlyAtTheFirst512Bytes) {
    const Bytes card = FromHex(CardReply);
    // A reply that ends exactly at byte 512 is decoded.
    Bytes fits(ReplyWorkingCopySize - card.size(), 0x00);
    fits.insert(fits.end(), card.begin(), card.end());
    ControllerReply r;
    ASSERT_EQ(Decode(fits, r), 0);
    ExpectCardFields(r);
    // One byte later it crosses the end of the working copy, although the block holds it all.
    Bytes crosses(ReplyWorkingCopySize - card.size() + 1, 0x00);
    crosses.insert(crosses.end(), card.begin(), card.end());
    EXPECT_EQ(Decode(crosses, r), 1);
    // A reply wholly after the first 512 bytes is not seen.
    Bytes after(600, 0x00);
    after.insert(after.end(), card.begin(), card.end());
    EXPECT_EQ(Decode(after, r), 1);
    // A word reply whose value bytes lie beyond byte 512.
    Bytes word(ReplyWorkingCopySize - 13, 0x00);
    const Bytes w = FromHex(WordReply);
    word.insert(word.end(), w.begin(), w.end());
    EXPECT_EQ(Decode(word, r), 1);
}

TEST(DecodeControllerReply, EveryCutOfAReplyStaysInsideTheBlock) {
    // Each prefix is decoded from a block of exactly its size; AddressSanitizer reports any read
    // past its end. A card reply decodes from its 28th byte on, a word reply from its 14th.
    struct Case {
        const char* hex;
        std::size_t needed;
    };
    for (const Case& c : {Case{CardReply, 28}, Case{WordReply, 14}}) {
        for (std::size_t skip : {0u, 1u, 3u}) {
            const Bytes whole = Join(Bytes(skip, 0x00), FromHex(c.hex));
            for (std::size_t n = 0; n <= whole.size(); ++n) {
                ControllerReply r;
                const int result = Decode(Bytes(whole.begin(), whole.begin() + n), r);
                EXPECT_EQ(result, n >= skip + c.needed ? 0 : 1) << c.hex << " cut to " << n;
            }
        }
    }
}

} // namespace
} // namespace parklane::test
