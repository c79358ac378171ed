// What a log line is, read from its bytes by the lane's frame parser and reply decoder: a
// one-line summary for tool tips and saved logs, and the fields of the decode pane.
#pragma once

#include "console/log/LineRecords.h"
#include "console/log/LogTimeline.h"
#include "protocol/Bytes.h"
#include "protocol/FrameParser.h"
#include "protocol/Wording.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parklane {

// The builder function that makes a frame of this form ("BuildCardReadControllerFrame"), or an
// empty text for a frame no builder makes (a reply, a broken frame).
std::string BuilderOf(const ParsedFrame& frame);

// The texts below are in the language given; English is what lanectl, scripts and saved logs of an
// English console read, Chinese is the console's own.

// One line: "controller 1 card-read, CRCs good", "card reply from 1: card AB5E1C0422",
// "faulty card reply: body CRC is …", "direct screen: 欢迎光临 | 车位158", "no reply: …";
// "控制器 1 读卡, 校验正确", … in Chinese.
std::string DecodeSummary(ByteView bytes, LineDirection direction,
                          TextLanguage language = TextLanguage::English);

// The command a sent frame carries, as the decode pane names it: "gate-open", "screen-text",
// "direct-screen", "direct-voice"; a controller command with no name as its hex byte ("0x5A"); an
// empty text for bytes that are not a lane frame. "开闸", "屏显", "直连屏显", … in Chinese.
std::string CommandNameOf(ByteView frame, TextLanguage language = TextLanguage::English);
// Every name CommandNameOf gives for a known command, for the width of a column of them.
std::vector<std::string> KnownCommandNames(TextLanguage language = TextLanguage::English);
// The summary of a sound reply that came from an address other than the one asked: what it is and
// where from, without its fields ("card reply from 1, 未采信: 地址不符").
std::string DistrustedReplySummary(ByteView bytes, TextLanguage language = TextLanguage::English);

struct DecodeField {
    std::string name;
    std::string value;
};

// Every field of a sent frame (kind, builder, address, command and its name, each field, texts
// decoded from GBK, both CRCs with their expected values, the problems found), or of a received
// block (a reply's faults first when its CRC or length is wrong, the reply decoder's verdict and,
// for a sound reply, what it read, then the parser's fields and where and why it stops).
// `distrust`, when not empty, is a fault found beside the bytes (a reply from an address that was
// not asked): it leads the fields, and the reply's fields are not shown as read.
std::vector<DecodeField> DecodeFields(ByteView bytes, LineDirection direction,
                                      const std::string& distrust = {},
                                      TextLanguage language = TextLanguage::English);

// The decode pane's text for one line: when and on which link it came, for a reply the pieces it
// came in and the request it answers, for a request its answer or that none came, then every
// field. bytesAt(i) gives the bytes of line i.
std::string DecodePaneText(const LogTimeline& timeline, std::size_t line,
                           const std::function<ByteView(std::size_t)>& bytesAt,
                           TextLanguage language = TextLanguage::English);

} // namespace parklane
