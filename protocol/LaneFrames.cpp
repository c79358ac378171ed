// Builders of the gate, screen, voice and card reader frames, and the plate-to-voice table.
#include "protocol/LaneFrames.h"

#include "protocol/ControllerFrame.h"
#include "protocol/GbkText.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>

namespace parklane {

// ---- Barrier gate ----------------------------------------------------------------------------

Bytes BuildGateOpenControllerFrame(std::uint8_t address, std::int32_t argument) {
    // An argument outside 1 to 255, whether 0, negative or too large, becomes 3, so the payload
    // byte is never 0. For example, 0 and 300 both give payload 03, and 5 gives 05.
    const std::uint8_t open =
        (argument >= 1 && argument <= 255) ? static_cast<std::uint8_t>(argument) : 3;
    const std::uint8_t payload[] = {open};
    return BuildControllerFrame(address, CmdGateOpen, payload);
}

Bytes BuildGateCloseControllerFrame(std::uint8_t address) {
    // The close command carries an empty payload; the controller envelope alone makes the frame.
    return BuildControllerFrame(address, CmdGateClose, {});
}

// ---- Display screens -------------------------------------------------------------------------

std::uint8_t ScreenWidthFlag(std::size_t textBytes) {
    // The flag counts bytes, not characters. Eight bytes, such as four two-byte GBK characters,
    // give 0x00, and nine bytes give 0x20.
    return textBytes > 8 ? 0x20 : 0x00;
}

namespace {
// The block layout is code, width flag, text, then a closing 0x0D. For example, code 01 with text
// "AB" gives 01 00 41 42 0D. The same bytes serve as a direct screen frame and as the controller's
// screen-text payload.
void AppendScreenLineBlock(Bytes& out, std::uint8_t code, ByteView text) {
    out.push_back(code);
    out.push_back(ScreenWidthFlag(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0x0D);
}
} // namespace

Bytes BuildScreenLineBlock(std::uint8_t code, ByteView text) {
    Bytes block;
    AppendScreenLineBlock(block, code, text);
    return block;
}

Bytes BuildOneLineDirectFrame(std::uint8_t code1, ByteView text1) {
    return BuildScreenLineBlock(code1, text1);
}

// A multi-line direct frame is its line blocks back to back, with no envelope, count or separator
// between them.
Bytes BuildTwoLineDirectFrame(std::uint8_t code1, ByteView text1, std::uint8_t code2,
                              ByteView text2) {
    Bytes frame;
    AppendScreenLineBlock(frame, code1, text1);
    AppendScreenLineBlock(frame, code2, text2);
    return frame;
}

Bytes BuildThreeLineDirectFrame(std::uint8_t code1, ByteView text1, std::uint8_t code2,
                                ByteView text2, std::uint8_t code3, ByteView text3) {
    Bytes frame;
    AppendScreenLineBlock(frame, code1, text1);
    AppendScreenLineBlock(frame, code2, text2);
    AppendScreenLineBlock(frame, code3, text3);
    return frame;
}

Bytes BuildFourLineDirectFrame(std::uint8_t code1, ByteView text1, std::uint8_t code2,
                               ByteView text2, std::uint8_t code3, ByteView text3,
                               std::uint8_t code4, ByteView text4) {
    Bytes frame;
    AppendScreenLineBlock(frame, code1, text1);
    AppendScreenLineBlock(frame, code2, text2);
    AppendScreenLineBlock(frame, code3, text3);
    AppendScreenLineBlock(frame, code4, text4);
    return frame;
}

Bytes BuildOneLineControllerFrame(std::uint8_t address, std::uint8_t screenCode, ByteView text1) {
    // A one-line controller payload carries the caller's screen code in the code place.
    return BuildControllerFrame(address, CmdScreenText, BuildScreenLineBlock(screenCode, text1));
}

Bytes BuildTwoLineControllerFrame(std::uint8_t address, ByteView text1, ByteView text2) {
    // In multi-line controller payloads, the code place holds the line numbers 1, 2, 3 in order
    // instead of screen codes.
    return BuildControllerFrame(address, CmdScreenText,
                                BuildTwoLineDirectFrame(1, text1, 2, text2));
}

Bytes BuildThreeLineControllerFrame(std::uint8_t address, ByteView text1, ByteView text2,
                                    ByteView text3) {
    return BuildControllerFrame(address, CmdScreenText,
                                BuildThreeLineDirectFrame(1, text1, 2, text2, 3, text3));
}

// ---- Voice boards ----------------------------------------------------------------------------

std::uint8_t SpeechCheckByte(ByteView blockWithoutCheck) {
    // The check is the XOR of every byte given, here the whole speech block from its leading 0xFD
    // up to the last text byte.
    std::uint8_t check = 0;
    for (std::uint8_t b : blockWithoutCheck) {
        check ^= b;
    }
    return check;
}

Bytes BuildSpeechBlock(ByteView text) {
    // The length field holds text plus 3 in 16 bits. MaxSpeechText keeps that sum from wrapping,
    // and longer text throws length_error instead of being cut.
    if (text.size() > MaxSpeechText) {
        throw std::length_error("speech text of " + std::to_string(text.size()) +
                                " bytes does not fit the block's 16-bit length field");
    }
    // The length covers the two 01 marker bytes, the text and the check byte. Four text bytes give
    // 0x0007, sent high byte first as 00 07. The whole block is text plus 6 bytes: FD, two length
    // bytes, 01 01, the text, and the check.
    const auto length = static_cast<std::uint16_t>(text.size() + 3);
    Bytes block;
    block.reserve(text.size() + 6);
    for (std::uint8_t b :
         {std::uint8_t{0xFD}, static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length & 0xFF), std::uint8_t{0x01}, std::uint8_t{0x01}}) {
        block.push_back(b);
    }
    block.insert(block.end(), text.begin(), text.end());
    // The check is computed after every other byte is in place, so it covers FD, the length and
    // the markers as well as the text.
    block.push_back(SpeechCheckByte(block));
    return block;
}

Bytes BuildVoiceCodeList(ByteView codes, int count, std::uint8_t pad) {
    // The list always has VoiceCodeSlots bytes. Used is the least of count (negative counts as 0),
    // the slot count and the codes given. For example, count 12 with 7 codes copies 7, and the
    // remaining places keep the pad.
    Bytes list(VoiceCodeSlots, pad);
    const std::size_t used =
        std::min({static_cast<std::size_t>(std::max(count, 0)), VoiceCodeSlots, codes.size()});
    std::copy_n(codes.begin(), used, list.begin());
    return list;
}

namespace {
// The direct voice layout is 05 12, the board, the body, then one closing byte chosen by the form
// of the body.
Bytes DirectVoiceFrame(std::uint8_t board, ByteView body, std::uint8_t last) {
    Bytes frame;
    frame.reserve(body.size() + 4);
    frame.push_back(0x05);
    frame.push_back(0x12);
    frame.push_back(board);
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(last);
    return frame;
}
} // namespace

Bytes BuildSpeechDirectFrame(std::uint8_t board, ByteView text) {
    return DirectVoiceFrame(board, BuildSpeechBlock(text), 0x0D);
}

Bytes BuildVoiceCodeDirectFrame(std::uint8_t board, ByteView codes, int count) {
    return DirectVoiceFrame(board, BuildVoiceCodeList(codes, count, VoiceCodePad), 0x0D);
}

Bytes BuildVoiceCode2DirectFrame(std::uint8_t board, ByteView codes, int count) {
    // The Codes2 form pads and closes with 0xF2, where speech and plain codes close with 0x0D.
    return DirectVoiceFrame(board, BuildVoiceCodeList(codes, count, VoiceCode2Pad), 0xF2);
}

Bytes BuildSpeechControllerFrame(std::uint8_t address, std::uint8_t board, ByteView text) {
    Bytes payload{board};
    const Bytes block = BuildSpeechBlock(text);
    payload.insert(payload.end(), block.begin(), block.end());
    return BuildControllerFrame(address, CmdVoice, payload);
}

Bytes BuildVoiceCodeControllerFrame(std::uint8_t address, ByteView codes, int count) {
    // The plain code form puts no board byte before the list in the controller payload, unlike the
    // speech and Codes2 forms.
    return BuildControllerFrame(address, CmdVoice, BuildVoiceCodeList(codes, count, VoiceCodePad));
}

Bytes BuildVoiceCode2ControllerFrame(std::uint8_t address, std::uint8_t board, ByteView codes,
                                     int count) {
    Bytes payload{board};
    const Bytes list = BuildVoiceCodeList(codes, count, VoiceCode2Pad);
    payload.insert(payload.end(), list.begin(), list.end());
    return BuildControllerFrame(address, CmdVoice, payload);
}

// ---- Plate to voice codes --------------------------------------------------------------------

namespace {

// The region characters in code order, from code 41.
constexpr std::array<std::string_view, 44> RegionCharacters = {
    "京", "津", "冀", "晋", "蒙", "辽", "吉", "黑", "沪", "苏", "浙", "皖", "闽", "赣", "鲁",
    "豫", "鄂", "湘", "粤", "桂", "琼", "渝", "川", "贵", "云", "藏", "陕", "甘", "青", "宁",
    "新", "港", "澳", "台", "警", "军", "空", "海", "北", "沈", "兰", "济", "南", "广"};
// Each region character's code is 41 plus its index, so 京 is 41 and 广 is 84.
constexpr int FirstRegionCode = 41;
// The provinces stand first in the region table, 京 to 新; the special regions follow them.
constexpr std::size_t ProvinceCount = 31;
// This check pins the province/special-region boundary that ProvinceVoiceCodes relies on.
static_assert(RegionCharacters[ProvinceCount - 1] == "新" &&
              RegionCharacters[ProvinceCount] == "港");
// Letters A to Z take 15 to 40 and digits take 0 to 9, so codes 10 to 14 belong to no character.
constexpr int FirstLetterCode = 15;

// Region characters keyed by their two GBK bytes, built once through the conversion library.
const std::map<std::uint16_t, std::uint8_t>& RegionCodesByGbk() {
    // The table is built once, on the first call. A region character whose GBK form is not exactly
    // two bytes, such as a '?' replacement, is left out.
    static const std::map<std::uint16_t, std::uint8_t> table = [] {
        std::map<std::uint16_t, std::uint8_t> t;
        for (std::size_t i = 0; i < RegionCharacters.size(); ++i) {
            const Bytes gbk = ToGbk(RegionCharacters[i]);
            if (gbk.size() == 2) {
                // The key is the GBK lead byte shifted high, with the trail byte as the low byte.
                t[static_cast<std::uint16_t>(gbk[0] << 8 | gbk[1])] =
                    static_cast<std::uint8_t>(FirstRegionCode + static_cast<int>(i));
            }
        }
        return t;
    }();
    return table;
}

int SingleByteCode(std::uint8_t b) {
    if (b >= '0' && b <= '9')
        return b - '0';
    // Lower-case letters are folded to upper case, so 'a' and 'A' both give 15. Anything else
    // gives -1.
    if (b >= 'a' && b <= 'z')
        b = static_cast<std::uint8_t>(b - 'a' + 'A');
    if (b >= 'A' && b <= 'Z')
        return FirstLetterCode + (b - 'A');
    return -1;
}

} // namespace

VoiceCodes PlateToVoiceCodes(ByteView gbkPlate) {
    VoiceCodes result;
    const auto& regions = RegionCodesByGbk();
    std::size_t i = 0;
    while (i < gbkPlate.size()) {
        const std::uint8_t b = gbkPlate[i];
        int code = -1;
        // A lead byte from 0x81 to 0xFE with a byte after it is taken as a two-byte character even
        // when it is no region. A lone lead byte at the end falls through to SingleByteCode and
        // gets -1.
        if (b >= 0x81 && b <= 0xFE && i + 1 < gbkPlate.size()) {
            const auto key = static_cast<std::uint16_t>(b << 8 | gbkPlate[i + 1]);
            if (auto it = regions.find(key); it != regions.end()) {
                code = it->second;
            }
            i += 2;
        } else {
            code = SingleByteCode(b);
            i += 1;
        }
        // A character without a code is sent as 0x00, the same code as the digit 0, so every
        // character still takes one place.
        result.codes.push_back(code < 0 ? 0x00 : static_cast<std::uint8_t>(code));
    }
    // One code per character: the count is the number of characters, whatever their widths.
    result.count = static_cast<int>(result.codes.size());
    return result;
}

int VoiceCodeOfCharacter(std::string_view utf8Character) {
    const Bytes gbk = ToGbk(utf8Character);
    const VoiceCodes codes = PlateToVoiceCodes(gbk);
    // Input that converts to more or fewer than one character, such as "京A" or an empty string,
    // gives -1.
    if (codes.count != 1) {
        return -1;
    }
    // A 0x00 is both the code of "0" and the mark of a character without a code.
    if (codes.codes[0] == 0 && utf8Character != "0") {
        return -1;
    }
    return codes.codes[0];
}

std::string CharacterOfVoiceCode(std::uint8_t code) {
    // This maps back from code to character. Codes 10 to 14 and codes above 84 give an empty
    // string.
    if (code <= 9)
        return std::string(1, static_cast<char>('0' + code));
    if (code >= FirstLetterCode && code < FirstLetterCode + 26)
        return std::string(1, static_cast<char>('A' + code - FirstLetterCode));
    if (code >= FirstRegionCode &&
        code < FirstRegionCode + static_cast<int>(RegionCharacters.size()))
        return std::string(RegionCharacters[static_cast<std::size_t>(code - FirstRegionCode)]);
    return {};
}

VoiceCodeRange ProvinceVoiceCodes() {
    // The range covers both ends and runs from 京 at 41 to 新 at 71.
    return {static_cast<std::uint8_t>(FirstRegionCode),
            static_cast<std::uint8_t>(FirstRegionCode + ProvinceCount - 1)};
}

// ---- Card reader -----------------------------------------------------------------------------

Bytes BuildCardReadControllerFrame(std::uint8_t address, std::int32_t argument) {
    // Only the low 16 bits are sent, high byte first. An argument of 0x12345 gives payload 23 45,
    // and -1 gives FF FF.
    const auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(argument) & 0xFFFF);
    const std::uint8_t payload[] = {static_cast<std::uint8_t>(low >> 8),
                                    static_cast<std::uint8_t>(low & 0xFF)};
    return BuildControllerFrame(address, CmdCardRead, payload);
}

} // namespace parklane
