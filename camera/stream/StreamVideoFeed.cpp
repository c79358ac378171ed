// The stream video client's worker thread and its hand-over of frames and states to the
// window's thread.
#include "camera/stream/StreamVideoFeed.h"

#include "camera/stream/StreamSession.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

namespace parklane {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What one worker and the feed share. The worker writes frames and states here and posts one
// notice to the feed's thread; the feed lets go of it (owner = null) to stop listening.
//
// States and frames reach the feed in the order the worker made them: each state starts a new
// epoch, and a frame notice hands over only a frame of its own epoch. A notice still on its way
// from before a fault therefore never shows a frame of the next attempt ahead of the fault,
// which would clear it again; a frame of the new epoch gets a notice of its own, behind the
// states.
struct StreamShared {
    StreamAddress address;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable wake; // stop asked, or the worker has finished
    StreamVideoFeed* owner = nullptr;
    QSize target;
    std::uint64_t epoch = 0;        // states posted so far
    QImage pending;                 // newest scaled frame not taken by the feed yet
    std::uint64_t pendingEpoch = 0; // the epoch pending was made in
    bool framePosted = false;       // a notice for a frame of noticeEpoch is on its way
    std::uint64_t noticeEpoch = 0;
    AVFrame* newest = av_frame_alloc(); // newest decoded frame, full size
    bool finished = false;

    ~StreamShared() { av_frame_free(&newest); }

    void PostStatus(const QString& status, const QString& fault, bool playing = false) {
        const std::lock_guard lock(mutex);
        if (owner == nullptr) {
            return;
        }
        ++epoch;
        StreamVideoFeed* feed = owner;
        QMetaObject::invokeMethod(
            feed,
            [feed, self = Self(), status, fault, playing] {
                feed->TakeStatus(self, status, fault, playing);
            },
            Qt::QueuedConnection);
    }

    // Replaces the frame waiting for the feed; only the first of a run in one epoch posts a
    // notice.
    void PostFrame(QImage image) {
        const std::lock_guard lock(mutex);
        pending = std::move(image);
        pendingEpoch = epoch;
        if (owner == nullptr || (framePosted && noticeEpoch == epoch)) {
            return;
        }
        framePosted = true;
        noticeEpoch = epoch;
        StreamVideoFeed* feed = owner;
        QMetaObject::invokeMethod(
            feed, [feed, self = Self(), notice = epoch] { feed->TakeFrame(self, notice); },
            Qt::QueuedConnection);
    }

    // The frame for a notice of the given epoch: null when the waiting frame is of a later
    // epoch (its own notice comes after the states before it) or was taken already.
    QImage Take(std::uint64_t notice) {
        const std::lock_guard lock(mutex);
        if (noticeEpoch == notice) {
            framePosted = false;
        }
        if (pendingEpoch != notice) {
            return {};
        }
        QImage frame = std::move(pending);
        pending = QImage();
        return frame;
    }

    // Sleeps until the time or until stop is asked; false when stopped.
    bool SleepUntil(Clock::time_point until) {
        std::unique_lock lock(mutex);
        return !wake.wait_until(lock, until, [this] { return stop.load(); });
    }

