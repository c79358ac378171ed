// TCP and serial-port links to the lane's serial line.
#include "camera/links/DeviceLink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpSocket>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace parklane {

namespace {

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

struct LinkTextWords {
    Q_DECLARE_TR_FUNCTIONS(parklane::DeviceLink)
};

// Shared by the hang-up timer and by OpenNow, so both losses read the same.
QString HungUpText() {
    return LinkTextWords::tr("串口已断开（线路挂断或适配器被拔出）");
}

// The words of a device that failed: the socket's or the port's own, worded by its error code.
QString DeviceFailureText(QIODevice& device) {
    // A socket is tried before a serial port. A device of neither kind gives its generic error
    // string.
    if (auto* socket = qobject_cast<QAbstractSocket*>(&device)) {
        return SocketFailureText(socket->error(), socket->errorString());
    }
    if (auto* port = qobject_cast<QSerialPort*>(&device)) {
        return SerialFailureText(port->error(), port->errorString());
    }
    return device.errorString();
}

// Any letter other than E, O, M or S, 'N' included, gives no parity.
QSerialPort::Parity ParityOf(char parity) {
    switch (parity) {
    case 'E':
        return QSerialPort::EvenParity;
    case 'O':
        return QSerialPort::OddParity;
    case 'M':
        return QSerialPort::MarkParity;
    case 'S':
        return QSerialPort::SpaceParity;
    default:
        return QSerialPort::NoParity;
    }
}

} // namespace

// An error code without its own wording here shows the system's text unchanged.
QString SocketFailureText(QAbstractSocket::SocketError error, const QString& systemText) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return LinkTextWords::tr("连接被拒绝（对方的这个端口没有程序在接受连接）");
    case QAbstractSocket::RemoteHostClosedError:
        return LinkTextWords::tr("对方已关闭连接");
    case QAbstractSocket::HostNotFoundError:
        return LinkTextWords::tr("找不到这个主机");
    case QAbstractSocket::SocketAccessError:
        return LinkTextWords::tr("没有使用网络的权限");
    case QAbstractSocket::SocketResourceError:
        return LinkTextWords::tr("系统资源不足，无法建立连接");
    case QAbstractSocket::SocketTimeoutError:
        return LinkTextWords::tr("连接超时");
    case QAbstractSocket::NetworkError:
        return LinkTextWords::tr("网络出错（网络或主机不可达，或网线已断开）");
    case QAbstractSocket::UnsupportedSocketOperationError:
        return LinkTextWords::tr("本机不支持这种地址");
    default:
        return systemText;
    }
}

QString SerialFailureText(QSerialPort::SerialPortError error, const QString& systemText) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return LinkTextWords::tr("设备不存在（适配器是否已插好？）");
    case QSerialPort::PermissionError:
        return LinkTextWords::tr("没有权限，或正被其他程序占用");
    case QSerialPort::OpenError:
        return LinkTextWords::tr("串口已经打开");
    case QSerialPort::NotOpenError:
        return LinkTextWords::tr("串口没有打开");
    case QSerialPort::WriteError:
        return LinkTextWords::tr("写串口出错");
    case QSerialPort::ReadError:
        return LinkTextWords::tr("读串口出错");
    case QSerialPort::ResourceError:
        return LinkTextWords::tr("串口不可用（适配器被拔出？）");
    case QSerialPort::UnsupportedOperationError:
        return LinkTextWords::tr("串口不支持这项操作或设置");
    case QSerialPort::TimeoutError:
        return LinkTextWords::tr("串口操作超时");
    default:
        return systemText;
    }
}

// The delay doubles with each attempt from FirstReconnectDelay and is capped at
// LongestReconnectDelay. Attempt 1 or lower waits the first delay, and attempt 3 waits four times
// it. Clamping to 10 doublings keeps the shift small however high the attempt count gets.
std::chrono::milliseconds ReconnectDelay(int attempt) {
    const int doublings = std::clamp(attempt - 1, 0, 10);
    return std::min(FirstReconnectDelay * (1 << doublings), LongestReconnectDelay);
}

