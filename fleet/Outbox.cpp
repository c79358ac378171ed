// The outbox table: kept, read in order, removed on acknowledgement, held to its size.
#include "fleet/Outbox.h"

#include <sqlite3.h>

#include <algorithm>
#include <tuple>

namespace parklane::fleet {

namespace {

std::string FailureText(const std::string& path, const std::string& detail) {
    return "远程监控的发件箱 " + path + " 不能使用（" + detail + "）。";
}

} // namespace

// Two ways in: inside a journal file the journal opener applies its own settings and its error
// text is passed on unchanged, otherwise a plain SQLite file is opened here. In both cases the
// outbox table is created when missing, and bytes_ is seeded from the rows already on disk, so the
// limit still holds after a restart.
Outbox::Outbox(const std::string& path, bool inJournal, std::uint64_t limitBytes)
    : path_(path), limit_(limitBytes) {
    if (inJournal) {
        try {
            db_ = journal::OpenJournal(path, journal::JournalAccess::Create);
        } catch (const journal::JournalError& error) {
            throw OutboxError(error.what());
        }
    } else {
        sqlite3* raw = nullptr;
        const int opened = sqlite3_open_v2(path.c_str(), &raw,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                               SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                           nullptr);
        // The handle is stored before the result is checked, so that Check can report the handle's
        // own sqlite3_errmsg text rather than only the generic text for the code.
        db_.reset(raw);
        Check(opened);
        // A writer waits up to 2000 ms for a lock held by another connection instead of failing at
        // once with SQLITE_BUSY.
        Check(sqlite3_busy_timeout(raw, 2000));
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
    }
    Exec(journal::OutboxTableSql);
    sqlite3_stmt* total = nullptr;
    Check(
        sqlite3_prepare_v2(db_.get(), "SELECT total(size) FROM mqtt_outbox", -1, &total, nullptr));
    if (sqlite3_step(total) == SQLITE_ROW) {
        // total() gives a floating value and gives 0.0 on an empty table, so an empty outbox
        // starts at 0 bytes.
        bytes_ = static_cast<std::uint64_t>(sqlite3_column_double(total, 0));
    }
    sqlite3_finalize(total);
}

void Outbox::Check(int code) {
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) {
        return;
    }
    // Uses the connection's detailed message when there is a connection, else the fixed text for
    // the bare code.
    const char* detail = db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(code);
    throw OutboxError(FailureText(path_, detail));
}

void Outbox::Exec(const char* sql) {
    Check(sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr));
}

Outbox::Dropped Outbox::Add(const std::vector<Message>& messages) {
    sqlite3* db = db_.get();
    // BEGIN IMMEDIATE takes the write lock before the first delete, so the whole batch is stored
    // or none of it is.
    Exec("BEGIN IMMEDIATE");
    std::uint64_t added = 0;
    try {
        journal::Statement replace(db, "DELETE FROM mqtt_outbox WHERE retained = 1 AND topic = ?",
                                   path_);
        journal::Statement insert(
            db,
            "INSERT INTO mqtt_outbox(topic, payload, retained, picture, size) VALUES (?,?,?,?,?)",
            path_);
        for (const Message& message : messages) {
            // The same measure as the size column and the limit, for example a 20-byte topic with
            // a 300-byte payload counts 320.
            const std::uint64_t size = message.topic.size() + message.payload.size();
            if (message.retained) {
                // Only earlier retained rows of this topic are deleted; non-retained rows of the
                // same topic stay queued.
                replace.Bind(1, std::string_view(message.topic));
                replace.Step();
                replace.Reset();
            }
            insert.Bind(1, std::string_view(message.topic));
            // SQLITE_STATIC lets SQLite read the payload in place, which holds because the step
            // below runs while message is still alive.
            Check(sqlite3_bind_blob64(insert.get(), 2, message.payload.data(),
                                      message.payload.size(), SQLITE_STATIC));
            insert.Bind(3, message.retained ? 1 : 0);
            insert.Bind(4, message.picture ? 1 : 0);
            insert.Bind(5, static_cast<std::int64_t>(size));
            insert.Step();
            insert.Reset();
            added += size;
        }
        Exec("COMMIT");
    } catch (const journal::JournalError& error) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw OutboxError(FailureText(path_, error.what()));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Replaced states were small; the total is read again only when it may be over the limit.
    bytes_ += added;
    if (bytes_ <= limit_) {
        return {};
    }
    // The running sum still counts retained rows that were replaced, so the real total is read
    // before deciding what to drop.
    sqlite3_stmt* total = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT total(size) FROM mqtt_outbox", -1, &total, nullptr));
    if (sqlite3_step(total) == SQLITE_ROW) {
        bytes_ = static_cast<std::uint64_t>(sqlite3_column_double(total, 0));
    }
    sqlite3_finalize(total);
    return Trim();
}

