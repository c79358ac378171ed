// The plate journal's writer: a thread of its own that takes plate events from a queue and,
// one at a time, writes their pictures and commits their row, so that the caller only ever
// queues. No Qt.
#pragma once

#include "JournalSchema.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace parklane::journal {

// The bytes of a picture, shared with whatever holds them (a camera event's buffer, say), so that
// handing a plate to the writer copies no picture: the writer reads them on its own thread and
// lets go of them when the plate is written.
class JournalPicture {
public:
    JournalPicture() = default;
    // Takes the bytes over; implicit, so that a vector of bytes can be given as a picture.
    JournalPicture(std::vector<unsigned char> bytes);
    // Bytes that `owner` keeps alive and unchanged for as long as it lives.
    JournalPicture(std::shared_ptr<const void> owner, const unsigned char* data, std::size_t size)
        : owner_(std::move(owner)), data_(data), size_(size) {}

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    std::shared_ptr<const void> owner_;
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// One plate event as the journal keeps it.
struct JournalEntry {
    std::int64_t timeMs = 0; // when the console received the event, UTC ms since the epoch
    std::string camera;      // UTF-8, as the event gave it
    std::string plate;       // UTF-8, as read; may be empty
    std::string plateColor;  // UTF-8
    double confidence = 0.0;
    std::int64_t vehicleColor = 0;
    std::int64_t plateType = 0;
    std::int64_t direction = 0;
    std::int64_t speed = 0;
    std::int64_t capTime = 0;
    std::int64_t alarmType = 0;
    std::optional<std::int64_t> retriggerMs; // set when the event answered a manual re-trigger
    JournalPicture scenePicture;             // empty when the event had none
    JournalPicture platePicture;             // the close-up; empty when none
    std::optional<std::string> truePlate;    // known only on the virtual camera
};

// Writes to an open file as POSIX write does; tests put a failing one in place where no small
// file system can be mounted.
using JournalFileWrite = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// The file name a picture is kept under in the pictures folder: the lowercase hex SHA-256 of
// its bytes and ".jpg", so the same picture is stored once.
std::string PictureFileName(const unsigned char* data, std::size_t size);
inline std::string PictureFileName(const std::vector<unsigned char>& bytes) {
    return PictureFileName(bytes.data(), bytes.size());
}

// The process that is writing a temporary picture file of the pictures folder, from its name
// (".<picture>.<pid>.tmp"); none for any other name.
std::optional<pid_t> TemporaryWriter(std::string_view name);

class JournalWriter {
public:
    // Called on the writer's thread: `committed` after each plate's row is committed, with its
    // id; `failed` at most once, after which nothing more is written and whatever is queued or
    // submitted later is dropped.
    struct Events {
        std::function<void(std::int64_t id)> committed;
        std::function<void(const JournalError& error)> failed;
    };

    // Starts the thread, which opens (or creates) the journal at `path` and its pictures
    // folder; a journal that cannot be used is reported through `failed`.
    JournalWriter(std::string path, Events events, JournalFileWrite write = {});
    // Writes what is still queued, unless the journal has failed, and stops the thread.
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Queues a plate event and returns at once; the pictures are moved, not copied.
    void Submit(JournalEntry entry);
    // Returns once everything submitted so far is committed or dropped.
    void WaitIdle();
    const std::string& path() const { return path_; }

private:
    void Run();
    void Open();
    void RemoveAbandonedTemporaries();
    std::int64_t Write(JournalEntry& entry);
    std::optional<std::string> StorePicture(const JournalPicture& bytes);
    [[noreturn]] void FailFile(int error, const std::string& detail);

    const std::string path_;
    const std::string pictures_;
    Events events_;
    JournalFileWrite write_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<JournalEntry> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    bool failed_ = false;

    // Used on the writer's thread only.
    JournalDb db_;
    int folder_ = -1; // the pictures folder, open for fsync after each rename

    std::thread thread_;
};

} // namespace parklane::journal
