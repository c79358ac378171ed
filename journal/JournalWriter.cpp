// The plate journal's writer thread: pictures first, each made durable under its content name,
// then the plate's row in one committed transaction.
#include "journal/JournalWriter.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace parklane::journal {

namespace {

// A plate's record and the names of its pictures, as one row of the plates table.
std::string InsertSql() {
    // The record's columns come first and the two picture names last, so the placeholders run 1 to
    // PlateRecordColumnCount + 2. With 14 record columns that is one "?" followed by 15 ", ?",
    // which makes 16 placeholders.
    std::string sql = std::string("INSERT INTO plates(") + PlateRecordColumns +
                      ", scene_picture, plate_picture) VALUES (?";
    for (int i = 1; i < PlateRecordColumnCount + 2; ++i)
        sql += ", ?";
    return sql + ")";
}

} // namespace

// data_ and size_ are taken before owned is moved into owner_. Moving the shared_ptr leaves the
// vector where it is, so both stay valid for as long as owner_ holds it.
JournalPicture::JournalPicture(std::vector<unsigned char> bytes) {
    auto owned = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
    data_ = owned->data();
    size_ = owned->size();
    owner_ = std::move(owned);
}

// The file name is the lowercase hex of the bytes' SHA-256 digest plus ".jpg": 32 digest bytes
// give 64 hex digits and 4 more characters, which is what the reserve allows for. Identical
// pictures therefore share one file.
std::string PictureFileName(const unsigned char* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    static constexpr char Hex[] = "0123456789abcdef";
    std::string name;
    name.reserve(length * 2 + 4);
    for (unsigned int i = 0; i < length; ++i) {
        name += Hex[digest[i] >> 4];
        name += Hex[digest[i] & 0x0F];
    }
    return name + ".jpg";
}

JournalWriter::JournalWriter(std::string path, Events events, JournalFileWrite write)
    : path_(std::move(path)), pictures_(PicturesFolderOf(path_)), events_(std::move(events)),
      write_(write ? std::move(write) : JournalFileWrite(::write)) {
    // This is set before the thread starts, so a WaitIdle or Finish called right after
    // construction cannot see the writer as idle before Run has finished opening.
    busy_ = true; // opening counts as work: WaitIdle waits for it
    thread_ = std::thread([this] { Run(); });
}

// Run leaves its loop only once the queue is empty, so joining here waits until every entry
// already submitted has been written, or until the writer failed.
JournalWriter::~JournalWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (folder_ >= 0)
        ::close(folder_);
}

// After a failure or once stopping, entries are dropped without a word, and accepted_ counts only
// the entries actually queued.
void JournalWriter::Submit(JournalEntry entry) {
    {
        std::lock_guard lock(mutex_);
        if (failed_ || stopping_)
            return;
        queue_.push_back(std::move(entry));
        ++accepted_;
    }
    wake_.notify_one();
}

void JournalWriter::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !busy_ && queue_.empty(); });
}

// Each wait lasts at most `stall` and starts over whenever finished_ moves, so a slow but
// progressing writer is waited for. The result is 0 when idle; otherwise it counts the entries not
// yet written, including the one in hand, once a whole stall has passed with none finished.
std::size_t JournalWriter::Finish(std::chrono::milliseconds stall) {
    std::unique_lock lock(mutex_);
    for (;;) {
        const std::uint64_t seen = finished_;
        const bool moved = idle_.wait_for(
            lock, stall, [this, seen] { return (!busy_ && queue_.empty()) || finished_ != seen; });
        if (!busy_ && queue_.empty())
            return 0;
        if (!moved)
            return queue_.size() + (busy_ ? 1 : 0);
    }
}

std::int64_t JournalWriter::accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

// Emptying the queue lets the thread stop after the entry in hand. Silencing under eventsMutex_
// means no callback runs once this returns.
void JournalWriter::Abandon(std::unique_ptr<JournalWriter> writer) {
    if (!writer)
        return;
    {
        std::lock_guard lock(writer->mutex_);
        writer->stopping_ = true;
        writer->queue_.clear();
    }
    writer->wake_.notify_all();
    {
        std::lock_guard lock(writer->eventsMutex_);
        writer->silenced_ = true;
    }
    // Kept where a leak check still reaches it; never destroyed, because destroying it would
    // wait for its thread.
    static auto* const abandoned = new std::vector<JournalWriter*>;
    static std::mutex guard;
    std::lock_guard lock(guard);
    abandoned->push_back(writer.release());
}

// The call runs under eventsMutex_, so Abandon's setting of silenced_ waits for any callback
// already in progress.
void JournalWriter::Tell(const std::function<void()>& call) {
    std::lock_guard lock(eventsMutex_);
    if (!silenced_)
        call();
}

void JournalWriter::Run() {
    bool usable = true;
    try {
        Open();
    } catch (const JournalError& error) {
        usable = false;
        {
            std::lock_guard lock(mutex_);
            failed_ = true;
            queue_.clear();
        }
        if (events_.failed)
            Tell([&] { events_.failed(error); });
    }
    // busy_ is cleared and finished_ advanced whether or not Open succeeded, so WaitIdle and
    // Finish return after a failed open as well.
    std::unique_lock lock(mutex_);
    busy_ = false;
    ++finished_;
    idle_.notify_all();
    while (usable) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            break; // stopping, with everything written
        JournalEntry entry = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // The entry is written without holding mutex_, so Submit and accepted are not held up by
        // disk work.
        lock.unlock();
        try {
            const std::int64_t id = Write(entry);
            if (events_.committed)
                Tell([&] { events_.committed(id); });
            lock.lock();
        } catch (const JournalError& error) {
            lock.lock();
            failed_ = true;
            queue_.clear();
            usable = false;
            // The lock is dropped before the failure is told, so the callback may call Submit or
            // accepted, which take mutex_.
            lock.unlock();
            if (events_.failed)
                Tell([&] { events_.failed(error); });
            lock.lock();
        }
        busy_ = false;
        ++finished_;
        idle_.notify_all();
    }
    // The connection is closed on the thread that used it, since a connection is for one thread at
    // a time.
    db_.reset();
}

