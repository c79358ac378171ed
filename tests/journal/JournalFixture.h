// Journals for tests: a fresh journal in a temporary folder and reads put straight into it.
#pragma once

#include "TempFolder.h"
#include "journal/JournalQuery.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace parklane::test {

// A new journal in a fresh temporary folder, removed with the fixture, with its own connection
// for putting reads in as the console's writer does.
class TempJournal {
public:
    // Members are built in their declared order, folder, path, then connection, so the folder
    // exists before the journal is created in it; the lane name is set in meta and the pictures
    // folder made beside the journal.
    TempJournal()
        : path_(folder_.File("lane.journal")),
          db_(journal::OpenJournal(path_, journal::JournalAccess::Create)) {
        Exec("UPDATE meta SET value = '东门入口' WHERE key = 'lane'");
        std::filesystem::create_directory(journal::PicturesFolderOf(path_));
    }

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_.path(); }
    sqlite3* db() const { return db_.get(); }

    // ASSERT_EQ in a void function ends only this call on failure, with SQLite's message in the
    // report.
    void Exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
    }

    // Adds a read; returns its id.
    std::int64_t Add(const journal::JournalRow& row) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(
                      db_.get(),
                      "INSERT INTO plates(time_ms, camera, plate, plate_color, confidence, "
                      "vehicle_color, plate_type, direction, speed, cap_time, alarm_type, "
                      "retrigger_ms, scene_picture, plate_picture, true_plate, marked_wrong, "
                      "corrected_plate, lane) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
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
        // markedWrong is stored as the integer 1 or 0.
        sqlite3_bind_int(stmt, 16, row.markedWrong ? 1 : 0);
        if (row.correctedPlate) {
            BindText(stmt, 17, *row.correctedPlate);
        }
        BindText(stmt, 18, row.lane);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db_.get());
        sqlite3_finalize(stmt);
        // The id is this connection's last inserted row, the one just added.
        return sqlite3_last_insert_rowid(db_.get());
    }

    // A plain read of the given plate at the given time.
    std::int64_t Add(std::int64_t timeMs, const std::string& plate, const std::string& color = "蓝",
                     double confidence = 0.9, const std::string& lane = {}) {
        journal::JournalRow row;
        row.lane = lane;
        row.timeMs = timeMs;
        row.camera = "192.168.1.100";
        row.plate = plate;
        row.plateColor = color;
        row.confidence = confidence;
        return Add(row);
    }

private:
    // The length is passed, so no terminator is needed; SQLITE_TRANSIENT makes SQLite copy the
    // text, so the string may go away after binding.
    static void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }

    // Declared before path_ and db_, so the folder exists before the journal is opened in it.
    TempFolder folder_;
    std::string path_;
    journal::JournalDb db_;
};

} // namespace parklane::test
