// What lanectl prints for a decoded reply and for a parsed frame, as text or as JSON.
#pragma once

#include "protocol/Bytes.h"
#include "protocol/ControllerReply.h"
#include "protocol/FrameParser.h"
#include "protocol/Wording.h"

#include <string>

namespace parklane::lanectl {

// The text reports are in the language given, English by default as scripts read them; the JSON
// reports keep their keys and names in every language, and only their sentences (problems,
// faults, reasons) follow it. The faults and problems come in the language they were found in.

// "result: 0" and one "member: value" line per filled member; when no reply was decoded, a
// "reason: ..." line last. A reply whose frame has a fault shows "fault: ..." lines first, then
// its result and command, and none of the members it read.
std::string ReplyText(const CheckedReply& checked, TextLanguage language = TextLanguage::English);
// {"result":0,"command":162,...} with only the filled members; card as 10 hex digits; when no
// reply was decoded, "reason" last. A reply whose frame has a fault: "faults" first, then its
// result and command only.
std::string ReplyJson(const CheckedReply& checked, TextLanguage language = TextLanguage::English);

// One line for whatever the decode found: the summary line of a reply, or "no reply: " and
// the reason.
std::string ReplyLine(const CheckedReply& checked, TextLanguage language = TextLanguage::English);

// One line for a parsed frame: "controller, valid, address 1, command D0 gate-open", with the
// problems after a colon when it is not valid.
std::string ParsedFrameLine(ByteView input, const ParsedFrame& frame,
                            TextLanguage language = TextLanguage::English);

// {"error":"..."}: a line that could not be read, among JSON results.
std::string ErrorJson(const std::string& message);
// {"notice":"..."}: a notice of the console in a saved log, among JSON results.
std::string NoticeJson(const std::string& text);
// {"event":"车牌: 京A12345"}: a lane event that a saved CSV keeps between the lines.
std::string EventJson(const std::string& text);
// A JSON object line with "time" and "direction" put first, each when not empty: where a line of
// a saved log stood. Any other line is returned as it is.
std::string WithLinePlace(const std::string& jsonLine, const std::string& time,
                          const std::string& direction);

// One line for a decoded reply ("card reply: address=1 card=9A12345678 …"), "faulty card reply: "
// and its faults when its frame has one, or an empty text when the block holds no reply.
std::string ReplySummaryLine(const CheckedReply& checked,
                             TextLanguage language = TextLanguage::English);

// One "field: value" line per field the parser found; problems last, one a line.
std::string ParsedFrameText(ByteView input, const ParsedFrame& frame,
                            TextLanguage language = TextLanguage::English);
// The same as one JSON object.
std::string ParsedFrameJson(ByteView input, const ParsedFrame& frame);

} // namespace parklane::lanectl
