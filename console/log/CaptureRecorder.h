// Records the message log to a pcapng capture as lines are appended, so that a session cut off
// by a crash or a killed process keeps every line up to the last one appended.
#pragma once

#include "Bytes.h"
#include "LineRecords.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace parklane {

class CaptureRecorder {
public:
    CaptureRecorder() = default;
    ~CaptureRecorder();
    CaptureRecorder(const CaptureRecorder&) = delete;
    CaptureRecorder& operator=(const CaptureRecorder&) = delete;

    // Creates (or replaces) the file and writes its header. Returns an empty text, or what went
    // wrong: "cannot create /x/y.pcapng: Permission denied".
    std::string Open(const std::string& path);
    // Writes one line as a packet and hands it to the system at once. Returns an empty text, or
    // what went wrong; after a failure the recorder is closed and writes nothing more.
    std::string Record(std::int64_t wallMs, ByteView bytes, LineDirection direction,
                       std::string_view link, std::string_view noticeText);
    void Close();
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

private:
    std::string Fail(const char* what, int error);

    std::FILE* file_ = nullptr;
    std::string path_;
};

} // namespace parklane
