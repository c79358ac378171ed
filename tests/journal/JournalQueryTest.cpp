// Reading the journal: opening, the filter, pages newest first, marking a read wrong.
#include "journal/JournalQuery.h"
#include "JournalFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace parklane::journal {
namespace {

using test::TempJournal;

// Builds a filter from two optional time bounds and optional plate text. An absent bound leaves
// that end of the range open. The lane is not set, so, as the default filter does elsewhere, it
// matches reads of every lane.
JournalFilter Filter(std::optional<std::int64_t> fromMs, std::optional<std::int64_t> toMs,
                     std::string plateText = {}) {
    JournalFilter filter;
    filter.fromMs = fromMs;
    filter.toMs = toMs;
    filter.plateText = std::move(plateText);
    return filter;
}

// A filter on plate text alone, over the whole time range.
JournalFilter PlateFilter(std::string text) {
    return Filter(std::nullopt, std::nullopt, std::move(text));
}

// Keeps the plates in the order the rows were returned, so a page's order can be compared directly
// with an expected list.
std::vector<std::string> Plates(const std::vector<JournalRow>& rows) {
    std::vector<std::string> plates;
    for (const JournalRow& row : rows) {
        plates.push_back(row.plate);
    }
    return plates;
}

// Walks every matching row through ForEach, with a callback that returns true on each row. The
// expected lists in the tests are oldest first, so both the set of rows and the order ForEach
// gives are checked.
std::vector<std::string> AllPlates(JournalReader& reader, const JournalFilter& filter) {
    std::vector<std::string> plates;
    reader.ForEach(filter, [&](const JournalRow& row) {
        plates.push_back(row.plate);
        return true;
    });
    return plates;
}

// Each refusal must carry both its reason and the path it was given, so that a message can be
// traced back to its file.
TEST(JournalReaderTest, RefusesWhatIsNotAJournalWithItsReason) {
    TempJournal journal;
    const std::string text = journal.folder() + "/notes.txt";
    // Longer than the 100-byte header an SQLite file starts with, so the refusal comes from the
    // content and not from a short file.
    std::ofstream(text) << "plates: none, this is a text file of more than a hundred bytes, "
                           "written here to look nothing like a database header at all";
    const std::string empty = journal.folder() + "/empty.db";
    {
        // A real SQLite database with an unrelated table and no meta table. It opens as a database
        // yet must still be refused as not a journal.
        sqlite3* db = nullptr;
        sqlite3_open(empty.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    struct Case {
        std::string path;
        std::string says;
    };
    // A missing file expects the cannot-open reason. The text file and the foreign database both
    // expect the same not-a-journal reason, though their causes differ.
    for (const Case& c : {Case{journal.folder() + "/missing.journal", "无法打开车牌记录文件"},
                          Case{text, "不是车牌记录文件"}, Case{empty, "不是车牌记录文件"}}) {
        try {
            JournalReader reader(c.path);
            // Reached only when the constructor did not throw, which fails the case.
            ADD_FAILURE() << c.path << " was opened";
        } catch (const JournalError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
    }
    // Claiming version 4, one past the 3 that a new journal gets in the schema tests, makes the
    // reader refuse the file as unusable.
    journal.Exec("UPDATE meta SET value='4' WHERE key='schema_version'");
    EXPECT_THROW(JournalReader reader(journal.path()), JournalError);
}

TEST(JournalReaderTest, ReadsEveryColumnBack) {
    TempJournal journal;
    JournalRow row;
    row.timeMs = 1'765'000'000'123;
    row.camera = "192.168.1.100";
    row.plate = "粤B·D1234";
    row.plateColor = "绿";
    row.confidence = 0.875;
    row.vehicleColor = 3;
    row.plateType = 4;
    row.direction = 1;
    row.speed = 27;
    row.capTime = 1'765'000'000;
    row.alarmType = 2;
    row.retriggerMs = 312;
    // Picture names of 64 lowercase hex characters followed by .jpg, the only form PicturePath
    // turns into a path.
    row.scenePicture = std::string(64, 'a') + ".jpg";
    row.platePicture = std::string(64, 'b') + ".jpg";
    row.truePlate = "粤B·D1235";
    row.correctedPlate = "粤B·D1236";
    row.markedWrong = true;
    row.lane = "2号出口";
    // Add returns the id the row was stored under. It is kept so that Row can look it up.
    row.id = journal.Add(row);
    JournalReader reader(journal.path());
    const auto back = reader.Row(row.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timeMs, row.timeMs);
    EXPECT_EQ(back->plate, row.plate);
    EXPECT_EQ(back->plateColor, row.plateColor);
    // Compared as doubles, since the confidence is stored in a REAL column.
    EXPECT_DOUBLE_EQ(back->confidence, row.confidence);
    EXPECT_EQ(std::tie(back->vehicleColor, back->plateType, back->direction, back->speed,
                       back->capTime, back->alarmType),
              std::tie(row.vehicleColor, row.plateType, row.direction, row.speed, row.capTime,
                       row.alarmType));
    EXPECT_EQ(back->retriggerMs, row.retriggerMs);
    EXPECT_EQ(back->scenePicture, row.scenePicture);
    EXPECT_EQ(back->truePlate, row.truePlate);
    EXPECT_EQ(back->correctedPlate, row.correctedPlate);
    EXPECT_TRUE(back->markedWrong);
    EXPECT_EQ(back->lane, row.lane);
    // The journal-wide lane kept in meta stays apart from the row's own lane column written above.
    EXPECT_EQ(reader.Meta("lane"), "东门入口");
    // An id with no row gives an empty optional, not an error.
    EXPECT_FALSE(reader.Row(row.id + 1));
}

TEST(JournalFilterTest, PlateTextMatchesWholeCharactersLiterally) {
    TempJournal journal;
    journal.Add(1000, "京A12345");
    journal.Add(2000, "津A12345");
    // A plate holding the LIKE wildcards, to show that they are matched as plain characters.
    journal.Add(3000, "京B%_678");
    journal.Add(4000, "沪C99999");
    // A read with no plate. None of the search texts below matches it.
    journal.Add(5000, "");
    JournalRow corrected;
    corrected.timeMs = 6000;
    corrected.plate = "粤X00000";
    // The corrected plate differs from the read plate, and the filter searches both.
    corrected.correctedPlate = "京Q77777";
    journal.Add(corrected);
    JournalReader reader(journal.path());
    struct Case {
        std::string text;
        std::vector<std::string> plates; // oldest first
    };
    // Matching is by substring over whole UTF-8 characters. "京" finds the two plates starting with
    // it and also the corrected plate. "a123" matches the uppercase A. A search longer than any
    // plate finds nothing.
    const std::vector<Case> cases = {
        {"京", {"京A12345", "京B%_678", "粤X00000"}},
        {"京A", {"京A12345"}},
        {"a123", {"京A12345", "津A12345"}}, // ASCII letters in either case
        {"%", {"京B%_678"}},                // a LIKE wildcard is a plain character
        {"_", {"京B%_678"}},
        {"B%_", {"京B%_678"}},
        {"Q777", {"粤X00000"}}, // the corrected plate matches too
        {"沪C99999X", {}},
        {"\xE4\xBA", {}}, // half of the bytes of a character never match
    };
    for (const Case& c : cases) {
        // The same filter drives the walk and the count, so the two must agree on every case.
        EXPECT_EQ(AllPlates(reader, PlateFilter(c.text)), c.plates) << c.text;
        EXPECT_EQ(reader.Count(PlateFilter(c.text)), std::ssize(c.plates)) << c.text;
    }
}

TEST(JournalFilterTest, TimeRangeIncludesItsStartAndExcludesItsEnd) {
    TempJournal journal;
    for (int i = 1; i <= 5; ++i) {
        // Five reads, A1 to A5, at 1000 to 5000 ms.
        journal.Add(i * 1000, "A" + std::to_string(i));
    }
    JournalReader reader(journal.path());
    // From 2000 up to 4000: the read at 2000 is inside and the read at 4000 is outside, giving A2
    // and A3.
    EXPECT_EQ(AllPlates(reader, Filter(2000, 4000)), (std::vector<std::string>{"A2", "A3"}));
    EXPECT_EQ(AllPlates(reader, Filter(4000, std::nullopt)),
              (std::vector<std::string>{"A4", "A5"}));
    // An upper bound of 1001 with no lower bound keeps only the read at 1000 ms. The plate text
    // combines with the bound.
    EXPECT_EQ(AllPlates(reader, Filter(std::nullopt, 1001, "A")), (std::vector<std::string>{"A1"}));
    // Period gives the first and last time among the matching rows. From 2000 on, these are 2000
    // and 5000.
    const auto period = reader.Period(Filter(2000, std::nullopt));
    ASSERT_TRUE(period);
    EXPECT_EQ(period->firstMs, 2000);
    EXPECT_EQ(period->lastMs, 5000);
    // No row lies at or after 9000, so there is no period at all.
    EXPECT_FALSE(reader.Period(Filter(9000, std::nullopt)));
}

// A lane of nullopt matches any lane. An empty string matches only the reads of the unnamed lane.
// No upper time bound is set.
JournalFilter LaneFilter(std::optional<std::string> lane, std::string plateText = {},
                         std::optional<std::int64_t> fromMs = std::nullopt) {
    JournalFilter filter = Filter(fromMs, std::nullopt, std::move(plateText));
    filter.lane = std::move(lane);
    return filter;
}

TEST(JournalFilterTest, ALaneIsMatchedWholeAndCombinesWithTheOtherTerms) {
    TempJournal journal;
    // The last argument is the read's lane.
    journal.Add(1000, "京A00001", "蓝", 0.9, "1号入口");
    journal.Add(2000, "京A00002", "蓝", 0.9, "2号出口");
    journal.Add(3000, "京B00003", "蓝", 0.9, "1号入口");
    journal.Add(4000, "京A00004", "蓝", 0.9, "");
    // A lane whose name only begins with another lane's name, to show that lanes are compared
    // whole.
    journal.Add(5000, "京A00005", "蓝", 0.9, "1号入口口");
    JournalReader reader(journal.path());
    struct Case {
        JournalFilter filter;
        std::vector<std::string> plates; // oldest first
    };
    // The cases combine lane, plate text and start time. With lane "1号入口" and a start of 2000, the
    // read at 1000 ms drops out and only 京B00003 at 3000 remains.
    const std::vector<Case> cases = {
        {LaneFilter(std::nullopt), {"京A00001", "京A00002", "京B00003", "京A00004", "京A00005"}},
        {LaneFilter("1号入口"), {"京A00001", "京B00003"}}, // not "1号入口口"
        {LaneFilter(""), {"京A00004"}},                    // the single lane's reads
        {LaneFilter("1号"), {}},
        {LaneFilter("1号入口", "京A"), {"京A00001"}},
        {LaneFilter("1号入口", {}, 2000), {"京B00003"}},
        {LaneFilter("1号入口", "B", 2000), {"京B00003"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AllPlates(reader, c.filter), c.plates) << c.filter.lane.value_or("(any)");
        EXPECT_EQ(reader.Count(c.filter), std::ssize(c.plates));
        // At most five rows match, so one page of ten holds every match and must hold as many rows
        // as the count.
        EXPECT_EQ(Plates(reader.FetchPage(c.filter, std::nullopt, 10)).size(), c.plates.size());
    }
    // In the order their first read came, the unnamed lane included.
    EXPECT_EQ(reader.Lanes(), (std::vector<std::string>{"1号入口", "2号出口", "", "1号入口口"}));
}

// A journal as the console wrote it before plates carried their lane.
constexpr const char* Version2Sql = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE plates(
  id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, camera TEXT NOT NULL,
  plate TEXT NOT NULL, plate_color TEXT NOT NULL, confidence REAL,
  vehicle_color INTEGER NOT NULL, plate_type INTEGER NOT NULL, direction INTEGER NOT NULL,
  speed INTEGER NOT NULL, cap_time INTEGER NOT NULL, alarm_type INTEGER NOT NULL,
  retrigger_ms INTEGER, scene_picture TEXT, plate_picture TEXT, true_plate TEXT,
  marked_wrong INTEGER NOT NULL DEFAULT 0, corrected_plate TEXT);
CREATE INDEX plates_time ON plates(time_ms);
INSERT INTO meta VALUES ('schema_version', '2'), ('lane', '东门入口'), ('created', 'x');
INSERT INTO plates VALUES
  (4, 1000, '127.0.0.1', '粤B12345', '蓝', 0.96, 1, 2, 3, 4, 5, 6, 180, NULL, NULL,
   NULL, 1, '粤B12845'),
  (9, 2000, '127.0.0.1', '粤B67890', '黄', NULL, 0, 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL, 0,
   NULL);
)sql";

// A version 2 journal has no lane column. Opening it read-only leaves it as it is, and opening it
// read-write migrates it.
TEST(JournalReaderTest, AJournalFromBeforeLanesOpensWithEveryReadInTheEmptyLane) {
    TempJournal journal;
    const std::string path = journal.folder() + "/old.journal";
    {
        sqlite3* db = nullptr;
        // Written with plain SQLite calls, so the file keeps version 2 and has no lane column.
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, Version2Sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // Joins lane and plate as "lane|plate", so an old read shows nothing before the bar.
    const auto lanesAndPlates = [](JournalReader& reader, const JournalFilter& filter) {
        std::vector<std::string> seen;
        reader.ForEach(filter, [&](const JournalRow& row) {
            seen.push_back(row.lane + "|" + row.plate);
            return true;
        });
        return seen;
    };
    const std::vector<std::string> all = {"|粤B12345", "|粤B67890"};
    // Read only (lanectl, the statistics, a journal on a read-only medium): read as it is,
    // never changed.
    {
        // Read-only, the missing column is read as the empty lane. The empty-lane filter therefore
        // matches both reads, and a named lane matches none.
        JournalReader reader(path);
        EXPECT_EQ(lanesAndPlates(reader, LaneFilter(std::nullopt)), all);
        EXPECT_EQ(lanesAndPlates(reader, LaneFilter("")), all);
        EXPECT_EQ(reader.Count(LaneFilter("1号入口")), 0);
        EXPECT_EQ(reader.Lanes(), std::vector<std::string>{""});
        EXPECT_EQ(reader.Row(4)->correctedPlate, "粤B12845");
        // Newer than id 4 means a larger id, which here is read 9 alone.
        EXPECT_EQ(reader.FetchNewerThan(LaneFilter(""), 4).size(), 1U);
    }
    {
        // The schema version is still 2, so reading did not migrate the file.
        JournalDb db = OpenJournal(path, JournalAccess::ReadOnly);
        Statement version(db.get(), "SELECT value FROM meta WHERE key='schema_version'", path);
        ASSERT_TRUE(version.Step());
        EXPECT_EQ(version.Text(0), "2");
    }
    // Opened for writing, it is brought up to date: the lane is a column, empty for the old
    // reads, and a new read of a named lane sits beside them.
    {
        // Opening with ReadWrite migrates the file before it is read. The correction is then
        // written into the migrated table.
        JournalReader reader(path, JournalReader::Access::ReadWrite);
        EXPECT_EQ(lanesAndPlates(reader, LaneFilter("")), all);
        reader.MarkWrong(9, true, "粤B67891");
    }
    // Create opens the existing journal and does not replace it. The insert names
    // PlateRecordColumns with one placeholder for each, bound from index 1.
    JournalDb db = OpenJournal(path, JournalAccess::Create);
    Statement insert(db.get(),
                     std::string("INSERT INTO plates(") + PlateRecordColumns +
                         ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     path);
    PlateRecord record;
    record.timeMs = 3000;
    record.plate = "京A00001";
    record.lane = "1号入口";
    BindPlateRecord(insert, 1, record);
    // A new read with a named lane, written next to the migrated reads.
    insert.Step();
    JournalReader reader(path);
    EXPECT_EQ(lanesAndPlates(reader, LaneFilter("")), all);
    EXPECT_EQ(lanesAndPlates(reader, LaneFilter("1号入口")),
              std::vector<std::string>{"1号入口|京A00001"});
    // Lanes come in the order of their first read, and the old reads came first.
    EXPECT_EQ(reader.Lanes(), (std::vector<std::string>{"", "1号入口"}));
    // The correction written through the migrating reader was kept.
    EXPECT_EQ(reader.Row(9)->correctedPlate, "粤B67891");
}

// Rows are ordered newest first by time, and by id among reads with equal times.
TEST(JournalPageTest, PagesWalkNewestFirstAcrossEqualTimesWithoutGapsOrRepeats) {
    TempJournal journal;
    // Reads of the same millisecond are told apart by their id.
    const std::vector<std::pair<int, std::string>> reads = {{100, "P1"}, {200, "P2"}, {200, "P3"},
                                                            {200, "P4"}, {300, "P5"}, {50, "P0"}};
    // Ids follow insertion order. P0, added last at 50 ms, therefore has the largest id, 6.
    for (const auto& [time, plate] : reads) {
        journal.Add(time, plate);
    }
    JournalReader reader(journal.path());
    std::vector<std::string> walked;
    std::optional<RowCursor> cursor;
    for (;;) {
        // Pages of two, each starting strictly after the cursor. Trace: P5 and P4 give cursor
        // (200,4); P3 and P2 give cursor (200,2); then P1 and P0; then an empty page ends the
        // walk.
        const auto page = reader.FetchPage({}, cursor, 2);
        if (page.empty()) {
            break;
        }
        for (const JournalRow& row : page) {
            walked.push_back(row.plate);
        }
        // The cursor is the time and id of the last row on the page.
        cursor = RowCursor{page.back().timeMs, page.back().id};
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"P5", "P4", "P3", "P2", "P1", "P0"}));
    // After (200,3), within the range 100 to 300, come P2 at (200,2) and P1 at 100. P5 at 300 and
    // P0 at 50 lie outside the range.
    EXPECT_EQ(Plates(reader.FetchPage(Filter(100, 300), RowCursor{200, 3}, 10)),
              (std::vector<std::string>{"P2", "P1"}));
    // Newer than id 4 selects by id, not by time. Ids 5 and 6 give P5 and P0, though P0 is the
    // oldest read.
    EXPECT_EQ(Plates(reader.FetchNewerThan({}, 4)), (std::vector<std::string>{"P5", "P0"}));
}

TEST(JournalMarkTest, MarkingWrongIsKeptAndCanBeTakenBack) {
    TempJournal journal;
    const std::int64_t id = journal.Add(1000, "京A12345");
    {
        JournalReader reader(journal.path(), JournalReader::Access::ReadWrite);
        // Marking a read wrong with a correction writes both, and a new reader sees them.
        reader.MarkWrong(id, true, std::string("京A12845"));
    }
    {
        JournalReader reader(journal.path());
        const auto row = reader.Row(id);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->markedWrong);
        EXPECT_EQ(row->correctedPlate, "京A12845");
        // IsWrongRead counts a read that is marked wrong.
        EXPECT_TRUE(IsWrongRead(*row));
        // A reader opened read-only refuses to write.
        EXPECT_THROW(reader.MarkWrong(id, false, std::nullopt), JournalError); // read-only
    }
    JournalReader reader(journal.path(), JournalReader::Access::ReadWrite);
    // Taking the mark back with no correction clears both the flag and the corrected plate.
    reader.MarkWrong(id, false, std::nullopt);
    EXPECT_FALSE(reader.Row(id)->markedWrong);
    EXPECT_FALSE(reader.Row(id)->correctedPlate);
    // Marking an id with no row throws.
    EXPECT_THROW(reader.MarkWrong(id + 7, true, std::nullopt), JournalError);
}

TEST(JournalMarkTest, MarkingWaitsForTheWritersLock) {
    TempJournal journal;
    const std::int64_t id = journal.Add(1000, "京A12345");
    // BEGIN IMMEDIATE on the fixture's own connection takes the write lock and holds it over an
    // uncommitted insert.
    journal.Exec("BEGIN IMMEDIATE");
    journal.Exec("INSERT INTO plates(time_ms, camera, plate, plate_color, confidence, "
                 "vehicle_color, plate_type, direction, speed, cap_time, alarm_type) "
                 "VALUES(2000, '', '京B1', '蓝', 0.5, 0, 0, 0, 0, 0, 0)");
    // The commit comes after 300 ms, well inside the 2000 ms busy timeout that OpenJournal sets in
    // the schema tests. MarkWrong must wait for the lock rather than throw.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        journal.Exec("COMMIT");
    });
    JournalReader reader(journal.path(), JournalReader::Access::ReadWrite);
    EXPECT_NO_THROW(reader.MarkWrong(id, true, std::nullopt));
    writer.join();
    EXPECT_TRUE(reader.Row(id)->markedWrong);
    // A count of two shows that the other connection's insert was committed as well.
    EXPECT_EQ(reader.Count({}), 2);
}

TEST(JournalPictureTest, OnlyJournalPictureNamesBecomePaths) {
    TempJournal journal;
    JournalReader reader(journal.path());
    const std::string good = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.jpg";
    // A valid name is 64 lowercase hex characters followed by .jpg. Its path is the journal path
    // plus ".pictures/" plus the name.
    EXPECT_EQ(reader.PicturePath(good), journal.path() + ".pictures/" + good);
    // Each of these is refused: an empty name, one climbing out of the folder, one starting with a
    // slash, uppercase hex, a slash inside the name, and an extra suffix. Each gives an empty
    // string, not an error.
    for (const std::string& bad : std::vector<std::string>{
             std::string(), std::string("../../etc/passwd"), "/" + good.substr(1),
             "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef.jpg",
             good.substr(0, 60) + "/../x.jpg", good + ".jpg"}) {
        EXPECT_EQ(reader.PicturePath(bad), "") << bad;
    }
}

} // namespace
} // namespace parklane::journal
