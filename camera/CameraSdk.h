// The camera SDK contract: seven operations and two events, whatever link is behind them.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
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
};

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

signals:
    void Plate(const parklane::PlateEvent& event);
    void TransSerialPort(const QString& ip, const QByteArray& data);
};

} // namespace parklane

Q_DECLARE_METATYPE(parklane::PlateEvent)
