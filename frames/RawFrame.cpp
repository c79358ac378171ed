// Hex text to bytes, and a typed controller frame completed with its length and CRCs.
#include "frames/RawFrame.h"

#include "protocol/ControllerFrame.h"
#include "protocol/HexText.h"

#include <cstdint>

namespace parklane {

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}

} // namespace

HexRead ReadHexText(std::string_view text) {
    HexRead read;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        const std::string_view group = text.substr(i, end - i);
        for (std::size_t k = 0; k < group.size(); ++k) {
            if (HexDigitValue(group[k]) < 0) {
                read.error = "第 " + std::to_string(i + k + 1) + " 个字符不是十六进制数字";
                read.bytes.clear();
                return read;
            }
        }
        if (group.size() % 2 != 0) {
            read.error = "\"" + std::string(group) + "\" 的十六进制数字不成对，每个字节要两位";
            read.bytes.clear();
            return read;
        }
        for (std::size_t k = 0; k < group.size(); k += 2) {
            read.bytes.push_back(static_cast<std::uint8_t>(HexDigitValue(group[k]) * 16 +
                                                           HexDigitValue(group[k + 1])));
        }
        i = end;
    }
    return read;
}

bool IsControllerFrame(ByteView bytes) {
    return bytes.size() >= 3 && bytes[0] == 0x55 && bytes[1] == 0xD5 && bytes[2] == 0x44;
}

HexRead FillControllerFrame(ByteView typed) {
    HexRead filled;
    if (!IsControllerFrame(typed)) {
        filled.error = "控制器帧以 55 D5 44 开头";
        return filled;
    }
    if (typed.size() < ControllerOverhead) {
        filled.error = "控制器帧至少 " + std::to_string(ControllerOverhead) +
                       " 字节(含命令字和两个CRC)，这里只有 " + std::to_string(typed.size()) +
                       " 字节";
        return filled;
    }
    const std::size_t payload = typed.size() - ControllerOverhead;
    if (payload > MaxControllerPayload) {
        filled.error = "控制器帧的数据有 " + std::to_string(payload) + " 字节，长度字段最多容纳 " +
                       std::to_string(MaxControllerPayload) + " 字节";
        return filled;
    }
    Bytes frame(typed.begin(), typed.end());
    const std::size_t length = payload + 3;
    frame[7] = static_cast<std::uint8_t>(length >> 8);
    frame[8] = static_cast<std::uint8_t>(length & 0xFF);
    const std::uint16_t header = CalcCrc16(CrcSeed, CrcPolynomial, frame, 1, 8);
    frame[9] = static_cast<std::uint8_t>(header & 0xFF);
    frame[10] = static_cast<std::uint8_t>(header >> 8);
    const std::uint16_t body = CalcCrc16(CrcSeed, CrcPolynomial, frame, ControllerHeaderSize,
                                         static_cast<int>(payload + 1));
    frame[frame.size() - 2] = static_cast<std::uint8_t>(body & 0xFF);
    frame[frame.size() - 1] = static_cast<std::uint8_t>(body >> 8);
    filled.bytes = std::move(frame);
    return filled;
}

bool AwaitsReply(ByteView frame) {
    return IsControllerFrame(frame) && frame.size() > ControllerHeaderSize &&
           frame[ControllerHeaderSize] == CmdCardRead;
}

} // namespace parklane
