// Building the lane link behind the console and lanectl from a link address.
#pragma once

#include "camera/LaneLink.h"
#include "camera/links/LinkAddress.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace parklane {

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
};

// The lane link at an address: its byte line, and the camera behind it where the link has one
// (the virtual camera and a plugin do; a TCP or serial line does not). Nothing is opened until
// Open.
std::unique_ptr<ByteLine> CreateLaneLink(const LinkAddress& address, const LinkOptions& options);
// The same from a --link text ("virtual", "tcp[:PORT]", "serial:DEVICE[,BAUD[,8N1]]",
// "plugin:PATH[,CONFIG]"). Throws LinkAddressError (a std::invalid_argument) with a text for the
// operator.
std::unique_ptr<ByteLine> CreateLaneLink(const QString& link, const LinkOptions& options);

// The link's name for the operator: "虚拟摄像机", "TCP 服务器 端口 4001", "串口 /dev/ttyUSB0 9600
// 8N1".
QString LinkTitle(const LinkAddress& address);

} // namespace parklane
