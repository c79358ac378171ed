// The camera SDK contract: seven operations and two events, whatever link is behind them.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace parklane {

// A failing camera operation. Its text (UTF-8) is the failure's description, shown to the
// operator as it stands.
class CameraError : public std::runtime_error {
public:
    explicit CameraError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The seventeen parameters of a recognised plate. The pictures are owned copies; a length of
// 0 or less means no picture, and no reader may go past the end of the array.
struct PlateEvent {
    QString ip;
    QString number;
    QString color;
    QByteArray picture; // full scene JPEG
    std::int32_t pictureLength = 0;
    QByteArray closeUp; // plate close-up JPEG
    std::int32_t closeUpLength = 0;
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

// The text of every operation on a handle that is not open, on every camera.
inline const QString NotConnectedText = QStringLiteral("未连接摄像机");
// The text of a send while the connection is still being made.
inline const QString ConnectingText = QStringLiteral("正在连接…");

// Where a camera's one connection stands.
enum class LinkState {
    Closed,       // no connection: never connected, or "断开"
    Connecting,   // "连接" pressed, the line is being opened
    Open,         // bytes go out and come in
    Lost,         // the line went away (reason says why); a reconnect follows
    Reconnecting, // waiting for, or making, the next attempt to open the line again
};

// What the status bar shows of a camera's link.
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

// Refuses a byte count below zero, or bytes without an address, with the same text on every
// camera. A count of zero is no error: nothing is sent.
void CheckSendArguments(const std::uint8_t* data, std::int32_t count);

// The capacity of every picture buffer handed to Trigger and Capture: one mebibyte.
inline constexpr std::int32_t PictureCapacity = 0x100000;

// A camera as the console sees it. Every operation either succeeds or throws CameraError.
// Events are delivered queued, on the thread that owns the object, and never from inside the
// operation that caused them.
class CameraSdk : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CameraSdk() override = default;

    // Opens a connection to the camera at ip; returns its handle (0 when none was opened).
    virtual std::int32_t Connect(const QString& ip, std::int32_t reserved) = 0;
    virtual void Disconnect(std::int32_t handle) = 0;
    // Asks for a recognition now; the results are for the caller to ignore.
    virtual std::uint8_t Trigger(std::int32_t handle, QString& number, QString& color,
                                 QByteArray& picture, std::int32_t capacity,
                                 std::int32_t& length) = 0;
    virtual void OpenGate(std::int32_t handle) = 0;
    virtual void Configure(std::int32_t handle, std::int32_t a, std::int32_t b) = 0;
    // Takes a snapshot into buffer; status 1 with length > 0 means buffer starts with a JPEG of
    // that many bytes. Never writes more than capacity bytes.
    virtual std::uint8_t Capture(std::int32_t handle, QByteArray& buffer, std::int32_t capacity,
                                 std::int32_t& length) = 0;
    // Sends the bytes on the camera's pass-through serial port.
    virtual void SerialSend(std::int32_t handle, const std::uint8_t* data, std::int32_t count) = 0;

    // The state of the camera's one connection, with the byte counts as they are now.
    virtual LinkStatus linkStatus() const { return status_; }

signals:
    void Plate(const parklane::PlateEvent& event);
    void TransSerialPort(const QString& ip, const QByteArray& data);
    // The link's state, reason, attempt or stall changed (byte counts change without it).
    void LinkStatusChanged();

protected:
    // Sets the state and reason and signals the change when anything but the counts changed.
    void SetLinkState(LinkState state, const QString& reason = {});
    LinkStatus status_;
};

} // namespace parklane

Q_DECLARE_METATYPE(parklane::PlateEvent)
Q_DECLARE_METATYPE(parklane::LinkState)