// The connect, retry and stall timers fire once per start. The hang-up timer is left repeating, so
// it polls the serial port for as long as one is in use.
DeviceLink::DeviceLink(LinkAddress address, QObject* parent)
    : ByteLine(parent), address_(std::move(address)) {
    status_.counts = true;
    status_.link = Describe();
    connectTimer_.setSingleShot(true);
    retryTimer_.setSingleShot(true);
    stallTimer_.setSingleShot(true);
    // Only StartTcp starts this timer, so only a TCP connect can time out. The text gives seconds,
    // so 2500 ms reads as 2.5.
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        OnLost(tr("连接超时（%1 秒内无应答）")
                   .arg(static_cast<double>(connectTimeout_.count()) / 1000.0));
    });
    // A retry whose serial port cannot be opened counts as another loss. OnLost then schedules the
    // next attempt with the next longer delay.
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        try {
            StartOpen();
        } catch (const CameraError& error) {
            OnLost(error.text());
        }
    });
    connect(&stallTimer_, &QTimer::timeout, this, &DeviceLink::OnStallCheck);
    // Each tick checks only when the device is a serial port; it does nothing on TCP.
    connect(&hangUpTimer_, &QTimer::timeout, this, [this] {
        auto* port = qobject_cast<QSerialPort*>(device_.get());
        if (port != nullptr && SerialPortHungUp(*port)) {
            OnLost(HungUpText());
        }
    });
}

DeviceLink::~DeviceLink() {
    // The device is closed without signalling back into a half-destroyed link.
    if (device_) {
        device_->disconnect(this);
    }
}

QString DeviceLink::Describe() const {
    if (address_.kind == LinkAddress::Kind::Serial) {
        return tr("串口 %1 %2 %3")
            .arg(ToQString(address_.device))
            .arg(address_.baud)
            .arg(ToQString(SerialFormatText(address_)));
    }
    return QStringLiteral("TCP ") + HostAndPort();
}

// With no host in the address, the IP given to Open is the host.
QString DeviceLink::HostAndPort() const {
    const QString host = address_.host.empty() ? ip_ : ToQString(address_.host);
    return QStringLiteral("%1:%2").arg(host).arg(address_.port);
}

// StatusChanged is emitted only when SetLinkState reports that something changed.
void DeviceLink::SetState(LinkState state, const QString& reason) {
    if (SetLinkState(status_, state, reason)) {
        emit StatusChanged();
    }
}

// The answer always comes later through AnswerLater, never from inside this call. A CameraError
// from OpenNow becomes a Failed outcome with its text.
void DeviceLink::Open(const QString& ip, Done done) {
    try {
        OpenNow(ip);
        AnswerLater(this, std::move(done), Outcome::Done());
    } catch (const CameraError& error) {
        AnswerLater(this, std::move(done), Outcome::Failed(error.text()));
    }
}

void DeviceLink::OpenNow(const QString& ip) {
    if (ip.isEmpty()) {
        // Nothing to connect to: no connection, and the connection before goes with it.
        CloseDevice();
        held_ = false;
        ip_ = ip;
        status_.link = Describe();
        status_.received = 0;
        status_.sent = 0;
        SetState(LinkState::Closed, tr("摄像机IP为空"));
        return;
    }
    // The new line is opened before the connection before is closed: an open that fails (a
    // serial port that is gone or held by another program) leaves the connection the console
    // still holds as it was, open or reconnecting by itself, so that "断开" and closing the window
    // work on it. A serial port already open stays open for the new connection: it is the same
    // port, and a second open of it would be refused as in use.
    auto* open = qobject_cast<QSerialPort*>(device_.get());
    if (open != nullptr && SerialPortHungUp(*open)) {
        // Lost, whether or not the next hang-up check has come round: it holds the port no more.
        OnLost(HungUpText());
    }
    // keepPort needs the state to be Open. A hung-up port was just turned into a loss above, so it
    // is opened anew instead of kept.
    const bool keepPort = address_.kind == LinkAddress::Kind::Serial && device_ != nullptr &&
                          status_.state == LinkState::Open;
    std::unique_ptr<QSerialPort> port;
    if (address_.kind == LinkAddress::Kind::Serial && !keepPort) {
        try {
            port = OpenSerialPort(address_);
        } catch (const CameraError& error) {
            // When no connection is held, the refusal is shown as Closed with its reason. A held
            // connection keeps its state. The error is rethrown so that Open answers Failed.
            if (!held_) {
                SetState(LinkState::Closed, error.text());
            }
            throw;
        }
    }
    if (keepPort) {
        // Whatever the old connection had still to read is its own, delivered with its IP.
        OnReadyRead();
    } else {
        // The old device is closed only once the new port has opened, or when the link is TCP.
        CloseDevice();
    }
    held_ = true;
    ip_ = ip;
    status_.link = Describe();
    status_.received = 0;
    status_.sent = 0;
    // A kept port stays in state Open; only the IP, the description and the counters are new.
    if (port) {
        UsePort(std::move(port));
    } else if (!keepPort) {
        SetState(LinkState::Connecting); // a new connection, not the next attempt of the old
        StartTcp();
    }
}

