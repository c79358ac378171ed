// The plate journal's database: opening, creating and checking its schema, the settings of
// every connection, and what each way of failing is called and how it is said to the operator.
// Plain C++ over SQLite's C API; no Qt.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace parklane::journal {

// The schema this build writes and reads. A journal with a higher version came from a newer
// build and is refused; nothing is ever written into it. Version 1 kept confidence NOT NULL, so a
// read whose confidence was not a number could not be kept; a version 1 journal is brought to
// version 2 when it is opened for writing (its reads kept as they are), and read as it is
// otherwise. Version 3 gives every read the name of the lane it came from, so that one journal
// serves a whole car park; the reads of an older journal have an empty lane, whether it was
// brought to version 3 (on opening it for writing) or is read as it is.
inline constexpr int SchemaVersion = 3;

// The first version whose plates carry their lane.
inline constexpr int LaneSchemaVersion = 3;

// The plates table's columns. Confidence is NULL when the camera gave no number.
inline constexpr const char* PlatesColumnsSql = R"sql((
  id              INTEGER PRIMARY KEY,
  time_ms         INTEGER NOT NULL,
  camera          TEXT    NOT NULL,
  plate           TEXT    NOT NULL,
  plate_color     TEXT    NOT NULL,
  confidence      REAL,
  vehicle_color   INTEGER NOT NULL,
  plate_type      INTEGER NOT NULL,
  direction       INTEGER NOT NULL,
  speed           INTEGER NOT NULL,
  cap_time        INTEGER NOT NULL,
  alarm_type      INTEGER NOT NULL,
  retrigger_ms    INTEGER,
  scene_picture   TEXT,
  plate_picture   TEXT,
  true_plate      TEXT,
  marked_wrong    INTEGER NOT NULL DEFAULT 0,
  corrected_plate TEXT,
  lane            TEXT    NOT NULL DEFAULT ''
))sql";

// The remote monitoring outbox: messages for the MQTT broker that it has not yet acknowledged,
// kept in the journal's file while a journal is on (or in an outbox file of its own). Made on
// first use, so a journal without it is still this schema's journal. Size counts the bytes
// that the limit of the outbox is held to; picture marks the rows dropped first when it is full.
inline constexpr const char* OutboxTableSql = R"sql(CREATE TABLE IF NOT EXISTS mqtt_outbox(
  id       INTEGER PRIMARY KEY AUTOINCREMENT,
  topic    TEXT    NOT NULL,
  payload  BLOB    NOT NULL,
  retained INTEGER NOT NULL DEFAULT 0,
  picture  INTEGER NOT NULL DEFAULT 0,
  size     INTEGER NOT NULL
))sql";

// How a journal failed, from what SQLite or the file system reported. Each has its own
// message (JournalFaultText), because each asks something different of the operator.
enum class JournalFault {
    CannotOpen,  // the file or its folder cannot be opened or created
    ReadOnly,    // the file, its folder or its pictures folder cannot be written
    Locked,      // another process holds the journal locked
    DiskFull,    // no space left for the database or a picture
    Corrupt,     // an SQLite file whose pages are damaged
    NotAJournal, // not an SQLite file, or an SQLite file without the journal's tables
    NewerSchema, // a journal written by a newer build
    Failed,      // anything else SQLite reports (the detail says what)
};

// A journal that cannot be used. what() is the full message for the operator, in Chinese,
// naming the journal's path.
class JournalError : public std::runtime_error {
public:
    JournalError(JournalFault fault, const std::string& message)
        : std::runtime_error(message), fault_(fault) {}
    JournalFault fault() const { return fault_; }

private:
    JournalFault fault_;
};

// Said after a journal error in the window: the console carries on without the journal.
inline constexpr const char* JournalOffText = "车牌记录已停止，调试程序照常工作。";

// The operator's message for a fault of the journal at `path`; `detail` (SQLite's or the
// system's own words) is added in brackets when not empty, for CannotOpen and Failed only.
std::string JournalFaultText(JournalFault fault, std::string_view path, std::string_view detail);

// The fault an SQLite result code stands for (primary or extended code).
JournalFault FaultOfSqliteCode(int code);

