// CRC-16 check values and the controller frame envelope.
#include "KnownFrames.h"

#include "protocol/ControllerFrame.h"
#include "protocol/LogLines.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

namespace parklane::test {
namespace {

Bytes Ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::uint16_t Crc(ByteView bytes) {
    return CalcCrc16(CrcSeed, CrcPolynomial, bytes, 0, static_cast<int>(bytes.size()));
}

TEST(CalcCrc16, CatalogueCheckValues) {
    EXPECT_EQ(Crc(Ascii("123456789")), 0x6F91);
    EXPECT_EQ(Crc(Ascii("abc")), 0x61DA);
    EXPECT_EQ(Crc({}), 0xFFFF);
    // The header and body CRCs of the gate-close frame for address 1.
    EXPECT_EQ(Crc(FromHex("D5 44 00 00 00 01 00 03")), 0xDEB1);
    EXPECT_EQ(Crc(FromHex("D1")), 0xC883);
}

TEST(CalcCrc16, CoversExactlyTheRangeGiven) {
    const Bytes bytes = Ascii("xx123456789yy");
    EXPECT_EQ(CalcCrc16(CrcSeed, CrcPolynomial, bytes, 2, 9), 0x6F91);
    // Another seed and polynomial are used as given, not replaced by the lane's.
    EXPECT_NE(CalcCrc16(0x0000, CrcPolynomial, bytes, 2, 9), 0x6F91);
    EXPECT_NE(CalcCrc16(CrcSeed, 0xA001, bytes, 2, 9), 0x6F91);
}

TEST(CalcCrc16, NothingToCoverReturnsTheSeed) {
    const Bytes bytes = Ascii("abc");
    EXPECT_EQ(CalcCrc16(0x1234, CrcPolynomial, bytes, 0, 0), 0x1234);
    EXPECT_EQ(CalcCrc16(0x1234, CrcPolynomial, bytes, 1, -5), 0x1234);
}

TEST(CalcCrc16, ARangeOutsideTheBytesIsClippedNotRead) {
    const Bytes abc = Ascii("abc");
    const ExactBytes exact(abc);
    EXPECT_EQ(CalcCrc16(CrcSeed, CrcPolynomial, exact.view(), 0, 1000), 0x61DA);
    EXPECT_EQ(CalcCrc16(CrcSeed, CrcPolynomial, exact.view(), -2, 5), 0x61DA);
    EXPECT_EQ(CalcCrc16(CrcSeed, CrcPolynomial, exact.view(), 3, 10), CrcSeed);
    EXPECT_EQ(CalcCrc16(CrcSeed, CrcPolynomial, exact.view(), 2147483647, 2147483647), CrcSeed);
}

TEST(BuildControllerFrame, HeaderCrcDependsOnlyOnAddressAndLength) {
    // Any command and any nine-byte payload for address 1 carry header CRC bytes 46 26.
    for (std::uint8_t command : {CmdVoice, CmdScreenText, std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        const Bytes frame = BuildControllerFrame(1, command, FromHex("FF EE DD CC BB AA 99 88 77"));
        ASSERT_EQ(frame.size(), 23u);
        EXPECT_EQ(frame[9], 0x46);
        EXPECT_EQ(frame[10], 0x26);
    }
    // The 0x55 at offset 0 is not covered: the header CRC is that of offsets 1 to 8 alone.
    const Bytes frame = BuildControllerFrame(7, CmdGateClose, {});
    EXPECT_EQ(frame[9] | frame[10] << 8, CalcCrc16(CrcSeed, CrcPolynomial, frame, 1, 8));
}

TEST(BuildControllerFrame, LengthIsBigEndianWhileCrcsAreLittleEndian) {
    const Bytes payload(0x123, 0xAB);
    const Bytes frame = BuildControllerFrame(1, CmdScreenText, payload);
    ASSERT_EQ(frame.size(), payload.size() + 14);
    EXPECT_EQ(frame[7], 0x01); // 0x123 + 3 = 0x126, high byte first
    EXPECT_EQ(frame[8], 0x26);
    const std::uint16_t body = CalcCrc16(CrcSeed, CrcPolynomial, frame, 11, 0x124);
    EXPECT_EQ(frame[frame.size() - 2], body & 0xFF);
    EXPECT_EQ(frame[frame.size() - 1], body >> 8);
}

TEST(BuildControllerFrame, LargestPayloadFillsTheLengthFieldAndOneMoreIsRefused) {
    const Bytes largest(MaxControllerPayload, 0x00);
    const Bytes frame = BuildControllerFrame(1, CmdScreenText, largest);
    ASSERT_EQ(frame.size(), MaxControllerPayload + 14);
    EXPECT_EQ(frame[7], 0xFF);
    EXPECT_EQ(frame[8], 0xFF);
    const Bytes tooLong(MaxControllerPayload + 1, 0x00);
    EXPECT_THROW(BuildControllerFrame(1, CmdScreenText, tooLong), std::length_error);
}

TEST(CommandName, NamesEveryCommandOfTheLane) {
    EXPECT_STREQ(CommandName(0xA2), "card-read");
    EXPECT_STREQ(CommandName(0xA6), "screen-text");
    EXPECT_STREQ(CommandName(0xA7), "voice");
    EXPECT_STREQ(CommandName(0xD0), "gate-open");
    EXPECT_STREQ(CommandName(0xD1), "gate-close");
    EXPECT_STREQ(CommandName(0xE3), "word-reply");
    EXPECT_STREQ(CommandName(0xA5), "");
}

TEST(ExpectsReply, OnlyACardReadIsAnswered) {
    // The controller answers a card read (card reply, or a word reply with no card at the
    // reader); gate, screen and voice frames, the self-test's among them, are obeyed silently,
    // and its own replies or an unknown command are no question.
    EXPECT_TRUE(ExpectsReply(CmdCardRead));
    for (std::uint8_t command :
         {CmdScreenText, CmdVoice, CmdGateOpen, CmdGateClose, CmdWordReply, std::uint8_t{0xA5}}) {
        SCOPED_TRACE(static_cast<int>(command));
        EXPECT_FALSE(ExpectsReply(command));
    }
}

} // namespace
} // namespace parklane::test
