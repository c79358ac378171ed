// Reading the plate journal: one read with its pictures, the filter of the history and the
// report, pages newest first, counts, and marking a read wrong. Qt-free, over SQLite's C API.
#pragma once

#include "journal/JournalSchema.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace parklane::journal {

// One plate read as the journal keeps it. Texts are UTF-8 as stored; a picture is the file name
// in the pictures folder, empty when the read came without one.
struct JournalRow : PlateRecord {
    std::int64_t id = 0;
    std::string scenePicture;
    std::string platePicture;
    bool markedWrong = false;
    std::optional<std::string> correctedPlate;
};

// A read is wrong when the operator marked it so, or when its known true plate differs.
bool IsWrongRead(const JournalRow& row);

// Which reads the history, the statistics and the report show. Times are UTC ms since the
// epoch: from inclusive, to exclusive. The plate text matches anywhere in the plate as read or
// as corrected, whole characters only, with ASCII letters in either case; every character of
// it stands for itself (no wildcards).
// A lane, when given, is matched whole: an empty one selects the reads of a console of one lane
// (and every read of a journal older than lanes).
struct JournalFilter {
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
    std::string plateText;
    std::optional<std::string> lane;
};

// Where a page of the newest-first list ended; the next page starts strictly after it.
struct RowCursor {
    std::int64_t timeMs = 0;
    std::int64_t id = 0;
};

// The first and last time of the reads a filter selects.
struct JournalPeriod {
    std::int64_t firstMs = 0;
    std::int64_t lastMs = 0;
};

// True for a picture name the journal itself gives: 64 lowercase hex digits and ".jpg". Any
// other name is never turned into a path, so a journal from elsewhere cannot point outside its
// pictures folder.
bool IsPictureName(const std::string& name);

// One connection to a journal for reading (and, when writable, for marking reads wrong). It
// runs beside the console's writer: WAL lets both work, a busy database is waited for.
class JournalReader {
public:
    enum class Access { ReadOnly, ReadWrite };

    // Opens an existing journal. Throws JournalError when the file is missing, is not a
    // journal, comes from a newer version, or cannot be read.
    explicit JournalReader(const std::string& path, Access access = Access::ReadOnly);
    ~JournalReader();
    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    const std::string& path() const { return path_; }
    // A value of the journal's meta table ("lane", "created"), empty when absent.
    std::string Meta(const std::string& key);

    std::int64_t Count(const JournalFilter& filter);
    // The lanes that have reads, in the order their first read came (a site's lanes as they
    // began); an empty name stands for the reads of a console of one lane.
    std::vector<std::string> Lanes();
    // The highest id in the journal (0 when empty): reads above it are newer than anything seen.
    std::int64_t LastId();
    std::optional<JournalPeriod> Period(const JournalFilter& filter);
    // Up to `limit` reads, newest first (by time, then by id), strictly after `after`.
    std::vector<JournalRow> FetchPage(const JournalFilter& filter,
                                      const std::optional<RowCursor>& after, int limit);
    // Every read the filter selects, oldest first, one at a time (for statistics and exports
    // of any size). Stops early when `each` returns false.
    void ForEach(const JournalFilter& filter, const std::function<bool(const JournalRow&)>& each);
    std::optional<JournalRow> Row(std::int64_t id);
    // Reads newer than the given id that the filter selects, newest first: what arrived since
    // the list was loaded.
    std::vector<JournalRow> FetchNewerThan(const JournalFilter& filter, std::int64_t id);

    // Marks a read wrong (with the true plate the operator typed, or none) or right again.
    // Waits for a busy journal; throws JournalError when the change cannot be kept.
    void MarkWrong(std::int64_t id, bool wrong, const std::optional<std::string>& correctedPlate);

    // The full path of a read's picture, or empty when the name is not a journal picture name.
    std::string PicturePath(const std::string& name) const;

private:
    std::vector<JournalRow> Collect(Statement& stmt);
    void ForEachRow(Statement& stmt, const std::function<bool(const JournalRow&)>& each);

    std::string path_;
    int version_ = SchemaVersion; // the journal's, set while db_ is opened
    JournalDb db_;
    std::string rowColumns_; // what a row's query selects, for the journal's version
    std::string laneColumn_; // the lane's column, or an empty text where there is none
};

} // namespace parklane::journal
