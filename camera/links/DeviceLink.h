// Camera links that reach the lane's serial line without a camera: a serial device server over
// TCP, or a local serial port. Only the serial operations have something behind them.
#pragma once

#include "CameraSdk.h"

#include <QIODevice>
#include <QSerialPort>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace parklane {

// Opens the byte stream behind one connection, or throws CameraError saying why it could not.
using DeviceOpener = std::function<std::unique_ptr<QIODevice>(const QString& ip)>;

// A CameraSdk whose serial line is a byte stream (a TCP socket or a serial port). Every block
// read from the stream becomes a serial event carrying the typed IP text. Trigger, Capture and
// OpenGate have no camera behind them and fail with a clear text.
class DeviceLink : public CameraSdk {
    Q_OBJECT
public:
    // description names the link in error texts, e.g. "TCP 127.0.0.1:4001".
    DeviceLink(QString description, DeviceOpener opener, QObject* parent = nullptr);
    ~DeviceLink() override;

    std::int32_t Connect(const QString& ip, std::int32_t reserved) override;
    void Disconnect(std::int32_t handle) override;
    std::uint8_t Trigger(std::int32_t handle, QString& number, QString& color, QByteArray& picture,
                         std::int32_t capacity, std::int32_t& length) override;
    void OpenGate(std::int32_t handle) override;
    void Configure(std::int32_t handle, std::int32_t a, std::int32_t b) override;
    std::uint8_t Capture(std::int32_t handle, QByteArray& buffer, std::int32_t capacity,
                         std::int32_t& length) override;
    void SerialSend(std::int32_t handle, const std::uint8_t* data, std::int32_t count) override;

    // Number of connections currently open (for tests and the status line).
    int openConnections() const;

private:
    struct Connection {
        QString ip;
        std::unique_ptr<QIODevice> device;
        QString lostReason; // set when the peer or the port went away
    };
    Connection& Require(std::int32_t handle);
    void OnReadyRead(std::int32_t handle);
    void OnLost(std::int32_t handle, const QString& reason);
    [[noreturn]] void NoCamera(const char* operation) const;

    QString description_;
    DeviceOpener opener_;
    std::map<std::int32_t, Connection> connections_;
    std::int32_t nextHandle_ = 1;
};

// --link tcp[:PORT]: a raw TCP connection to the typed IP at port.
std::unique_ptr<DeviceLink>
MakeTcpLink(quint16 port, std::chrono::milliseconds connectTimeout = std::chrono::seconds(3),
            QObject* parent = nullptr);
// --link serial:DEVICE[,BAUD]: a local serial port, 8 data bits, no parity, one stop bit.
std::unique_ptr<DeviceLink> MakeSerialLink(const QString& device, qint32 baud,
                                           QObject* parent = nullptr);

// True when the port's line has hung up: an adapter pulled out, or the far end of a
// pseudo-terminal closed. Such a port reports no error of its own and would only spin.
bool SerialPortHungUp(QSerialPort& port);
// How often an open serial port is checked for a hang-up.
inline constexpr std::chrono::milliseconds SerialHangUpCheck{200};

// The default TCP port of a serial device server's raw port.
inline constexpr quint16 DefaultSerialServerPort = 4001;
inline constexpr qint32 DefaultSerialBaud = 9600;

} // namespace parklane