    std::weak_ptr<StreamShared> self;
    std::shared_ptr<StreamShared> Self() const { return self.lock(); }
};

namespace {

QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The video's states in the console's language (the worker threads word them too).
struct FeedTextWords {
    Q_DECLARE_TR_FUNCTIONS(parklane::StreamVideoFeed)
};

// A reason from the stream's Qt-free layers, written in Chinese, in the console's language.
QString StreamText(const char* context, const std::string& chinese) {
    return QCoreApplication::translate(context, chinese.c_str());
}

// Converts a decoded frame to an RGB32 image of the given size through swscale; the context is
// reused while sizes and formats stay the same.
QImage Scale(SwsContext*& context, const AVFrame* frame, QSize size, int flags) {
    context = sws_getCachedContext(
        context, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        size.width(), size.height(), AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
    if (context == nullptr) {
        return {};
    }
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(context, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) {
        return {};
    }
    return image;
}

struct SwsHolder {
    SwsContext* context = nullptr;
    ~SwsHolder() { sws_freeContext(context); }
};

struct FrameHolder {
    AVFrame* frame = av_frame_alloc();
    ~FrameHolder() { av_frame_free(&frame); }
};

class Worker {
public:
    Worker(std::shared_ptr<StreamShared> shared, StreamSettings settings)
        : shared_(std::move(shared)), settings_(std::move(settings)),
          shown_(Text(shared_->address.shown)), interrupt_(&shared_->stop) {}

    void Run() {
        int failures = 0;
        while (!shared_->stop) {
            shared_->PostStatus(FeedTextWords::tr("正在连接 %1").arg(shown_), {});
            bool showed = false;
            int error = 0;
            {
                StreamSession session(interrupt_, settings_.readLimit);
                error = session.Open(shared_->address, settings_.openTimeout);
                if (error == 0) {
                    error = Play(session, showed);
                }
            }
            {
                // A snapshot never shows a picture from before the fault.
                const std::lock_guard lock(shared_->mutex);
                av_frame_unref(shared_->newest);
            }
            if (shared_->stop) {
                break;
            }
            failures = showed ? 1 : failures + 1;
            const milliseconds delay = RetryDelay(failures);
            const QString reason = QStringLiteral("%1 (%2)").arg(
                StreamText(
                    "parklane::StreamSession",
                    StreamFaultText(error, interrupt_.timedOut(), !showed, settings_.readLimit)),
                shown_);
            shared_->PostStatus(
                FeedTextWords::tr("无视频: %1，%2 秒后重试").arg(reason).arg(delay.count() / 1000),
                reason);
            shared_->SleepUntil(Clock::now() + delay);
        }
    }

private:
    // Shows frames until the stream fails or stop is asked; a file starts again at its end.
    int Play(StreamSession& session, bool& showed) {
        const bool live = shared_->address.live();
        const milliseconds wait = live ? settings_.stallTimeout : settings_.openTimeout;
        bool framesThisPass = false;
        PaceClock start;
        QSize reported;
        while (!shared_->stop) {
            const int result = session.Next(held_.frame, wait);
            if (result == AVERROR_EOF && !live && framesThisPass) {
                const int rewound = session.Rewind();
                if (rewound < 0) {
                    return rewound;
                }
                framesThisPass = false;
                start = {};
                continue;
            }
            if (result < 0) {
                return result;
            }
            AVFrame* frame = held_.frame;
            if (!live && !Pace(session.Seconds(frame), start)) {
                av_frame_unref(frame);
                break;
            }
            const QSize size(frame->width, frame->height);
            if (size != reported) {
                reported = size;
                const double rate = session.frameRate();
                shared_->PostStatus(
                    FeedTextWords::tr("正在播放 %1x%2 %3 %4 (%5)")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(Text(session.codecName()),
                             rate > 0 ? QStringLiteral("%1 fps").arg(
                                            rate, 0, 'f', rate == static_cast<int>(rate) ? 0 : 2)
                                      : FeedTextWords::tr("帧率未知"),
                             shown_),
                    {}, true);
            }
            Deliver(frame);
            showed = true;
            framesThisPass = true;
        }
        return 0;
    }

    // When a file's frame time 0 is due on the steady clock; unset until the first frame.
    struct PaceClock {
        bool set = false;
        Clock::time_point zero{};
    };

    // Waits until a file's frame is due; false when stop was asked meanwhile.
    bool Pace(double seconds, PaceClock& start) {
        if (seconds < 0) {
            return !shared_->stop;
        }
        const auto offset =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        const Clock::time_point now = Clock::now();
        // A jump in the file's times (or its first frame) sets the clock anew.
        if (!start.set || start.zero + offset < now - std::chrono::seconds(1) ||
            start.zero + offset > now + std::chrono::seconds(2)) {
            start = {.set = true, .zero = now - offset};
        }
        return shared_->SleepUntil(start.zero + offset);
    }

    void Deliver(AVFrame* frame) {
        QSize target;
        {
            const std::lock_guard lock(shared_->mutex);
            av_frame_unref(shared_->newest);
            av_frame_ref(shared_->newest, frame);
            target = shared_->target;
        }
        if (target.isEmpty()) {
            target = QSize(frame->width, frame->height);
        }
        QImage image = Scale(sws_.context, frame, target, SWS_BILINEAR);
        av_frame_unref(frame);
        if (!image.isNull()) {
            shared_->PostFrame(std::move(image));
        }
    }

    std::shared_ptr<StreamShared> shared_;
    StreamSettings settings_;
    QString shown_;
    StreamInterrupt interrupt_;
    SwsHolder sws_;
    FrameHolder held_;
};

} // namespace

StreamVideoFeed::StreamVideoFeed(StreamSettings settings, QObject* parent)
    : VideoFeed(parent), settings_(std::move(settings)) {
    // FFmpeg's own messages would only repeat on standard error what the video box says.
    av_log_set_level(settings_.verbose ? AV_LOG_ERROR : AV_LOG_QUIET);
}

StreamVideoFeed::~StreamVideoFeed() {
    Stop();
    const Clock::time_point deadline = Clock::now() + StopWait;
    for (const std::shared_ptr<StreamShared>& shared : stopping_) {
        std::unique_lock lock(shared->mutex);
        shared->wake.wait_until(lock, deadline, [&shared] { return shared->finished; });
    }
}

void StreamVideoFeed::SetVideoTemplate(const QString& videoTemplate) {
    settings_.videoTemplate = videoTemplate;
    if (current_ != nullptr) {
        const QString source = source_;
        source_ = QStringLiteral("0");
        SetVideoSource(source);
    }
}

void StreamVideoFeed::SetVideoSource(const QString& ip) {
    const bool playing = current_ != nullptr && playing_;
    if (ip == source_ && playing) {
        return; // the same camera again: the picture goes on
    }
    source_ = ip;
    Stop();
    playing_ = false;
    if (ip == QLatin1String("0")) {
        status_.clear();
        emit StatusChanged(status_);
        emit VideoEnded();
        return;
    }
    const StreamAddressResult resolved =
        ResolveVideoAddress(settings_.videoTemplate.toStdString(), ip.toStdString());
    if (!resolved.ok()) {
        const QString reason = StreamText("parklane::StreamAddress", resolved.error);
        status_ = FeedTextWords::tr("无视频: %1").arg(reason);
        if (settings_.verbose) {
            std::fprintf(stderr, "parklane: video: %s\n", qUtf8Printable(status_));
        }
        emit StatusChanged(status_);
        emit Fault(reason);
        return;
    }
    auto shared = std::make_shared<StreamShared>();
    shared->self = shared;
    shared->address = resolved.address;
    shared->owner = this;
    shared->target = frameSize_;
    current_ = shared;
    ++*workers_;
    std::thread([shared, settings = settings_, workers = workers_] {
        Worker(shared, settings).Run();
        {
            const std::lock_guard lock(shared->mutex);
            shared->finished = true;
        }
        shared->wake.notify_all();
        --*workers;
    }).detach();
}

void StreamVideoFeed::SetFrameSize(QSize size) {
    frameSize_ = size;
    if (current_) {
        const std::lock_guard lock(current_->mutex);
        current_->target = size;
    }
}

void StreamVideoFeed::Stop() {
    if (current_) {
        {
            const std::lock_guard lock(current_->mutex);
            current_->owner = nullptr;
            current_->stop = true;
        }
        current_->wake.notify_all();
        stopping_.push_back(std::move(current_));
        current_.reset();
    }
    std::erase_if(stopping_, [](const std::shared_ptr<StreamShared>& shared) {
        const std::lock_guard lock(shared->mutex);
        return shared->finished;
    });
}

QImage StreamVideoFeed::NewestFrame() const {
    if (!current_) {
        return {};
    }
    AVFrame* frame = nullptr;
    {
        const std::lock_guard lock(current_->mutex);
        if (current_->newest->buf[0] == nullptr) {
            return {};
        }
        frame = av_frame_clone(current_->newest);
    }
    if (frame == nullptr) {
        return {};
    }
    SwsHolder sws;
    QImage image = Scale(sws.context, frame, QSize(frame->width, frame->height),
                         SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT);
    av_frame_free(&frame);
    return image;
}

QString StreamVideoFeed::shownAddress() const {
    return current_ ? Text(current_->address.shown) : QString();
}

void StreamVideoFeed::TakeFrame(const std::shared_ptr<StreamShared>& shared, std::uint64_t epoch) {
    if (shared != current_) {
        return;
    }
    const QImage frame = shared->Take(epoch);
    if (!frame.isNull()) {
        emit FrameReady(frame);
    }
}

void StreamVideoFeed::TakeStatus(const std::shared_ptr<StreamShared>& shared, const QString& status,
                                 const QString& fault, bool playing) {
    if (shared != current_) {
        return;
    }
    status_ = status;
    playing_ = playing;
    if (settings_.verbose) {
        std::fprintf(stderr, "parklane: video: %s\n", qUtf8Printable(status));
    }
    emit StatusChanged(status);
    if (!fault.isEmpty()) {
        emit Fault(fault);
    }
}

} // namespace parklane
