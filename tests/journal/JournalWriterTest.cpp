// The journal writer: what it keeps of a plate, where its pictures go, how it fails, and what a
// process killed in the middle of writing leaves behind.
#include "journal/JournalWriter.h"

#include "ScratchMount.h"
#include "TempFolder.h"
#include "protocol/GbkText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace parklane::journal {
namespace {

using test::TempFolder;

std::vector<unsigned char> Picture(std::size_t size, unsigned seed) {
    std::vector<unsigned char> bytes(size);
    std::mt19937 random(seed);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    bytes[0] = 0xFF; // a JPEG's first bytes, for anyone who opens the file
    bytes[1] = 0xD8;
    return bytes;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

JournalEntry Entry(std::string plate) {
    JournalEntry entry;
    entry.timeMs = 1'765'000'000'000;
    entry.camera = "192.168.1.100";
    entry.plate = std::move(plate);
    entry.plateColor = "蓝";
    entry.confidence = 0.96;
    return entry;
}

// What the writer reported, gathered from its thread.
struct Reports {
    std::mutex mutex;
    std::vector<std::int64_t> committed;
    std::vector<std::pair<JournalFault, std::string>> failed;

    JournalWriter::Events Events() {
        return {[this](std::int64_t id) {
                    std::lock_guard lock(mutex);
                    committed.push_back(id);
                },
                [this](const JournalError& error) {
                    std::lock_guard lock(mutex);
                    failed.emplace_back(error.fault(), error.what());
                }};
    }
};

std::int64_t Count(const std::string& path, const char* sql) {
    JournalDb db = OpenJournal(path, JournalAccess::ReadOnly);
    Statement query(db.get(), sql, path);
    return query.Step() ? query.Int(0) : -1;
}

TEST(JournalWriterTest, KeepsEveryFieldAndPictureOfAPlateExactly) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder.File("lane.journal");
    const std::vector<unsigned char> scene = Picture(300 * 1024, 1);
    const std::vector<unsigned char> closeUp = Picture(20 * 1024, 2);
    // Plate texts as cameras send them in GBK, read into the program's UTF-8.
    const std::vector<Bytes> gbkPlates = {
        ToGbk("粤B12345"),    ToGbk("京A·F0236"), ToGbk("使014578"),
        ToGbk("WJ川12345警"), ToGbk("无牌车"),    Bytes{},
    };
    Reports reports;
    {
        JournalWriter writer(path, reports.Events());
        JournalEntry full = Entry(FromGbk(gbkPlates[0]));
        full.vehicleColor = 3;
        full.plateType = 2;
        full.direction = -1;
        full.speed = 42;
        full.capTime = 1'765'000'123;
        full.alarmType = 7;
        full.retriggerMs = 180;
        full.scenePicture = scene;
        full.platePicture = closeUp;
        full.truePlate = "粤B12845";
        writer.Submit(std::move(full));
        for (std::size_t i = 1; i < gbkPlates.size(); ++i) {
            JournalEntry entry = Entry(FromGbk(gbkPlates[i]));
            entry.scenePicture = scene; // the same scene again: stored once
            writer.Submit(std::move(entry));
        }
    } // the writer finishes what is queued before it goes
    ASSERT_TRUE(reports.failed.empty()) << reports.failed.front().second;
    EXPECT_EQ(reports.committed, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));

