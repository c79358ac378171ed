// Opening, creating and refusing plate journals, and what each refusal says.
#include "journal/JournalSchema.h"

#include "JournalLockHolder.h"
#include "ScratchMount.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace parklane::journal {
namespace {

using test::TempFolder;

std::string One(sqlite3* db, const char* sql) {
    Statement query(db, sql, "test");
    return query.Step() ? query.Text(0) : std::string("<none>");
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs SQL on a plain connection of its own, as another program would.
void RunSql(const std::string& path, const char* sql) {
    // On failure, sqlite3_errmsg is reported, so a broken setup shows its cause.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The opened journal is dropped at once. An open that succeeds returns Failed with the text
// "opened", so a case expecting a fault fails and says why.
JournalFault FaultOpening(const std::string& path, JournalAccess access, std::string* text) {
    try {
        OpenJournal(path, access);
    } catch (const JournalError& error) {
        *text = error.what();
        return error.fault();
    }
    *text = "opened";
    return JournalFault::Failed;
}

TEST(JournalSchemaTest, ANewJournalHasTheSchemaAndTheConnectionSettings) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    // A non-ASCII file name, so the path must pass through as UTF-8.
    const std::string path = folder.File("车道一.journal");
    {
        JournalDb db = OpenJournal(path, JournalAccess::Create);
        // Write-ahead logging, synchronous FULL, a 2000 ms busy timeout and foreign keys, all
        // checked on the returned connection.
        EXPECT_EQ(One(db.get(), "PRAGMA journal_mode"), "wal");
        EXPECT_EQ(One(db.get(), "PRAGMA synchronous"), "2"); // FULL
        EXPECT_EQ(One(db.get(), "PRAGMA busy_timeout"), "2000");
        EXPECT_EQ(One(db.get(), "PRAGMA foreign_keys"), "1");
        // A new journal is at version 3 and has an empty lane in meta.
        EXPECT_EQ(One(db.get(), "SELECT value FROM meta WHERE key='schema_version'"), "3");
        EXPECT_EQ(One(db.get(), "SELECT value FROM meta WHERE key='lane'"), "");
        // Only the length is compared, that of a UTC timestamp with milliseconds, since the value
        // depends on the clock.
        EXPECT_EQ(One(db.get(), "SELECT value FROM meta WHERE key='created'").size(),
                  std::string("2026-12-15T11:08:13.000Z").size());
        // Every column the reading side names is there, with marked_wrong defaulting to 0.
        sqlite3_exec(db.get(),
                     "INSERT INTO plates(time_ms, camera, plate, plate_color, confidence,"
                     " vehicle_color, plate_type, direction, speed, cap_time, alarm_type,"
                     " retrigger_ms, scene_picture, plate_picture, true_plate, corrected_plate)"
                     " VALUES (1, '127.0.0.1', '粤B12345', '蓝', 0.9, 1, 2, 3, 4, 5, 6, NULL,"
                     " NULL, NULL, NULL, NULL)",
                     nullptr, nullptr, nullptr);
        // The insert names neither lane nor marked_wrong, so their defaults show: 0, and an empty
        // string that quote() shows as ''.
        EXPECT_EQ(One(db.get(), "SELECT marked_wrong || quote(lane) FROM plates"), "0''");
        // Both indexes exist, listed sorted by name.
        EXPECT_EQ(One(db.get(), "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master"
                                " WHERE tbl_name='plates' AND type='index' ORDER BY name)"),
                  "plates_lane,plates_time");
    }
    // Opened again, in every way, the journal keeps what it held and is not created twice.
    for (JournalAccess access :
         {JournalAccess::Create, JournalAccess::Existing, JournalAccess::ReadOnly}) {
        // Three meta rows mean that nothing was inserted again when the journal was opened a
        // second time.
        JournalDb db = OpenJournal(path, access);
        EXPECT_EQ(One(db.get(), "SELECT plate FROM plates"), "粤B12345");
        EXPECT_EQ(One(db.get(), "SELECT count(*) FROM meta"), "3");
    }
    EXPECT_EQ(PicturesFolderOf(path), path + ".pictures");
}

TEST(JournalSchemaTest, WhatIsNotAUsableJournalIsRefusedWithItsOwnMessage) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    // 5000 bytes of text, well past the size of the SQLite header.
    WriteFile(folder.File("notes.txt"), std::string(5000, 'x'));
    // A real SQLite database without the journal's tables.
    RunSql(folder.File("other.db"), "CREATE TABLE cars(plate TEXT)");
    OpenJournal(folder.File("newer.journal"), JournalAccess::Create);
    // Version 4 is newer than the 3 this program creates.
    RunSql(folder.File("newer.journal"), "UPDATE meta SET value='4' WHERE key='schema_version'");
    OpenJournal(folder.File("garbled.journal"), JournalAccess::Create);
    // A version that is not a number is refused as not a journal, not as newer.
    RunSql(folder.File("garbled.journal"),
           "UPDATE meta SET value='one' WHERE key='schema_version'");
    // A journal whose table of tables is overwritten past the file header.
    OpenJournal(folder.File("damaged.journal"), JournalAccess::Create);
    {
        // Opened without truncation, so the file's length and its 100-byte header stay and only
        // the bytes after the header change.
        std::fstream file(folder.File("damaged.journal"),
                          std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(100);
        file << std::string(400, '\x5A');
    }

    struct Case {
        const char* file;
        JournalAccess access;
        JournalFault fault;
        const char* says;
    };
    // A missing file cannot be opened with Existing, and with ReadOnly the message also says the
    // file does not exist. Create cannot make a file in a missing folder. The text file and the
    // foreign database are refused even read-only. The newer-schema message carries the version
    // number, and the damaged file is reported as Corrupt.
    const Case cases[] = {
        {"missing.journal", JournalAccess::Existing, JournalFault::CannotOpen,
         "无法打开车牌记录文件 " /*path*/},
        {"missing.journal", JournalAccess::ReadOnly, JournalFault::CannotOpen, "文件不存在"},
        {"no-such-folder/lane.journal", JournalAccess::Create, JournalFault::CannotOpen,
         "无法打开车牌记录文件"},
        {"notes.txt", JournalAccess::Create, JournalFault::NotAJournal, " 不是车牌记录文件。"},
        {"other.db", JournalAccess::Create, JournalFault::NotAJournal, " 不是车牌记录文件。"},
        {"other.db", JournalAccess::ReadOnly, JournalFault::NotAJournal, " 不是车牌记录文件。"},
        {"garbled.journal", JournalAccess::Existing, JournalFault::NotAJournal,
         " 不是车牌记录文件。"},
        {"newer.journal", JournalAccess::Create, JournalFault::NewerSchema,
         "由更新版本的调试程序建立，本程序不能使用（格式版本 4）。"},
        {"damaged.journal", JournalAccess::Create, JournalFault::Corrupt, " 已损坏。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string text;
        EXPECT_EQ(FaultOpening(folder.File(c.file), c.access, &text), c.fault) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // Every message contains the full path.
        EXPECT_NE(text.find(folder.File(c.file)), std::string::npos) << text;
    }
    // Nothing was written into what was refused.
    std::ifstream notes(folder.File("notes.txt"), std::ios::binary);
    // Create wrote nothing into the text file it refused.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), std::string(5000, 'x'));
    // Neither Existing nor ReadOnly created the missing file.
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing.journal")));
}

// A journal as the first version of the console wrote it: confidence NOT NULL.
constexpr const char* Version1Sql = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE plates(
  id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, camera TEXT NOT NULL,
  plate TEXT NOT NULL, plate_color TEXT NOT NULL, confidence REAL NOT NULL,
  vehicle_color INTEGER NOT NULL, plate_type INTEGER NOT NULL, direction INTEGER NOT NULL,
  speed INTEGER NOT NULL, cap_time INTEGER NOT NULL, alarm_type INTEGER NOT NULL,
  retrigger_ms INTEGER, scene_picture TEXT, plate_picture TEXT, true_plate TEXT,
  marked_wrong INTEGER NOT NULL DEFAULT 0, corrected_plate TEXT);
CREATE INDEX plates_time ON plates(time_ms);
INSERT INTO meta VALUES ('schema_version', '1'), ('lane', '东门入口'), ('created', 'x');
INSERT INTO plates VALUES
  (3, 1000, '127.0.0.1', '粤B12345', '蓝', 0.96, 1, 2, 3, 4, 5, 6, 180, 'a.jpg', 'b.jpg',
   '粤B12845', 1, '粤B12845'),
  (7, 2000, '127.0.0.1', '', '', 45, 0, 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL, 0, NULL);
)sql";

// Every column except lane, with quote() on the columns that may be NULL so that NULL and empty
// text differ. Leaving lane out lets a migrated journal compare equal to its version 1 contents.
std::string AllReads(sqlite3* db) {
    Statement rows(db,
                   "SELECT id, time_ms, camera, plate, plate_color, quote(confidence),"
                   " vehicle_color, plate_type, direction, speed, cap_time, alarm_type,"
                   " quote(retrigger_ms), quote(scene_picture), quote(plate_picture),"
                   " quote(true_plate), marked_wrong, quote(corrected_plate) FROM plates"
                   " ORDER BY id",
                   "test");
    std::string all;
    while (rows.Step()) {
        // 18 is the number of columns the SELECT names.
        for (int column = 0; column < 18; ++column)
            all += rows.Text(column) + "|";
        all += "\n";
    }
    return all;
}

TEST(JournalSchemaTest, AFirstVersionJournalIsMigratedForWritingAndKeepsEveryRead) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder.File("old.journal");
    RunSql(path, Version1Sql);
    std::string before;
    {
        // Read only, it is read as it is and left at version 1.
        JournalDb db = OpenJournal(path, JournalAccess::ReadOnly);
        // Taken before any migration, to compare with each migrated copy.
        before = AllReads(db.get());
        EXPECT_EQ(One(db.get(), "SELECT value FROM meta WHERE key='schema_version'"), "1");
    }
    ASSERT_NE(before.find("粤B12345"), std::string::npos);
    // Existing and Create both migrate the file to version 3. Every old read gets an empty lane,
    // every other column and the meta lane are kept, and the lane index is added.
    for (JournalAccess access : {JournalAccess::Existing, JournalAccess::Create}) {
        JournalDb db = OpenJournal(path, access);
        EXPECT_EQ(One(db.get(), "SELECT value FROM meta WHERE key='schema_version'"), "3");
        EXPECT_EQ(One(db.get(), "SELECT group_concat(quote(lane)) FROM plates"), "'',''");
        EXPECT_EQ(AllReads(db.get()), before);
        EXPECT_EQ(One(db.get(), "SELECT value FROM meta WHERE key='lane'"), "东门入口");
        EXPECT_EQ(One(db.get(), "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master"
                                " WHERE tbl_name='plates' AND type='index' ORDER BY name)"),
                  "plates_lane,plates_time");
        EXPECT_EQ(One(db.get(), "PRAGMA foreign_keys"), "1");
    }
    // A read with no confidence now has its place, and the next id follows the old ones.
    JournalDb db = OpenJournal(path, JournalAccess::Create);
    Statement insert(db.get(),
                     std::string("INSERT INTO plates(") + PlateRecordColumns +
                         ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     path);
    PlateRecord record;
    record.timeMs = 3000;
    record.camera = "127.0.0.1";
    record.plate = "京A00001";
    // A NaN confidence. Version 1 declared confidence NOT NULL, so this insert is expected to
    // succeed only after migration.
    record.confidence = std::numeric_limits<double>::quiet_NaN();
    BindPlateRecord(insert, 1, record);
    insert.Step();
    // The NaN is stored as NULL, and id 8 follows 7, the largest old id.
    EXPECT_EQ(One(db.get(), "SELECT quote(confidence) || ',' || id FROM plates WHERE time_ms=3000"),
              "NULL,8");
    Statement back(db.get(),
                   std::string("SELECT ") + PlateRecordColumns + " FROM plates ORDER BY id", path);
    std::vector<double> confidences;
    while (back.Step()) {
        PlateRecord read;
        // Each row is read back from column 0 through ReadPlateRecord.
        ReadPlateRecord(back, 0, read);
        confidences.push_back(read.confidence);
    }
    ASSERT_EQ(confidences.size(), 3U);
    EXPECT_DOUBLE_EQ(confidences[0], 0.96);
    // 45, a percent-scale value, is kept as it was.
    EXPECT_DOUBLE_EQ(confidences[1], 45);
    // A NULL confidence reads back as NaN.
    EXPECT_TRUE(std::isnan(confidences[2]));
}

TEST(JournalSchemaTest, AJournalAnotherProcessHoldsLockedIsRefusedAsLocked) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder.File("lane.journal");
    OpenJournal(path, JournalAccess::Create);
    // The holder keeps its own lock on the journal until Release.
    test::JournalLockHolder holder(path);
    ASSERT_TRUE(holder.held());
    std::string text;
    // The fault is taken while the lock is held. Release comes before the checks, so the journal
    // is free whatever they find.
    const JournalFault fault = FaultOpening(path, JournalAccess::Create, &text);
    holder.Release();
    EXPECT_EQ(fault, JournalFault::Locked) << text;
    // The whole message is compared, path included.
    EXPECT_EQ(text, "车牌记录文件 " + path + " 正被另一个程序锁定使用。");
    // Once the other program lets go, the journal opens.
    EXPECT_NO_THROW(OpenJournal(path, JournalAccess::Create));
}

