// Reply pairing, joining of pieces and the no-answer deadline.
#include "console/log/ReplyPairing.h"

#include "protocol/ControllerFrame.h"
#include "protocol/ControllerReply.h"
#include "protocol/FrameParser.h"

#include <algorithm>

namespace parklane {

// Tries the reply decoder first, then the frame parser. A faulty decoded reply stops there with
// form None.
ReplyIdentity IdentifyReply(ByteView block) {
    ReplyIdentity id;
    const CheckedReply checked = CheckReply(block);
    if (checked.faulty()) {
        // Its address and command may be what was corrupted: it is matched with nothing.
        id.faulty = true;
        return id;
    }
    if (const DecodedReply& decoded = checked.decoded; decoded.decoded()) {
        // Decoded replies are told apart only as card replies or everything else, which counts as
        // a word reply.
        id.form = decoded.kind == ReplyKind::Card ? ReplyIdentity::Form::CardReply
                                                  : ReplyIdentity::Form::WordReply;
        id.command = decoded.reply.command;
        id.address = decoded.reply.address;
        return id;
    }
    const ParsedFrame frame = ParseFrame(block);
    // Needs a whole controller frame whose body CRC matches; anything else stays form None.
    if (frame.kind == FrameKind::Controller && block.size() >= ControllerOverhead &&
        frame.bodyCrcMatches) {
        id.form = ReplyIdentity::Form::ControllerFrame;
        id.command = frame.command;
        id.address = frame.address;
    }
    return id;
}

bool Answers(const ReplyIdentity& reply, std::uint8_t requestCommand, std::uint8_t requestAddress) {
    // The address must match first; the form then decides which request commands the reply
    // answers.
    if (reply.address != requestAddress) {
        return false;
    }
    switch (reply.form) {
    case ReplyIdentity::Form::CardReply:
        return requestCommand == CmdCardRead;
    case ReplyIdentity::Form::WordReply:
        return true;
    case ReplyIdentity::Form::ControllerFrame:
        return reply.command == requestCommand;
    case ReplyIdentity::Form::None:
        break;
    }
    return false;
}

void ReplyPairing::SetTimeout(std::chrono::milliseconds timeout) {
    // Example: 0 ms becomes 1 ms, and 90 s becomes MaxTimeout, 60 s.
    timeout_ = std::clamp(timeout, std::chrono::milliseconds{1}, MaxTimeout);
}

void ReplyPairing::OnSent(std::size_t line, std::int64_t monoMs, ByteView frame) {
    // Frames shorter than a controller frame's overhead are never requests.
    if (frame.size() < ControllerOverhead) {
        return;
    }
    const ParsedFrame parsed = ParseFrame(frame);
    if (parsed.kind != FrameKind::Controller || parsed.reply) {
        return; // a direct frame, or a reply sent on purpose: nothing answers it
    }
    // waiting_ stays in send order, and Expire and NextDeadline rely on the front being the
    // oldest.
    waiting_.push_back(
        {line, monoMs, parsed.address, parsed.command, ExpectsReply(parsed.command)});
}

ReceivedOutcome ReplyPairing::OnReceived(std::size_t line, std::int64_t monoMs, std::uint8_t link,
                                         ByteView block) {
    ReceivedOutcome outcome;
    // operator[] creates the link's group on first use.
    Group& group = groups_[link];
    // A block joins when its link has an open group, it came within FragmentGapMs of the last
    // piece, and neither limit would be passed. Example: pieces at 100 and 125 ms join, and one at
    // 160 ms starts a new group.
    const bool joins = group.parts > 0 && monoMs - group.lastMonoMs <= FragmentGapMs &&
                       group.parts < MaxJoinedParts &&
                       group.bytes.size() + block.size() <= MaxJoinedBytes;
    if (!joins) {
        group = Group{};
    }
    group.bytes.insert(group.bytes.end(), block.begin(), block.end());
    group.lastMonoMs = monoMs;
    ++group.parts;
    outcome.joinsPrevious = joins;
    outcome.parts = group.parts;
    // Once a group has answered a request, later pieces only extend it and are not identified
    // again.
    if (group.paired) {
        return outcome;
    }
    // The whole joined group is identified each time, so a reply split into pieces is recognised
    // once enough has arrived.
    const ReplyIdentity reply = IdentifyReply(group.bytes);
    outcome.faulty = reply.faulty;
    if (reply.form == ReplyIdentity::Form::None) {
        return outcome;
    }
    // The oldest waiting request sent before this line that the reply answers wins, and it is
    // removed so no second reply pairs with it.
    const auto request = std::find_if(waiting_.begin(), waiting_.end(), [&](const Request& r) {
        return r.line < line && Answers(reply, r.command, r.address);
    });
    if (request != waiting_.end()) {
        outcome.request = request->line;
        group.paired = true;
        waiting_.erase(request);
        return outcome;
    }
    // Controller frames sent back are never checked for a wrong address.
    if (reply.form != ReplyIdentity::Form::ControllerFrame) {
        // A reply the controller makes, but not from the address a waiting question went to:
        // another controller on the line, or a wrongly set address. It answers nothing.
        const auto asked = std::find_if(waiting_.begin(), waiting_.end(), [&](const Request& r) {
            // Retries the reply as if it came from the request's address. Only requests that
            // expect a reply are considered, and the one found stays in waiting_.
            return r.expectsReply && r.line < line && r.address != reply.address &&
                   Answers(ReplyIdentity{reply.form, reply.command, r.address}, r.command,
                           r.address);
        });
        if (asked != waiting_.end()) {
            outcome.wrongAddress = asked->line;
        }
    }
    return outcome;
}

std::vector<std::size_t> ReplyPairing::Expire(std::int64_t nowMs) {
    std::vector<std::size_t> expired;
    // Example: with a 500 ms timeout and the front sent at 1000, the front is removed once nowMs
    // reaches 1500. Requests expecting no reply are dropped without being reported.
    while (!waiting_.empty() && nowMs - waiting_.front().monoMs >= timeout_.count()) {
        if (waiting_.front().expectsReply) {
            expired.push_back(waiting_.front().line);
        }
        waiting_.pop_front();
    }
    return expired;
}

std::optional<std::int64_t> ReplyPairing::NextDeadline() const {
    if (waiting_.empty()) {
        return std::nullopt;
    }
    // The front is the oldest request, so its deadline is the earliest.
    return waiting_.front().monoMs + timeout_.count();
}

void ReplyPairing::Clear() {
    waiting_.clear();
    groups_.clear();
}

} // namespace parklane
