// Stream video on any lane link: the video box plays the --video stream, and on a link with no
// camera of its own "手动抓图" takes the stream's newest frame.
#pragma once

#include "camera/LaneLink.h"
#include "camera/stream/StreamVideoFeed.h"

#include <memory>

namespace parklane {

// The JPEG quality of a snapshot taken from the stream.
inline constexpr int StreamSnapshotQuality = 90;
// The largest snapshot taken from the stream: one mebibyte, the size of the console's snapshot
// buffer.
inline constexpr qsizetype StreamSnapshotCapacity = 0x100000;

// The link with the stream as its video. The line is the link's own. Its camera is the link's
// camera with the stream in place of the camera's video; on a link without a camera (a TCP or
// serial line) it is a camera of video alone: snapshots come from the stream while it plays, and
// a recognition or the gate output fails with a text that says the link has no camera.
class StreamCamera : public ByteLine {
    Q_OBJECT
public:
    StreamCamera(std::unique_ptr<ByteLine> link, StreamSettings settings,
                 QObject* parent = nullptr);
    ~StreamCamera() override;

    void Open(const QString& ip, Done done) override;
    void Close(Done done) override;
    void Send(const QByteArray& bytes, Done done) override;
    LinkStatus status() const override;
    Camera* camera() override;

    StreamVideoFeed* feed() const { return feed_; }
    ByteLine* link() const { return link_.get(); }

private:
    class Lens;

    std::unique_ptr<ByteLine> link_;
    StreamVideoFeed* feed_;
    std::unique_ptr<Lens> lens_;
};

// The snapshot of a stream frame: a JPEG at StreamSnapshotQuality of at most capacity bytes;
// throws CameraError when there is no frame yet or the JPEG does not fit.
QByteArray StreamSnapshot(const QImage& frame, const QString& address,
                          qsizetype capacity = StreamSnapshotCapacity);

} // namespace parklane
