// Recording the log to a capture file line by line.
#include "console/log/CaptureRecorder.h"

#include "console/log/Pcapng.h"
#include "files/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace parklane {

namespace {

// What a file that is not a regular file is, for the text that refuses it.
const char* FileKind(mode_t mode) {
    if (S_ISLNK(mode)) {
        return "a symbolic link (links are not followed)";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

} // namespace

CaptureRecorder::~CaptureRecorder() {
    Close();
}

std::string CaptureRecorder::Fail(const char* what, int error) {
    std::string text = std::string(what) + " " + path_ + ": " + std::strerror(error);
    Close();
    return text;
}

std::string CaptureRecorder::Refuse(const std::string& why) {
    Close();
    return "cannot record to " + path_ + ": it is " + why + ", not a regular file";
}

int CaptureRecorder::WriteAll(std::string_view bytes) {
    return parklane::WriteAll(
        fd_, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

std::string CaptureRecorder::Open(const std::string& path) {
    Close();
    path_ = path;
    // What already holds the name is looked at before it is opened: opening a device for
    // writing can act on it, and a FIFO would wait for a reader.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        return Refuse(FileKind(existing.st_mode));
    }
    // Not truncated before it is known to be a regular file; O_NOFOLLOW and O_NONBLOCK keep a
    // link or a FIFO put in its place since from being followed or waited on.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 0666);
    if (fd_ < 0) {
        const int error = errno;
        if (error == ELOOP) {
            return Refuse(FileKind(S_IFLNK));
        }
        return Fail("cannot create", error);
    }
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0) {
        return Fail("cannot create", errno);
    }
    if (!S_ISREG(opened.st_mode)) {
        return Refuse(FileKind(opened.st_mode));
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags == -1 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == -1 ||
        ::ftruncate(fd_, 0) != 0) {
        return Fail("cannot create", errno);
    }
    if (const int error = WriteAll(PcapngFileHeader()); error != 0) {
        return Fail("cannot write", error);
    }
    return {};
}

std::string CaptureRecorder::Record(std::int64_t wallMs, ByteView bytes, LineDirection direction,
                                    std::string_view link, std::string_view noticeText) {
    if (fd_ < 0) {
        return {};
    }
    // Each packet goes out whole and in one write where the system takes it so: a reader of the
    // file as it grows sees whole packets, and at most a cut final one, which it stops at.
    const std::string packet = PcapngPacket(wallMs * 1000, bytes, direction, link, noticeText);
    if (const int error = WriteAll(packet); error != 0) {
        return Fail("cannot write", error);
    }
    return {};
}

std::string CaptureRecorder::RecordEvent(const LaneEvent& event) {
    if (fd_ < 0) {
        return {};
    }
    const std::string packet = PcapngEventPacket(event.wallMs * 1000, event.link,
                                                 LaneEventKindName(event.kind), event.text);
    if (const int error = WriteAll(packet); error != 0) {
        return Fail("cannot write", error);
    }
    return {};
}

void CaptureRecorder::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace parklane
