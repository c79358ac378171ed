// Putting stream video on a camera link.
#include "StreamVideoLink.h"

#include "StreamCamera.h"

namespace parklane {

CameraLink AddStreamVideo(CameraLink link, const QString& linkName, StreamSettings settings) {
    const bool hasCamera = !linkName.startsWith(QLatin1String("tcp")) &&
                           !linkName.startsWith(QLatin1String("serial:"));
    CameraLink result;
    if (hasCamera) {
        // The feed belongs to the camera object, as the camera's own video does.
        result.video = new StreamVideoFeed(std::move(settings), link.sdk.get());
        result.sdk = std::move(link.sdk);
    } else {
        auto camera = std::make_unique<StreamCamera>(std::move(link.sdk), std::move(settings));
        result.video = camera->feed();
        result.sdk = std::move(camera);
    }
    return result;
}

} // namespace parklane
