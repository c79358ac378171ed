// The cameras the console and lanectl can run on, by their link addresses.
#include "CameraLinks.h"
#include "SdkLine.h"

#include "DeviceLink.h"
#include "PluginCamera.h"
#include "VirtualCamera.h"

#include <chrono>
#include <cmath>

namespace parklane {

CameraLink CreateCameraLink(const LinkAddress& address, const LinkOptions& options) {
    CameraLink result;
    switch (address.kind) {
    case LinkAddress::Kind::Virtual: {
        auto camera = std::make_unique<VirtualCamera>();
        if (options.carIntervalSeconds) {
            camera->setCarInterval(
                std::chrono::milliseconds(std::llround(*options.carIntervalSeconds * 1000.0)));
        }
        if (options.misreadRate) {
            camera->setMisreadRate(*options.misreadRate);
        }
        result.video = camera->videoFeed();
        result.sdk = std::move(camera);
        break;
    }
    case LinkAddress::Kind::Tcp:
    case LinkAddress::Kind::Serial: {
        auto line = std::make_unique<DeviceLink>(address);
        if (options.connectTimeout) {
            line->setConnectTimeout(*options.connectTimeout);
        }
        result.sdk = std::move(line);
        break;
    }
    case LinkAddress::Kind::Plugin: {
        PluginSettings settings;
        settings.host = options.pluginHost.isEmpty() ? DefaultPluginHost() : options.pluginHost;
        settings.plugin = QString::fromStdString(address.plugin);
        settings.config = QString::fromStdString(address.config);
        if (options.pluginCallTimeout) {
            settings.callTimeout = *options.pluginCallTimeout;
        }
        result.sdk = std::make_unique<PluginCamera>(std::move(settings));
        break;
    }
    }
    if (options.wrap) {
        result = options.wrap(std::move(result), address);
    }
    return result;
}

CameraLink CreateCameraLink(const QString& link, const LinkOptions& options) {
    return CreateCameraLink(ParseLinkAddress(link.toStdString()), options);
}

namespace {

// The adapted camera and the line over it, owned together.
class OwnedSdkLine : public SdkLine {
public:
    explicit OwnedSdkLine(CameraLink link)
        : SdkLine(link.sdk.get(), link.video), link_(std::move(link)) {}
    ~OwnedSdkLine() override {
        // The line's connections to the camera go before the camera does.
        disconnect(link_.sdk.get(), nullptr, this, nullptr);
    }

private:
    CameraLink link_;
};

} // namespace

std::unique_ptr<ByteLine> CreateLaneLink(const LinkAddress& address, const LinkOptions& options) {
    return std::make_unique<OwnedSdkLine>(CreateCameraLink(address, options));
}

QString LinkTitle(const LinkAddress& address) {
    switch (address.kind) {
    case LinkAddress::Kind::Virtual:
        return QStringLiteral("虚拟摄像机");
    case LinkAddress::Kind::Tcp:
        return QStringLiteral("TCP 串口服务器 端口 %1").arg(address.port);
    case LinkAddress::Kind::Serial:
        return QStringLiteral("串口 %1 %2 %3")
            .arg(QString::fromStdString(address.device))
            .arg(address.baud)
            .arg(QString::fromStdString(SerialFormatText(address)));
    case LinkAddress::Kind::Plugin:
        return QStringLiteral("摄像机插件 %1").arg(QString::fromStdString(address.plugin));
    }
    return {};
}

SelectableCamera::SelectableCamera(const LinkAddress& address, LinkOptions options, QObject* parent)
    : CameraSdk(parent), options_(std::move(options)), feed_(*this) {
    SetLink(address);
}

SelectableCamera::~SelectableCamera() {
    feed_.Follow(nullptr);
}

void SelectableCamera::SetLink(const LinkAddress& address) {
    feed_.Follow(nullptr);
    if (link_.sdk) {
        link_.sdk->disconnect(this);
    }
    link_ = CreateCameraLink(address, options_);
    address_ = address;
    CameraSdk* sdk = link_.sdk.get();
    connect(sdk, &CameraSdk::Plate, this, &CameraSdk::Plate);
    connect(sdk, &CameraSdk::TransSerialPort, this, &CameraSdk::TransSerialPort);
    connect(sdk, &CameraSdk::LinkStatusChanged, this, &CameraSdk::LinkStatusChanged);
    feed_.Follow(link_.video);
    emit LinkStatusChanged();
}

std::int32_t SelectableCamera::Connect(const QString& ip, std::int32_t reserved) {
    return link_.sdk->Connect(ip, reserved);
}

void SelectableCamera::Disconnect(std::int32_t handle) {
    link_.sdk->Disconnect(handle);
}

std::uint8_t SelectableCamera::Trigger(std::int32_t handle, QString& number, QString& color,
                                       QByteArray& picture, std::int32_t capacity,
                                       std::int32_t& length) {
    return link_.sdk->Trigger(handle, number, color, picture, capacity, length);
}

void SelectableCamera::OpenGate(std::int32_t handle) {
    link_.sdk->OpenGate(handle);
}

void SelectableCamera::Configure(std::int32_t handle, std::int32_t a, std::int32_t b) {
    link_.sdk->Configure(handle, a, b);
}

std::uint8_t SelectableCamera::Capture(std::int32_t handle, QByteArray& buffer,
                                       std::int32_t capacity, std::int32_t& length) {
    return link_.sdk->Capture(handle, buffer, capacity, length);
}

void SelectableCamera::SerialSend(std::int32_t handle, const std::uint8_t* data,
                                  std::int32_t count) {
    link_.sdk->SerialSend(handle, data, count);
}

LinkStatus SelectableCamera::linkStatus() const {
    return link_.sdk->linkStatus();
}

void SelectableCamera::Feed::SetVideoSource(const QString& ip) {
    ip_ = ip;
    if (source_) {
        source_->SetVideoSource(ip);
    } else {
        emit VideoEnded();
    }
}

void SelectableCamera::Feed::Follow(VideoFeed* source) {
    if (source_) {
        source_->SetVideoSource(QStringLiteral("0"));
        source_->disconnect(this);
    }
    source_ = source;
    emit VideoEnded();
    emit StatusChanged(QString());
    if (source_) {
        // Everything the video box hears from a feed, so that a stream's state and the reason
        // it has no picture reach the box, and its frames come at the box's size.
        connect(source_, &VideoFeed::FrameReady, this, &VideoFeed::FrameReady);
        connect(source_, &VideoFeed::VideoEnded, this, &VideoFeed::VideoEnded);
        connect(source_, &VideoFeed::StatusChanged, this, &VideoFeed::StatusChanged);
        connect(source_, &VideoFeed::Fault, this, &VideoFeed::Fault);
        source_->SetFrameSize(frameSize_);
        source_->SetVideoSource(ip_);
    }
}

void SelectableCamera::Feed::SetFrameSize(QSize size) {
    frameSize_ = size;
    if (source_) {
        source_->SetFrameSize(size);
    }
}

} // namespace parklane
