// Camera operations around stream video, and snapshots from the stream.
#include "StreamCamera.h"

#include "JpegImage.h"

#include <algorithm>
#include <cstring>

namespace parklane {

StreamCamera::StreamCamera(std::unique_ptr<CameraSdk> link, StreamSettings settings,
                           QObject* parent)
    : CameraSdk(parent), link_(std::move(link)),
      feed_(new StreamVideoFeed(std::move(settings), this)) {
    // The link already delivers its events queued; they pass on as they come.
    connect(link_.get(), &CameraSdk::Plate, this, &CameraSdk::Plate);
    connect(link_.get(), &CameraSdk::TransSerialPort, this, &CameraSdk::TransSerialPort);
}

StreamCamera::~StreamCamera() = default;

std::int32_t StreamCamera::Connect(const QString& ip, std::int32_t reserved) {
    return link_->Connect(ip, reserved);
}

void StreamCamera::Disconnect(std::int32_t handle) {
    link_->Disconnect(handle);
}

std::uint8_t StreamCamera::Trigger(std::int32_t handle, QString& number, QString& color,
                                   QByteArray& picture, std::int32_t capacity,
                                   std::int32_t& length) {
    // Recognising a plate is the camera's work: the stream cannot do it.
    return link_->Trigger(handle, number, color, picture, capacity, length);
}

void StreamCamera::OpenGate(std::int32_t handle) {
    link_->OpenGate(handle);
}

void StreamCamera::Configure(std::int32_t handle, std::int32_t a, std::int32_t b) {
    link_->Configure(handle, a, b);
}

std::uint8_t StreamCamera::Capture(std::int32_t handle, QByteArray& buffer, std::int32_t capacity,
                                   std::int32_t& length) {
    if (!feed_->streaming()) {
        return link_->Capture(handle, buffer, capacity, length);
    }
    length = WriteStreamSnapshot(feed_->NewestFrame(), feed_->shownAddress(), buffer, capacity);
    return 1;
}

void StreamCamera::SerialSend(std::int32_t handle, const std::uint8_t* data, std::int32_t count) {
    link_->SerialSend(handle, data, count);
}

std::int32_t WriteStreamSnapshot(const QImage& frame, const QString& address, QByteArray& buffer,
                                 std::int32_t capacity) {
    if (frame.isNull()) {
        throw CameraError(QStringLiteral("手动抓图失败: 视频流还没有画面 (%1)").arg(address));
    }
    const QByteArray jpeg = EncodeJpeg(frame, StreamSnapshotQuality);
    if (jpeg.isEmpty()) {
        throw CameraError(QStringLiteral("手动抓图失败: %1x%2 的画面无法编码为 JPEG")
                              .arg(frame.width())
                              .arg(frame.height()));
    }
    const qsizetype room = std::min<qsizetype>(capacity, buffer.size());
    if (jpeg.size() > room) {
        // A cut JPEG would be a broken picture file: nothing is written.
        throw CameraError(
            QStringLiteral("手动抓图失败: %1x%2 的画面编码后有 %3 字节，抓图缓冲区只有 %4 字节")
                .arg(frame.width())
                .arg(frame.height())
                .arg(jpeg.size())
                .arg(std::max<qsizetype>(room, 0)));
    }
    std::memcpy(buffer.data(), jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
    return static_cast<std::int32_t>(jpeg.size());
}

} // namespace parklane
