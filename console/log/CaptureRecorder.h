// Records the message log to a pcapng capture as lines are appended, so that a session cut off
// by a crash or a killed process keeps every line up to the last one appended.
#pragma once

#include "console/log/LaneEvent.h"
#include "console/log/LineRecords.h"
#include "protocol/Bytes.h"

#include <string>
#include <string_view>

namespace parklane {

class CaptureRecorder {
public:
    CaptureRecorder() = default;
    ~CaptureRecorder();
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;

    // Creates the file, or empties the regular file of that name, and writes its header. Only a
    // regular file is recorded to: a symbolic link is not followed, and a FIFO, a device, a
    // socket or a folder is refused without being opened for writing, so that neither opening nor
    // writing can wait on a reader. Returns an empty text, or what went wrong: "cannot create
    // /x/y.pcapng: Permission denied", "cannot record to /x/y: it is a FIFO, not a regular file".
    std::string Open(const std::string& path);
    // Writes one line as a packet and hands it to the system at once. Returns an empty text, or
    // what went wrong; after a failure the recorder is closed and writes nothing more.
    std::string Record(std::int64_t wallMs, ByteView bytes, LineDirection direction,
                       std::string_view link, std::string_view noticeText);
    // Writes a lane event as a packet of its own, in its place among the lines.
    std::string RecordEvent(const LaneEvent& event);
    void Close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    std::string Fail(const char* what, int error);
    std::string Refuse(const std::string& why);
    // Writes every byte; 0 or the system's error number.
    int WriteAll(std::string_view bytes);

    int fd_ = -1;
    std::string path_;
};

} // namespace parklane
