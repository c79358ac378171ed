// Opening a stream with FFmpeg's demuxers and decoders, reading its video frames, and the
// operator's words for what went wrong.
#include "camera/stream/StreamSession.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <string>
#include <thread>

// The reasons below are written in Chinese and marked for the console's translation, which words
// them in its own language; this layer stays free of Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace parklane {

namespace {

// Packets in a row that may fail to decode before the stream counts as broken: enough for a
// burst of lost packets, few enough that a stream of garbage is given up within a second.
constexpr int MaxBadPacketsInARow = 200;
// av_find_best_stream finding no video: told apart from a server's "stream not found".
constexpr int NoVideoStream = FFERRTAG('N', 'V', 'I', 'D');
// More than the read limit read without a frame.
constexpr int StreamTooLarge = FFERRTAG('B', 'I', 'G', 'S');
// The most a live source is probed for. Probing ends once the codec and the picture's size are
// known, mostly with the first frame; these bound it for a stream that is slow to say them:
// 1 MiB holds a 4K key frame, and half a second of the stream's time.
constexpr const char* LiveProbeBytes = "1048576";
constexpr const char* LiveProbeMicroseconds = "500000";

} // namespace

void StreamInterrupt::Arm(std::chrono::milliseconds timeout) {
    deadline_ = std::chrono::steady_clock::now() + timeout;
    timedOut_ = false;
}

int StreamInterrupt::Callback(void* self) {
    auto* interrupt = static_cast<StreamInterrupt*>(self);
    if (interrupt->stopped()) {
        return 1;
    }
    if (std::chrono::steady_clock::now() > interrupt->deadline_) {
        interrupt->timedOut_ = true;
        return 1;
    }
    return 0;
}

int StreamSession::Interrupted(void* self) {
    auto* session = static_cast<StreamSession*>(self);
    const AVIOContext* input = session->format_ != nullptr ? session->format_->pb : nullptr;
    if (input != nullptr && input->bytes_read > session->readLimit_) {
        session->overrun_ = true;
    }
    return session->overrun_ ? 1 : StreamInterrupt::Callback(&session->interrupt_);
}

void StreamSession::LimitReading() {
    const AVIOContext* input = format_ != nullptr ? format_->pb : nullptr;
    readLimit_ = (input != nullptr ? input->bytes_read : 0) + readMax_;
}

StreamSession::~StreamSession() {
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    if (format_ != nullptr) {
        if ((format_->flags & AVFMT_FLAG_CUSTOM_IO) != 0) {
            format_->pb = nullptr; // the caller's
        }
        avformat_close_input(&format_);
    }
}

int StreamSession::Open(const StreamAddress& address, std::chrono::milliseconds timeout) {
    format_ = avformat_alloc_context();
    if (format_ == nullptr) {
        return AVERROR(ENOMEM);
    }
    format_->interrupt_callback.callback = &StreamSession::Interrupted;
    format_->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    // Only the protocols that the address's kind needs: a stream cannot lead the demuxer to
    // open anything else (another file, another kind of connection).
    switch (address.kind) {
    case StreamKind::Rtsp:
        av_dict_set(&options, "rtsp_transport", address.udp ? "udp" : "tcp", 0);
        av_dict_set(&options, "protocol_whitelist", "rtsp,rtp,srtp,tcp,udp", 0);
        break;
    case StreamKind::Http:
        av_dict_set(&options, "protocol_whitelist", "http,https,tls,tcp", 0);
        break;
    case StreamKind::File:
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        break;
    }
    if (address.live()) {
        // A camera is probed only until its codec and picture size are known: a frame or two,
        // not the default five seconds or 5 MB. What probing read stays queued for the decoder,
        // so the first key frame a camera sends is the first picture shown; dropping it
        // ("nobuffer") left the box empty for a whole key-frame interval more.
        av_dict_set(&options, "probesize", LiveProbeBytes, 0);
        av_dict_set(&options, "analyzeduration", LiveProbeMicroseconds, 0);
        // The frame rate is taken from the stream's header when it gives one; counting frames
        // for it would hold the picture back for twenty of them.
        av_dict_set(&options, "fpsprobesize", "0", 0);
    }
    interrupt_.Arm(timeout);
    // Opening and finding the stream's parameters together read at most the byte limit.
    LimitReading();
    const int opened = avformat_open_input(&format_, address.url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return overrun_ ? StreamTooLarge : opened; // format_ has been freed and reset
    }
    // Finding the stream's parameters may take a key frame or two of a live camera.
    interrupt_.Arm(timeout * 2);
    return OpenStreams(address.live());
}