// Used by the retry timer. Unlike OpenNow, it closes the old device first, and OpenSerialPort may
// throw.
void DeviceLink::StartOpen() {
    CloseDevice();
    if (address_.kind == LinkAddress::Kind::Serial) {
        UsePort(OpenSerialPort(address_));
    } else {
        StartTcp();
    }
}

// The lambda keeps the raw port pointer. CloseDevice disconnects these signals before it deletes
// the port, so the pointer is never used after that. Only resource and permission errors end the
// connection; other port errors surface through a failed write instead.
void DeviceLink::UsePort(std::unique_ptr<QSerialPort> opened) {
    QSerialPort* port = opened.get();
    device_ = std::move(opened);
    connect(port, &QSerialPort::errorOccurred, this,
            [this, port](QSerialPort::SerialPortError error) {
                if (error == QSerialPort::ResourceError || error == QSerialPort::PermissionError) {
                    OnLost(tr("串口出错: %1").arg(SerialFailureText(error, port->errorString())));
                }
            });
    connect(port, &QIODevice::readyRead, this, &DeviceLink::OnReadyRead);
    connect(port, &QIODevice::bytesWritten, this, &DeviceLink::OnBytesWritten);
    hangUpTimer_.start(SerialHangUpCheck);
    OnOpened();
}

// The connect timer is started for each attempt. A first connect sets Connecting. A reconnect
// keeps Reconnecting and only clears retryAt, which tells the status that the attempt is under
// way.
void DeviceLink::StartTcp() {
    const QString host = address_.host.empty() ? ip_ : ToQString(address_.host);
    std::unique_ptr<QTcpSocket> socket = StartTcpConnection(host, address_.port);
    QTcpSocket* raw = socket.get();
    device_ = std::move(socket);
    connect(raw, &QTcpSocket::connected, this, [this, raw] {
        raw->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        OnOpened();
    });
    connect(raw, &QTcpSocket::disconnected, this, [this] { OnLost(tr("对方已关闭连接")); });
    // Before the connection is open, the text names the host and port it failed to reach. Once a
    // loss closes the device, its signals are disconnected, so a later error or disconnect from
    // the same socket is never seen.
    connect(raw, &QTcpSocket::errorOccurred, this, [this, raw](QAbstractSocket::SocketError error) {
        if (status_.state != LinkState::Open) {
            OnLost(tr("无法连接 %1: %2")
                       .arg(HostAndPort(), SocketFailureText(error, raw->errorString())));
        } else {
            OnLost(SocketFailureText(error, raw->errorString()));
        }
    });
    connect(raw, &QIODevice::readyRead, this, &DeviceLink::OnReadyRead);
    connect(raw, &QIODevice::bytesWritten, this, &DeviceLink::OnBytesWritten);
    connectTimer_.start(connectTimeout_);
    if (status_.state != LinkState::Reconnecting) {
        SetState(LinkState::Connecting);
    } else {
        status_.retryAt = {};
        emit StatusChanged();
    }
}

void DeviceLink::OnOpened() {
    connectTimer_.stop();
    SetState(LinkState::Open);
}

// Ignored when no connection is held and none is being made, and when the line is already Lost or
// Closed. Reconnecting is not excluded, so a failed retry leads to the next one.
void DeviceLink::OnLost(const QString& reason) {
    if (!held_ && status_.state != LinkState::Connecting) {
        return;
    }
    if (status_.state == LinkState::Lost || status_.state == LinkState::Closed) {
        return;
    }
    // Whatever was still to be read is delivered before the line goes.
    OnReadyRead();
    CloseDevice();
    SetState(LinkState::Lost, reason);
    ScheduleReconnect();
}

