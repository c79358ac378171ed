// Journals for tests: a fresh journal in a temporary folder and reads put straight into it.
#pragma once

#include "JournalQuery.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace parklane::test {

// The journal's tables, as the console creates them.
inline constexpr const char* JournalTablesSql = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO meta VALUES('schema_version','1'),('created','2026-12-15T08:00:00Z'),('lane','东门入口');
CREATE TABLE plates(
  id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, camera TEXT NOT NULL, plate TEXT NOT NULL,
  plate_color TEXT NOT NULL, confidence REAL NOT NULL, vehicle_color INTEGER NOT NULL,
  plate_type INTEGER NOT NULL, direction INTEGER NOT NULL, speed INTEGER NOT NULL,
  cap_time INTEGER NOT NULL, alarm_type INTEGER NOT NULL, retrigger_ms INTEGER,
  scene_picture TEXT, plate_picture TEXT, true_plate TEXT,
  marked_wrong INTEGER NOT NULL DEFAULT 0, corrected_plate TEXT);
CREATE INDEX plates_time ON plates(time_ms);
)sql";

// A journal file in a fresh temporary folder, removed with the fixture.
class TempJournal {
public:
    TempJournal() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "parklane-journal-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        path_ = folder_ + "/lane.journal";
        EXPECT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
        Exec(JournalTablesSql);
        std::filesystem::create_directory(journal::PicturesFolder(path_));
    }
    ~TempJournal() {
        sqlite3_close(db_);
        std::filesystem::remove_all(folder_);
    }
    TempJournal(const TempJournal&) = delete;
    TempJournal& operator=(const TempJournal&) = delete;

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }
    sqlite3* db() const { return db_; }

    void Exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
    }

    // Adds a read; returns its id.
    std::int64_t Add(const journal::JournalRow& row) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(
                      db_,
                      "INSERT INTO plates(time_ms, camera, plate, plate_color, confidence, "
                      "vehicle_color, plate_type, direction, speed, cap_time, alarm_type, "
                      "retrigger_ms, scene_picture, plate_picture, true_plate, marked_wrong, "
                      "corrected_plate) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                      -1, &stmt, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(stmt, 1, row.timeMs);
        BindText(stmt, 2, row.camera);
        BindText(stmt, 3, row.plate);
        BindText(stmt, 4, row.plateColor);
        sqlite3_bind_double(stmt, 5, row.confidence);
        sqlite3_bind_int64(stmt, 6, row.vehicleColor);
        sqlite3_bind_int64(stmt, 7, row.plateType);
        sqlite3_bind_int64(stmt, 8, row.direction);
        sqlite3_bind_int64(stmt, 9, row.speed);
        sqlite3_bind_int64(stmt, 10, row.capTime);
        sqlite3_bind_int64(stmt, 11, row.alarmType);
        if (row.retriggerMs) {
            sqlite3_bind_int64(stmt, 12, *row.retriggerMs);
        }
        if (!row.scenePicture.empty()) {
            BindText(stmt, 13, row.scenePicture);
        }
        if (!row.platePicture.empty()) {
            BindText(stmt, 14, row.platePicture);
        }
        if (row.truePlate) {
            BindText(stmt, 15, *row.truePlate);
        }
        sqlite3_bind_int(stmt, 16, row.markedWrong ? 1 : 0);
        if (row.correctedPlate) {
            BindText(stmt, 17, *row.correctedPlate);
        }
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return sqlite3_last_insert_rowid(db_);
    }

    // A plain read of the given plate at the given time.
    std::int64_t Add(std::int64_t timeMs, const std::string& plate, const std::string& color = "蓝",
                     double confidence = 0.9) {
        journal::JournalRow row;
        row.timeMs = timeMs;
        row.camera = "192.168.1.100";
        row.plate = plate;
        row.plateColor = color;
        row.confidence = confidence;
        return Add(row);
    }

private:
    static void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }

    std::string folder_;
    std::string path_;
    sqlite3* db_ = nullptr;
};

} // namespace parklane::test
