// Opening, creating and checking the plate journal's database, and the journal's error texts.
#include "journal/JournalSchema.h"

#include "options/NumberRules.h"

#include <sqlite3.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace parklane::journal {

namespace {

// Adds the detail in full-width parentheses only when it is non-empty, so callers pass {} or ""
// for a bare message; each caller adds the closing full stop after it.
std::string WithDetail(std::string text, std::string_view detail) {
    if (!detail.empty()) {
        text += "（";
        text += detail;
        text += "）";
    }
    return text;
}

// Runs SQL that returns no rows the caller needs.
void Exec(sqlite3* db, const char* sql, const std::string& path) {
    // No callback is given, so any rows the SQL returns are dropped. A failing code becomes a
    // JournalError through CheckSqlite, which takes SQLite's message from the connection.
    CheckSqlite(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), path);
}

// Only entries of type 'table' count, so an index or view of the same name does not. The name is
// bound as a parameter, and one row found means the table exists.
bool TableExists(sqlite3* db, const char* name, const std::string& path) {
    Statement query(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", path);
    query.Bind(1, std::string_view(name));
    return query.Step();
}

// True when sqlite_master has no entry of any kind (no table, index or view), as in a file SQLite
// has only just created.
bool IsEmptyDatabase(sqlite3* db, const std::string& path) {
    Statement query(db, "SELECT 1 FROM sqlite_master LIMIT 1", path);
    return !query.Step();
}

// The history and the report of one lane of a site's journal walk its reads in time order.
constexpr const char* LaneIndexSql = "CREATE INDEX plates_lane ON plates(lane, time_ms)";

// The name is pasted into the SQL, so it must be a plain identifier. New journals and the version
// 1 rebuild share PlatesColumnsSql, so a rebuilt table matches a new one.
void CreatePlatesTable(sqlite3* db, const char* name, const std::string& path) {
    Exec(db, (std::string("CREATE TABLE ") + name + PlatesColumnsSql).c_str(), path);
}

// Runs inside OpenJournal's BEGIN IMMEDIATE. It records SchemaVersion, so the CheckSchema that
// follows finds the current version and no migration runs. The lane starts empty, and SQLite
// stamps 'created' in UTC with milliseconds.
void CreateSchema(sqlite3* db, const std::string& path) {
    Exec(db, "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)", path);
    CreatePlatesTable(db, "plates", path);
    Exec(db, "CREATE INDEX plates_time ON plates(time_ms)", path);
    Exec(db, LaneIndexSql, path);
    Statement meta(db, "INSERT INTO meta(key, value) VALUES (?, ?)", path);
    const std::string version = std::to_string(SchemaVersion);
    meta.Bind(1, std::string_view("schema_version"));
    meta.Bind(2, std::string_view(version));
    meta.Step();
    // Statement::Reset also clears the bindings, so both parameters are bound again for the second
    // row.
    meta.Reset();
    meta.Bind(1, std::string_view("lane"));
    meta.Bind(2, std::string_view(""));
    meta.Step();
    Exec(db,
         "INSERT INTO meta(key, value) VALUES ('created', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))",
         path);
}

// The journal's schema version; refuses anything that is not a journal of a version this build
// can read.
int CheckSchema(sqlite3* db, const std::string& path) {
    // Both tables must exist; a database without them is NotAJournal, with no detail.
    if (!TableExists(db, "meta", path) || !TableExists(db, "plates", path))
        throw JournalError(JournalFault::NotAJournal,
                           JournalFaultText(JournalFault::NotAJournal, path, {}));
    Statement query(db, "SELECT value FROM meta WHERE key='schema_version'", path);
    const std::string text = query.Step() ? query.Text(0) : std::string();
    int version = 0;
    // The whole text must parse as a number: "3" gives 3, but "3a" stops early and "" fails. An
    // out-of-range value sets an error, and 0 or a negative is rejected by version < 1.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || version < 1)
        throw JournalError(JournalFault::NotAJournal,
                           JournalFaultText(JournalFault::NotAJournal, path, {}));
    // A newer journal is refused even for reading, and the detail names its version.
    if (version > SchemaVersion)
        throw JournalError(JournalFault::NewerSchema,
                           JournalFaultText(JournalFault::NewerSchema, path,
                                            "格式版本 " + std::to_string(version)));
    return version;
}

// Version 1: the plates table again with confidence allowed to be NULL (and a lane, empty for
// every read), every read copied over as it was (ids included, so marks and pictures stay with
// their reads). SQLite cannot drop NOT NULL from a column, so the table is rebuilt; the caller
// holds the transaction that makes it all or nothing.
void RebuildVersion1Plates(sqlite3* db, const std::string& path) {
    // Version 1's columns are named explicitly. Lane is not among them, so each copied read takes
    // the new table's default for that column.
    static constexpr const char* Columns =
        "id, time_ms, camera, plate, plate_color, confidence, vehicle_color, plate_type, "
        "direction, speed, cap_time, alarm_type, retrigger_ms, scene_picture, plate_picture, "
        "true_plate, marked_wrong, corrected_plate";
    CreatePlatesTable(db, "plates_rebuilt", path);
    Exec(db,
         (std::string("INSERT INTO plates_rebuilt(") + Columns + ") SELECT " + Columns +
          " FROM plates")
             .c_str(),
         path);
    // Dropping the old table drops its plates_time index too, so the index is made again on the
    // renamed table. The lane index is added afterwards by Migrate.
    Exec(db, "DROP TABLE plates", path);
    Exec(db, "ALTER TABLE plates_rebuilt RENAME TO plates", path);
    Exec(db, "CREATE INDEX plates_time ON plates(time_ms)", path);
}

// Brings a journal opened for writing to this build's schema, in one transaction. One console at
// a time: a second one waits for the first and then finds nothing left to do.
void Migrate(sqlite3* db, const std::string& path) {
    // The table is rebuilt while no constraint of another table may look at it half done.
    Exec(db, "PRAGMA foreign_keys=OFF", path);
    // IMMEDIATE takes the write lock at once, so a second console waits here within the busy
    // timeout. Once it gets in, CheckSchema inside the transaction sees the version the first
    // console left, not the one found before.
    Exec(db, "BEGIN IMMEDIATE", path);
    try {
        const int version = CheckSchema(db, path);
        // A version 1 rebuild already includes lane through PlatesColumnsSql, so ADD COLUMN runs
        // only for versions from 2 up to below LaneSchemaVersion. Version 1 gets a rebuild, the
        // lane index and the version update; a version at or above LaneSchemaVersion but below
        // SchemaVersion gets only the update.
        if (version < 2) {
            RebuildVersion1Plates(db, path);
        } else if (version < LaneSchemaVersion) {
            // Every read so far came from the one lane of a console: its lane is empty.
            Exec(db, "ALTER TABLE plates ADD COLUMN lane TEXT NOT NULL DEFAULT ''", path);
        }
        if (version < LaneSchemaVersion)
            Exec(db, LaneIndexSql, path);
        // SchemaVersion is an integer, so the text pasted into the SQL is digits only.
        if (version < SchemaVersion)
            Exec(db,
                 ("UPDATE meta SET value = '" + std::to_string(SchemaVersion) +
                  "' WHERE key = 'schema_version'")
                     .c_str(),
                 path);
        Exec(db, "COMMIT", path);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
        throw;
    }
    Exec(db, "PRAGMA foreign_keys=ON", path);
}

} // namespace

