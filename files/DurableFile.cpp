// A file replaced through a temporary file, fsync, a rename and an fsync of its folder.
#include "files/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace parklane {
namespace {

// Bytes handed to one write call; a large picture goes in several.
constexpr std::size_t WriteChunk = std::size_t{1} << 20;
// Random names tried for the temporary file before giving up; a clash is already unlikely once.
constexpr int TemporaryNameAttempts = 64;

std::string RandomSuffix() {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Letters - 2);
    std::string suffix(8, '\0');
    for (char& c : suffix) {
        c = Letters[pick(random)];
    }
    return suffix;
}

} // namespace

int WriteAll(int fd, std::span<const unsigned char> bytes, const FileWriteCall& write) {
    const unsigned char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const std::size_t chunk = std::min(left, WriteChunk);
        const ssize_t written = write ? write(fd, next, chunk) : ::write(fd, next, chunk);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return EIO; // no progress and no reason: never loop on it
        }
        next += written;
        left -= std::size_t(written);
    }
    return 0;
}

namespace {

int OpenNew(const std::string& path, mode_t mode) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
}

int SyncFolder(const std::string& folder, int open) {
    if (open >= 0) {
        return ::fsync(open) == 0 ? 0 : errno;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace

DurableWriteResult WriteFileDurably(const std::string& path, std::span<const unsigned char> bytes,
                                    const DurableWriteOptions& options) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    DurableWriteResult result;
    const auto failed = [&result](DurableStep step, int error) {
        result.step = step;
        result.error = error;
        return result;
    };

    // A new file that nobody else can have opened: O_EXCL never follows or reuses a name.
    int fd = -1;
    if (!options.temporary.empty()) {
        result.temporary = options.temporary;
        fd = OpenNew(result.temporary, options.mode);
        if (fd < 0) {
            return failed(DurableStep::Create, errno);
        }
    } else {
        const std::string prefix =
            (slash == std::string::npos ? std::string() : folder + "/") + "." + name + ".";
        for (int attempt = 0; attempt < TemporaryNameAttempts && fd < 0; ++attempt) {
            result.temporary = prefix + RandomSuffix();
            fd = OpenNew(result.temporary, options.mode);
            if (fd < 0 && errno != EEXIST) {
                return failed(DurableStep::Create, errno);
            }
        }
        if (fd < 0) {
            return failed(DurableStep::Create, EEXIST);
        }
    }

    int error = 0;
    DurableStep step = DurableStep::Write;
    try {
        error = WriteAll(fd, bytes, options.write);
    } catch (...) {
        ::close(fd);
        ::unlink(result.temporary.c_str());
        throw;
    }
    // The sync makes the file system report what it could not keep (a full disk on a file
    // system that allocates late), and leaves no empty file under the name after a crash.
    if (error == 0) {
        step = DurableStep::Sync;
        if (::fsync(fd) != 0) {
            error = errno;
        }
    }
    // The descriptor is released whatever close reports, so it is never closed twice.
    if (::close(fd) != 0 && error == 0) {
        step = DurableStep::Close;
        error = errno;
    }
    if (error == 0) {
        step = DurableStep::Rename;
        if (::rename(result.temporary.c_str(), path.c_str()) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        ::unlink(result.temporary.c_str());
        return failed(step, error);
    }
    // The new name is durable only once the folder is.
    if (const int folderError = SyncFolder(folder, options.folder); folderError != 0) {
        return failed(DurableStep::SyncFolder, folderError);
    }
    return result;
}

} // namespace parklane