// The fault an errno of a file operation stands for (ENOSPC, EROFS, EACCES, ...).
JournalFault FaultOfErrno(int error);

// Closes a connection when its handle goes.
struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
using JournalDb = std::unique_ptr<sqlite3, SqliteCloser>;

enum class JournalAccess {
    Create,   // read and write; a missing file becomes a new, empty journal (the writer)
    Existing, // read and write an existing journal only (marking reads wrong)
    ReadOnly, // read an existing journal only (history, statistics, reports)
};

// The fields of one plate read that the console records and the journal gives back, the same
// for the writer's entry and the reader's row. Texts are UTF-8.
struct PlateRecord {
    std::int64_t timeMs = 0; // when the console received the event, UTC ms since the epoch
    std::string camera;      // as the event gave it
    std::string plate;       // as read; may be empty
    std::string plateColor;
    double confidence = 0.0; // NaN when the camera gave no number: kept as NULL, shown as "—"
    std::int64_t vehicleColor = 0;
    std::int64_t plateType = 0;
    std::int64_t direction = 0;
    std::int64_t speed = 0;
    std::int64_t capTime = 0;
    std::int64_t alarmType = 0;
    std::optional<std::int64_t> retriggerMs; // set when the read answered a manual re-trigger
    std::optional<std::string> truePlate;    // known truth of a rehearsal on the virtual camera
    std::string lane; // the name of the lane the plate came from; empty for a console of one lane
};

// The columns of a PlateRecord in the plates table, in the order the two functions below bind
// and read them, and how many they are. The lane comes last, so that a journal whose plates have
// no lane yet can be read with the same list and an empty text in its place.
inline constexpr const char* PlateRecordColumns =
    "time_ms, camera, plate, plate_color, confidence, vehicle_color, plate_type, direction, "
    "speed, cap_time, alarm_type, retrigger_ms, true_plate, lane";
inline constexpr int PlateRecordColumnCount = 14;

// What a query selects to read a PlateRecord from a journal of `version`: PlateRecordColumns,
// with an empty lane in place of the column for a journal older than LaneSchemaVersion (one
// opened read-only, and so never brought up to date).
std::string PlateRecordSelect(int version);

class Statement;

// Binds a record's fields to PlateRecordColumnCount parameters from `first` on.
void BindPlateRecord(Statement& stmt, int first, const PlateRecord& record);
// Reads a record's fields from PlateRecordColumnCount columns from `first` on.
void ReadPlateRecord(const Statement& stmt, int first, PlateRecord& record);

// A connection is for one thread at a time; each thread that reads opens its own.
// Opens the journal at `path`, applies the connection settings (WAL, synchronous=FULL,
// busy_timeout=2000, foreign_keys=ON), creates the schema in an empty file when `access` is
// Create, checks the schema version and brings an older journal opened for writing up to this
// build's. Throws JournalError. `version`, when given, is set to the schema version of the
// journal as opened (lower than SchemaVersion only for an older journal opened read-only).
JournalDb OpenJournal(const std::string& path, JournalAccess access, int* version = nullptr);

// The folder beside the journal that holds its pictures: "<path>.pictures".
std::string PicturesFolderOf(const std::string& journalPath);

// Throws the JournalError for `code` when it is not SQLITE_OK, SQLITE_ROW or SQLITE_DONE,
// with the connection's own message as the detail.
void CheckSqlite(sqlite3* db, int code, const std::string& path);

// One prepared statement, finalized when it goes. Binding and column indexes count as SQLite
// counts them (binds from 1, columns from 0).
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql, const std::string& path);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    // Steps once: true when a row came, false when done; throws JournalError otherwise.
    bool Step();
    // Resets for another run, keeping nothing bound.
    void Reset();

    void Bind(int index, std::int64_t value);
    void Bind(int index, int value) { Bind(index, static_cast<std::int64_t>(value)); }
    void Bind(int index, double value);
    void Bind(int index, std::string_view text); // UTF-8, copied
    void BindNull(int index);

    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const; // "" for NULL
    bool IsNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string path_;
};

} // namespace parklane::journal
