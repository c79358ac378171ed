// The lane links the console and lanectl can run on, by their link addresses.
#include "camera/links/CameraLinks.h"

#include "camera/links/DeviceLink.h"
#include "camera/plugin/PluginCamera.h"
#include "camera/virtual/VirtualCamera.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>

namespace parklane {

namespace {

struct LinksTextWords {
    Q_DECLARE_TR_FUNCTIONS(parklane::CameraLinks)
};

} // namespace

// Builds the line for each kind of address, and an option is applied only when it is set. The
// virtual camera takes its car interval in whole milliseconds, rounded, so 2.5 seconds becomes
// 2500 ms. A TCP address and a serial address both get a DeviceLink. A plugin falls back to
// DefaultPluginHost() when no host is given.
std::unique_ptr<ByteLine> CreateLaneLink(const LinkAddress& address, const LinkOptions& options) {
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
        return camera;
    }
    case LinkAddress::Kind::Tcp:
    case LinkAddress::Kind::Serial: {
        auto line = std::make_unique<DeviceLink>(address);
        if (options.connectTimeout) {
            line->setConnectTimeout(*options.connectTimeout);
        }
        return line;
    }
    case LinkAddress::Kind::Plugin: {
        PluginSettings settings;
        settings.host = options.pluginHost.isEmpty() ? DefaultPluginHost() : options.pluginHost;
        settings.plugin = QString::fromStdString(address.plugin);
        settings.config = QString::fromStdString(address.config);
        if (options.pluginCallTimeout) {
            settings.callTimeout = *options.pluginCallTimeout;
        }
        return std::make_unique<PluginCamera>(std::move(settings));
    }
    }
    // Reached only when kind holds a value that none of the cases above names.
    return nullptr;
}

// Nothing is caught here, so whatever ParseLinkAddress throws reaches the caller before any link
// is made.
std::unique_ptr<ByteLine> CreateLaneLink(const QString& link, const LinkOptions& options) {
    return CreateLaneLink(ParseLinkAddress(link.toStdString()), options);
}

// The TCP title names only the port, because the host comes from the IP given to Open later.
QString LinkTitle(const LinkAddress& address) {
    switch (address.kind) {
    case LinkAddress::Kind::Virtual:
        return LinksTextWords::tr("虚拟摄像机");
    case LinkAddress::Kind::Tcp:
        return LinksTextWords::tr("TCP 串口服务器 端口 %1").arg(address.port);
    case LinkAddress::Kind::Serial:
        return LinksTextWords::tr("串口 %1 %2 %3")
            .arg(QString::fromStdString(address.device))
            .arg(address.baud)
            .arg(QString::fromStdString(SerialFormatText(address)));
    case LinkAddress::Kind::Plugin:
        return LinksTextWords::tr("摄像机插件 %1").arg(QString::fromStdString(address.plugin));
    }
    return {};
}

} // namespace parklane
