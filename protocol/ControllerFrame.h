// The standard car park's controller frame, its CRC-16 and its command bytes.
#pragma once

#include "protocol/Bytes.h"
#include "protocol/Wording.h"

#include <cstdint>

namespace parklane {

inline constexpr std::uint8_t CmdCardRead = 0xA2;
inline constexpr std::uint8_t CmdScreenText = 0xA6;
inline constexpr std::uint8_t CmdVoice = 0xA7;
inline constexpr std::uint8_t CmdGateOpen = 0xD0;
inline constexpr std::uint8_t CmdGateClose = 0xD1;
inline constexpr std::uint8_t CmdWordReply = 0xE3;

inline constexpr std::uint16_t CrcSeed = 0xFFFF;
inline constexpr std::uint16_t CrcPolynomial = 0x8408;

// Bytes ahead of the command byte: 55 D5 44 00 00 00, address, length (2), header CRC (2).
inline constexpr std::size_t ControllerHeaderSize = 11;
// A controller frame is its payload plus this many bytes.
inline constexpr std::size_t ControllerOverhead = 14;
// The largest payload whose length (payload + 3) still fits the 16-bit length field.
inline constexpr std::size_t MaxControllerPayload = 0xFFFF - 3;

// CRC-16 over bytes[start .. start+count-1], bitwise, least significant bit first, no final XOR.
// A count of 0 or less returns the seed. The range is clipped to the bytes given, so the
// routine never reads outside them.
std::uint16_t CalcCrc16(std::uint16_t seed, std::uint16_t polynomial, ByteView bytes, int start,
                        int count);

// 55 D5 44 00 00 00, address, big-endian length (payload + 3), header CRC (little-endian) over
// offsets 1..8, command, payload, body CRC (little-endian) over command and payload.
// Throws std::length_error for a payload longer than MaxControllerPayload.
Bytes BuildControllerFrame(std::uint8_t address, std::uint8_t command, ByteView payload);

// True when the controller answers a frame with this command: a card read gets a card reply, or a
// word reply when no card is at the reader. Gate, screen and voice frames are obeyed in silence,
// so waiting for their answer would only ever find none.
bool ExpectsReply(std::uint8_t command);

// The name of a command byte ("gate-open", "card-read", …), or an empty text when unknown.
const char* CommandName(std::uint8_t command);
// The same name in the language of the decode texts: CommandName in English, "开闸", "读卡", … in
// Chinese; an empty text when unknown.
const char* CommandNameIn(TextLanguage language, std::uint8_t command);

} // namespace parklane
