// One opened stream: the demuxer, the video decoder and the guard that bounds every wait on the
// network, so that a stalled camera or a stop request never keeps a caller waiting.
#pragma once

#include "camera/stream/StreamAddress.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

extern "C" {
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
}

namespace parklane {

// Largest picture a stream may have (width times height), checked before the decoder
// allocates it.
inline constexpr std::int64_t MaxStreamPixels = 40'000'000;
// Most bytes a stream may take to be opened, and to give one packet. A camera's frame is a few
// hundred kilobytes; a server that sends more without ending a frame (a part of endless or no
// length) is refused before it fills the memory.
inline constexpr std::int64_t MaxStreamReadBytes = 64 << 20;

// Ends any wait inside the demuxer when the stop flag is set or the deadline has passed.
class StreamInterrupt {
public:
    explicit StreamInterrupt(const std::atomic<bool>* stop) : stop_(stop) {}
    void Arm(std::chrono::milliseconds timeout);
    bool timedOut() const { return timedOut_; }
    bool stopped() const { return stop_ != nullptr && stop_->load(); }
    static int Callback(void* self);

private:
    const std::atomic<bool>* stop_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    bool timedOut_ = false;
};

class StreamSession {
public:
    // readLimit: the most bytes that opening, and then each packet, may read.
    explicit StreamSession(StreamInterrupt& interrupt, std::int64_t readLimit = MaxStreamReadBytes)
        : interrupt_(interrupt), readMax_(readLimit), readLimit_(readLimit) {}
    ~StreamSession();
    StreamSession(const StreamSession&) = delete;
    StreamSession& operator=(const StreamSession&) = delete;

    // Opens the address and its best video stream and decoder; 0 or an FFmpeg error code.
    // Live sources get the low-latency settings: a brief probe whose packets are shown, not
    // dropped, and no reordering delay in the decoder when the stream has no B-frames.
    int Open(const StreamAddress& address, std::chrono::milliseconds timeout);
    // The same over bytes that the caller supplies (a custom I/O context, which the session
    // does not free).
    int Open(AVIOContext* io);

    // Decodes the next frame of the video stream into frame. A packet that does not decode
    // costs only its own frames: it is skipped and reading goes on. Returns 0 with a frame,
    // AVERROR_EOF at the end, or the error that ended the stream.
    int Next(AVFrame* frame, std::chrono::milliseconds timeout);
    // Goes back to the start of a file.
    int Rewind();

    // What the stream is: for the operator's status line.
    int width() const;
    int height() const;
    std::string codecName() const;
    double frameRate() const; // 0 when the stream does not say
    // The frame's time in seconds from the stream's start, or a negative number when unknown.
    double Seconds(const AVFrame* frame) const;

private:
    int OpenStreams(bool live);
    // Lets the next reads take at most readMax_ more bytes.
    void LimitReading();
    // The interrupt, and the end of reading once the byte limit is passed.
    static int Interrupted(void* self);

    StreamInterrupt& interrupt_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    bool draining_ = false;
    int badPackets_ = 0;
    std::int64_t readMax_;
    std::int64_t readLimit_; // bytes_read of the input at which reading ends
    bool overrun_ = false;
};

// The reason for the operator, in Chinese, for an FFmpeg error code; timedOut says that the
// interrupt's deadline ended the wait, opening whether the stream was being opened, readLimit
// is the session's.
std::string StreamFaultText(int error, bool timedOut, bool opening,
                            std::int64_t readLimit = MaxStreamReadBytes);

} // namespace parklane
