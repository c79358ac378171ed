// Replacing a file with new bytes whole or not at all, and durably: a new temporary file beside
// it, every write checked, fsync, a rename over the name and an fsync of the folder. No Qt.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace parklane {

// Writes to an open file as POSIX write() does: the count of bytes written, or -1 with errno.
// Tests put a failing one in place where no small file system can be mounted.
using FileWriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// Writes every byte to an open file, going on after short writes and interrupted calls. Returns 0,
// or the system's error number (EIO for a write that makes no progress and gives no reason).
int WriteAll(int fd, std::span<const unsigned char> bytes, const FileWriteCall& write = {});

// The step at which writing a file stopped.
enum class DurableStep {
    Done,       // the file holds the new bytes and its name is durable
    Create,     // the folder took no new file (missing, read-only, not a folder, ...)
    Write,      // writing the bytes (a full disk, an I/O error)
    Sync,       // fsync of the file
    Close,      // closing the file
    Rename,     // the rename over the name (a folder in its place, say)
    SyncFolder, // the file is in place, but the folder's fsync failed: a crash may lose the name
};

struct DurableWriteResult {
    int error = 0; // the system's error number of the step that failed; 0 when written
    DurableStep step = DurableStep::Done;
    std::string temporary; // the temporary file's path (removed again on every failure)
    bool ok() const { return error == 0; }
};

struct DurableWriteOptions {
    // The temporary file's full path, in the file's folder. Empty: ".<name>.<8 random letters>"
    // beside the file, another name tried when one is taken. A given name is tried once.
    std::string temporary;
    mode_t mode = 0666; // the new file's mode, before the umask
    // The folder, already open, for its fsync after the rename; -1: opened for it and closed.
    int folder = -1;
    FileWriteCall write; // empty: POSIX write
};

// Replaces the file at `path` with `bytes`. The temporary file is created exclusively and never
// through a symbolic link (O_EXCL, O_NOFOLLOW); short and interrupted writes are resumed, a write
// that makes no progress is an I/O error; the file is synced and closed, each checked, renamed
// over the name, and the folder is synced. Whatever held the name before (a file, a symbolic
// link, a FIFO) is replaced, never followed or opened. On a failure before the rename the
// temporary file is removed and the name keeps what it had. Never throws, unless the write call
// does (the temporary file is removed then too).
DurableWriteResult WriteFileDurably(const std::string& path, std::span<const unsigned char> bytes,
                                    const DurableWriteOptions& options = {});

} // namespace parklane
