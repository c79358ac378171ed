// Choosing the camera behind the console from the --link option.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace parklane {

class CameraSdk;
class VideoFeed;

struct LinkOptions {
    // Seconds between cars that drive up to the virtual camera by themselves; 0 turns them off.
    std::optional<double> carIntervalSeconds;
};

struct CameraLink {
    std::unique_ptr<CameraSdk> sdk;
    VideoFeed* video = nullptr; // owned by sdk; null when the link has no video
};

// Builds the camera named by a --link value: "virtual", "tcp[:PORT]" (a serial device server at
// the typed IP) or "serial:DEVICE[,BAUD]" (a local serial port, 8N1). Throws std::invalid_argument
// with a text for the operator when the link is not available.
CameraLink CreateCameraLink(const QString& link, const LinkOptions& options);

} // namespace parklane
