// The message log's text forms of sent and received bytes.
#include "protocol/LogLines.h"

#include "protocol/HexText.h"

#include <optional>
#include <utility>

namespace parklane {

void AppendHexLogLine(std::string& line, ByteView bytes) {
    // Written in place: a log saved or copied makes this text for millions of lines.
    const std::size_t at = line.size();
    line.resize(at + bytes.size() * 3);
    char* out = line.data() + at;
    for (std::uint8_t b : bytes) {
        *out++ = ' ';
        *out++ = HexDigit(b >> 4);
        *out++ = HexDigit(b);
    }
}

void AppendReceiveHex(std::string& line, ByteView bytes) {
    const std::size_t at = line.size();
    line.resize(at + bytes.size() * 3);
    char* out = line.data() + at;
    for (std::uint8_t b : bytes) {
        *out++ = HexDigit(b >> 4);
        *out++ = HexDigit(b);
        *out++ = ' ';
    }
}

std::string HexLogLine(ByteView bytes) {
    std::string line;
    AppendHexLogLine(line, bytes);
    return line;
}

std::string CardReadSendLine(std::string_view ip, ByteView bytes) {
    std::string line(SendLinePrefix);
    line.append(ip);
    line.push_back(':');
    AppendHexLogLine(line, bytes);
    return line;
}

std::string ReceiveLine(std::string_view ip, ByteView bytes) {
    std::string line(ReceiveLinePrefix);
    line.append(ip);
    line.append(": ");
    AppendReceiveHex(line, bytes);
    return line;
}

namespace {

// True when the line starts with text of the form, '0' standing for any digit, and a TAB or a
// blank after it (a shell that split the line joins it back with blanks).
bool StartsWithForm(std::string_view line, std::string_view form) {
    if (line.size() <= form.size() || (line[form.size()] != '\t' && line[form.size()] != ' ')) {
        return false;
    }
    for (std::size_t i = 0; i < form.size(); ++i) {
        const bool digit = form[i] == '0';
        const char c = line[i];
        if (digit ? (c < '0' || c > '9') : c != form[i]) {
            return false;
        }
    }
    return true;
}

// "HH:MM:SS.mmm" and a TAB, as "copy with times" puts them before a line.
constexpr std::string_view ClockForm = "00:00:00.000";
// "YYYY-MM-DD HH:MM:SS.mmm" and a TAB, as a log saved as text puts them before its direction.
constexpr std::string_view DateTimeForm = "0000-00-00 00:00:00.000";

// The direction words of a saved log in either language, and the English name each stands for.
struct DirectionWord {
    std::string_view word;
    std::string_view english;
    LogLineParts::Direction direction;
};
constexpr DirectionWord DirectionWords[] = {
    {"sent", "sent", LogLineParts::Direction::Sent},
    {"received", "received", LogLineParts::Direction::Received},
    {"notice", "notice", LogLineParts::Direction::Notice},
    {"发送", "sent", LogLineParts::Direction::Sent},
    {"接收", "received", LogLineParts::Direction::Received},
    {"提示", "notice", LogLineParts::Direction::Notice},
};

// The direction column of a saved text row and its TAB: its direction, its English name and its
// length.
struct SavedDirection {
    LogLineParts::Direction direction;
    std::string_view english;
    std::size_t length;
};
std::optional<SavedDirection> SavedDirectionOf(std::string_view rest) {
    for (const DirectionWord& name : DirectionWords) {
        const std::size_t size = name.word.size();
        if (rest.size() > size && rest.starts_with(name.word) &&
            (rest[size] == '\t' || rest[size] == ' ')) {
            return SavedDirection{name.direction, name.english, size + 1};
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view SavedDirectionName(std::string_view word) {
    for (const DirectionWord& name : DirectionWords) {
        if (word == name.word) {
            return name.english;
        }
    }
    return word == "事件" ? std::string_view("event") : word;
}

LogLineParts ReadLogLine(std::string_view line) {
    LogLineParts parts;
    if (StartsWithForm(line, DateTimeForm)) {
        if (const auto saved = SavedDirectionOf(line.substr(DateTimeForm.size() + 1))) {
            parts.time = line.substr(0, DateTimeForm.size());
            parts.savedDirection = saved->english;
            line.remove_prefix(DateTimeForm.size() + 1 + saved->length);
            if (saved->direction == LogLineParts::Direction::Notice) {
                parts.direction = LogLineParts::Direction::Notice;
                parts.notice = line;
                return parts;
            }
        }
    } else if (StartsWithForm(line, ClockForm)) {
        parts.time = line.substr(0, ClockForm.size());
        line.remove_prefix(ClockForm.size() + 1);
    }
    const bool sent = line.starts_with(SendLinePrefix);
    const bool received = line.starts_with(ReceiveLinePrefix);
    const std::size_t colon = line.rfind(':');
    if ((sent || received) && colon != std::string_view::npos) {
        const std::size_t prefix = (sent ? SendLinePrefix : ReceiveLinePrefix).size();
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