int StreamSession::Open(AVIOContext* io) {
    format_ = avformat_alloc_context();
    if (format_ == nullptr) {
        return AVERROR(ENOMEM);
    }
    format_->pb = io;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->interrupt_callback.callback = &StreamSession::Interrupted;
    format_->interrupt_callback.opaque = this;
    // Only the caller's bytes are read: a playlist among them opens nothing, local or remote.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    LimitReading();
    const int opened = avformat_open_input(&format_, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return overrun_ ? StreamTooLarge : opened;
    }
    return OpenStreams(false);
}

int StreamSession::OpenStreams(bool live) {
    int result = avformat_find_stream_info(format_, nullptr);
    if (overrun_) {
        return StreamTooLarge; // whatever was found in a cut frame does not count
    }
    if (result < 0) {
        return result;
    }
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ == AVERROR_STREAM_NOT_FOUND) {
        return NoVideoStream;
    }
    if (stream_ < 0) {
        return stream_;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (static_cast<int>(i) != stream_) {
            format_->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    const AVStream* stream = format_->streams[stream_];
    decoder_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    if (decoder_ == nullptr || packet_ == nullptr) {
        return AVERROR(ENOMEM);
    }
    result = avcodec_parameters_to_context(decoder_, stream->codecpar);
    if (result < 0) {
        return result;
    }
    decoder_->pkt_timebase = stream->time_base;
    decoder_->thread_count = 0; // one per core
    decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    decoder_->max_pixels = MaxStreamPixels;
    // A live stream without B-frames is shown as each frame arrives; this also turns frame
    // threads (which hold frames back) into slice threads. Files keep frame threads.
    if (live && stream->codecpar->video_delay == 0) {
        decoder_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    }
    return avcodec_open2(decoder_, codec, nullptr);
}

int StreamSession::Next(AVFrame* frame, std::chrono::milliseconds timeout) {
    while (true) {
        int result = avcodec_receive_frame(decoder_, frame);
        if (result == 0) {
            if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0) {
                // A damaged picture is dropped, not shown.
                av_frame_unref(frame);
                if (++badPackets_ > MaxBadPacketsInARow) {
                    return AVERROR_INVALIDDATA;
                }
                continue;
            }
            badPackets_ = 0;
            return 0;
        }
        if (result == AVERROR_EOF) {
            return AVERROR_EOF;
        }
        if (result != AVERROR(EAGAIN)) {
            if (result == AVERROR(ENOMEM) || ++badPackets_ > MaxBadPacketsInARow) {
                return result;
            }
            continue;
        }
        interrupt_.Arm(timeout);
        LimitReading();
        result = av_read_frame(format_, packet_);
        if (overrun_) {
            // The packet, if any, is a cut piece of a frame that did not end.
            av_packet_unref(packet_);
            return StreamTooLarge;
        }
        if (result == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (result == AVERROR_EOF) {
            // Take the frames the decoder still holds, then report the end.
            draining_ = true;
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        if (result < 0) {
            if (result == AVERROR_INVALIDDATA && ++badPackets_ <= MaxBadPacketsInARow) {
                continue;
            }
            return result;
        }
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_);
            continue;
        }
        result = avcodec_send_packet(decoder_, packet_);
        av_packet_unref(packet_);
        if (result < 0 && result != AVERROR(EAGAIN)) {
            // The packet's frames are lost; the next key frame brings the picture back.
            if (result == AVERROR(ENOMEM) || ++badPackets_ > MaxBadPacketsInARow) {
                return result;
            }
        }
    }
}