// The path goes through EscapedForMessage before entering any text, and every text ends with a
// full stop after the detail. Failed, and any value the switch does not name, fall through to the
// general message.
std::string JournalFaultText(JournalFault fault, std::string_view path, std::string_view detail) {
    const std::string shown = EscapedForMessage(path);
    switch (fault) {
    case JournalFault::CannotOpen:
        return WithDetail("无法打开车牌记录文件 " + shown, detail) + "。";
    case JournalFault::ReadOnly:
        return WithDetail("车牌记录文件 " + shown + " 不能写入：文件或其所在的文件夹是只读的",
                          detail) +
               "。";
    case JournalFault::Locked:
        return WithDetail("车牌记录文件 " + shown + " 正被另一个程序锁定使用", detail) + "。";
    case JournalFault::DiskFull:
        return WithDetail("磁盘已满，车牌记录文件 " + shown + " 无法再写入", detail) + "。";
    case JournalFault::Corrupt:
        return WithDetail("车牌记录文件 " + shown + " 已损坏", detail) + "。";
    case JournalFault::NotAJournal:
        return WithDetail(shown + " 不是车牌记录文件", detail) + "。";
    case JournalFault::NewerSchema:
        return WithDetail("车牌记录文件 " + shown + " 由更新版本的调试程序建立，本程序不能使用",
                          detail) +
               "。";
    case JournalFault::Failed:
        break;
    }
    return WithDetail("车牌记录文件 " + shown + " 出错", detail) + "。";
}

JournalFault FaultOfSqliteCode(int code) {
    // With extended result codes on, the primary code sits in the low 8 bits. For example,
    // SQLITE_BUSY_SNAPSHOT (517) masks to 5, SQLITE_BUSY, and so becomes Locked.
    switch (code & 0xFF) {
    case SQLITE_CANTOPEN:
        return JournalFault::CannotOpen;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return JournalFault::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return JournalFault::Locked;
    case SQLITE_FULL:
        return JournalFault::DiskFull;
    case SQLITE_CORRUPT:
        return JournalFault::Corrupt;
    case SQLITE_NOTADB:
        return JournalFault::NotAJournal;
    default:
        return JournalFault::Failed;
    }
}

