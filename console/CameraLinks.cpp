// The cameras the console can run on, by their --link names.
#include "CameraLinks.h"

#include "DeviceLink.h"
#include "VirtualCamera.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace parklane {

// The link's form is tried in order: exactly "virtual", then "tcp" or "tcp:PORT", then "serial:…".
// Anything else throws. Only the virtual camera has a video feed; the other links return a null
// video.
CameraLink CreateCameraLink(const QString& link, const LinkOptions& options) {
    if (link == QLatin1String("virtual")) {
        auto camera = std::make_unique<VirtualCamera>();
        // An unset interval keeps the camera's own. The seconds are rounded to whole milliseconds,
        // so 2.5 gives 2500 ms.
        if (options.carIntervalSeconds) {
            camera->setCarInterval(
                std::chrono::milliseconds(std::llround(*options.carIntervalSeconds * 1000.0)));
        }
        CameraLink result;
        // The feed pointer is taken before the camera is moved into sdk; the camera still owns the
        // feed.
        result.video = camera->videoFeed();
        result.sdk = std::move(camera);
        return result;
    }
    if (link == QLatin1String("tcp") || link.startsWith(QLatin1String("tcp:"))) {
        quint16 port = DefaultSerialServerPort;
        // "tcp" and "tcp:" both use the default port. Only text after "tcp:" is read as a port:
        // "tcp:502" gives 502, while "tcp:0", "tcp:x" and "tcp:70000" throw.
        if (link.size() > 4) {
            bool ok = false;
            const uint value = link.mid(4).toUInt(&ok);
            if (!ok || value == 0 || value > 65535) {
                throw std::invalid_argument(
                    QStringLiteral("link %1: the port must be a number from 1 to 65535")
                        .arg(link)
                        .toStdString());
            }
            port = static_cast<quint16>(value);
        }
        return CameraLink{MakeTcpLink(port), nullptr};
    }
    if (link.startsWith(QLatin1String("serial:"))) {
        const QString rest = link.mid(7);
        // The device is the text before the first comma: "serial:/dev/ttyUSB0,19200" gives
        // /dev/ttyUSB0 at 19200 baud. Everything after that comma must be one number, so a
        // trailing ",8N1" is refused.
        const QString device = rest.section(QLatin1Char(','), 0, 0);
        qint32 baud = DefaultSerialBaud;
        if (rest.contains(QLatin1Char(','))) {
            bool ok = false;
            baud = rest.section(QLatin1Char(','), 1).toInt(&ok);
            if (!ok || baud <= 0) {
                throw std::invalid_argument(
                    QStringLiteral("link %1: the baud rate must be a positive number")
                        .arg(link)
                        .toStdString());
            }
        }
        // Checked after the baud rate, so "serial:,x" reports the baud rate rather than the
        // missing device.
        if (device.isEmpty()) {
            throw std::invalid_argument(
                QStringLiteral("link %1 names no serial device: serial:DEVICE[,BAUD]")
                    .arg(link)
                    .toStdString());
        }
        return CameraLink{MakeSerialLink(device, baud), nullptr};
    }
    throw std::invalid_argument(
        QStringLiteral("link %1 is not available: use virtual, tcp[:PORT] or serial:DEVICE[,BAUD]")
            .arg(link)
            .toStdString());
}

} // namespace parklane
