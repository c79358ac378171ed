// The WS-Discovery Probe and the gathering of its replies.
#include "camera/discovery/CameraDiscovery.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace parklane::discovery {

namespace {

// The texts of this file, in the translation's context "parklane::discovery::CameraDiscovery".
struct Texts {
    // Texts::tr takes its texts from the translation context named here.
    Q_DECLARE_TR_FUNCTIONS(parklane::discovery::CameraDiscovery)
};

// Yields the address as a host-order number, so ranges can be counted by plain arithmetic; any
// IPv6 text or shorthand is refused.
std::optional<quint32> ReadIpv4(const QString& text) {
    bool ok = false;
    const QHostAddress address(text);
    const quint32 value = address.toIPv4Address(&ok);
    // QHostAddress takes "1" or "1.2" as shorthands; only the dotted four parts are addresses.
    if (!ok || text.count(u'.') != 3) {
        return std::nullopt;
    }
    return value;
}

// An interface with only IPv6 addresses gives false and is left out of the multicast interfaces.
bool HasIpv4(const QNetworkInterface& iface) {
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
            return true;
        }
    }
    return false;
}

} // namespace

// The form is picked by the first separator found: a slash means a network, else a dash means a
// range, else one address with an optional port. Only that last form changes the port from
// DiscoveryPort. error must point somewhere, as every failure writes through it.
std::optional<DirectedTargets> ParseTargets(const QString& text, QString* error) {
    DirectedTargets targets;
    const auto fail = [&](const QString& why) {
        *error = why;
        return std::nullopt;
    };
    QString rest = text.trimmed();
    quint32 first = 0;
    quint32 last = 0;
    if (const qsizetype slash = rest.indexOf(u'/'); slash >= 0) {
        const auto base = ReadIpv4(rest.left(slash));
        bool ok = false;
        const int bits = rest.mid(slash + 1).toInt(&ok);
        if (!base || !ok || bits < 22 || bits > 32) {
            return fail(QStringLiteral("%1: use ADDRESS/BITS with 22 to 32 bits").arg(text));
        }
        // For 24 bits: 1u << 8 is 0x100, minus one is 0xff, inverted is 0xffffff00; the shift is
        // at most 10, as bits is at least 22.
        const quint32 mask = bits == 32 ? 0xffffffffu : ~((1u << (32 - bits)) - 1u);
        first = *base & mask;
        last = first | ~mask;
        if (bits < 31) { // the network's own address and its broadcast are no hosts
            ++first;
            --last;
        }
    } else if (const qsizetype dash = rest.indexOf(u'-'); dash >= 0) {
        const auto from = ReadIpv4(rest.left(dash));
        const QString to = rest.mid(dash + 1);
        std::optional<quint32> end = ReadIpv4(to);
        if (!end && from) {
            bool ok = false;
            const uint octet = to.toUInt(&ok);
            if (ok && octet <= 255) {
                end = (*from & 0xffffff00u) | octet;
            }
        }
        // An end equal to the start is one address; an end before it is refused.
        if (!from || !end || *end < *from) {
            return fail(QStringLiteral("%1: use FIRST-LAST, as 192.168.1.10-50").arg(text));
        }
        first = *from;
        last = *end;
    } else {
        QString host = rest;
        if (const qsizetype colon = rest.indexOf(u':'); colon >= 0) {
            bool ok = false;
            const uint port = rest.mid(colon + 1).toUInt(&ok);
            if (!ok || port == 0 || port > 65535) {
                return fail(QStringLiteral("%1: the port must be 1 to 65535").arg(text));
            }
            targets.port = static_cast<quint16>(port);
            host = rest.left(colon);
        }
        const auto address = ReadIpv4(host);
        if (!address) {
            return fail(QStringLiteral("%1: not an IPv4 address or range").arg(text));
        }
        first = last = *address;
    }
    // The difference is the count minus one: 1024 addresses give 1023 and pass, 1025 fail.
    if (last - first >= static_cast<quint32>(MaxTargets)) {
        return fail(QStringLiteral("%1: more than %2 addresses").arg(text).arg(MaxTargets));
    }
    for (quint64 a = first; a <= last; ++a) {
        targets.addresses.emplace_back(static_cast<quint32>(a));
    }
    return targets;
}

QStringList CameraDiscovery::MulticastInterfaces() {
    QStringList names;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            flags.testFlag(QNetworkInterface::CanMulticast) && HasIpv4(iface)) {
            names << iface.name();
        }
    }
    return names;
}

CameraDiscovery::CameraDiscovery(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    repeat_.setSingleShot(true);
    // The time running out is a finish without an error.
    connect(&timer_, &QTimer::timeout, this, [this] { Finish({}); });
    // A second Probe, for a datagram lost on the way out or back; replies are counted once.
    connect(&repeat_, &QTimer::timeout, this, &CameraDiscovery::SendProbes);
}

