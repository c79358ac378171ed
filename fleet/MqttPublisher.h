// Remote monitoring of the lanes: each lane session's plates and state handed to the MQTT
// sender, and what the sender says brought back to the window's thread as signals. The window's
// thread only stamps and queues; hashing, the outbox and the network are the sender's.
#pragma once

#include "fleet/FleetMessages.h"
#include "fleet/MqttSender.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace parklane {

class LaneSession;
struct PlateEvent;

class MqttPublisher : public QObject {
    Q_OBJECT
public:
    // Starts the sender: the outbox is opened and the broker dialled on its own thread.
    explicit MqttPublisher(fleet::SenderSettings settings, QObject* parent = nullptr);
    // Stops the sender; what is not acknowledged stays in the outbox for the next start.
    ~MqttPublisher() override;

    // A lane's own fault counters, by name, as its state message carries them next to the
    // publisher's own (linkLost, skippedPlates).
    using FaultSource = std::function<std::map<std::string, std::int64_t>()>;

    // Publishes the plates and the state of the lane that session runs, under name, from now on.
    // A lane added again under the same name starts its counts again.
    void AddLane(LaneSession& session, const QString& name, FaultSource faults = {});
    // Publishes the lane's state again, as when its fault counters changed.
    void PublishState(const QString& lane);

    // The status bar's text for remote monitoring, as it stands.
    QString statusText() const { return status_; }
    const fleet::SenderSettings& settings() const { return settings_; }
    fleet::MqttSender& sender() const { return *sender_; }

    // The window thread's whole part in publishing a plate: stamp it, take its fields and share
    // its pictures, and queue it.
    void PublishPlate(const QString& lane, const PlateEvent& event);

    // Queues the result of a checklist run on the lane; its id, site and lane are filled here.
    void PublishCheck(const QString& lane, fleet::CheckReport report);

signals:
    // The status bar's text changed.
    void StatusChanged(const QString& text);
    // A failure to tell the operator once: a broker that refuses, a certificate that does not
    // match, a broker that acknowledges nothing, a full outbox. The same failure again is not
    // told again until the broker has been reached in between.
    void Problem(const QString& text);
    // The broker acknowledged messages; waiting is what the outbox still keeps.
    void Acknowledged(qint64 acknowledged, qint64 waiting);

    // From the sender's thread.
    void SenderStatus(int state, const QString& reason, int attempt, qint64 retryMs);
    void SenderDropped(qint64 pictures, qint64 others);

private:
    struct Lane {
        QPointer<LaneSession> session;
        qint64 plates = 0;
        qint64 linkLost = 0;
        qint64 skippedPlates = 0;
        int lastState = -1;
        FaultSource faults;
    };
    void OnSenderStatus(int state, const QString& reason, int attempt, qint64 retryMs);
    void OnDropped(qint64 pictures, qint64 others);

    fleet::SenderSettings settings_;
    std::unique_ptr<fleet::MqttSender> sender_;
    QHash<QString, Lane> lanes_;
    QString status_;
    QString told_; // the failure told last; empty once the broker was reached again
};

} // namespace parklane
