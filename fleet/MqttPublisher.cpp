// Lane sessions to MQTT messages, and the sender's news to the window.
#include "fleet/MqttPublisher.h"

#include "session/LaneSession.h"

#include <QByteArray>
#include <QDateTime>

namespace parklane {

namespace {

// The event's picture, shared and not copied: the event's own array is never written again.
journal::JournalPicture SharedPicture(const QByteArray& bytes) {
    // An empty array gives an empty picture with no owner and no data, so an event without that
    // picture costs no allocation.
    if (bytes.isEmpty()) {
        return {};
    }
    // The shared pointer is the owner the picture keeps: data and size point into it and stay
    // valid while the report, or anything it is handed on to, holds that pointer. Copying a
    // QByteArray only takes a reference to its implicitly shared bytes.
    auto shared = std::make_shared<const QByteArray>(bytes);
    const auto* data = reinterpret_cast<const unsigned char*>(shared->constData());
    const auto size = static_cast<std::size_t>(shared->size());
    return {std::move(shared), data, size};
}

// The word each link state takes in the state message; a value outside the cases falls through to
// "closed".
const char* StateName(LinkState state) {
    switch (state) {
    case LinkState::Closed:
        return "closed";
    case LinkState::Connecting:
        return "connecting";
    case LinkState::Open:
        return "open";
    case LinkState::Lost:
        return "lost";
    case LinkState::Reconnecting:
        return "reconnecting";
    }
    return "closed";
}

} // namespace

// Both sender signals are queued to this object, so their slots run on this object's thread even
// though the lambdas below emit them on the sender's thread. They are connected before the sender
// exists, so its first status is not lost.
MqttPublisher::MqttPublisher(fleet::SenderSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
    connect(this, &MqttPublisher::SenderStatus, this, &MqttPublisher::OnSenderStatus,
            Qt::QueuedConnection);
    connect(this, &MqttPublisher::SenderDropped, this, &MqttPublisher::OnDropped,
            Qt::QueuedConnection);
    fleet::MqttSender::Events events;
    // The status is flattened into plain types for the queued signal: the state as an int and
    // retryIn as a count of milliseconds.
    events.status = [this](const fleet::SenderStatus& status) {
        emit SenderStatus(static_cast<int>(status.state), QString::fromStdString(status.reason),
                          status.attempt, static_cast<qint64>(status.retryIn.count()));
    };
    events.dropped = [this](std::int64_t pictures, std::int64_t others) {
        emit SenderDropped(pictures, others);
    };
    events.acknowledged = [this](std::int64_t acknowledged, std::int64_t waiting) {
        emit Acknowledged(acknowledged, waiting);
    };
    // The text shown until the sender reports; DescribeMqttAddress never includes a password.
    status_ = tr("远程监控：正在连接 %1")
                  .arg(QString::fromStdString(fleet::DescribeMqttAddress(settings_.address)));
    sender_ = std::make_unique<fleet::MqttSender>(settings_, std::move(events));
}

// Resetting here joins the sender's thread while every member is still alive, so no callback that
// emits this object's signals can run during or after the members' destruction.
MqttPublisher::~MqttPublisher() {
    // The sender's last signals are queued to this object, which is going: they are dropped.
    sender_.reset();
}

// The entry is created on the first use of a name.
void MqttPublisher::AddLane(LaneSession& session, const QString& name, FaultSource faults) {
    Lane& lane = lanes_[name];
    // QPointer is null when the earlier session was destroyed. Otherwise all of its connections to
    // this object go, including both lambdas below.
    if (lane.session) {
        // The name's earlier session no longer publishes under it.
        disconnect(lane.session, nullptr, this, nullptr);
    }
    // A fresh Lane zeroes the counters and sets lastState to -1, so a new session that starts out
    // Lost counts one loss.
    lane = Lane{};
    lane.session = &session;
    lane.faults = std::move(faults);
    // The name is captured by value, so plates and states go out under the name given here. Each
    // connection's context is this, so it ends when either object goes.
    connect(&session, &LaneSession::Plate, this,
            [this, name](const PlateEvent& event) { PublishPlate(name, event); });
    connect(&session, &LaneSession::StateChanged, this, [this, name] { PublishState(name); });
    PublishState(name);
}

// The time is taken on the window's thread when the event arrives, not when the sender publishes
// it.
void MqttPublisher::PublishPlate(const QString& lane, const PlateEvent& event) {
    fleet::PlateReport report;
    report.id = fleet::NewMessageId();
    report.timeMs = QDateTime::currentMSecsSinceEpoch();
    report.site = settings_.site;
    report.lane = lane.toStdString();
    report.camera = event.ip.toStdString();
    report.plate = event.number.toStdString();
    report.colour = event.color.toStdString();
    report.confidence = static_cast<double>(event.plateConfidence);
    if (event.truePlate) {
        report.truePlate = event.truePlate->toStdString();
    }
    report.scene = SharedPicture(event.picture);
    report.closeUp = SharedPicture(event.closeUp);
    // The counters below only reach the broker with the lane's next state message.
    sender_->Submit(std::move(report));
    // A lane name that was never added still has its report sent; only the counting is skipped.
    auto found = lanes_.find(lane);
    if (found != lanes_.end()) {
        ++found->plates;
        found->skippedPlates += event.skippedBefore;
    }
}

void MqttPublisher::PublishState(const QString& name) {
    const auto found = lanes_.find(name);
    // A lane whose session was destroyed publishes no state.
    if (found == lanes_.end() || !found->session) {
        return;
    }
    Lane& lane = *found;
    const LinkStatus status = lane.session->linkStatus();
    const int state = static_cast<int>(status.state);
    // Only entries into Lost count: Open, Lost, Lost, Reconnecting, Lost gives 2, because a
    // repeated Lost equals lastState.
    if (state == static_cast<int>(LinkState::Lost) && lane.lastState != state) {
        ++lane.linkLost;
    }
    lane.lastState = state;
    fleet::LaneState message;
    message.timeMs = QDateTime::currentMSecsSinceEpoch();
    message.site = settings_.site;
    message.lane = name.toStdString();
    message.link = status.link.toStdString();
    message.state = StateName(status.state);
    message.reason = status.reason.toStdString();
    message.connected = lane.session->connected();
    // The source is called on the window's thread each time. The publisher's own two counters are
    // written after it, so they replace any keys of the same name.
    if (lane.faults) {
        message.faults = lane.faults();
    }
    message.faults["linkLost"] = lane.linkLost;
    message.faults["skippedPlates"] = lane.skippedPlates;
    sender_->Submit(std::vector<fleet::Message>{fleet::StateMessage(message)});
}

// Whatever id, site and lane the caller put in the report are overwritten.
void MqttPublisher::PublishCheck(const QString& lane, fleet::CheckReport report) {
    report.id = fleet::NewMessageId();
    report.site = settings_.site;
    report.lane = lane.toStdString();
    sender_->Submit(std::vector<fleet::Message>{fleet::CheckMessage(report)});
}

// Runs on this object's thread through the queued connection made in the constructor.
void MqttPublisher::OnSenderStatus(int state, const QString& reason, int attempt, qint64 retryMs) {
    const QString broker = QString::fromStdString(fleet::DescribeMqttAddress(settings_.address));
    switch (static_cast<fleet::SenderState>(state)) {
    case fleet::SenderState::Connecting:
        status_ = tr("远程监控：正在连接 %1").arg(broker);
        break;
    case fleet::SenderState::Connected:
        status_ = tr("远程监控：已连接 %1").arg(broker);
        // Reaching the broker clears the failure told last, so the same failure after a reconnect
        // is told again.
        told_.clear();
        break;
    case fleet::SenderState::Waiting:
        // The retry time is rounded up to whole seconds: 1500 ms becomes (1500 + 999) / 1000 = 2,
        // 1000 ms becomes 1, 0 stays 0.
        status_ = tr("远程监控：%1，%2 秒后第 %3 次重试")
                      .arg(reason)
                      .arg((retryMs + 999) / 1000)
                      .arg(attempt);
        break;
    case fleet::SenderState::Failed:
        status_ = tr("远程监控：%1").arg(reason);
        break;
    }
    emit StatusChanged(status_);
    // The sender gives a reason only with Waiting and Failed. Two Waiting statuses in a row with
    // the same refusal raise one Problem.
    if (!reason.isEmpty() && reason != told_) {
        told_ = reason;
        emit Problem(
            tr("远程监控：%1。车道照常工作，消息留在发件箱，服务器恢复后补发。").arg(reason));
    }
}

void MqttPublisher::OnDropped(qint64 pictures, qint64 others) {
    // The limit, in bytes, is shown in MiB with no decimals: 52428800 shows as 50.
    const double mib = static_cast<double>(settings_.outboxLimit) / (1024.0 * 1024.0);
    QString text = tr("远程监控的发件箱已满（上限 %1 MB），").arg(mib, 0, 'f', 0);
    if (pictures > 0) {
        text += tr("丢弃了最早的 %1 张图片").arg(pictures);
    }
    // With both kinds the message continues the picture clause with "and N messages"; with only
    // messages it says that the oldest N messages were dropped.
    if (others > 0) {
        text += (pictures > 0 ? tr("和 %1 条消息") : tr("丢弃了最早的 %1 条消息")).arg(others);
    }
    emit Problem(text + tr("。"));
}

} // namespace parklane