    JournalDb db = OpenJournal(path, JournalAccess::ReadOnly);
    Statement row(db.get(),
                  "SELECT time_ms, camera, plate, plate_color, confidence, vehicle_color,"
                  " plate_type, direction, speed, cap_time, alarm_type, retrigger_ms,"
                  " scene_picture, plate_picture, true_plate, marked_wrong, corrected_plate"
                  " FROM plates ORDER BY id",
                  path);
    ASSERT_TRUE(row.Step());
    EXPECT_EQ(row.Int(0), 1'765'000'000'000);
    EXPECT_EQ(row.Text(1), "192.168.1.100");
    EXPECT_EQ(ToGbk(row.Text(2)), gbkPlates[0]);
    EXPECT_EQ(row.Text(3), "蓝");
    EXPECT_DOUBLE_EQ(row.Real(4), 0.96);
    EXPECT_EQ((std::vector<std::int64_t>{row.Int(5), row.Int(6), row.Int(7), row.Int(8), row.Int(9),
                                         row.Int(10), row.Int(11)}),
              (std::vector<std::int64_t>{3, 2, -1, 42, 1'765'000'123, 7, 180}));
    EXPECT_EQ(row.Text(12), PictureFileName(scene));
    EXPECT_EQ(row.Text(13), PictureFileName(closeUp));
    EXPECT_EQ(row.Text(14), "粤B12845");
    EXPECT_EQ(row.Int(15), 0);
    EXPECT_TRUE(row.IsNull(16));
    EXPECT_EQ(ReadBytes(PicturesFolderOf(path) + "/" + row.Text(12)), scene);
    EXPECT_EQ(ReadBytes(PicturesFolderOf(path) + "/" + row.Text(13)), closeUp);
    for (std::size_t i = 1; i < gbkPlates.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(row.Step());
        EXPECT_EQ(ToGbk(row.Text(2)), gbkPlates[i]); // byte for byte, back in GBK
        EXPECT_EQ(row.Text(12), PictureFileName(scene));
        EXPECT_TRUE(row.IsNull(11)); // not an answer to a re-trigger
        EXPECT_TRUE(row.IsNull(13)); // no close-up came
        EXPECT_TRUE(row.IsNull(14)); // no known truth
    }
    // Two pictures, each once; no temporary file is left.
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(PicturesFolderOf(path)))
        names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {PictureFileName(scene), PictureFileName(closeUp)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST(JournalWriterTest, AConfidenceThatIsNotANumberIsKeptAsUnknownAndTheJournalGoesOn) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder.File("lane.journal");
    Reports reports;
    {
        JournalWriter writer(path, reports.Events());
        writer.Submit(Entry("粤B00001"));
        for (const double odd : {std::numeric_limits<double>::quiet_NaN(),
                                 -std::numeric_limits<double>::quiet_NaN()}) {
            JournalEntry entry = Entry("粤B00002");
            entry.confidence = odd;
            writer.Submit(std::move(entry));
        }
        writer.Submit(Entry("粤B00003"));
    }
    ASSERT_TRUE(reports.failed.empty()) << reports.failed.front().second;
    EXPECT_EQ(reports.committed, (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(Count(path, "SELECT count(*) FROM plates WHERE confidence IS NULL"), 2);
    EXPECT_EQ(Count(path, "SELECT count(*) FROM plates WHERE confidence = 0.96"), 2);
}

TEST(JournalWriterTest, PictureNamesAreTheSha256OfTheirBytes) {
    EXPECT_EQ(PictureFileName({}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.jpg");
    const std::string abc = "abc";
    EXPECT_EQ(PictureFileName({abc.begin(), abc.end()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.jpg");
}

TEST(JournalWriterTest, AFullDiskIsReportedOnceAndNothingAfterIsWritten) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    test::ScratchMount scratch(folder.path(), "size=256k,mode=0755");
    // Where no file system can be mounted, the pictures' writes run out of space as a real
    // disk's would, partway through.
    std::atomic<std::size_t> space = 200 * 1024;
    JournalFileWrite write;
    if (!scratch.mounted()) {
        write = test::WriteWithin(space);
    }
    const std::string path = folder.File("lane.journal");
    Reports reports;
    {
        JournalWriter writer(path, reports.Events(), write);
        for (unsigned i = 0; i < 6; ++i) {
            JournalEntry entry = Entry("粤B1234" + std::to_string(i));
            entry.scenePicture = Picture(90 * 1024, i);
            writer.Submit(std::move(entry));
        }
        writer.WaitIdle();
        writer.Submit(Entry("粤B99999")); // after the failure: dropped, and not said again
        writer.WaitIdle();
    }
    ASSERT_EQ(reports.failed.size(), 1U);
    EXPECT_EQ(reports.failed[0].first, JournalFault::DiskFull);
    EXPECT_EQ(reports.failed[0].second, "磁盘已满，车牌记录文件 " + path + " 无法再写入。");
    ASSERT_FALSE(reports.committed.empty());
    ASSERT_LT(reports.committed.size(), 6U);
    // What was committed is whole, and a picture that did not fit left nothing behind.
    EXPECT_EQ(Count(path, "SELECT count(*) FROM plates"),
              static_cast<std::int64_t>(reports.committed.size()));
    JournalDb db = OpenJournal(path, JournalAccess::ReadOnly);
    Statement row(db.get(), "SELECT scene_picture FROM plates", path);
    while (row.Step()) {
        const std::string name = row.Text(0);
        EXPECT_EQ(PictureFileName(ReadBytes(PicturesFolderOf(path) + "/" + name)), name);
    }
    for (const auto& file : std::filesystem::directory_iterator(PicturesFolderOf(path)))
        EXPECT_EQ(file.path().extension(), ".jpg") << file.path();
}

TEST(JournalWriterTest, AJournalThatCannotBeOpenedIsReportedOnceAndTakesNothing) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    std::ofstream(folder.File("notes.journal")) << std::string(3000, 'n');
    // A pictures folder that is a file: the journal opens, its pictures have nowhere to go.
    OpenJournal(folder.File("blocked.journal"), JournalAccess::Create);
    std::ofstream(folder.File("blocked.journal.pictures")) << "x";
    struct Case {
        const char* file;
        JournalFault fault;
    };
    for (const Case& c : {Case{"notes.journal", JournalFault::NotAJournal},
                          Case{"blocked.journal", JournalFault::Failed}}) {
        SCOPED_TRACE(c.file);
        Reports reports;
        {
            JournalWriter writer(folder.File(c.file), reports.Events());
            writer.WaitIdle();
            writer.Submit(Entry("粤B12345"));
        }
        ASSERT_EQ(reports.failed.size(), 1U);
        EXPECT_EQ(reports.failed[0].first, c.fault) << reports.failed[0].second;
        EXPECT_TRUE(reports.committed.empty());
    }
}

// A child process writes plates and says each committed id on a pipe; it is killed with
// SIGKILL at a random moment. Every id it said must be in the journal, with its pictures.
TEST(JournalWriterTest, AProcessKilledMidStreamLosesNoCommittedPlate) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder.File("lane.journal");
    std::mt19937 random(std::random_device{}());
    std::vector<std::int64_t> said;
    pid_t gone = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        int ids[2];
        ASSERT_EQ(::pipe(ids), 0);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::close(ids[0]);
            JournalWriter writer(path, {[fd = ids[1]](std::int64_t id) {
                                            [[maybe_unused]] auto n = ::write(fd, &id, sizeof id);
                                        },
                                        [](const JournalError&) { ::_exit(3); }});
            for (unsigned i = 0; i < 100000; ++i) {
                JournalEntry entry = Entry("粤B" + std::to_string(10000 + i % 90000));
                entry.scenePicture = Picture(64 * 1024 + i % 4096, 1000 * round + i);
                entry.platePicture = Picture(8 * 1024, 7 * round + i);
                writer.Submit(std::move(entry));
                writer.WaitIdle();
            }
            ::_exit(0);
        }
        ::close(ids[1]);
        const int wanted = std::uniform_int_distribution<int>(2, 25)(random);
        for (int got = 0; got < wanted;) {
            std::int64_t id = 0;
            ASSERT_EQ(::read(ids[0], &id, sizeof id), static_cast<ssize_t>(sizeof id));
            said.push_back(id);
            ++got;
        }
        ::usleep(std::uniform_int_distribution<unsigned>(0, 20000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        gone = child;
        // Ids said between the last read and the kill count too.
        std::int64_t id = 0;
        while (::read(ids[0], &id, sizeof id) == static_cast<ssize_t>(sizeof id))
            said.push_back(id);
        ::close(ids[0]);

        JournalDb db = OpenJournal(path, JournalAccess::Existing);
        for (std::int64_t committed : said) {
            Statement row(db.get(), "SELECT scene_picture, plate_picture FROM plates WHERE id=?",
                          path);
            row.Bind(1, committed);
            ASSERT_TRUE(row.Step()) << "plate " << committed << " was lost";
            for (int column : {0, 1}) {
                const std::vector<unsigned char> bytes =
                    ReadBytes(PicturesFolderOf(path) + "/" + row.Text(column));
                EXPECT_EQ(PictureFileName(bytes), row.Text(column));
            }
        }
        Statement check(db.get(), "PRAGMA integrity_check", path);
        ASSERT_TRUE(check.Step());
        EXPECT_EQ(check.Text(0), "ok");
    }
    // The next writer on the journal clears what the killed ones left half written, as a
    // picture cut off by the kill would be, and keeps what a living process is writing.
    const std::string folderPath = PicturesFolderOf(path) + "/";
    std::ofstream(folderPath + ".cut.jpg." + std::to_string(gone) + ".tmp") << "half";
    const std::string living = folderPath + ".live.jpg." + std::to_string(::getppid()) + ".tmp";
    std::ofstream(living) << "half";
    { JournalWriter(path, {}).WaitIdle(); }
    EXPECT_TRUE(std::filesystem::exists(living));
    std::filesystem::remove(living);
    for (const auto& file : std::filesystem::directory_iterator(PicturesFolderOf(path)))
        EXPECT_EQ(file.path().extension(), ".jpg") << file.path();
}

TEST(JournalWriterTest, FinishWritesEveryQueuedPlateThroughASlowDisk) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder.File("lane.journal");
    // Each picture takes a while to write: the plates wait in the queue when Finish is asked.
    const JournalFileWrite slow = [](int fd, const void* data, std::size_t size) -> ssize_t {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return ::write(fd, data, size);
    };
    Reports reports;
    JournalWriter writer(path, reports.Events(), slow);
    for (unsigned i = 0; i < 12; ++i) {
        JournalEntry entry = Entry("粤B1234" + std::to_string(i));
        entry.scenePicture = Picture(4096, i);
        entry.platePicture = Picture(1024, 100 + i);
        writer.Submit(std::move(entry));
    }
    // Far more than one plate takes, far less than the whole queue: progress is what counts.
    EXPECT_EQ(writer.Finish(std::chrono::milliseconds(20000)), 0U);
    EXPECT_EQ(writer.accepted(), 12);
    EXPECT_EQ(Count(path, "SELECT count(*) FROM plates"), 12);
    std::lock_guard lock(reports.mutex);
    EXPECT_EQ(reports.committed.size(), 12U);
    EXPECT_TRUE(reports.failed.empty());
}

TEST(JournalWriterTest, FinishGivesUpOnADiskThatStopsAnsweringAndAbandonReturnsAtOnce) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder.File("lane.journal");
    // A disk that hangs in the middle of a picture until the test lets it go. The writer is
    // never destroyed, so what its thread uses is shared with it, not kept on this stack.
    struct Disk {
        std::mutex mutex;
        std::condition_variable changed;
        bool hanging = true;
        bool entered = false;
    };
    auto disk = std::make_shared<Disk>();
    const JournalFileWrite hangs = [disk](int fd, const void* data, std::size_t size) -> ssize_t {
        std::unique_lock lock(disk->mutex);
        disk->entered = true;
        disk->changed.notify_all();
        disk->changed.wait(lock, [&] { return !disk->hanging; });
        return ::write(fd, data, size);
    };
    auto calls = std::make_shared<std::atomic<int>>(0);
    JournalWriter::Events events{[calls](std::int64_t) { ++*calls; },
                                 [calls](const JournalError&) { ++*calls; }};
    auto writer = std::make_unique<JournalWriter>(path, events, hangs);
    for (unsigned i = 0; i < 3; ++i) {
        JournalEntry entry = Entry("粤B1234" + std::to_string(i));
        entry.scenePicture = Picture(2048, i);
        writer->Submit(std::move(entry));
    }
    {
        std::unique_lock lock(disk->mutex);
        ASSERT_TRUE(
            disk->changed.wait_for(lock, std::chrono::seconds(60), [&] { return disk->entered; }));
    }
    EXPECT_EQ(writer->Finish(std::chrono::milliseconds(300)), 3U); // one in hand, two queued
    EXPECT_EQ(writer->accepted(), 3);
    JournalWriter::Abandon(std::move(writer));
    {
        std::lock_guard lock(disk->mutex);
        disk->hanging = false;
    }
    disk->changed.notify_all();
    // The plate in hand is committed when the disk answers again, but nobody is told any more.
    for (int i = 0; i < 600 && Count(path, "SELECT count(*) FROM plates") < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Count(path, "SELECT count(*) FROM plates"), 1);
    EXPECT_EQ(calls->load(), 0);
}

TEST(JournalWriterTest, TemporaryPictureFilesNameTheirWriter) {
    EXPECT_EQ(TemporaryWriter(".ab12.jpg.4242.tmp"), std::optional<pid_t>(4242));
    for (const char* other : {"ab12.jpg", ".ab12.jpg.tmp", ".ab12.jpg.x42.tmp", ".ab12.jpg..tmp",
                              ".ab12.jpg.0.tmp", ".ab12.jpg.-5.tmp", ".tmp", "."})
        EXPECT_EQ(TemporaryWriter(other), std::nullopt) << other;
}

} // namespace
} // namespace parklane::journal
