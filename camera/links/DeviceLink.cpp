// TCP and serial-port links to the lane's serial line.
#include "DeviceLink.h"

#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

#include <poll.h>

namespace parklane {

namespace {
const char* const NotConnectedText = "未连接摄像机";
} // namespace

DeviceLink::DeviceLink(QString description, DeviceOpener opener, QObject* parent)
    : CameraSdk(parent), description_(std::move(description)), opener_(std::move(opener)) {}

DeviceLink::~DeviceLink() {
    // Devices are closed without signalling back into a half-destroyed link.
    for (auto& [handle, connection] : connections_) {
        connection.device->disconnect(this);
    }
}

std::int32_t DeviceLink::Connect(const QString& ip, std::int32_t) {
    std::unique_ptr<QIODevice> device = opener_(ip);
    const std::int32_t handle = nextHandle_++;
    if (nextHandle_ <= 0) {
        nextHandle_ = 1;
    }
    QIODevice* raw = device.get();
    connections_[handle] = Connection{ip, std::move(device), {}};
    connect(raw, &QIODevice::readyRead, this, [this, handle] { OnReadyRead(handle); });
    if (auto* socket = qobject_cast<QTcpSocket*>(raw)) {
        connect(socket, &QTcpSocket::disconnected, this,
                [this, handle] { OnLost(handle, QStringLiteral("对方已关闭连接")); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, handle, socket] {
            if (socket->state() != QAbstractSocket::ConnectedState) {
                OnLost(handle, socket->errorString());
            }
        });
    } else if (auto* port = qobject_cast<QSerialPort*>(raw)) {
        connect(port, &QSerialPort::errorOccurred, this,
                [this, handle, port](QSerialPort::SerialPortError error) {
                    if (error == QSerialPort::ResourceError ||
                        error == QSerialPort::PermissionError) {
                        OnLost(handle, port->errorString());
                    }
                });
        auto* watch = new QTimer(port);
        connect(watch, &QTimer::timeout, this, [this, handle, port, watch] {
            if (SerialPortHungUp(*port)) {
                watch->stop();
                OnLost(handle, QStringLiteral("串口已断开"));
                port->close();
            }
        });
        watch->start(SerialHangUpCheck);
    }
    return handle;
}

void DeviceLink::Disconnect(std::int32_t handle) {
    auto it = connections_.find(handle);
    if (it == connections_.end()) {
        throw CameraError(QString::fromUtf8(NotConnectedText));
    }
    it->second.device->disconnect(this);
    it->second.device->close();
    connections_.erase(it);
}

[[noreturn]] void DeviceLink::NoCamera(const char* operation) const {
    throw CameraError(QStringLiteral("%1 只连到串口设备，没有摄像机，不支持%2")
                          .arg(description_, QString::fromUtf8(operation)));
}

DeviceLink::Connection& DeviceLink::Require(std::int32_t handle) {
    auto it = connections_.find(handle);
    if (it == connections_.end()) {
        throw CameraError(QString::fromUtf8(NotConnectedText));
    }
    return it->second;
}

std::uint8_t DeviceLink::Trigger(std::int32_t handle, QString&, QString&, QByteArray&, std::int32_t,
                                 std::int32_t&) {
    Require(handle);
    NoCamera("手动补拍");
}

void DeviceLink::OpenGate(std::int32_t handle) {
    Require(handle);
    NoCamera("开闸");
}

void DeviceLink::Configure(std::int32_t handle, std::int32_t, std::int32_t) {
    Require(handle);
}

std::uint8_t DeviceLink::Capture(std::int32_t handle, QByteArray&, std::int32_t, std::int32_t&) {
    Require(handle);
    NoCamera("手动抓图");
}

void DeviceLink::SerialSend(std::int32_t handle, const std::uint8_t* data, std::int32_t count) {
    Connection& c = Require(handle);
    if (!c.lostReason.isEmpty() || !c.device->isOpen()) {
        throw CameraError(
            QStringLiteral("%1 的连接已断开: %2，请重新连接").arg(description_, c.lostReason));
    }
    if (count <= 0) {
        return;
    }
    const qint64 written = c.device->write(reinterpret_cast<const char*>(data), count);
    if (written != count) {
        throw CameraError(
            QStringLiteral("%1 发送失败: %2").arg(description_, c.device->errorString()));
    }
}

int DeviceLink::openConnections() const {
    return static_cast<int>(connections_.size());
}

void DeviceLink::OnReadyRead(std::int32_t handle) {
    auto it = connections_.find(handle);
    if (it == connections_.end()) {
        return;
    }
    // Each block is delivered as it came; readAll keeps the order and loses nothing.
    const QByteArray block = it->second.device->readAll();
    if (!block.isEmpty()) {
        emit TransSerialPort(it->second.ip, block);
    }
}

void DeviceLink::OnLost(std::int32_t handle, const QString& reason) {
    auto it = connections_.find(handle);
    if (it != connections_.end() && it->second.lostReason.isEmpty()) {
        it->second.lostReason = reason.isEmpty() ? QStringLiteral("连接丢失") : reason;
    }
}

bool SerialPortHungUp(QSerialPort& port) {
    if (!port.isOpen()) {
        return true;
    }
    pollfd p{static_cast<int>(port.handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::unique_ptr<DeviceLink> MakeTcpLink(quint16 port, std::chrono::milliseconds connectTimeout,
                                        QObject* parent) {
    const QString description = QStringLiteral("TCP 端口 %1").arg(port);
    auto opener = [port, connectTimeout](const QString& ip) -> std::unique_ptr<QIODevice> {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(ip, port);
        if (!socket->waitForConnected(static_cast<int>(connectTimeout.count()))) {
            throw CameraError(
                QStringLiteral("无法连接 %1:%2: %3").arg(ip).arg(port).arg(socket->errorString()));
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return socket;
    };
    return std::make_unique<DeviceLink>(description, opener, parent);
}

std::unique_ptr<DeviceLink> MakeSerialLink(const QString& device, qint32 baud, QObject* parent) {
    const QString description = QStringLiteral("串口 %1").arg(device);
    auto opener = [device, baud](const QString&) -> std::unique_ptr<QIODevice> {
        auto port = std::make_unique<QSerialPort>(device);
        port->setBaudRate(baud);
        port->setDataBits(QSerialPort::Data8);
        port->setParity(QSerialPort::NoParity);
        port->setStopBits(QSerialPort::OneStop);
        port->setFlowControl(QSerialPort::NoFlowControl);
        if (!port->open(QIODevice::ReadWrite)) {
            throw CameraError(
                QStringLiteral("无法打开串口 %1: %2").arg(device, port->errorString()));
        }
        return port;
    };
    return std::make_unique<DeviceLink>(description, opener, parent);
}

} // namespace parklane
