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

namespace {

constexpr std::string_view SendPrefix = "发送 ";
constexpr std::string_view ReceivePrefix = "接收 ";

// "HH:MM:SS.mmm" and a TAB, as "copy with times" puts them before a line; a blank in place of
// the TAB is taken too (a shell that split the line joins it back with blanks).
std::size_t TimePrefixLength(std::string_view line) {
    constexpr std::string_view Form = "00:00:00.000";
    if (line.size() <= Form.size() || (line[Form.size()] != '\t' && line[Form.size()] != ' ')) {
        return 0;
    }
    for (std::size_t i = 0; i < Form.size(); ++i) {
        const bool digit = Form[i] == '0';
        const char c = line[i];
        if (digit ? (c < '0' || c > '9') : c != Form[i]) {
            return 0;
        }
    }
    return Form.size() + 1;
}

} // namespace

LogLineParts ReadLogLine(std::string_view line) {
    LogLineParts parts;
    if (const std::size_t n = TimePrefixLength(line); n > 0) {
        parts.time = line.substr(0, n - 1);
        line.remove_prefix(n);
    }
    const bool sent = line.starts_with(SendPrefix);
    const bool received = line.starts_with(ReceivePrefix);
    const std::size_t colon = line.rfind(':');
    if ((sent || received) && colon != std::string_view::npos) {
        const std::size_t prefix = (sent ? SendPrefix : ReceivePrefix).size();
        if (colon >= prefix) {
            parts.direction =
                sent ? LogLineParts::Direction::Sent : LogLineParts::Direction::Received;
            parts.ip = line.substr(prefix, colon - prefix);
            parts.hex = line.substr(colon + 1);
            return parts;
        }
    }
    parts.hex = line;
    return parts;
}

} // namespace parklane