TEST(JournalSchemaTest, AJournalOnAReadOnlyFileSystemIsRefusedAsReadOnly) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    // When nothing can be mounted, the test is skipped rather than failed.
    test::ScratchMount scratch(folder.path(), "size=1m,mode=0755");
    if (!scratch.mounted())
        GTEST_SKIP() << "no file system can be mounted here";
    // Created while the mount is writable, after which the mount is made read-only.
    OpenJournal(folder.File("lane.journal"), JournalAccess::Create);
    ASSERT_TRUE(scratch.MakeReadOnly());
    // Both an existing journal and one that would be new are refused as ReadOnly when opened with
    // Create.
    for (const char* name : {"lane.journal", "new.journal"}) {
        SCOPED_TRACE(name);
        std::string text;
        EXPECT_EQ(FaultOpening(folder.File(name), JournalAccess::Create, &text),
                  JournalFault::ReadOnly)
            << text;
        EXPECT_EQ(text, "车牌记录文件 " + folder.File(name) +
                            " 不能写入：文件或其所在的文件夹是只读的。");
    }
}

TEST(JournalSchemaTest, FaultsFollowSqliteCodesAndSystemErrors) {
    // Extended result codes map by their primary code: a busy snapshot is Locked, a moved
    // read-only database is ReadOnly, a write I/O error is plain Failed, a full database is
    // DiskFull, and a corrupt index is Corrupt.
    EXPECT_EQ(FaultOfSqliteCode(SQLITE_BUSY_SNAPSHOT), JournalFault::Locked);
    EXPECT_EQ(FaultOfSqliteCode(SQLITE_READONLY_DBMOVED), JournalFault::ReadOnly);
    EXPECT_EQ(FaultOfSqliteCode(SQLITE_IOERR_WRITE), JournalFault::Failed);
    EXPECT_EQ(FaultOfSqliteCode(SQLITE_FULL), JournalFault::DiskFull);
    EXPECT_EQ(FaultOfSqliteCode(SQLITE_CORRUPT_INDEX), JournalFault::Corrupt);
    // System errors map the same way: no space is DiskFull, a read-only file system is ReadOnly,
    // and other I/O errors are Failed.
    EXPECT_EQ(FaultOfErrno(ENOSPC), JournalFault::DiskFull);
    EXPECT_EQ(FaultOfErrno(EROFS), JournalFault::ReadOnly);
    EXPECT_EQ(FaultOfErrno(EIO), JournalFault::Failed);
    // A path that could reorder or hide text on a terminal is shown escaped.
    EXPECT_EQ(JournalFaultText(JournalFault::DiskFull, "/x/\x1b[2Jlane.journal", {}),
              "磁盘已满，车牌记录文件 /x/\\x1B[2Jlane.journal 无法再写入。");
    // The third argument is the detail, shown in brackets after the path. The empty detail above
    // adds nothing.
    EXPECT_EQ(JournalFaultText(JournalFault::Failed, "a.journal", "disk I/O error"),
              "车牌记录文件 a.journal 出错（disk I/O error）。");
}

} // namespace
} // namespace parklane::journal
