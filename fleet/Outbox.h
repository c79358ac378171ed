// The durable outbox of remote monitoring: every message is kept here, on disk, from before it is
// published until the broker has acknowledged it, so that neither a broker that is away nor a
// console that is killed loses one. An SQLite table in the plate journal's file while a journal
// is on, else in an outbox file of its own. One thread at a time. No Qt.
#pragma once

#include "fleet/FleetMessages.h"
#include "journal/JournalSchema.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace parklane::fleet {

// The outbox's default limit: 1 GiB of topics and payloads.
inline constexpr std::uint64_t DefaultOutboxLimit = std::uint64_t{1} << 30;

// An outbox that cannot be used; what() is the operator's message.
class OutboxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Outbox {
public:
    // Opens the outbox at path, making the file and its table when missing. In a journal's file
    // (inJournal) the journal's own checks and settings apply, else those of a plain SQLite file
    // in WAL mode, synchronous=FULL. Throws OutboxError.
    Outbox(const std::string& path, bool inJournal, std::uint64_t limitBytes = DefaultOutboxLimit);

    struct Row {
        std::int64_t id = 0;
        std::string topic;
        std::string payload;
        bool retained = false;
    };
    // What a full outbox dropped to keep to its limit, oldest first: pictures, then the others.
    struct Dropped {
        std::int64_t pictures = 0;
        std::int64_t others = 0;
        explicit operator bool() const { return pictures + others > 0; }
    };

    // Keeps messages, in order, in one transaction. A retained message replaces the retained
    // messages of its topic still kept (only the newest state counts). Throws OutboxError.
    Dropped Add(const std::vector<Message>& messages);
    // Up to count messages after the one with id `after`, oldest first.
    std::vector<Row> After(std::int64_t after, int count);
    // Forgets messages the broker has acknowledged, in one transaction; nothing for one that is
    // gone already (replaced, or dropped to keep to the limit).
    void Remove(const std::vector<std::int64_t>& ids);

    std::int64_t count();
    std::uint64_t bytes() const { return bytes_; }
    std::uint64_t limit() const { return limit_; }
    const std::string& path() const { return path_; }

private:
    void Check(int code);
    void Exec(const char* sql);
    Dropped Trim();

    std::string path_;
    std::uint64_t limit_;
    std::uint64_t bytes_ = 0;
    journal::JournalDb db_;
};

} // namespace parklane::fleet
