// Links that reach the lane's serial line without a camera: a serial device server over TCP, or a
// local serial port. A lane made of such a line and no camera is a whole lane: its commands go
// over the line, and what only a camera does is not there.
#pragma once

#include "camera/LaneLink.h"
#include "camera/links/LinkAddress.h"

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

// A byte line that is a byte stream: a TCP socket or a serial port, one connection at a time,
// and no camera. Every block read from the stream is delivered with the typed IP text.
//
// Open is done at once. A TCP connection completes in the background; sends fail with
// ConnectingText until it is open. An Open that fails leaves the connection before it as it was,
// and Close of a connection whose line is lost closes it like any other. A line that is lost (peer
// closed, reset, adapter pulled out) turns the state to Lost at once and is opened again by
// itself, with growing pauses, until it is back or Close is called. Sends while the line is down
// are refused, never queued.
class DeviceLink : public ByteLine {
    Q_OBJECT
public:
    // A TCP link to the typed IP at address.port, or to address.host when it names one; a serial
    // link to address.device with its line format.
    explicit DeviceLink(LinkAddress address, QObject* parent = nullptr);
    ~DeviceLink() override;

    void Open(const QString& ip, Done done) override;
    void Close(Done done) override;
    void Send(const QByteArray& bytes, Done done) override;
    LinkStatus status() const override { return status_; }

    void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    const LinkAddress& address() const { return address_; }

    // Number of connections currently open (0 or 1; for tests).
    int openConnections() const;

private:
    // Opens the connection to ip, or throws CameraError leaving the one before as it was.
    void OpenNow(const QString& ip);
    // Puts the bytes on the line, or throws CameraError.
    void SendNow(const QByteArray& bytes);
    QString Describe() const;
    // The host and port a TCP link dials, as "host:port".
    QString HostAndPort() const;
    void SetState(LinkState state, const QString& reason = {});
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
    LinkStatus status_;
    bool held_ = false; // a connection is open, or is being made or made again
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

// The reason a socket or a serial port failed, in the console's language: our own words for the
// error codes an installer meets, which Qt words in English where the device is (its own
// translation may not be loaded, or not yet); the system's text for any other code.
QString SocketFailureText(QAbstractSocket::SocketError error, const QString& systemText);
QString SerialFailureText(QSerialPort::SerialPortError error, const QString& systemText);

// True when the port's line has hung up: an adapter pulled out, or the far end of a
// pseudo-terminal closed. Such a port reports no error of its own and would only spin.
bool SerialPortHungUp(QSerialPort& port);

} // namespace parklane