// OpenJournal uses this after access() fails, to tell a read-only folder from other faults.
JournalFault FaultOfErrno(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return JournalFault::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return JournalFault::ReadOnly;
    default:
        return JournalFault::Failed;
    }
}

void SqliteCloser::operator()(sqlite3* db) const {
    // sqlite3_close_v2 is harmless on a null handle, so a JournalDb left empty by a failed open
    // closes without trouble.
    sqlite3_close_v2(db);
}

void CheckSqlite(sqlite3* db, int code, const std::string& path) {
    // SQLITE_ROW and SQLITE_DONE count as success, so step results can be passed through
    // unchanged.
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return;
    const JournalFault fault = FaultOfSqliteCode(code);
    // SQLite's own words help only where the fault's name does not already say it all.
    const bool withDetail = fault == JournalFault::CannotOpen || fault == JournalFault::Failed;
    // The connection can be null when opening could not even allocate one; SQLite's generic text
    // for the code is used then.
    const char* detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw JournalError(fault, JournalFaultText(fault, path, withDetail ? detail : ""));
}

// Relies on PlateRecordColumns ending in "lane". For an older journal the trailing lane becomes a
// constant, for example "..., true_plate, lane" becomes "..., true_plate, '' AS lane".
// ReadPlateRecord then reads the same number of columns either way.
std::string PlateRecordSelect(int version) {
    std::string columns = PlateRecordColumns;
    if (version < LaneSchemaVersion) {
        constexpr std::string_view Lane = "lane";
        columns.replace(columns.size() - Lane.size(), Lane.size(), "'' AS lane");
    }
    return columns;
}

