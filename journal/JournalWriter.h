// The plate journal's writer: a thread of its own that takes plate events from a queue and,
// one at a time, writes their pictures and commits their row, so that the caller only ever
// queues. No Qt.
#pragma once

#include "files/DurableFile.h"
#include "journal/JournalSchema.h"

#include <chrono>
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

// One plate event as the journal keeps it: its fields and the bytes of its pictures.
struct JournalEntry : PlateRecord {
    JournalPicture scenePicture; // empty when the event had none
    JournalPicture platePicture; // the close-up; empty when none
};

// Writes to an open file as POSIX write does; tests put a failing one in place where no small
// file system can be mounted.
using JournalFileWrite = FileWriteCall;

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
    // Waits as WaitIdle does, but gives up once the writer has finished no plate for `stall` (a
    // disk that no longer answers): the count of plates then still queued or being written, 0
    // when everything submitted is committed or dropped. A writer that keeps finishing plates is
    // waited for, however long its queue.
    std::size_t Finish(std::chrono::milliseconds stall);
    // Lets go of a writer whose thread may never come back from the file system: what is still
    // queued is dropped, no event is called any more (this returns after any call in progress),
    // and the writer is never destroyed, so that its thread, should it return, finds it whole
    // and ends. Nothing waits for that thread.
    static void Abandon(std::unique_ptr<JournalWriter> writer);
    // Plates taken by Submit while the journal was usable.
    std::int64_t accepted() const;
    const std::string& path() const { return path_; }

private:
    void Run();
    // Calls an event unless the writer has been abandoned.
    void Tell(const std::function<void()>& call);
    void Open();
    void RemoveAbandonedTemporaries();
    std::int64_t Write(JournalEntry& entry);
    std::optional<std::string> StorePicture(const JournalPicture& bytes);
    [[noreturn]] void FailFile(int error, const std::string& detail);

    const std::string path_;
    const std::string pictures_;
    Events events_;
    JournalFileWrite write_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<JournalEntry> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    std::int64_t accepted_ = 0;
    std::uint64_t finished_ = 0; // plates committed or dropped, and the opening: progress

    // Held while an event is called, so that Abandon knows none is under way.
    std::mutex eventsMutex_;
    bool silenced_ = false;

    // Used on the writer's thread only.
    JournalDb db_;
    int folder_ = -1; // the pictures folder, open for fsync after each rename

    std::thread thread_;
};

} // namespace parklane::journal
