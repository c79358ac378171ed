// The controller frame envelope and its CRC-16.
#include "protocol/ControllerFrame.h"

#include <algorithm>
#include <stdexcept>

namespace parklane {

// Folds each byte into the low 8 bits of the register, then shifts right eight times, XOR-ing in
// the polynomial whenever the bit shifted out is 1.
std::uint16_t CalcCrc16(std::uint16_t seed, std::uint16_t polynomial, ByteView bytes, int start,
                        int count) {
    // Nothing is read for an empty or negative count, so the seed comes back unchanged.
    if (count <= 0) {
        return seed;
    }
    // Clip the range to the bytes given so a wrong range can never read outside them.
    const long long size = static_cast<long long>(bytes.size());
    // Both ends are clamped in 64-bit arithmetic so start + count cannot overflow int; start -2
    // and count 5 over 10 bytes gives first 0 and last 3, so bytes 0 to 2 are read.
    const long long first = std::clamp<long long>(start, 0, size);
    const long long last = std::clamp<long long>(static_cast<long long>(start) + count, 0, size);
    std::uint16_t r = seed;
    for (long long i = first; i < last; ++i) {
        r ^= bytes[static_cast<std::size_t>(i)];
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 1U) ? static_cast<std::uint16_t>((r >> 1) ^ polynomial)
                         : static_cast<std::uint16_t>(r >> 1);
        }
    }
    return r;
}

Bytes BuildControllerFrame(std::uint8_t address, std::uint8_t command, ByteView payload) {
    if (payload.size() > MaxControllerPayload) {
        throw std::length_error("controller payload of " + std::to_string(payload.size()) +
                                " bytes does not fit the 16-bit length field");
    }
    const std::size_t p = payload.size();
    // The length counts the payload plus 3; a one-byte gate-open payload gives 4, sent as 00 04,
    // in a frame of 15 bytes.
    const auto length = static_cast<std::uint16_t>(p + 3);
    Bytes frame;
    frame.reserve(p + ControllerOverhead);
    // The first nine bytes (offsets 0 to 8) end with the length, so the header CRC can be computed
    // over them before anything else is appended.
    frame.insert(frame.end(), {0x55, 0xD5, 0x44, 0x00, 0x00, 0x00, address,
                               static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length & 0xFF)});
    // Offsets 1 to 8: the leading 0x55 is left out of the header CRC.
    const std::uint16_t h = CalcCrc16(CrcSeed, CrcPolynomial, frame, 1, 8);
    // Each CRC is appended low byte first.
    frame.push_back(static_cast<std::uint8_t>(h & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(h >> 8));
    frame.push_back(command);
    frame.insert(frame.end(), payload.begin(), payload.end());
    // The body CRC starts at offset 11, the command byte, and covers p + 1 bytes: the command and
    // the payload.
    const std::uint16_t c =
        CalcCrc16(CrcSeed, CrcPolynomial, frame, static_cast<int>(ControllerHeaderSize),
                  static_cast<int>(p + 1));
    frame.push_back(static_cast<std::uint8_t>(c & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(c >> 8));
    return frame;
}

// Only a card read gets an answer; every other command byte, known or not, gives false.
bool ExpectsReply(std::uint8_t command) {
    return command == CmdCardRead;
}

const char* CommandName(std::uint8_t command) {
    switch (command) {
    case CmdCardRead:
        return "card-read";
    case CmdScreenText:
        return "screen-text";
    case CmdVoice:
        return "voice";
    case CmdGateOpen:
        return "gate-open";
    case CmdGateClose:
        return "gate-close";
    case CmdWordReply:
        return "word-reply";
    default:
        return "";
    }
}

// Any language other than English gets the Chinese names.
const char* CommandNameIn(TextLanguage language, std::uint8_t command) {
    if (language == TextLanguage::English) {
        return CommandName(command);
    }
    switch (command) {
    case CmdCardRead:
        return "读卡";
    case CmdScreenText:
        return "屏显";
    case CmdVoice:
        return "语音";
    case CmdGateOpen:
        return "开闸";
    case CmdGateClose:
        return "关闸";
    case CmdWordReply:
        return "数值应答";
    default:
        return "";
    }
}

} // namespace parklane
