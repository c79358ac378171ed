// The built-in camera of a machine with no camera: its lane runs on its serial line.
#pragma once

#include "CameraSdk.h"
#include "VideoFeed.h"

namespace parklane {

class VirtualCamera : public CameraSdk {
    Q_OBJECT
public:
    explicit VirtualCamera(QObject* parent = nullptr);
    ~VirtualCamera() override;

    std::int32_t Connect(const QString& ip, std::int32_t reserved) override;
    void Disconnect(std::int32_t handle) override;
    std::uint8_t Trigger(std::int32_t handle, QString& number, QString& color, QByteArray& picture,
                         std::int32_t capacity, std::int32_t& length) override;
    void OpenGate(std::int32_t handle) override;
    void Configure(std::int32_t handle, std::int32_t a, std::int32_t b) override;
    std::uint8_t Capture(std::int32_t handle, QByteArray& buffer, std::int32_t capacity,
                         std::int32_t& length) override;
    void SerialSend(std::int32_t handle, const std::uint8_t* data, std::int32_t count) override;

    // The live picture of this camera's lane, for the video client.
    VideoFeed* videoFeed();
};

} // namespace parklane