void JournalWriter::Open() {
    db_ = OpenJournal(path_, JournalAccess::Create);
    if (::mkdir(pictures_.c_str(), 0755) != 0 && errno != EEXIST)
        FailFile(errno, pictures_);
    folder_ = ::open(pictures_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        FailFile(errno, pictures_);
    // Root writes anywhere the mount allows; anyone else is told now, not at the first plate.
    if (::access(pictures_.c_str(), W_OK) != 0)
        FailFile(errno, pictures_);
    RemoveAbandonedTemporaries();
}

void JournalWriter::RemoveAbandonedTemporaries() {
    // A process killed while writing a picture leaves ".<name>.<pid>.tmp"; one whose process
    // is gone is removed. One whose process lives (another console on this journal) is kept.
    std::error_code error;
    // With the error_code overload, a folder that cannot be listed skips the cleanup instead of
    // throwing.
    for (const auto& file : std::filesystem::directory_iterator(pictures_, error)) {
        const std::string name = file.path().filename().string();
        const std::optional<pid_t> writer = TemporaryWriter(name);
        // kill with signal 0 only probes the process. ESRCH means it is gone, while EPERM means it
        // lives under another user, so its file is kept.
        if (writer && *writer != ::getpid() && ::kill(*writer, 0) != 0 && errno == ESRCH)
            ::unlink(file.path().c_str());
    }
}

// For example, ".ab.jpg.1234.tmp" loses ".tmp", the digits after the last dot give 1234, and the
// result is 1234. ".ab.jpg.12x.tmp" leaves text after the number and gives nothing. A pid of 0 or
// below is refused, because kill would then address a process group.
std::optional<pid_t> TemporaryWriter(std::string_view name) {
    constexpr std::string_view Suffix = ".tmp";
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(Suffix))
        return std::nullopt;
    name.remove_suffix(Suffix.size());
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size())
        return std::nullopt;
    pid_t pid = 0;
    const auto [end, fault] =
        std::from_chars(name.data() + dot + 1, name.data() + name.size(), pid);
    if (fault != std::errc() || end != name.data() + name.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

void JournalWriter::FailFile(int error, const std::string& detail) {
    const JournalFault fault = FaultOfErrno(error);
    std::string said;
    // The other faults have fixed messages, and JournalFaultText adds a detail only for CannotOpen
    // and Failed.
    if (fault == JournalFault::Failed)
        said = detail + ": " + std::strerror(error);
    throw JournalError(fault, JournalFaultText(fault, path_, said));
}

std::optional<std::string> JournalWriter::StorePicture(const JournalPicture& bytes) {
    // A picture without bytes gets no file, and its column is bound NULL.
    if (bytes.empty())
        return std::nullopt;
    const std::string name = PictureFileName(bytes.data(), bytes.size());
    const std::string target = pictures_ + "/" + name;
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) == bytes.size())
        return name; // the same picture is there already, whole: renames are all or nothing
    // Unique per process, so two consoles writing the same picture never share a file.
    const std::string temporary =
        pictures_ + "/." + name + "." + std::to_string(::getpid()) + ".tmp";
    ::unlink(temporary.c_str()); // left by an earlier run of a process with this id
    const DurableWriteResult written = WriteFileDurably(
        target, {bytes.data(), bytes.size()},
        {.temporary = temporary, .mode = 0644, .folder = folder_, .write = write_});
    // FailFile always throws, so no case falls into the next. The path named is the one the
    // failing step touched: the target for the rename, the folder for its sync, and the temporary
    // file otherwise.
    switch (written.step) {
    case DurableStep::Done:
        break;
    case DurableStep::Rename:
        FailFile(written.error, target);
    case DurableStep::SyncFolder:
        FailFile(written.error, pictures_);
    default:
        FailFile(written.error, temporary);
    }
    return name;
}

std::int64_t JournalWriter::Write(JournalEntry& entry) {
    // Pictures are stored before the row, so a committed row never names a picture that is not on
    // disk. If the insert then fails, the stored pictures stay without a row.
    const std::optional<std::string> scene = StorePicture(entry.scenePicture);
    const std::optional<std::string> close = StorePicture(entry.platePicture);
    sqlite3* db = db_.get();
    static const std::string Sql = InsertSql();
    Statement insert(db, Sql, path_);
    BindPlateRecord(insert, 1, entry);
    const auto bindPicture = [&insert](int index, const std::optional<std::string>& name) {
        if (name)
            insert.Bind(index, std::string_view(*name));
        else
            insert.BindNull(index);
    };
    // The record takes parameters 1 to 14, so the scene picture is bound at 15 and the plate
    // picture at 16.
    bindPicture(PlateRecordColumnCount + 1, scene);
    bindPicture(PlateRecordColumnCount + 2, close);
    // One statement is one transaction: the row is in the journal, on disk, once it returns.
    insert.Step();
    return sqlite3_last_insert_rowid(db);
}

} // namespace parklane::journal
