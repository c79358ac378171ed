// Reading the plate journal over SQLite's C API.
#include "journal/JournalQuery.h"

#include "protocol/GbkText.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace parklane::journal {

namespace {

// A change that finds the journal busy after SQLite's own wait is tried this many times more.
constexpr int BusyRetries = 5;

// The id, the record's fields, then what only the reader sees, in ReadRow's order.
std::string RowColumnsOf(int version) {
    return "id, " + PlateRecordSelect(version) +
           ", scene_picture, plate_picture, marked_wrong, corrected_plate";
}

std::optional<std::string> OptionalText(const Statement& stmt, int column) {
    if (stmt.IsNull(column)) {
        return std::nullopt;
    }
    return stmt.Text(column);
}

JournalRow ReadRow(const Statement& stmt) {
    JournalRow row;
    row.id = stmt.Int(0);
    ReadPlateRecord(stmt, 1, row);
    int column = 1 + PlateRecordColumnCount;
    row.scenePicture = stmt.Text(column++);
    row.platePicture = stmt.Text(column++);
    row.markedWrong = stmt.Int(column++) != 0;
    row.correctedPlate = OptionalText(stmt, column);
    return row;
}

// True when the text is whole UTF-8 characters. A plate filter that is not can only match part
// of a character, so it matches nothing.
bool IsWholeUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(text[i]));
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The WHERE clause of a filter and the values it binds, in order.
struct FilterSql {
    std::string where; // empty or starting with " WHERE "
    std::vector<std::int64_t> times;
    bool plate = false;
    bool lane = false;

    // " WHERE " or " AND ", to add one more term after the filter's.
    const char* more() const { return where.empty() ? " WHERE " : " AND "; }
};

// `laneColumn` is the lane's column, or an empty text in a journal that has none.
FilterSql BuildFilter(const JournalFilter& filter, const std::string& laneColumn) {
    FilterSql sql;
    std::vector<std::string> terms;
    if (filter.fromMs) {
        terms.emplace_back("time_ms >= ?");
        sql.times.push_back(*filter.fromMs);
    }
    if (filter.toMs) {
        terms.emplace_back("time_ms < ?");
        sql.times.push_back(*filter.toMs);
    }
    if (!filter.plateText.empty()) {
        // instr works on whole characters of UTF-8 text and takes the typed text literally, so
        // a Chinese character never matches part of another and '%' or '_' are plain
        // characters. upper() folds ASCII letters only, as plate letters need.
        const std::string text = "upper(?" + std::to_string(sql.times.size() + 1) + ")";
        terms.emplace_back("(instr(upper(plate), " + text +
                           ") > 0 OR instr(upper(ifnull(corrected_plate, '')), " + text + ") > 0)");
        sql.plate = true;
        if (!IsWholeUtf8(filter.plateText)) {
            terms.emplace_back("0");
        }
    }
    if (filter.lane) {
        terms.emplace_back(laneColumn + " = ?" +
                           std::to_string(sql.times.size() + (sql.plate ? 2 : 1)));
        sql.lane = true;
    }
    for (std::size_t i = 0; i < terms.size(); ++i) {
        sql.where += (i == 0 ? " WHERE " : " AND ") + terms[i];
    }
    return sql;
}

