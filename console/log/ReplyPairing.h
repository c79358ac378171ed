// Pairs blocks received from the lane with the controller requests they answer, joins blocks
// that arrive in pieces, and finds requests that got no answer in time.
#pragma once

#include "protocol/Bytes.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace parklane {

// What a received block (joined with the pieces before it) is, as far as pairing goes.
struct ReplyIdentity {
    enum class Form { None, CardReply, WordReply, ControllerFrame };
    Form form = Form::None;
    std::uint8_t command = 0;
    std::uint16_t address = 0;
    // A card reply or word reply that the decoder reads, but whose CRC or length is wrong: it is
    // no answer to any request (form None), and its line is marked.
    bool faulty = false;
};
// A card reply or word reply as the reply decoder reads it, when its frame is sound; otherwise a
// complete controller frame with a sound body CRC that the controller sends back; otherwise
// nothing.
ReplyIdentity IdentifyReply(ByteView block);
// True when a reply of this identity answers a request with this command and address: a card
// read by a card reply, any request by a word reply (the controller's answer to a card read when
// no card is at the reader, too), any request by a frame of its own command sent back.
bool Answers(const ReplyIdentity& reply, std::uint8_t requestCommand, std::uint8_t requestAddress);

struct ReceivedOutcome {
    bool joinsPrevious = false;         // the block continues the previous one on its link
    std::size_t parts = 1;              // pieces joined so far, this one included
    std::optional<std::size_t> request; // line index of the request the joined block answers
    bool faulty = false;                // the joined block is a reply with a wrong CRC or length
    // A sound card reply or word reply that answers no request, from another address than a
    // waiting card read asked: the line index of that card read. The reply answers nothing and
    // the card read goes on waiting.
    std::optional<std::size_t> wrongAddress;
};

class ReplyPairing {
public:
    // Blocks on the same link that follow each other this closely are pieces of one reply.
    static constexpr std::int64_t FragmentGapMs = 30;
    // Joining stops at this many bytes or pieces, so a steady stream of bytes is never held as one.
    static constexpr std::size_t MaxJoinedBytes = 4096;
    static constexpr std::size_t MaxJoinedParts = 64;
    static constexpr std::chrono::milliseconds DefaultTimeout{500};
    static constexpr std::chrono::milliseconds MaxTimeout{60000};

    // How long a request may wait for its answer; clamped to 1 ms .. MaxTimeout.
    void SetTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds timeout() const { return timeout_; }

    // A frame sent at monoMs: controller requests wait for their answer. Only a request whose
    // command expects a reply is reported by Expire when none came; the others are paired with
    // a reply that does come and otherwise forgotten when their time runs out.
    void OnSent(std::size_t line, std::int64_t monoMs, ByteView frame);
    // A block received at monoMs on the given link. Requests whose time ran out before it are
    // not paired: call Expire(monoMs) first to learn which.
    ReceivedOutcome OnReceived(std::size_t line, std::int64_t monoMs, std::uint8_t link,
                               ByteView block);
    // Requests sent timeout or longer before nowMs that got no answer, oldest first; each is
    // reported once.
    std::vector<std::size_t> Expire(std::int64_t nowMs);
    // When the oldest waiting request runs out of time; nullopt when none waits.
    std::optional<std::int64_t> NextDeadline() const;
    void Clear();

private:
    struct Request {
        std::size_t line;
        std::int64_t monoMs;
        std::uint8_t address;
        std::uint8_t command;
        bool expectsReply;
    };
    struct Group {
        Bytes bytes;
        std::int64_t lastMonoMs = 0;
        std::size_t parts = 0;
        bool paired = false;
    };

    std::chrono::milliseconds timeout_ = DefaultTimeout;
    std::deque<Request> waiting_;
    std::map<std::uint8_t, Group> groups_;
};

} // namespace parklane
