// The message log's record of every line: times, directions and links, with replies paired to
// their requests and pieces of one reply joined.
#pragma once

#include "console/log/LineRecords.h"
#include "console/log/ReplyPairing.h"
#include "protocol/Bytes.h"

#include <optional>
#include <string_view>
#include <vector>

namespace parklane {

// The pieces of one received reply: the line indices of its blocks, in order.
struct ReplyParts {
    std::vector<std::size_t> lines;
};

class LogTimeline {
public:
    LogTimeline() = default;
    // Keeps the line records in the given storage (which outlives the timeline).
    explicit LogTimeline(LineRecordStorage* storage) : records_(storage) {}

    // Records one appended line. `bytes` are the bytes the line shows (none for a notice).
    // Returns the lines whose request ran out of time up to monoMs, so that their mark shows.
    std::vector<std::size_t> Append(LineDirection direction, std::string_view link, ByteView bytes,
                                    std::int64_t wallMs, std::int64_t monoMs);
    // Marks requests that got no answer by monoMs; returns their lines.
    std::vector<std::size_t> Expire(std::int64_t monoMs);
    // When the oldest waiting request runs out of time, in the clock given to Append.
    std::optional<std::int64_t> NextDeadline() const {
        const auto deadline = pairing_.NextDeadline();
        return deadline ? std::optional(*deadline + records_.monoOrigin()) : std::nullopt;
    }
    void SetTimeout(std::chrono::milliseconds timeout) { pairing_.SetTimeout(timeout); }
    std::chrono::milliseconds timeout() const { return pairing_.timeout(); }
    void Clear();

    std::size_t size() const { return records_.size(); }
    LineRecord operator[](std::size_t line) const { return records_[line]; }
    const LineRecords& records() const { return records_; }
    const std::string& LinkOf(std::size_t line) const {
        return records_.LinkName(records_[line].link);
    }

    // The request a received line answers.
    std::optional<std::size_t> RequestOf(std::size_t line) const;
    // The reply that answered a request, when it is still in the log.
    std::optional<std::size_t> ReplyTo(std::size_t request) const;
    // Milliseconds from the request to the line that answered it.
    std::optional<std::int64_t> LatencyOf(std::size_t line) const;
    // The card read that a reply from another address followed (it does not answer it).
    std::optional<std::size_t> AskedOf(std::size_t line) const;
    // True for the line that ends a reply whose CRC or length is wrong.
    bool FaultyReply(std::size_t line) const { return records_[line].faultyReply(); }
    // All pieces of the reply a received line belongs to (just the line when it came whole).
    ReplyParts PartsOf(std::size_t line) const;

private:
    // The previous or next received line on the same link, within the joining gap.
    std::optional<std::size_t> Neighbour(std::size_t line, bool forward) const;

    LineRecords records_;
    ReplyPairing pairing_;
};

} // namespace parklane
