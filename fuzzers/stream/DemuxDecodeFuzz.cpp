// libFuzzer target: arbitrary bytes as a stream file through the video client's demuxing and
// decoding (format probe, stream parameters, decoder, frames), as a camera or a file could
// send them.
#include "camera/stream/StreamSession.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

int Read(void* opaque, std::uint8_t* buffer, int size) {
    auto* input = static_cast<Input*>(opaque);
    const std::size_t count = std::min(static_cast<std::size_t>(size), input->size - input->at);
    if (count == 0) {
        return AVERROR_EOF;
    }
    std::memcpy(buffer, input->data + input->at, count);
    input->at += count;
    return static_cast<int>(count);
}

std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* input = static_cast<Input*>(opaque);
    if (whence == AVSEEK_SIZE) {
        return static_cast<std::int64_t>(input->size);
    }
    std::int64_t target = offset;
    if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) {
        target += static_cast<std::int64_t>(input->at);
    } else if ((whence & ~AVSEEK_FORCE) == SEEK_END) {
        target += static_cast<std::int64_t>(input->size);
    }
    if (target < 0 || target > static_cast<std::int64_t>(input->size)) {
        return AVERROR(EINVAL);
    }
    input->at = static_cast<std::size_t>(target);
    return target;
}

// Frames decoded per input at most: enough to reach past the first key frames.
constexpr int MaxFrames = 32;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    Input input{data, size};
    constexpr int BufferSize = 4096;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(BufferSize));
    AVIOContext* io = avio_alloc_context(buffer, BufferSize, 0, &input, &Read, nullptr, &Seek);
    if (io == nullptr) {
        av_free(buffer);
        return 0;
    }
    {
        std::atomic<bool> stop{false};
        parklane::StreamInterrupt interrupt(&stop);
        interrupt.Arm(std::chrono::seconds(10));
        parklane::StreamSession session(interrupt);
        if (session.Open(io) == 0) {
            AVFrame* frame = av_frame_alloc();
            for (int i = 0; i < MaxFrames && session.Next(frame, std::chrono::seconds(10)) == 0;
                 ++i) {
                av_frame_unref(frame);
            }
            av_frame_free(&frame);
        }
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
    return 0;
}