// The attempt count goes up with each loss. The reason of the loss is kept for the Reconnecting
// state. StatusChanged is emitted once, after the attempt and retryAt are both set.
void DeviceLink::ScheduleReconnect() {
    const int attempt = status_.attempt + 1;
    const std::chrono::milliseconds delay = ReconnectDelay(attempt);
    const QString reason = status_.reason;
    SetLinkState(status_, LinkState::Reconnecting, reason);
    status_.attempt = attempt;
    status_.retryAt = QDateTime::currentDateTimeUtc().addMSecs(delay.count());
    retryTimer_.start(delay);
    emit StatusChanged();
}

// Every timer is stopped, the retry timer included, so none fires on a closed device.
void DeviceLink::CloseDevice() {
    connectTimer_.stop();
    stallTimer_.stop();
    hangUpTimer_.stop();
    retryTimer_.stop();
    if (device_) {
        device_->disconnect(this);
        // abort drops any bytes still queued and closes the socket at once, without waiting for
        // them to be sent.
        if (auto* socket = qobject_cast<QTcpSocket*>(device_.get())) {
            socket->abort();
        }
        device_->close();
        // Deleted later: this may run inside one of the device's own signals.
        device_.release()->deleteLater();
    }
}

void DeviceLink::Close(Done done) {
    // A connection whose line is lost, or none at all, closes like any other.
    CloseDevice();
    if (held_) {
        held_ = false;
        SetState(LinkState::Closed);
    }
    AnswerLater(this, std::move(done), Outcome::Done());
}

void DeviceLink::Send(const QByteArray& bytes, Done done) {
    try {
        SendNow(bytes);
        AnswerLater(this, std::move(done), Outcome::Done());
    } catch (const CameraError& error) {
        AnswerLater(this, std::move(done), Outcome::Failed(error.text()));
    }
}

// The checks run in order: not held, not open, stalled, then empty bytes. So even an empty send
// fails on a lost or stalled line.
void DeviceLink::SendNow(const QByteArray& bytes) {
    if (!held_) {
        throw CameraError(NotConnectedMessage());
    }
    switch (status_.state) {
    case LinkState::Open:
        break;
    case LinkState::Connecting:
        throw CameraError(ConnectingMessage());
    default:
        throw CameraError(tr("%1 的连接已断开: %2，正在自动重连，这些字节没有发出")
                              .arg(Describe(), status_.reason));
    }
    if (status_.stalled) {
        throw CameraError(tr("%1 发送受阻: 已有 %2 字节超过 %3 秒未发出，这些字节没有发出")
                              .arg(Describe())
                              .arg(device_->bytesToWrite())
                              .arg(StallTime.count() / 1000));
    }
    if (bytes.isEmpty()) {
        return;
    }
    // A partial write counts as a failure, and the sent count grows only for a whole write.
    const qint64 written = device_->write(bytes);
    if (written != bytes.size()) {
        throw CameraError(tr("%1 发送失败: %2").arg(Describe(), DeviceFailureText(*device_)));
    }
    status_.sent += static_cast<quint64>(bytes.size());
    // The timer starts with the first write while nothing is queued, and later writes do not
    // restart it. It therefore measures from the oldest bytes still queued.
    if (!stallTimer_.isActive()) {
        stallTimer_.start(StallTime);
    }
}

void DeviceLink::OnBytesWritten() {
    if (device_ && device_->bytesToWrite() == 0) {
        stallTimer_.stop();
        if (status_.stalled) {
            status_.stalled = false;
            emit StatusChanged();
        }
    }
}

// Marks the line stalled once. Only OnBytesWritten clears it, when the queue has drained.
void DeviceLink::OnStallCheck() {
    if (device_ && device_->bytesToWrite() > 0 && !status_.stalled) {
        status_.stalled = true;
        emit StatusChanged();
    }
}

int DeviceLink::openConnections() const {
    return held_ && device_ ? 1 : 0;
}

