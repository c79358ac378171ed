// The message log's text forms of sent and received bytes.
#include "LogLines.h"

#include "HexText.h"

namespace parklane {

std::string HexLogLine(ByteView bytes) {
    std::string line;
    line.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        line.push_back(' ');
        AppendHexByte(line, b);
    }
    return line;
}

std::string CardReadSendLine(std::string_view ip, ByteView bytes) {
    std::string line = "发送 ";
    line.append(ip);
    line.push_back(':');
    line.append(HexLogLine(bytes));
    return line;
}

std::string ReceiveLine(std::string_view ip, ByteView bytes) {
    std::string line = "接收 ";
    line.append(ip);
    line.append(": ");
    line.reserve(line.size() + bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        AppendHexByte(line, b);
        line.push_back(' ');
    }
    return line;
}

} // namespace parklane
