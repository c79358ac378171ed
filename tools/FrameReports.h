// What lanectl prints for a decoded reply and for a parsed frame, as text or as JSON.
#pragma once

#include "Bytes.h"
#include "ControllerReply.h"
#include "FrameParser.h"

#include <string>

namespace parklane::lanectl {

// Which members of a ControllerReply a decode filled.
struct ReplyMembers {
    bool command = false;
    bool address = false;
    bool card = false; // card, value, bits01, bit2, b20, b21, b22
    bool word = false;
};

struct DecodeOutcome {
    int result = 1;
    ControllerReply reply;
    ReplyMembers filled;
};

// Runs DecodeControllerReply over the block and finds out which members it filled, by decoding
// into two records that start out different: a member it filled is equal in both.
DecodeOutcome DecodeReply(ByteView block);

// "result: 0" and one "member: value" line per filled member.
std::string ReplyText(const DecodeOutcome& outcome);
// {"result":0,"command":162,...} with only the filled members; card as 10 hex digits.
std::string ReplyJson(const DecodeOutcome& outcome);

// One "field: value" line per field the parser found; problems last, one a line.
std::string ParsedFrameText(ByteView input, const ParsedFrame& frame);
// The same as one JSON object.
std::string ParsedFrameJson(ByteView input, const ParsedFrame& frame);

} // namespace parklane::lanectl