// Drops rows in batches of up to 64 until bytes_ is within the limit or the table is empty.
// Picture rows sort first because picture DESC puts 1 before 0, and within each group the lowest
// id goes first.
Outbox::Dropped Outbox::Trim() {
    Dropped dropped;
    try {
        journal::Statement oldest(
            db_.get(),
            "SELECT id, size, picture FROM mqtt_outbox ORDER BY picture DESC, id LIMIT 64", path_);
        journal::Statement remove(db_.get(), "DELETE FROM mqtt_outbox WHERE id = ?", path_);
        Exec("BEGIN IMMEDIATE");
        while (bytes_ > limit_) {
            std::vector<std::tuple<std::int64_t, std::int64_t, bool>> rows;
            while (oldest.Step()) {
                rows.emplace_back(oldest.Int(0), oldest.Int(1), oldest.Int(2) != 0);
            }
            // The select is reset before its rows are deleted, and the next pass queries again,
            // seeing only the rows that remain.
            oldest.Reset();
            // An empty table ends the loop even if bytes_ is still above the limit.
            if (rows.empty()) {
                break;
            }
            for (const auto& [id, size, picture] : rows) {
                if (bytes_ <= limit_) {
                    break;
                }
                remove.Bind(1, id);
                remove.Step();
                remove.Reset();
                // The min keeps the unsigned tally from wrapping: bytes_ 100 minus size 150 gives
                // 0, not a huge value.
                bytes_ -= std::min<std::uint64_t>(bytes_, static_cast<std::uint64_t>(size));
                ++(picture ? dropped.pictures : dropped.others);
            }
        }
        Exec("COMMIT");
    } catch (const journal::JournalError& error) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw OutboxError(FailureText(path_, error.what()));
    }
    return dropped;
}

// Pages by id: pass the last id seen to get the next count rows.
std::vector<Outbox::Row> Outbox::After(std::int64_t after, int count) {
    std::vector<Row> rows;
    try {
        journal::Statement select(
            db_.get(),
            "SELECT id, topic, payload, retained FROM mqtt_outbox WHERE id > ? ORDER BY id LIMIT ?",
            path_);
        select.Bind(1, after);
        select.Bind(2, count);
        while (select.Step()) {
            Row row;
            row.id = select.Int(0);
            row.topic = select.Text(1);
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(select.get(), 2));
            // sqlite3_column_blob returns null for an empty blob, so "" supplies a valid pointer
            // for the zero-length assign.
            row.payload.assign(blob == nullptr ? "" : blob,
                               static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 2)));
            row.retained = select.Int(3) != 0;
            rows.push_back(std::move(row));
        }
    } catch (const journal::JournalError& error) {
        throw OutboxError(FailureText(path_, error.what()));
    }
    return rows;
}

void Outbox::Remove(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) {
        return;
    }
    sqlite3* db = db_.get();
    Exec("BEGIN IMMEDIATE");
    try {
        // RETURNING hands back the deleted row's size, so bytes_ falls by exactly what left. An
        // absent id yields no row and changes nothing.
        journal::Statement remove(db, "DELETE FROM mqtt_outbox WHERE id = ? RETURNING size", path_);
        for (const std::int64_t id : ids) {
            remove.Bind(1, id);
            if (remove.Step()) {
                bytes_ -= std::min(bytes_, static_cast<std::uint64_t>(remove.Int(0)));
                // Steps to the end so the statement completes before it is reset.
                while (remove.Step()) {
                }
            }
            remove.Reset();
        }
        Exec("COMMIT");
    } catch (const journal::JournalError& error) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw OutboxError(FailureText(path_, error.what()));
    }
}

// Counted from the table on each call, unlike bytes_, which is kept in memory.
std::int64_t Outbox::count() {
    journal::Statement select(db_.get(), "SELECT count(*) FROM mqtt_outbox", path_);
    select.Step();
    return select.Int(0);
}

} // namespace parklane::fleet