int StreamSession::Rewind() {
    const AVStream* stream = format_->streams[stream_];
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    int result = av_seek_frame(format_, stream_, start, AVSEEK_FLAG_BACKWARD);
    if (result < 0 && format_->pb != nullptr) {
        // Formats without an index (an MJPEG file, for one) go back by bytes.
        result = static_cast<int>(avio_seek(format_->pb, 0, SEEK_SET));
        avformat_flush(format_);
    }
    avcodec_flush_buffers(decoder_);
    draining_ = false;
    return result < 0 ? result : 0;
}

int StreamSession::width() const {
    return decoder_ != nullptr ? decoder_->width : 0;
}

int StreamSession::height() const {
    return decoder_ != nullptr ? decoder_->height : 0;
}

std::string StreamSession::codecName() const {
    return decoder_ != nullptr && decoder_->codec != nullptr ? decoder_->codec->name : "";
}

double StreamSession::frameRate() const {
    if (format_ == nullptr || stream_ < 0) {
        return 0;
    }
    const AVRational rate = av_guess_frame_rate(format_, format_->streams[stream_], nullptr);
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
}

double StreamSession::Seconds(const AVFrame* frame) const {
    const AVStream* stream = format_->streams[stream_];
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
        return -1;
    }
    std::int64_t ticks = frame->best_effort_timestamp;
    if (stream->start_time != AV_NOPTS_VALUE) {
        ticks -= stream->start_time;
    }
    return static_cast<double>(ticks) * av_q2d(stream->time_base);
}

std::string StreamFaultText(int error, bool timedOut, bool opening, std::int64_t readLimit) {
    if (timedOut) {
        return opening
                   ? QT_TRANSLATE_NOOP("parklane::StreamSession", "连接超时，服务器没有应答")
                   : QT_TRANSLATE_NOOP("parklane::StreamSession", "视频流中断，一直没有收到数据");
    }
    switch (error) {
    case AVERROR(ECONNREFUSED):
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "连接被拒绝");
    case AVERROR(ECONNRESET):
    case AVERROR(EPIPE):
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "连接被对方断开");
    case AVERROR(ETIMEDOUT):
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "连接超时");
    case AVERROR(EHOSTUNREACH):
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "主机不可达");
    case AVERROR(ENETUNREACH):
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "网络不可达");
    case AVERROR(ENOENT):
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "找不到文件");
    case AVERROR(EACCES):
    case AVERROR(EPERM):
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "没有访问权限");
    case AVERROR(ENOMEM):
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "内存不足");
    case AVERROR(EIO):
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "读取视频流出错");
    case AVERROR_EOF:
        return opening ? QT_TRANSLATE_NOOP("parklane::StreamSession", "流是空的")
                       : QT_TRANSLATE_NOOP("parklane::StreamSession", "视频流已结束");
    case AVERROR_INVALIDDATA:
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "不是视频流，或数据已损坏");
    case NoVideoStream:
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "流里没有视频");
    case StreamTooLarge:
        return "视频流的一帧超过 " + std::to_string(readLimit >> 20) + " MB，已拒绝";
    case AVERROR_STREAM_NOT_FOUND:
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "服务器上没有这个流");
    case AVERROR_DECODER_NOT_FOUND:
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "不支持这种视频编码");
    case AVERROR_PROTOCOL_NOT_FOUND:
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "不支持这种地址");
    case AVERROR_HTTP_BAD_REQUEST:
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "服务器拒绝了请求 (HTTP 400)");
    case AVERROR_HTTP_UNAUTHORIZED:
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "需要用户名和密码 (HTTP 401)");
    case AVERROR_HTTP_FORBIDDEN:
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "没有访问权限 (HTTP 403)");
    case AVERROR_HTTP_NOT_FOUND:
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "服务器上没有这个地址 (HTTP 404)");
    case AVERROR_HTTP_OTHER_4XX:
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "服务器拒绝了请求 (HTTP 4xx)");
    case AVERROR_HTTP_SERVER_ERROR:
        return QT_TRANSLATE_NOOP("parklane::StreamSession", "服务器出错 (HTTP 5xx)");
    default:
        break;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

} // namespace parklane
