// Finding the cameras on the network: a WS-Discovery Probe by multicast on the chosen or every
// IPv4 interface that is up, or directed to one address or a range where multicast does not
// pass. Replies are gathered for a set time, checked, and reported once per device as they come.
#pragma once

#include "camera/discovery/OnvifMessages.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <set>

class QUdpSocket;

namespace parklane::discovery {

inline constexpr quint16 DiscoveryPort = 3702;
inline const QHostAddress DiscoveryGroup{QStringLiteral("239.255.255.250")};
// The most addresses a directed Probe may go to.
inline constexpr int MaxTargets = 1024;

struct DirectedTargets {
    std::vector<QHostAddress> addresses;
    quint16 port = DiscoveryPort;
};

// Reads "ADDRESS", "ADDRESS:PORT", a range "192.168.1.10-50" or "192.168.1.10-192.168.1.50",
// or "192.168.1.0/24" (the network's hosts), IPv4 only. Returns the targets or the reason, in
// English, for the command line; at most MaxTargets addresses.
std::optional<DirectedTargets> ParseTargets(const QString& text, QString* error);

struct DiscoverySettings {
    std::chrono::milliseconds duration{2000};
    QString interfaceName;                 // multicast only on this interface; empty: every one
    std::optional<DirectedTargets> direct; // a directed Probe instead of multicast
};

struct DiscoveredCamera {
    QHostAddress address;  // where the reply came from
    QString interfaceName; // the interface it came in on, when the system says
    ProbeMatch match;
};

class CameraDiscovery : public QObject {
    Q_OBJECT
public:
    explicit CameraDiscovery(QObject* parent = nullptr);
    ~CameraDiscovery() override;

    // Sends the Probe and listens for settings.duration; Finished follows once, also when
    // nothing could be sent (then with the reason).
    void Start(const DiscoverySettings& settings);
    void Stop();
    bool running() const { return socket_ != nullptr; }

    // The interfaces a multicast Probe goes out on: up, running, multicast-capable, with an
    // IPv4 address.
    static QStringList MulticastInterfaces();

signals:
    void Found(const parklane::discovery::DiscoveredCamera& camera);
    // A reply, or part of one, that was not used, and why.
    void Refused(const QString& from, const QString& reason);
    // The time is over; `error` says why no Probe went out, empty otherwise.
    void Finished(const QString& error);

private:
    void SendProbes();
    void ReadReplies();
    void Finish(const QString& error);

    DiscoverySettings settings_;
    QUdpSocket* socket_ = nullptr;
    QTimer timer_;
    QTimer repeat_;
    QString messageId_;
    std::set<QString> seen_;
};

} // namespace parklane::discovery
