// The stream video client: plays the camera's RTSP, HTTP MJPEG or file stream in the video box,
// decoding on a thread of its own, and gives the newest frame for snapshots.
#pragma once

#include "camera/VideoFeed.h"
#include "camera/stream/StreamAddress.h"
#include "camera/stream/StreamSession.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace parklane {

struct StreamShared;

struct StreamSettings {
    // The --video template; {ip} is replaced by the camera address given as VideoSource.
    QString videoTemplate;
    // Each state change is also written to standard error.
    bool verbose = false;
    // Longest wait for a stream to open, and for the next packet of a live stream.
    std::chrono::milliseconds openTimeout{5000};
    std::chrono::milliseconds stallTimeout{3000};
    // Most bytes read to open the stream, and to get each frame, before it is refused.
    std::int64_t readLimit = MaxStreamReadBytes;
};

// While VideoSource names a camera, a worker thread opens the stream, demuxes and decodes it,
// scales each frame straight to the box's size and hands over the newest; frames the window
// has not taken yet are replaced, never queued. A stream that fails or stops is retried by
// itself (RetryDelay). The window's thread never waits on the network or the decoder: "0"
// ends the worker, and destroying the feed waits for it at most StopWait.
class StreamVideoFeed : public VideoFeed {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds StopWait{200};

    explicit StreamVideoFeed(StreamSettings settings, QObject* parent = nullptr);
    ~StreamVideoFeed() override;

    void SetVideoSource(const QString& ip) override;
    void SetFrameSize(QSize size) override;
    // Plays from this template from now on: a stream being played starts again from it.
    void SetVideoTemplate(const QString& videoTemplate);

    // The state for the operator: connecting, playing (size, codec, frame rate) or retrying and
    // why; empty while no stream is asked for.
    QString status() const { return status_; }
    // True while VideoSource names a camera (the stream may still be connecting or retrying).
    bool streaming() const { return current_ != nullptr; }
    // The newest decoded frame at the stream's own size, or a null image when none has come.
    QImage NewestFrame() const;
    // The address being played, as shown to the operator.
    QString shownAddress() const;
    // Worker threads still running, including ones told to stop that have not finished yet.
    int runningWorkers() const { return workers_->load(); }

private:
    friend struct StreamShared;
    void Stop();
    void TakeFrame(const std::shared_ptr<StreamShared>& shared, std::uint64_t epoch);
    void TakeStatus(const std::shared_ptr<StreamShared>& shared, const QString& status,
                    const QString& fault, bool playing);

    StreamSettings settings_;
    QString source_ = QStringLiteral("0");
    QSize frameSize_;
    QString status_;
    bool playing_ = false; // the status says that frames are shown
    std::shared_ptr<StreamShared> current_;
    std::vector<std::shared_ptr<StreamShared>> stopping_;
    std::shared_ptr<std::atomic<int>> workers_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace parklane
