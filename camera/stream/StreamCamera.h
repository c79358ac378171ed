// A camera link with stream video: the video box plays the --video stream, and on a link with
// no camera of its own "手动抓图" takes the stream's newest frame.
#pragma once

#include "CameraSdk.h"
#include "StreamVideoFeed.h"

#include <memory>

namespace parklane {

// The JPEG quality of a snapshot taken from the stream.
inline constexpr int StreamSnapshotQuality = 90;

// Every operation goes to the link. Capture, while the stream is on, encodes its newest frame
// at full size as a JPEG into the buffer; with no stream it goes to the link as well.
class StreamCamera : public CameraSdk {
    Q_OBJECT
public:
    StreamCamera(std::unique_ptr<CameraSdk> link, StreamSettings settings,
                 QObject* parent = nullptr);
    ~StreamCamera() override;

    std::int32_t Connect(const QString& ip, std::int32_t reserved) override;
    void Disconnect(std::int32_t handle) override;
    std::uint8_t Trigger(std::int32_t handle, QString& number, QString& color, QByteArray& picture,
                         std::int32_t capacity, std::int32_t& length) override;
    void OpenGate(std::int32_t handle) override;
    void Configure(std::int32_t handle, std::int32_t a, std::int32_t b) override;
    std::uint8_t Capture(std::int32_t handle, QByteArray& buffer, std::int32_t capacity,
                         std::int32_t& length) override;
    void SerialSend(std::int32_t handle, const std::uint8_t* data, std::int32_t count) override;

    StreamVideoFeed* feed() const { return feed_; }
    CameraSdk* link() const { return link_.get(); }

private:
    std::unique_ptr<CameraSdk> link_;
    StreamVideoFeed* feed_;
};

// The snapshot of a stream frame: a JPEG at StreamSnapshotQuality written to the start of the
// buffer; throws CameraError when there is no frame yet or the JPEG does not fit.
std::int32_t WriteStreamSnapshot(const QImage& frame, const QString& address, QByteArray& buffer,
                                 std::int32_t capacity);

} // namespace parklane
