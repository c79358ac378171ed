// Camera links that reach the lane's serial line without a camera: a serial device server over
// TCP, or a local serial port. Only the serial operations have something behind them.
#pragma once

#include "CameraSdk.h"
#include "LinkAddress.h"

#include <QIODevice>
#include <QSerialPort>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <memory>

namespace parklane {

// How long a TCP connect may take, and the longest pause between reconnect attempts.
inline constexpr std::chrono::milliseconds DefaultConnectTimeout{3000};
inline constexpr std::chrono::milliseconds FirstReconnectDelay{1000};
inline constexpr std::chrono::milliseconds LongestReconnectDelay{10000};
// Bytes written that have not gone out after this long mark the line stalled.
inline constexpr std::chrono::milliseconds StallTime{2000};
// How often an open serial port is checked for a hang-up.
inline constexpr std::chrono::milliseconds SerialHangUpCheck{200};

// The pause before reconnect attempt n (1, 2, …): 1 s, 2 s, 4 s, 8 s, then 10 s.
std::chrono::milliseconds ReconnectDelay(int attempt);

// A CameraSdk whose serial line is a byte stream: a TCP socket or a serial port, one connection
// at a time. Every block read from the stream becomes a serial event carrying the typed IP text.
//
// Connect returns at once. A TCP connection completes in the background; sends fail with
// ConnectingText until it is open. A Connect that fails leaves the connection before it as it
// was, and Disconnect of a connection whose line is lost closes it like any other. A line that is
// lost (peer closed, reset, adapter pulled out) turns the state to Lost at once and is opened again
// by itself, with growing pauses, until it is back or Disconnect is called; the handle stays the
// same throughout. Sends while the line is down are refused, never queued. Trigger, Capture and
// OpenGate have no camera behind them and fail with a clear text.
class DeviceLink : public CameraSdk {
    Q_OBJECT
public:
    // A TCP link to the typed IP at address.port, or to address.host when it names one; a serial
    // link to address.device with its line format.
    explicit DeviceLink(LinkAddress address, QObject* parent = nullptr);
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

    void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    const LinkAddress& address() const { return address_; }

    // Number of connections currently open (0 or 1; for tests).
    int openConnections() const;

private:
    void Require(std::int32_t handle) const;
    [[noreturn]] void NoCamera(const char* operation) const;
    QString Describe() const;
    // Opens the line for the current connection: a serial port at once (throws CameraError when
    // it cannot), a TCP socket in the background.
    void StartOpen();
    // Takes an open serial port as the line, or starts a TCP connection to the line's host.
    void UsePort(std::unique_ptr<QSerialPort> port);
    void StartTcp();
    void OnOpened();
    void OnLost(const QString& reason);
    void ScheduleReconnect();
    void CloseDevice();
    void OnReadyRead();
    void OnBytesWritten();
    void OnStallCheck();

    LinkAddress address_;
    std::chrono::milliseconds connectTimeout_ = DefaultConnectTimeout;
    std::int32_t handle_ = 0; // 0: no connection
    std::int32_t nextHandle_ = 1;
    QString ip_;
    std::unique_ptr<QIODevice> device_;
    QTimer connectTimer_;
    QTimer retryTimer_;
    QTimer stallTimer_;
    QTimer hangUpTimer_;
};

// --link tcp[:PORT]: a raw TCP connection to the typed IP at port.
std::unique_ptr<DeviceLink>
MakeTcpLink(quint16 port, std::chrono::milliseconds connectTimeout = DefaultConnectTimeout,
            QObject* parent = nullptr);
// --link serial:DEVICE[,BAUD]: a local serial port, 8 data bits, no parity, one stop bit.
std::unique_ptr<DeviceLink> MakeSerialLink(const QString& device, qint32 baud,
                                           QObject* parent = nullptr);

// Opens a serial port with the address's device and line format, or throws CameraError with one
// clear text: no such device, a directory or a regular file, no permission (naming the dialout
// group), in use, or a baud rate or format the port refuses. Nothing stays open on failure.
std::unique_ptr<QSerialPort> OpenSerialPort(const LinkAddress& address);

// Starts a TCP connection to host:port in the background; the socket signals connected or
// errorOccurred.
std::unique_ptr<QTcpSocket> StartTcpConnection(const QString& host, quint16 port);

// True when the port's line has hung up: an adapter pulled out, or the far end of a
// pseudo-terminal closed. Such a port reports no error of its own and would only spin.
bool SerialPortHungUp(QSerialPort& port);

} // namespace parklane
