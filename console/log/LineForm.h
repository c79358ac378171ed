// What the message log keeps of a line, and how the line's text is made from it when the line is
// painted, copied, found or saved: the bytes, with the few words and the IP text that stand
// before them, or a text of the console's own.
#pragma once

#include "protocol/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parklane {

enum class LineForm : std::uint8_t {
    Text = 0,         // the text as given, no bytes: a notice, a line of the console's own
    Hex = 1,          // HexLogLine(bytes): a sent frame
    CardReadSend = 2, // CardReadSendLine(label, bytes): the card read's send line
    Receive = 3,      // ReceiveLine(label, bytes): a block received
    // Bytes whose line says something else than any of the forms above: the text is kept as
    // given, the bytes beside it.
    TextAndBytes = 4,
};

// One line as the log keeps it. The views point into the log's store or the caller's text.
struct LogEntry {
    LineForm form = LineForm::Text;
    std::string_view label; // the IP text of a CardReadSend or Receive line
    std::string_view text;  // the text of a Text or TextAndBytes line
    ByteView bytes;         // the bytes of every form but Text
};

// The entries of a sent frame's hex line, of the card read's send line, of a receive line and of
// a notice.
inline LogEntry HexEntry(ByteView frame) {
    return {LineForm::Hex, {}, {}, frame};
}
inline LogEntry CardReadSendEntry(std::string_view ip, ByteView frame) {
    return {LineForm::CardReadSend, ip, {}, frame};
}
inline LogEntry ReceiveEntry(std::string_view ip, ByteView block) {
    return {LineForm::Receive, ip, {}, block};
}
inline LogEntry TextEntry(std::string_view text) {
    return {LineForm::Text, {}, text, {}};
}

// What the log keeps of a line whose text is `text` and whose bytes are `bytes`: the form whose
// text is exactly `text`, with its label as a view into text. A line with no bytes is a Text.
LogEntry EntryOfLine(std::string_view text, ByteView bytes);

// Appends the line's text, exactly as the window shows it.
void AppendLineText(std::string& out, const LogEntry& entry);
// The line's text; LineTextSize is its size in bytes without making it.
std::string LineText(const LogEntry& entry);
std::size_t LineTextSize(const LogEntry& entry);
// The part of a CardReadSend or Receive line before its first byte: "发送 " + label + ":", or
// "接收 " + label + ": "; empty for the other forms.
void AppendLineHead(std::string& out, const LogEntry& entry);
// Appends the hex text of the entry's first `count` bytes as its form shows them.
void AppendLineHex(std::string& out, const LogEntry& entry, std::size_t count);

} // namespace parklane
