// The message log's text forms of sent and received bytes.
#pragma once

#include "Bytes.h"

#include <string>
#include <string_view>

namespace parklane {

// Each byte as a blank and two upper-case hex digits: 55 D5 44 gives " 55 D5 44".
std::string HexLogLine(ByteView bytes);
// "发送 " + ip + ":" + HexLogLine(bytes): the card read's send line (UTF-8).
std::string CardReadSendLine(std::string_view ip, ByteView bytes);
// "接收 " + ip + ": " + each byte as two upper-case hex digits and a blank (UTF-8).
std::string ReceiveLine(std::string_view ip, ByteView bytes);
// The notice logged by commands that the simple car park does not have (UTF-8).
inline constexpr std::string_view SimpleSystemNotice = "简易系统不支持该功能";

} // namespace parklane