CameraDiscovery::~CameraDiscovery() = default;

void CameraDiscovery::Start(const DiscoverySettings& settings) {
    // A search still running is dropped without a Finished of its own.
    Stop();
    settings_ = settings;
    seen_.clear();
    // A fresh id, so late replies to an earlier search fail the relatesTo check below.
    messageId_ = NewMessageId();
    socket_ = new QUdpSocket(this);
    // Port 0 lets the system choose; replies come back to that port.
    if (!socket_->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        const QString why = Texts::tr("无法打开 UDP 端口：%1").arg(socket_->errorString());
        // Said after Start returns, as every other outcome is.
        QTimer::singleShot(0, this, [this, why] { Finish(why); });
        return;
    }
    connect(socket_, &QUdpSocket::readyRead, this, &CameraDiscovery::ReadReplies);
    if (!settings_.direct) {
        const QStringList interfaces = MulticastInterfaces();
        // Without a name, at least one usable interface must exist; with one, it must be among the
        // usable ones.
        if (settings_.interfaceName.isEmpty() ? interfaces.isEmpty()
                                              : !interfaces.contains(settings_.interfaceName)) {
            const QString why = settings_.interfaceName.isEmpty()
                                    ? Texts::tr("没有可用于组播的网络接口")
                                    : Texts::tr("网络接口 %1 不存在、未启用或不支持组播")
                                          .arg(settings_.interfaceName);
            QTimer::singleShot(0, this, [this, why] { Finish(why); });
            return;
        }
    }
    SendProbes();
    timer_.start(settings_.duration);
    // Both timers are single-shot: with 2000 ms, the second and last Probe goes at about 666 ms.
    repeat_.start(settings_.duration / 3);
}

void CameraDiscovery::SendProbes() {
    const QByteArray probe = ProbeMessage(messageId_);
    if (settings_.direct) {
        for (const QHostAddress& address : settings_.direct->addresses) {
            socket_->writeDatagram(probe, address, settings_.direct->port);
        }
        return;
    }
    for (const QString& name : MulticastInterfaces()) {
        if (!settings_.interfaceName.isEmpty() && name != settings_.interfaceName) {
            continue;
        }
        // Each datagram leaves on the interface set just before it.
        socket_->setMulticastInterface(QNetworkInterface::interfaceFromName(name));
        socket_->writeDatagram(probe, DiscoveryGroup, DiscoveryPort);
    }
}

void CameraDiscovery::ReadReplies() {
    // A slot of Refused or Found may stop the search, which clears socket_ and ends this loop.
    while (socket_ != nullptr && socket_->hasPendingDatagrams()) {
        // The size is read first because receiveDatagram keeps at most MaxReplyBytes + 1 bytes.
        const qint64 size = socket_->pendingDatagramSize();
        const QNetworkDatagram datagram = socket_->receiveDatagram(MaxReplyBytes + 1);
        // Rebuilt from its IPv4 value, so the text and the address reported are the plain dotted
        // form.
        const QHostAddress sender(datagram.senderAddress().toIPv4Address());
        const QString from = sender.toString();
        if (size > MaxReplyBytes) {
            emit Refused(
                from, Texts::tr("回复过大（%1 字节，最多 %2 字节）").arg(size).arg(MaxReplyBytes));
            continue;
        }
        const ProbeReply reply = ReadProbeReply(datagram.data(), sender);
        if (!reply.error.isEmpty()) {
            emit Refused(from, reply.error);
            continue;
        }
        if (reply.relatesTo != messageId_) {
            emit Refused(from, Texts::tr("回复不是对本次搜索的应答"));
            continue;
        }
        for (const QString& why : reply.refused) {
            emit Refused(from, why);
        }
        for (const ProbeMatch& match : reply.matches) {
            // Keyed by endpoint: the same device answering both Probes, or on two interfaces, is
            // found once per Start.
            if (!seen_.insert(match.endpoint).second) {
                continue;
            }
            DiscoveredCamera camera{.address = sender,
                                    .interfaceName = QNetworkInterface::interfaceNameFromIndex(
                                        datagram.interfaceIndex()),
                                    .match = match};
            emit Found(camera);
        }
    }
}

// deleteLater, as Stop may run from within the socket's own readyRead; no Finished is emitted
// here.
void CameraDiscovery::Stop() {
    timer_.stop();
    repeat_.stop();
    if (socket_ != nullptr) {
        socket_->deleteLater();
        socket_ = nullptr;
    }
}

// A null socket means the search was stopped or finished already, so Finished is emitted at most
// once per Start.
void CameraDiscovery::Finish(const QString& error) {
    if (socket_ == nullptr) {
        return;
    }
    Stop();
    emit Finished(error);
}

} // namespace parklane::discovery
