// What every link and camera speaks of: failures, plate events, and where a connection stands.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace parklane {

// A failing camera operation. Its text (UTF-8) is the failure's description, shown to the
// operator as it stands.
class CameraError : public std::runtime_error {
public:
    explicit CameraError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The seventeen parameters of a recognised plate. Each picture is the JPEG's bytes, owned; an
// empty array means no picture.
struct PlateEvent {
    QString ip;
    QString number;
    QString color;
    QByteArray picture; // full scene JPEG
    QByteArray closeUp; // plate close-up JPEG
    std::int32_t speed = 0;
    std::int32_t capTime = 0;
    std::int32_t reserved1 = 0;
    std::int32_t reserved2 = 0;
    float plateConfidence = 0.0F;
    std::int32_t vehicleColor = 0;
    std::int32_t plateType = 0;
    std::int32_t vehicleDir = 0;
    std::int32_t alarmType = 0;
    // Not one of the seventeen: the plate the car really carries, where the camera knows it.
    // Only the virtual camera does (it drew the plate); every other camera leaves it empty.
    std::optional<QString> truePlate;
    // Not one of the seventeen either: plate events that the link skipped just before this one,
    // because the console had not yet taken the ones before them (a burst from the camera).
    std::int32_t skippedBefore = 0;
};

// The text of every request while no connection is open, on every link, and of a send while the
// connection is still being made: as written (Chinese), and in the console's language.
inline constexpr char NotConnectedSource[] =
    QT_TRANSLATE_NOOP("parklane::LaneLink", "未连接摄像机");
inline constexpr char ConnectingSource[] = QT_TRANSLATE_NOOP("parklane::LaneLink", "正在连接…");
inline const QString NotConnectedText = QString::fromUtf8(NotConnectedSource);
inline const QString ConnectingText = QString::fromUtf8(ConnectingSource);
inline QString NotConnectedMessage() {
    return QCoreApplication::translate("parklane::LaneLink", NotConnectedSource);
}
inline QString ConnectingMessage() {
    return QCoreApplication::translate("parklane::LaneLink", ConnectingSource);
}

// The failure of a camera's request on a link that reaches the lane's serial line without a
// camera: link is the link's status text, request what the operator asked for ("手动补拍").
inline QString NoCameraText(const QString& link, const QString& request) {
    return QCoreApplication::translate("parklane::LaneLink",
                                       "%1 只连到串口设备，没有摄像机，不支持%2")
        .arg(link, request);
}

// Where a link's one connection stands.
enum class LinkState {
    Closed,       // no connection: never connected, or "断开"
    Connecting,   // "连接" pressed, the line is being opened
    Open,         // bytes go out and come in
    Lost,         // the line went away (reason says why); a reconnect follows
    Reconnecting, // waiting for, or making, the next attempt to open the line again
};

// What the status bar shows of a link.
struct LinkStatus {
    QString link; // e.g. "TCP 192.168.1.100:4001", "串口 /dev/ttyUSB0 9600 8N1"
    LinkState state = LinkState::Closed;
    QString reason;       // why the line was lost or could not be opened; empty otherwise
    int attempt = 0;      // the reconnect attempt that comes next (1, 2, …) while reconnecting
    QDateTime retryAt;    // when that attempt starts
    bool stalled = false; // bytes written have not gone out for a while
    bool counts = false;  // the link counts its bytes (a real line)
    quint64 received = 0; // bytes received since the link was made
    quint64 sent = 0;     // bytes handed to the line since the link was made
};

// Sets the state and reason; the attempt and its time go with any state but Reconnecting, the
// stall with any state but Open. True when anything but the counts changed, for the caller to
// signal.
bool SetLinkState(LinkStatus& status, LinkState state, const QString& reason = {});

} // namespace parklane

Q_DECLARE_METATYPE(parklane::PlateEvent)
Q_DECLARE_METATYPE(parklane::LinkState)