// Binds a filter's values from parameter 1 on; returns the next free parameter index.
int BindFilter(Statement& stmt, const FilterSql& sql, const JournalFilter& filter) {
    int index = 1;
    for (const std::int64_t time : sql.times) {
        stmt.Bind(index++, time);
    }
    if (sql.plate) {
        stmt.Bind(index++, std::string_view(filter.plateText));
    }
    if (sql.lane) {
        stmt.Bind(index++, std::string_view(*filter.lane));
    }
    return index;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

bool IsWrongRead(const JournalRow& row) {
    return row.markedWrong || (row.truePlate && *row.truePlate != row.plate);
}

bool IsPictureName(const std::string& name) {
    constexpr std::size_t HexLength = 64;
    if (name.size() != HexLength + 4 || name.compare(HexLength, 4, ".jpg") != 0) {
        return false;
    }
    for (std::size_t i = 0; i < HexLength; ++i) {
        if (!IsHexDigit(name[i])) {
            return false;
        }
    }
    return true;
}

JournalReader::JournalReader(const std::string& path, Access access)
    : path_(path),
      db_(OpenJournal(
          path, access == Access::ReadOnly ? JournalAccess::ReadOnly : JournalAccess::Existing,
          &version_)),
      rowColumns_(RowColumnsOf(version_)),
      laneColumn_(version_ < LaneSchemaVersion ? "''" : "lane") {}

JournalReader::~JournalReader() = default;

std::string JournalReader::Meta(const std::string& key) {
    Statement stmt(db_.get(), "SELECT value FROM meta WHERE key = ?", path_);
    stmt.Bind(1, std::string_view(key));
    return stmt.Step() ? stmt.Text(0) : std::string();
}

std::int64_t JournalReader::Count(const JournalFilter& filter) {
    const FilterSql sql = BuildFilter(filter, laneColumn_);
    Statement stmt(db_.get(), "SELECT count(*) FROM plates" + sql.where, path_);
    BindFilter(stmt, sql, filter);
    stmt.Step();
    return stmt.Int(0);
}

std::vector<std::string> JournalReader::Lanes() {
    Statement stmt(db_.get(),
                   "SELECT " + laneColumn_ + " AS name FROM plates GROUP BY name ORDER BY min(id)",
                   path_);
    std::vector<std::string> lanes;
    while (stmt.Step()) {
        lanes.push_back(stmt.Text(0));
    }
    return lanes;
}

std::int64_t JournalReader::LastId() {
    Statement stmt(db_.get(), "SELECT ifnull(max(id), 0) FROM plates", path_);
    stmt.Step();
    return stmt.Int(0);
}

std::optional<JournalPeriod> JournalReader::Period(const JournalFilter& filter) {
    const FilterSql sql = BuildFilter(filter, laneColumn_);
    Statement stmt(db_.get(), "SELECT min(time_ms), max(time_ms) FROM plates" + sql.where, path_);
    BindFilter(stmt, sql, filter);
    if (!stmt.Step() || stmt.IsNull(0)) {
        return std::nullopt;
    }
    return JournalPeriod{stmt.Int(0), stmt.Int(1)};
}

std::vector<JournalRow> JournalReader::FetchPage(const JournalFilter& filter,
                                                 const std::optional<RowCursor>& after, int limit) {
    const FilterSql sql = BuildFilter(filter, laneColumn_);
    std::string text = "SELECT " + rowColumns_ + " FROM plates" + sql.where;
    if (after) {
        // Row values walk the time index (which ends in the id) from the cursor on.
        text += sql.more();
        text += "(time_ms, id) < (?, ?)";
    }
    text += " ORDER BY time_ms DESC, id DESC LIMIT ?";
    Statement stmt(db_.get(), text, path_);
    int index = BindFilter(stmt, sql, filter);
    if (after) {
        stmt.Bind(index++, after->timeMs);
        stmt.Bind(index++, after->id);
    }
    stmt.Bind(index, limit);
    return Collect(stmt);
}

void JournalReader::ForEach(const JournalFilter& filter,
                            const std::function<bool(const JournalRow&)>& each) {
    const FilterSql sql = BuildFilter(filter, laneColumn_);
    Statement stmt(db_.get(),
                   "SELECT " + rowColumns_ + " FROM plates" + sql.where + " ORDER BY time_ms, id",
                   path_);
    BindFilter(stmt, sql, filter);
    ForEachRow(stmt, each);
}

std::vector<JournalRow> JournalReader::Collect(Statement& stmt) {
    std::vector<JournalRow> rows;
    ForEachRow(stmt, [&](const JournalRow& row) {
        rows.push_back(row);
        return true;
    });
    return rows;
}

void JournalReader::ForEachRow(Statement& stmt,
                               const std::function<bool(const JournalRow&)>& each) {
    while (stmt.Step()) {
        if (!each(ReadRow(stmt))) {
            return;
        }
    }
}

std::optional<JournalRow> JournalReader::Row(std::int64_t id) {
    Statement stmt(db_.get(), "SELECT " + rowColumns_ + " FROM plates WHERE id = ?", path_);
    stmt.Bind(1, id);
    if (stmt.Step()) {
        return ReadRow(stmt);
    }
    return std::nullopt;
}

std::vector<JournalRow> JournalReader::FetchNewerThan(const JournalFilter& filter,
                                                      std::int64_t id) {
    const FilterSql sql = BuildFilter(filter, laneColumn_);
    Statement stmt(db_.get(),
                   "SELECT " + rowColumns_ + " FROM plates" + sql.where + sql.more() +
                       "id > ? ORDER BY time_ms DESC, id DESC",
                   path_);
    const int index = BindFilter(stmt, sql, filter);
    stmt.Bind(index, id);
    return Collect(stmt);
}

void JournalReader::MarkWrong(std::int64_t id, bool wrong,
                              const std::optional<std::string>& correctedPlate) {
    Statement stmt(db_.get(),
                   "UPDATE plates SET marked_wrong = ?, corrected_plate = ? WHERE id = ?", path_);
    for (int attempt = 0;; ++attempt) {
        stmt.Bind(1, wrong ? 1 : 0);
        if (correctedPlate) {
            stmt.Bind(2, std::string_view(*correctedPlate));
        } else {
            stmt.BindNull(2);
        }
        stmt.Bind(3, id);
        try {
            stmt.Step();
            break;
        } catch (const JournalError& e) {
            // The writer holds the journal longer than SQLite waits: wait a little more.
            if (e.fault() != JournalFault::Locked || attempt == BusyRetries) {
                throw;
            }
        }
        stmt.Reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(50 * (attempt + 1)));
    }
    if (sqlite3_changes(db_.get()) == 0) {
        throw JournalError(JournalFault::Failed,
                           JournalFaultText(JournalFault::Failed, path_,
                                            "没有第 " + std::to_string(id) + " 条记录"));
    }
}

std::string JournalReader::PicturePath(const std::string& name) const {
    if (!IsPictureName(name)) {
        return {};
    }
    return PicturesFolderOf(path_) + "/" + name;
}

} // namespace parklane::journal