// While no connection is held, the bytes stay unread in the device. Each block is emitted with the
// IP of the current connection.
void DeviceLink::OnReadyRead() {
    if (!device_ || !held_) {
        return;
    }
    // Each block is delivered as it came; readAll keeps the order and loses nothing.
    const QByteArray block = device_->readAll();
    if (!block.isEmpty()) {
        status_.received += static_cast<quint64>(block.size());
        emit Received(ip_, block);
    }
}

// A closed port counts as hung up. poll with a timeout of 0 never waits, and only the hang-up and
// error bits count, not readable data.
bool SerialPortHungUp(QSerialPort& port) {
    if (!port.isOpen()) {
        return true;
    }
    pollfd p{static_cast<int>(port.handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::unique_ptr<QSerialPort> OpenSerialPort(const LinkAddress& address) {
    const QString device = ToQString(address.device);
    // A bare name is a device under /dev, as the serial port itself takes it.
    const QString path =
        device.startsWith(QLatin1Char('/')) ? device : QStringLiteral("/dev/") + device;
    const auto fail = [&](const QString& why) {
        return CameraError(LinkTextWords::tr("无法打开串口 %1: %2").arg(device, why));
    };
    // These checks before the open give a plainer reason than the port's own error would.
    const QFileInfo file(path);
    if (!file.exists()) {
        throw fail(LinkTextWords::tr("设备不存在（适配器是否已插好？）"));
    }
    if (file.isDir()) {
        throw fail(LinkTextWords::tr("这是一个目录，不是串口"));
    }
    if (file.isFile()) {
        throw fail(LinkTextWords::tr("这是一个普通文件，不是串口"));
    }
    const QByteArray native = QFile::encodeName(path);
    // Only EACCES leads to the group advice. Any other failure of access goes on to the open and
    // its own error.
    if (::access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
        throw fail(LinkTextWords::tr("没有权限。请把当前用户加入 dialout 组"
                                     "（sudo usermod -aG dialout $USER），然后重新登录"));
    }
    // The port is given the name as typed; the /dev path serves only the checks above.
    auto port = std::make_unique<QSerialPort>(device);
    port->setBaudRate(address.baud);
    port->setDataBits(static_cast<QSerialPort::DataBits>(address.dataBits));
    port->setParity(ParityOf(address.parity));
    port->setStopBits(address.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        // Access was already checked, so a permission error at open time is read as the port being
        // held by another program.
        if (port->error() == QSerialPort::PermissionError) {
            throw fail(LinkTextWords::tr("正被其他程序占用"));
        }
        throw fail(SerialFailureText(port->error(), port->errorString()));
    }
    // Settings that the port refuses once open: checked again so that none is silently dropped.
    if (!port->setBaudRate(address.baud) || port->baudRate() != address.baud) {
        const QString why = SerialFailureText(port->error(), port->errorString());
        port->close();
        throw fail(LinkTextWords::tr("不支持波特率 %1（%2）").arg(address.baud).arg(why));
    }
    if (!port->setDataBits(static_cast<QSerialPort::DataBits>(address.dataBits)) ||
        !port->setParity(ParityOf(address.parity)) ||
        !port->setStopBits(address.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)) {
        const QString why = SerialFailureText(port->error(), port->errorString());
        port->close();
        throw fail(LinkTextWords::tr("不支持线路格式 %1（%2）")
                       .arg(ToQString(SerialFormatText(address)), why));
    }
    return port;
}

// The connect runs asynchronously: success or failure arrives later through the socket's signals.
std::unique_ptr<QTcpSocket> StartTcpConnection(const QString& host, quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(host, port);
    return socket;
}

std::unique_ptr<DeviceLink> MakeTcpLink(quint16 port, std::chrono::milliseconds connectTimeout,
                                        QObject* parent) {
    LinkAddress address;
    address.kind = LinkAddress::Kind::Tcp;
    address.port = port;
    auto link = std::make_unique<DeviceLink>(address, parent);
    link->setConnectTimeout(connectTimeout);
    return link;
}

// Fields not set here keep LinkAddress's defaults for the line format.
std::unique_ptr<DeviceLink> MakeSerialLink(const QString& device, qint32 baud, QObject* parent) {
    LinkAddress address;
    address.kind = LinkAddress::Kind::Serial;
    address.device = device.toStdString();
    address.baud = baud;
    return std::make_unique<DeviceLink>(address, parent);
}

} // namespace parklane
