// Recording the log to a capture file line by line.
#include "CaptureRecorder.h"

#include "Pcapng.h"

#include <cerrno>
#include <cstring>

namespace parklane {

CaptureRecorder::~CaptureRecorder() {
    Close();
}

std::string CaptureRecorder::Fail(const char* what, int error) {
    std::string text = std::string(what) + " " + path_ + ": " + std::strerror(error);
    Close();
    return text;
}

std::string CaptureRecorder::Open(const std::string& path) {
    Close();
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        return Fail("cannot create", errno);
    }
    const std::string header = PcapngFileHeader();
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
        std::fflush(file_) != 0) {
        return Fail("cannot write", errno);
    }
    return {};
}

std::string CaptureRecorder::Record(std::int64_t wallMs, ByteView bytes, LineDirection direction,
                                    std::string_view link, std::string_view noticeText) {
    if (file_ == nullptr) {
        return {};
    }
    // Each packet goes out whole and at once: a reader of the file as it grows sees whole
    // packets, and at most a cut final one, which it stops at.
    const std::string packet = PcapngPacket(wallMs * 1000, bytes, direction, link, noticeText);
    if (std::fwrite(packet.data(), 1, packet.size(), file_) != packet.size() ||
        std::fflush(file_) != 0) {
        return Fail("cannot write", errno);
    }
    return {};
}

void CaptureRecorder::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

} // namespace parklane
