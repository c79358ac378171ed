// The message log's text forms of sent and received bytes.
#pragma once

#include "protocol/Bytes.h"

#include <string>
#include <string_view>

namespace parklane {

// The words before the IP text of the card read's send line and of a receive line (UTF-8).
inline constexpr std::string_view SendLinePrefix = "发送 ";
inline constexpr std::string_view ReceiveLinePrefix = "接收 ";

// Each byte as a blank and two upper-case hex digits: 55 D5 44 gives " 55 D5 44".
std::string HexLogLine(ByteView bytes);
// Appends HexLogLine(bytes) to line.
void AppendHexLogLine(std::string& line, ByteView bytes);
// Appends each byte as two upper-case hex digits and a blank: the hex part of a receive line.
void AppendReceiveHex(std::string& line, ByteView bytes);
// "发送 " + ip + ":" + HexLogLine(bytes): the card read's send line (UTF-8).
std::string CardReadSendLine(std::string_view ip, ByteView bytes);
// "接收 " + ip + ": " + each byte as two upper-case hex digits and a blank (UTF-8).
std::string ReceiveLine(std::string_view ip, ByteView bytes);
// What a line of the log, pasted back as text, says about the bytes it shows.
struct LogLineParts {
    enum class Direction {
        Bytes,    // hex only: a sent frame's hex log line, or bytes typed by hand
        Sent,     // "发送 IP:" and the hex log line of the card read
        Received, // "接收 IP: " and each byte followed by a blank
        Notice,   // a row of a saved log marked "notice": a line of the console's own, no bytes
    } direction = Direction::Bytes;
    // "HH:MM:SS.mmm" when the line was copied with its time, "YYYY-MM-DD HH:MM:SS.mmm" in a row of
    // a saved log, else empty
    std::string_view time;
    std::string_view ip;     // the IP text of a send or receive line
    std::string_view hex;    // the hex text that follows, as it stands
    std::string_view notice; // the text of a notice row
    // "sent", "received" or "notice" in a row of a log saved as text, else empty: the English
    // name whichever language the row gives it in ("发送", "接收", "提示" in Chinese)
    std::string_view savedDirection;
};

// Splits a line as the log shows it, as "copy with times" copies it (a leading "HH:MM:SS.mmm" and
// one TAB), or as a log saved as text writes it (a leading "YYYY-MM-DD HH:MM:SS.mmm", a TAB, the
// direction "sent", "received" or "notice", or "发送", "接收" or "提示" from a Chinese console,
// and a TAB), into its time, its prefix and its hex text;
// a blank in place of a TAB is taken too. A line with neither prefix is all hex text. The hex
// text is not checked here; the IP text may hold anything but a colon after its last colon, so
// the last colon ends it.
LogLineParts ReadLogLine(std::string_view line);

// The English name of a saved log's direction word in either language ("发送" gives "sent",
// "事件" "event"); any other word as it is.
std::string_view SavedDirectionName(std::string_view word);

// The notice logged by commands that the simple car park does not have (UTF-8).
inline constexpr std::string_view SimpleSystemNotice = "简易系统不支持该功能";

} // namespace parklane
