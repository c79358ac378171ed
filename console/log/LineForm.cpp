// Log lines made from their bytes, and the form in which a given text shows its bytes.
#include "console/log/LineForm.h"

#include "protocol/HexText.h"
#include "protocol/LogLines.h"

#include <algorithm>

namespace parklane {

namespace {

// True when hex is the bytes as a hex log line (" 55 D5", blankFirst) or as the hex of a receive
// line ("55 D5 ").
bool ShowsBytes(std::string_view hex, ByteView bytes, bool blankFirst) {
    // Each byte takes three characters, two digits and a blank, so a text of any other length
    // cannot show these bytes; two bytes, for example, need exactly six characters.
    if (hex.size() != bytes.size() * 3) {
        return false;
    }
    // Offsets inside each three-character cell: " 55" has its blank at 0 and its digits at 1 and
    // 2, while "55 " has its digits at 0 and 1 and its blank at 2.
    const std::size_t digits = blankFirst ? 1 : 0;
    const std::size_t blank = blankFirst ? 0 : 2;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char* at = hex.data() + i * 3;
        // The comparison is exact, so the text must hold the very characters HexDigit gives for
        // the high and low halves of the byte.
        if (at[blank] != ' ' || at[digits] != HexDigit(bytes[i] >> 4) ||
            at[digits + 1] != HexDigit(bytes[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

LogEntry EntryOfLine(std::string_view text, ByteView bytes) {
    LogEntry entry;
    entry.bytes = bytes;
    // With no bytes the entry keeps its default form, Text, whatever the text looks like.
    if (bytes.empty()) {
        entry.text = text;
        return entry;
    }
    // The length of the hex at the end of the text, three characters per byte, for example 6 for
    // two bytes.
    const std::size_t hex = bytes.size() * 3;
    // Tried first: when the whole text is the hex log line, no label is kept.
    if (ShowsBytes(text, bytes, true)) {
        entry.form = LineForm::Hex;
        return entry;
    }
    // "发送 " + IP text + ":" + the hex log line.
    if (text.starts_with(SendLinePrefix) && text.size() >= SendLinePrefix.size() + 1 + hex &&
        text[text.size() - hex - 1] == ':' &&
        ShowsBytes(text.substr(text.size() - hex), bytes, true)) {
        entry.form = LineForm::CardReadSend;
        // The label is everything between the prefix and the colon, as a view into `text`, so that
        // text must outlive the entry.
        entry.label =
            text.substr(SendLinePrefix.size(), text.size() - hex - 1 - SendLinePrefix.size());
        return entry;
    }
    // "接收 " + IP text + ": " + each byte and a blank.
    if (text.starts_with(ReceiveLinePrefix) && text.size() >= ReceiveLinePrefix.size() + 2 + hex &&
        text.substr(text.size() - hex - 2, 2) == ": " &&
        ShowsBytes(text.substr(text.size() - hex), bytes, false)) {
        entry.form = LineForm::Receive;
        // Same split as the send line, but two characters, ": ", stand between the label and the
        // hex.
        entry.label =
            text.substr(ReceiveLinePrefix.size(), text.size() - hex - 2 - ReceiveLinePrefix.size());
        return entry;
    }
    // Bytes whose text fits none of the forms: the text is kept verbatim and the bytes only ride
    // alongside it.
    entry.form = LineForm::TextAndBytes;
    entry.text = text;
    return entry;
}

void AppendLineHead(std::string& out, const LogEntry& entry) {
    switch (entry.form) {
    case LineForm::CardReadSend:
        // Builds exactly what EntryOfLine strips off, so LineText of a parsed entry gives back its
        // original text.
        out += SendLinePrefix;
        out += entry.label;
        out.push_back(':');
        break;
    case LineForm::Receive:
        out += ReceiveLinePrefix;
        out += entry.label;
        out += ": ";
        break;
    case LineForm::Text:
    case LineForm::Hex:
    case LineForm::TextAndBytes:
        break;
    }
}

void AppendLineHex(std::string& out, const LogEntry& entry, std::size_t count) {
    // `count` is clamped to the bytes held, so callers may ask for more bytes than exist.
    const ByteView bytes = entry.bytes.first(std::min(count, entry.bytes.size()));
    switch (entry.form) {
    case LineForm::Hex:
    case LineForm::CardReadSend:
        // The send line ends in the same hex log line, so both forms share one writer.
        AppendHexLogLine(out, bytes);
        break;
    case LineForm::Receive:
        AppendReceiveHex(out, bytes);
        break;
    case LineForm::Text:
    case LineForm::TextAndBytes:
        break;
    }
}

void AppendLineText(std::string& out, const LogEntry& entry) {
    // For TextAndBytes the kept text already is the whole line; its bytes are not written again.
    if (entry.form == LineForm::Text || entry.form == LineForm::TextAndBytes) {
        out += entry.text;
        return;
    }
    AppendLineHead(out, entry);
    AppendLineHex(out, entry, entry.bytes.size());
}

std::string LineText(const LogEntry& entry) {
    std::string text;
    // Reserves exactly the size LineTextSize predicts, which holds only while it stays in step
    // with the Append functions.
    text.reserve(LineTextSize(entry));
    AppendLineText(text, entry);
    return text;
}

std::size_t LineTextSize(const LogEntry& entry) {
    // Mirrors the Append functions: three characters per byte, plus 1 for the send line's ':' or 2
    // for the receive line's ": ".
    const std::size_t hex = entry.bytes.size() * 3;
    switch (entry.form) {
    case LineForm::Hex:
        return hex;
    case LineForm::CardReadSend:
        return SendLinePrefix.size() + entry.label.size() + 1 + hex;
    case LineForm::Receive:
        return ReceiveLinePrefix.size() + entry.label.size() + 2 + hex;
    case LineForm::Text:
    case LineForm::TextAndBytes:
        break;
    }
    return entry.text.size();
}

} // namespace parklane
