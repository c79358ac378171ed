// Builders of every lane device frame: gate, screens, voice boards and card reader.
#pragma once

#include "protocol/Bytes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace parklane {

// ---- Barrier gate ----------------------------------------------------------------------------

// Command 0xD0 with one payload byte: the argument when 1..255, otherwise 3.
Bytes BuildGateOpenControllerFrame(std::uint8_t address, std::int32_t argument);
// Command 0xD1 without payload.
Bytes BuildGateCloseControllerFrame(std::uint8_t address);

// ---- Display screens -------------------------------------------------------------------------

// The longest screen frame that is sent: a longer one is refused, never cut.
inline constexpr std::size_t ScreenFrameLimit = 512;

// Width flag of a screen line: 0x20 for a text longer than 8 bytes, otherwise 0x00.
std::uint8_t ScreenWidthFlag(std::size_t textBytes);
// One screen line block: code, width flag, text bytes, 0x0D.
Bytes BuildScreenLineBlock(std::uint8_t code, ByteView text);

Bytes BuildOneLineDirectFrame(std::uint8_t code1, ByteView text1);
Bytes BuildTwoLineDirectFrame(std::uint8_t code1, ByteView text1, std::uint8_t code2,
                              ByteView text2);
Bytes BuildThreeLineDirectFrame(std::uint8_t code1, ByteView text1, std::uint8_t code2,
                                ByteView text2, std::uint8_t code3, ByteView text3);
Bytes BuildFourLineDirectFrame(std::uint8_t code1, ByteView text1, std::uint8_t code2,
                               ByteView text2, std::uint8_t code3, ByteView text3,
                               std::uint8_t code4, ByteView text4);
Bytes BuildOneLineControllerFrame(std::uint8_t address, std::uint8_t screenCode, ByteView text1);
Bytes BuildTwoLineControllerFrame(std::uint8_t address, ByteView text1, ByteView text2);
Bytes BuildThreeLineControllerFrame(std::uint8_t address, ByteView text1, ByteView text2,
                                    ByteView text3);

// ---- Voice boards ----------------------------------------------------------------------------

inline constexpr std::size_t VoiceCodeSlots = 9;
inline constexpr std::uint8_t VoiceCodePad = 0x00;
inline constexpr std::uint8_t VoiceCode2Pad = 0xF2;

// The longest speech text whose length (text + 3) still fits the block's 16-bit length field.
inline constexpr std::size_t MaxSpeechText = 0xFFFF - 3;

// FD, n + 3 (big-endian), 01, 01, text, XOR of everything before the check byte.
// Throws std::length_error for a text longer than MaxSpeechText.
Bytes BuildSpeechBlock(ByteView text);
// The XOR check byte of a speech block over all its bytes but the last.
std::uint8_t SpeechCheckByte(ByteView blockWithoutCheck);
// Nine code bytes: the first min(count, 9) codes, then the pad byte. The list never reads past
// the codes given: a count larger than the codes pads the missing places.
Bytes BuildVoiceCodeList(ByteView codes, int count, std::uint8_t pad);

Bytes BuildSpeechDirectFrame(std::uint8_t board, ByteView text);
Bytes BuildVoiceCodeDirectFrame(std::uint8_t board, ByteView codes, int count);
Bytes BuildVoiceCode2DirectFrame(std::uint8_t board, ByteView codes, int count);
Bytes BuildSpeechControllerFrame(std::uint8_t address, std::uint8_t board, ByteView text);
Bytes BuildVoiceCodeControllerFrame(std::uint8_t address, ByteView codes, int count);
Bytes BuildVoiceCode2ControllerFrame(std::uint8_t address, std::uint8_t board, ByteView codes,
                                     int count);

struct VoiceCodes {
    Bytes codes;   // one per character of the plate, 0x00 where a character has no code
    int count = 0; // the number of codes to hand to a code builder: the number of characters
};

// Plate text in GBK to voice codes: digits 0..9, letters 15..40 (lower case as upper case),
// the region characters 41..84.
VoiceCodes PlateToVoiceCodes(ByteView gbkPlate);

// The voice code of one character given as UTF-8 ("粤", "B", "7"), or -1 when it has none.
int VoiceCodeOfCharacter(std::string_view utf8Character);
// The character of a voice code as UTF-8, or an empty text for a code with no character.
std::string CharacterOfVoiceCode(std::uint8_t code);

// A range of voice codes, both ends included.
struct VoiceCodeRange {
    std::uint8_t first = 0;
    std::uint8_t last = 0;
};
// The codes of the province characters that start an ordinary plate (京 to 新), a part of the
// region characters.
VoiceCodeRange ProvinceVoiceCodes();

// ---- Card reader -----------------------------------------------------------------------------

// Command 0xA2 with the low 16 bits of the argument, high byte first.
Bytes BuildCardReadControllerFrame(std::uint8_t address, std::int32_t argument);

} // namespace parklane
