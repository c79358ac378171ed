// Building the camera behind the console and lanectl from a link address, and the camera whose
// link the operator can change while the window runs.
#pragma once

#include "CameraSdk.h"
#include "LaneLink.h"
#include "LinkAddress.h"
#include "VideoFeed.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace parklane {

struct CameraLink {
    std::unique_ptr<CameraSdk> sdk;
    VideoFeed* video = nullptr; // owned by sdk; null when the link has no video
};

struct LinkOptions {
    // Seconds between cars that drive up to the virtual camera by themselves; 0 turns them off.
    std::optional<double> carIntervalSeconds;
    // The share of plates, 0 to 1, that the virtual camera misreads; none by default.
    std::optional<double> misreadRate;
    // How long a TCP connect may take before it counts as failed.
    std::optional<std::chrono::milliseconds> connectTimeout;
    // The camera plugin host program; DefaultPluginHost() when empty.
    QString pluginHost;
    // How long a plugin may take over one call; DefaultPluginCallTimeout when none.
    std::optional<std::chrono::milliseconds> pluginCallTimeout;
    // Applied to every camera built at an address, e.g. to put a stream in its video box.
    std::function<CameraLink(CameraLink, const LinkAddress&)> wrap;
};

// Builds the camera at a link address. Nothing is opened until Connect.
CameraLink CreateCameraLink(const LinkAddress& address, const LinkOptions& options);
// The same from a --link text ("virtual", "tcp[:PORT]", "serial:DEVICE[,BAUD[,8N1]]",
// "plugin:PATH[,CONFIG]"). Throws
// LinkAddressError (a std::invalid_argument) with a text for the operator.
CameraLink CreateCameraLink(const QString& link, const LinkOptions& options);

// The lane link at an address: its byte line, and the camera behind it where the link has one.
// Nothing is opened until Open.
std::unique_ptr<ByteLine> CreateLaneLink(const LinkAddress& address, const LinkOptions& options);

// The link's name for the operator: "虚拟摄像机", "TCP 服务器 端口 4001", "串口 /dev/ttyUSB0 9600
// 8N1".
QString LinkTitle(const LinkAddress& address);

// A camera that stands for whichever link is chosen now. Operations and events pass through to
// it; SetLink puts another link in its place (the caller disconnects first). Its video feed
// follows the chosen link and shows nothing on links without video.
class SelectableCamera : public CameraSdk {
    Q_OBJECT
public:
    SelectableCamera(const LinkAddress& address, LinkOptions options, QObject* parent = nullptr);
    ~SelectableCamera() override;

    // Builds the camera at address in place of the current one, which is closed and dropped.
    void SetLink(const LinkAddress& address);
    const LinkAddress& address() const { return address_; }
    CameraSdk* current() const { return link_.sdk.get(); }
    VideoFeed* videoFeed() { return &feed_; }

    std::int32_t Connect(const QString& ip, std::int32_t reserved) override;
    void Disconnect(std::int32_t handle) override;
    std::uint8_t Trigger(std::int32_t handle, QString& number, QString& color, QByteArray& picture,
                         std::int32_t capacity, std::int32_t& length) override;
    void OpenGate(std::int32_t handle) override;
    void Configure(std::int32_t handle, std::int32_t a, std::int32_t b) override;
    std::uint8_t Capture(std::int32_t handle, QByteArray& buffer, std::int32_t capacity,
                         std::int32_t& length) override;
    void SerialSend(std::int32_t handle, const std::uint8_t* data, std::int32_t count) override;
    LinkStatus linkStatus() const override;

private:
    class Feed : public VideoFeed {
    public:
        explicit Feed(SelectableCamera& owner) : owner_(owner) {}
        void SetVideoSource(const QString& ip) override;
        void SetFrameSize(QSize size) override;
        void Follow(VideoFeed* source);

    private:
        SelectableCamera& owner_;
        QPointer<VideoFeed> source_;
        QString ip_ = QStringLiteral("0");
        QSize frameSize_;
    };

    LinkOptions options_;
    LinkAddress address_;
    CameraLink link_;
    Feed feed_;
};

} // namespace parklane
