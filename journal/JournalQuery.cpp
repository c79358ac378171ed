// Reading the plate journal over SQLite's C API.
#include "JournalQuery.h"

#include "GbkText.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace parklane::journal {

namespace {

// How long a reader waits for the writer's lock before SQLite reports the journal busy.
constexpr int BusyTimeoutMs = 2000;
// A change that still finds the journal busy after the wait is tried this many times more.
constexpr int BusyRetries = 5;
constexpr int SupportedSchemaVersion = 1;

constexpr const char* RowColumns =
    "id, time_ms, camera, plate, plate_color, confidence, vehicle_color, plate_type, direction, "
    "speed, cap_time, alarm_type, retrigger_ms, scene_picture, plate_picture, true_plate, "
    "marked_wrong, corrected_plate";

// A prepared statement, finalized when it goes out of scope.
class Statement {
public:
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_;
};

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text == nullptr ? std::string() : std::string(text, sqlite3_column_bytes(stmt, column));
}

std::optional<std::string> OptionalText(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return ColumnText(stmt, column);
}

JournalRow ReadRow(sqlite3_stmt* stmt) {
    JournalRow row;
    row.id = sqlite3_column_int64(stmt, 0);
    row.timeMs = sqlite3_column_int64(stmt, 1);
    row.camera = ColumnText(stmt, 2);
    row.plate = ColumnText(stmt, 3);
    row.plateColor = ColumnText(stmt, 4);
    row.confidence = sqlite3_column_double(stmt, 5);
    row.vehicleColor = sqlite3_column_int64(stmt, 6);
    row.plateType = sqlite3_column_int64(stmt, 7);
    row.direction = sqlite3_column_int64(stmt, 8);
    row.speed = sqlite3_column_int64(stmt, 9);
    row.capTime = sqlite3_column_int64(stmt, 10);
    row.alarmType = sqlite3_column_int64(stmt, 11);
    if (sqlite3_column_type(stmt, 12) != SQLITE_NULL) {
        row.retriggerMs = sqlite3_column_int64(stmt, 12);
    }
    row.scenePicture = ColumnText(stmt, 13);
    row.platePicture = ColumnText(stmt, 14);
    row.truePlate = OptionalText(stmt, 15);
    row.markedWrong = sqlite3_column_int64(stmt, 16) != 0;
    row.correctedPlate = OptionalText(stmt, 17);
    return row;
}

// The WHERE clause of a filter and the values it binds, in order.
struct FilterSql {
    std::string where; // empty or starting with " WHERE "
    std::vector<std::int64_t> times;
    bool plate = false;
};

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

FilterSql BuildFilter(const JournalFilter& filter) {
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
        // a Chinese character never matches half of another and '%' or '_' are plain
        // characters. upper() folds ASCII letters only, as plate letters need.
        terms.emplace_back("(instr(upper(plate), upper(?" + std::to_string(sql.times.size() + 1) +
                           ")) > 0 OR instr(upper(ifnull(corrected_plate, '')), upper(?" +
                           std::to_string(sql.times.size() + 1) + ")) > 0)");
        sql.plate = true;
        if (!IsWholeUtf8(filter.plateText)) {
            terms.emplace_back("0");
        }
    }
    for (std::size_t i = 0; i < terms.size(); ++i) {
        sql.where += (i == 0 ? " WHERE " : " AND ") + terms[i];
    }
    return sql;
}