JournalDb OpenJournal(const std::string& path, JournalAccess access, int* version) {
    struct stat info {};
    // A missing file is reported as CannotOpen with the detail "文件不存在", rather than as SQLite's
    // own open failure.
    if (access != JournalAccess::Create && ::stat(path.c_str(), &info) != 0)
        throw JournalError(JournalFault::CannotOpen,
                           JournalFaultText(JournalFault::CannotOpen, path, "文件不存在"));
    // EXRESCODE makes every code extended, hence the & 0xFF masks. NOMUTEX drops SQLite's
    // per-connection lock, so one connection must not be used from two threads at once.
    int flags = SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX;
    flags |= access == JournalAccess::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (access == JournalAccess::Create)
        flags |= SQLITE_OPEN_CREATE;
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // The handle is owned at once, because SQLite may return one even when opening fails, and it
    // must still be closed.
    JournalDb db(raw);
    if (opened != SQLITE_OK) {
        // A file that cannot be created in a folder that takes no writes is a read-only
        // journal, not a missing one.
        const std::string folder = std::filesystem::path(path).parent_path().string();
        // A bare file name has an empty parent, so "." is checked instead. A CANTOPEN counts as
        // ReadOnly only when the folder refuses writes with an errno that FaultOfErrno calls
        // read-only.
        if ((opened & 0xFF) == SQLITE_CANTOPEN &&
            ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0 &&
            FaultOfErrno(errno) == JournalFault::ReadOnly)
            throw JournalError(JournalFault::ReadOnly,
                               JournalFaultText(JournalFault::ReadOnly, path, {}));
        CheckSqlite(raw, opened, path);
    }
    // SQLite quietly opens a file it may not write read-only; the journal must say so.
    if (access != JournalAccess::ReadOnly && sqlite3_db_readonly(raw, "main") == 1)
        throw JournalError(JournalFault::ReadOnly,
                           JournalFaultText(JournalFault::ReadOnly, path, {}));
    // This is SQLite's own 2000 ms wait on a busy database; MarkWrong retries beyond it.
    CheckSqlite(raw, sqlite3_busy_timeout(raw, 2000), path);
    Exec(raw, "PRAGMA foreign_keys=ON", path);
    if (access != JournalAccess::ReadOnly) {
        Statement mode(raw, "PRAGMA journal_mode=WAL", path);
        if (!mode.Step() || mode.Text(0) != "wal")
            throw JournalError(
                JournalFault::Failed,
                JournalFaultText(JournalFault::Failed, path, "无法使用预写日志（WAL）模式"));
    }
    Exec(raw, "PRAGMA synchronous=FULL", path);
    if (access == JournalAccess::Create) {
        // One creator at a time: two consoles opening the same new file make one schema.
        Exec(raw, "BEGIN IMMEDIATE", path);
        try {
            if (IsEmptyDatabase(raw, path))
                CreateSchema(raw, path);
            Exec(raw, "COMMIT", path);
        } catch (...) {
            sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // Every access checks the schema, but only a writable one migrates. A read-only reader of an
    // older journal keeps the old version and adapts through PlateRecordSelect.
    int found = CheckSchema(raw, path);
    if (found < SchemaVersion && access != JournalAccess::ReadOnly) {
        Migrate(raw, path);
        found = SchemaVersion;
    }
    if (version != nullptr)
        *version = found;
    return db;
}

std::string PicturesFolderOf(const std::string& journalPath) {
    // The pictures sit in a sibling folder named after the journal, for example "a.db" gives
    // "a.db.pictures".
    return journalPath + ".pictures";
}

Statement::Statement(sqlite3* db, std::string_view sql, const std::string& path)
    : db_(db), path_(path) {
    // The length is passed explicitly, so the SQL need not end in a null byte.
    CheckSqlite(db_,
                sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr),
                path_);
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

bool Statement::Step() {
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    CheckSqlite(db_, code, path_);
    return false;
}

void Statement::Reset() {
    // Clearing the bindings means every parameter must be bound again before the next Step, as
    // MarkWrong does on each attempt.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::Bind(int index, std::int64_t value) {
    CheckSqlite(db_, sqlite3_bind_int64(stmt_, index, value), path_);
}

void Statement::Bind(int index, double value) {
    CheckSqlite(db_, sqlite3_bind_double(stmt_, index, value), path_);
}

void Statement::Bind(int index, std::string_view text) {
    CheckSqlite(
        db_,
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
        path_);
}

void Statement::BindNull(int index) {
    CheckSqlite(db_, sqlite3_bind_null(stmt_, index), path_);
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Statement::Real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::Text(int column) const {
    // A NULL column gives a null pointer and thus an empty string. The length comes from
    // sqlite3_column_bytes after the text call, so bytes past an embedded null byte are kept.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (text == nullptr)
        return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// Binds the record's fields from `first` on, in the same order ReadPlateRecord reads them;
// changing one order without the other shifts every later column.
void BindPlateRecord(Statement& stmt, int first, const PlateRecord& record) {
    int index = first;
    // Binds an empty optional as NULL, and otherwise binds the value through the matching Bind
    // overload.
    const auto bindOptional = [&stmt](int at, const auto& value) {
        if (value)
            stmt.Bind(at, *value);
        else
            stmt.BindNull(at);
    };
    stmt.Bind(index++, record.timeMs);
    stmt.Bind(index++, std::string_view(record.camera));
    stmt.Bind(index++, std::string_view(record.plate));
    stmt.Bind(index++, std::string_view(record.plateColor));
    // A confidence that is not a number is unknown: NULL, never a reason to lose the read.
    if (std::isnan(record.confidence))
        stmt.BindNull(index++);
    else
        stmt.Bind(index++, record.confidence);
    stmt.Bind(index++, record.vehicleColor);
    stmt.Bind(index++, record.plateType);
    stmt.Bind(index++, record.direction);
    stmt.Bind(index++, record.speed);
    stmt.Bind(index++, record.capTime);
    stmt.Bind(index++, record.alarmType);
    bindOptional(index++, record.retriggerMs);
    bindOptional(index++, record.truePlate);
    stmt.Bind(index++, std::string_view(record.lane));
}

void ReadPlateRecord(const Statement& stmt, int first, PlateRecord& record) {
    int column = first;
    record.timeMs = stmt.Int(column++);
    record.camera = stmt.Text(column++);
    record.plate = stmt.Text(column++);
    record.plateColor = stmt.Text(column++);
    // NULL comes back as a quiet NaN, the reverse of BindPlateRecord's NaN-to-NULL, so an unknown
    // confidence survives the round trip.
    record.confidence =
        stmt.IsNull(column) ? std::numeric_limits<double>::quiet_NaN() : stmt.Real(column);
    ++column;
    record.vehicleColor = stmt.Int(column++);
    record.plateType = stmt.Int(column++);
    record.direction = stmt.Int(column++);
    record.speed = stmt.Int(column++);
    record.capTime = stmt.Int(column++);
    record.alarmType = stmt.Int(column++);
    record.retriggerMs =
        stmt.IsNull(column) ? std::nullopt : std::optional<std::int64_t>(stmt.Int(column));
    ++column;
    record.truePlate =
        stmt.IsNull(column) ? std::nullopt : std::optional<std::string>(stmt.Text(column));
    ++column;
    // The lane is the last column; an older journal supplies '' here through PlateRecordSelect.
    record.lane = stmt.Text(column);
}

} // namespace parklane::journal
