// The message log's timeline of lines.
#include "console/log/LogTimeline.h"

#include <limits>

namespace parklane {

std::vector<std::size_t> LogTimeline::Append(LineDirection direction, std::string_view link,
                                             ByteView bytes, std::int64_t wallMs,
                                             std::int64_t monoMs) {
    // Expiry runs before the line is recorded, so a request whose time ran out earlier cannot be
    // paired with this line, as OnReceived requires.
    std::vector<std::size_t> expired = Expire(monoMs);
    const std::size_t line = records_.Append(direction, link, wallMs, monoMs);
    // The pairing works in the records' own clock, so that both agree on every interval.
    const std::int64_t mono = records_[line].monoMs;
    // Only sent lines can become requests; notices reach no pairing call.
    if (direction == LineDirection::Sent) {
        pairing_.OnSent(line, mono, bytes);
    } else if (direction == LineDirection::Received) {
        const ReceivedOutcome outcome = pairing_.OnReceived(line, mono, records_[line].link, bytes);
        // Records are read as copies and written back with Set.
        LineRecord r = records_[line];
        if (outcome.joinsPrevious) {
            r.flags |= LineRecord::FlagJoinsPrevious;
        }
        // pairedBack holds the distance back to the request in 16 bits, with 0 meaning none. A
        // request more than 65535 lines back leaves the reply unpaired.
        if (outcome.request &&
            line - *outcome.request <= std::numeric_limits<std::uint16_t>::max()) {
            r.pairedBack = static_cast<std::uint16_t>(line - *outcome.request);
        }
        if (outcome.faulty) {
            r.flags |= LineRecord::FlagFaultyReply;
        }
        // A wrong-address reply reuses pairedBack for the card read it followed, and
        // FlagWrongAddress tells the two uses apart for RequestOf and AskedOf.
        if (outcome.wrongAddress &&
            line - *outcome.wrongAddress <= std::numeric_limits<std::uint16_t>::max()) {
            r.flags |= LineRecord::FlagWrongAddress;
            r.pairedBack = static_cast<std::uint16_t>(line - *outcome.wrongAddress);
        }
        records_.Set(line, r);
        // The reply is read whole again with each piece: the mark goes to its last piece.
        if (outcome.joinsPrevious) {
            constexpr auto marks = static_cast<std::uint8_t>(LineRecord::FlagFaultyReply |
                                                             LineRecord::FlagWrongAddress);
            for (std::size_t part : PartsOf(line).lines) {
                LineRecord earlier = records_[part];
                if (part != line && (earlier.flags & marks) != 0) {
                    if (earlier.wrongAddress()) {
                        earlier.pairedBack = 0;
                    }
                    earlier.flags &= static_cast<std::uint8_t>(~marks);
                    records_.Set(part, earlier);
                }
            }
        }
    }
    return expired;
}

std::vector<std::size_t> LogTimeline::Expire(std::int64_t monoMs) {
    if (records_.size() == 0) {
        return {};
    }
    // The pairing works in record time, which is monoMs minus the records' origin; NextDeadline
    // adds the origin back.
    std::vector<std::size_t> expired = pairing_.Expire(monoMs - records_.monoOrigin());
    // Only requests that expected a reply come back, each one once, and each gets FlagNoAnswer.
    for (std::size_t line : expired) {
        LineRecord r = records_[line];
        r.flags |= LineRecord::FlagNoAnswer;
        records_.Set(line, r);
    }
    return expired;
}

// Both are cleared together because the pairing holds line indices into the records.
void LogTimeline::Clear() {
    records_.Clear();
    pairing_.Clear();
}

std::optional<std::size_t> LogTimeline::RequestOf(std::size_t line) const {
    const LineRecord r = records_[line];
    // A wrong-address distance points at a card read the line did not answer, so it is not
    // returned as a request.
    if (r.pairedBack == 0 || r.wrongAddress()) {
        return std::nullopt;
    }
    return line - r.pairedBack;
}

std::optional<std::size_t> LogTimeline::AskedOf(std::size_t line) const {
    const LineRecord r = records_[line];
    if (r.pairedBack == 0 || !r.wrongAddress()) {
        return std::nullopt;
    }
    return line - r.pairedBack;
}

std::optional<std::size_t> LogTimeline::ReplyTo(std::size_t request) const {
    const std::size_t last =
        std::min(records_.size(), request + std::numeric_limits<std::uint16_t>::max() + 1);
    for (std::size_t line = request + 1; line < last; ++line) {
        const LineRecord r = records_[line];
        if (r.pairedBack == line - request && !r.wrongAddress()) {
            return line;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> LogTimeline::LatencyOf(std::size_t line) const {
    const auto request = RequestOf(line);
    if (!request) {
        return std::nullopt;
    }
    // The first operand is widened to int64_t so the difference is taken in 64 bits.
    return std::int64_t{records_[line].monoMs} - records_[*request].monoMs;
}

// Steps one line at a time. The gap is measured from the starting line, not between steps, and
// lines on other links or in other directions within the gap are skipped.
std::optional<std::size_t> LogTimeline::Neighbour(std::size_t line, bool forward) const {
    const LineRecord from = records_[line];
    std::size_t i = line;
    while (forward ? i + 1 < records_.size() : i > 0) {
        i = forward ? i + 1 : i - 1;
        const LineRecord r = records_[i];
        const std::int64_t gap =
            forward ? std::int64_t{r.monoMs} - from.monoMs : std::int64_t{from.monoMs} - r.monoMs;
        if (gap > ReplyPairing::FragmentGapMs) {
            return std::nullopt;
        }
        if (r.direction() == LineDirection::Received && r.link == from.link) {
            return i;
        }
    }
    return std::nullopt;
}

// Walks back through joinsPrevious to the first piece, then forward, collecting each next
// neighbour that joins.
ReplyParts LogTimeline::PartsOf(std::size_t line) const {
    ReplyParts parts;
    if (records_[line].direction() != LineDirection::Received) {
        parts.lines.push_back(line);
        return parts;
    }
    std::size_t first = line;
    while (records_[first].joinsPrevious()) {
        const auto previous = Neighbour(first, false);
        // When no neighbour is in range, the earliest piece reached is taken as the first.
        if (!previous) {
            break;
        }
        first = *previous;
    }
    parts.lines.push_back(first);
    for (auto next = Neighbour(first, true); next && records_[*next].joinsPrevious();
         next = Neighbour(*next, true)) {
        parts.lines.push_back(*next);
    }
    return parts;
}

} // namespace parklane