// Binds a filter's values from parameter 1 on; returns the next free parameter index.
int BindFilter(sqlite3_stmt* stmt, const FilterSql& sql, const JournalFilter& filter) {
    int index = 1;
    for (const std::int64_t time : sql.times) {
        sqlite3_bind_int64(stmt, index++, time);
    }
    if (sql.plate) {
        sqlite3_bind_text(stmt, index++, filter.plateText.data(),
                          static_cast<int>(filter.plateText.size()), SQLITE_TRANSIENT);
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

std::string PicturesFolder(const std::string& databasePath) {
    return databasePath + ".pictures";
}

JournalReader::JournalReader(const std::string& path, Access access) : path_(path) {
    try {
        Open(access);
    } catch (...) {
        // The destructor does not run for an object that was never made.
        sqlite3_close_v2(db_);
        throw;
    }
}

void JournalReader::Open(Access access) {
    const std::string& path = path_;
    const int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        Fail("无法打开车牌记录 " + path, rc);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, BusyTimeoutMs);
    sqlite3_exec(db_, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    if (access == Access::ReadWrite) {
        // A correction the operator typed must survive a power cut like a plate does.
        sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(
        db_, "SELECT value FROM meta WHERE key = 'schema_version'", -1, &raw, nullptr);
    Statement version(raw);
    if (prepared != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db_);
        if (code == SQLITE_ERROR || (code & 0xFF) == SQLITE_NOTADB) {
            Fail(path + " 不是车牌记录文件", code);
        }
        Fail("无法读取车牌记录 " + path, code);
    }
    const int step = sqlite3_step(version.get());
    if (step != SQLITE_ROW) {
        if (step == SQLITE_DONE) {
            Fail(path + " 不是车牌记录文件", 0);
        }
        Fail("无法读取车牌记录 " + path, step);
    }
    const std::string text = ColumnText(version.get(), 0);
    int number = 0;
    try {
        number = std::stoi(text);
    } catch (const std::exception&) {
        Fail(path + " 不是车牌记录文件", 0);
    }
    if (number > SupportedSchemaVersion) {
        Fail(path + " 由更新的版本写成（格式 " + text + "），本程序无法读取", 0);
    }
}

JournalReader::~JournalReader() {
    sqlite3_close_v2(db_);
}

void JournalReader::Fail(const std::string& what, int code) {
    std::string text = what;
    if (code != 0) {
        text += "：" + std::string(db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    }
    throw JournalReadError(text, code);
}

sqlite3_stmt* JournalReader::Prepare(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        Fail("无法读取车牌记录 " + path_, rc);
    }
    return stmt;
}

std::string JournalReader::Meta(const std::string& key) {
    Statement stmt(Prepare("SELECT value FROM meta WHERE key = ?"));
    sqlite3_bind_text(stmt.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    return sqlite3_step(stmt.get()) == SQLITE_ROW ? ColumnText(stmt.get(), 0) : std::string();
}

std::int64_t JournalReader::Count(const JournalFilter& filter) {
    const FilterSql sql = BuildFilter(filter);
    Statement stmt(Prepare("SELECT count(*) FROM plates" + sql.where));
    BindFilter(stmt.get(), sql, filter);
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) {
        Fail("无法读取车牌记录 " + path_, rc);
    }
    return sqlite3_column_int64(stmt.get(), 0);
}

std::optional<JournalPeriod> JournalReader::Period(const JournalFilter& filter) {
    const FilterSql sql = BuildFilter(filter);
    Statement stmt(Prepare("SELECT min(time_ms), max(time_ms) FROM plates" + sql.where));
    BindFilter(stmt.get(), sql, filter);
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) {
        Fail("无法读取车牌记录 " + path_, rc);
    }
    if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL) {
        return std::nullopt;
    }
    return JournalPeriod{sqlite3_column_int64(stmt.get(), 0), sqlite3_column_int64(stmt.get(), 1)};
}

std::vector<JournalRow> JournalReader::FetchPage(const JournalFilter& filter,
                                                 const std::optional<RowCursor>& after, int limit) {
    const FilterSql sql = BuildFilter(filter);
    std::string text = std::string("SELECT ") + RowColumns + " FROM plates" + sql.where;
    if (after) {
        // Row values walk the time index (which ends in the id) from the cursor on.
        text += sql.where.empty() ? " WHERE " : " AND ";
        text += "(time_ms, id) < (?, ?)";
    }
    text += " ORDER BY time_ms DESC, id DESC LIMIT ?";
    Statement stmt(Prepare(text));
    int index = BindFilter(stmt.get(), sql, filter);
    if (after) {
        sqlite3_bind_int64(stmt.get(), index++, after->timeMs);
        sqlite3_bind_int64(stmt.get(), index++, after->id);
    }
    sqlite3_bind_int(stmt.get(), index, limit);
    return Collect(stmt.get());
}

