// The cameras the console can run on, by their --link names.
#include "CameraLinks.h"

#include "VirtualCamera.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace parklane {

CameraLink CreateCameraLink(const QString& link, const LinkOptions& options) {
    if (link == QLatin1String("virtual")) {
        auto camera = std::make_unique<VirtualCamera>();
        if (options.carIntervalSeconds) {
            camera->setCarInterval(
                std::chrono::milliseconds(std::llround(*options.carIntervalSeconds * 1000.0)));
        }
        CameraLink result;
        result.video = camera->videoFeed();
        result.sdk = std::move(camera);
        return result;
    }
    throw std::invalid_argument(QStringLiteral("link %1 is not available").arg(link).toStdString());
}

} // namespace parklane