void JournalReader::ForEach(const JournalFilter& filter,
                            const std::function<bool(const JournalRow&)>& each) {
    const FilterSql sql = BuildFilter(filter);
    Statement stmt(Prepare(std::string("SELECT ") + RowColumns + " FROM plates" + sql.where +
                           " ORDER BY time_ms, id"));
    BindFilter(stmt.get(), sql, filter);
    ForEachRow(stmt.get(), each);
}

std::vector<JournalRow> JournalReader::Collect(sqlite3_stmt* stmt) {
    std::vector<JournalRow> rows;
    ForEachRow(stmt, [&](const JournalRow& row) {
        rows.push_back(row);
        return true;
    });
    return rows;
}

void JournalReader::ForEachRow(sqlite3_stmt* stmt,
                               const std::function<bool(const JournalRow&)>& each) {
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!each(ReadRow(stmt))) {
            return;
        }
    }
    if (rc != SQLITE_DONE) {
        Fail("无法读取车牌记录 " + path_, rc);
    }
}

std::optional<JournalRow> JournalReader::Row(std::int64_t id) {
    Statement stmt(Prepare(std::string("SELECT ") + RowColumns + " FROM plates WHERE id = ?"));
    sqlite3_bind_int64(stmt.get(), 1, id);
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
        return ReadRow(stmt.get());
    }
    if (rc != SQLITE_DONE) {
        Fail("无法读取车牌记录 " + path_, rc);
    }
    return std::nullopt;
}

std::vector<JournalRow> JournalReader::FetchNewerThan(const JournalFilter& filter,
                                                      std::int64_t id) {
    const FilterSql sql = BuildFilter(filter);
    Statement stmt(Prepare(std::string("SELECT ") + RowColumns + " FROM plates" + sql.where +
                           (sql.where.empty() ? " WHERE " : " AND ") +
                           "id > ? ORDER BY time_ms DESC, id DESC"));
    const int index = BindFilter(stmt.get(), sql, filter);
    sqlite3_bind_int64(stmt.get(), index, id);
    return Collect(stmt.get());
}

void JournalReader::MarkWrong(std::int64_t id, bool wrong,
                              const std::optional<std::string>& correctedPlate) {
    Statement stmt(Prepare("UPDATE plates SET marked_wrong = ?, corrected_plate = ? WHERE id = ?"));
    sqlite3_bind_int(stmt.get(), 1, wrong ? 1 : 0);
    if (correctedPlate) {
        sqlite3_bind_text(stmt.get(), 2, correctedPlate->data(),
                          static_cast<int>(correctedPlate->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(stmt.get(), 2);
    }
    sqlite3_bind_int64(stmt.get(), 3, id);
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt <= BusyRetries; ++attempt) {
        rc = sqlite3_step(stmt.get());
        if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED) {
            break;
        }
        sqlite3_reset(stmt.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(50 * (attempt + 1)));
    }
    if (rc != SQLITE_DONE) {
        Fail("无法在车牌记录 " + path_ + " 中保存更正", rc);
    }
    if (sqlite3_changes(db_) == 0) {
        Fail("车牌记录 " + path_ + " 中没有第 " + std::to_string(id) + " 条记录", 0);
    }
}

std::string JournalReader::PicturePath(const std::string& name) const {
    if (!IsPictureName(name)) {
        return {};
    }
    return PicturesFolder(path_) + "/" + name;
}

} // namespace parklane::journal
