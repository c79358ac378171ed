// What the site overview knows of one lane session: its link state, the last plate, the last
// reply's latency and the faults since "连接", gathered from the session's signals as they come
// and handed to the lane's tile at the overview's own pace.
#pragma once

#include "console/log/ReplyPairing.h"
#include "console/site/LaneTile.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <map>
#include <optional>

namespace parklane {

class LaneSession;
struct PlateEvent;

class LaneWatch : public QObject {
    Q_OBJECT
public:
    LaneWatch(LaneSession& session, QString name, QObject* parent = nullptr);

    // The tile's state as it is now; the video frame and plate picture are made small here, so
    // the cost of a lane's video is paid once per look, not once per frame.
    LaneTileState State();
    // The state when anything changed since it was last taken.
    std::optional<LaneTileState> Take();
    // The faults since the last "连接", as they stand now.
    const LaneFaults& faults() const { return state_.faults; }

    // How long a controller request may wait for its answer before it counts as unanswered.
    void SetReplyTimeout(std::chrono::milliseconds timeout) { pairing_.SetTimeout(timeout); }

signals:
    // A fault was counted, or the counts started again with a new "连接".
    void FaultsChanged();

private:
    void SetFaults(const LaneFaults& faults);
    void OnState();
    void OnSent(const QByteArray& frame);
    void OnReceived(const QByteArray& block);
    void OnPlate(const PlateEvent& event);
    void Expire();
    void ScheduleExpiry();
    std::int64_t Now() const { return clock_.elapsed(); }

    LaneSession& session_;
    LaneTileState state_;
    bool changed_ = true;
    bool taken_ = false; // the state as it is now has been taken
    bool wasConnected_ = false;
    bool wasDown_ = false;
    QImage frame_; // the latest video frame as it came
    bool frameNew_ = false;
    QByteArray platePicture_; // the last plate's picture, decoded when looked at
    bool plateNew_ = false;

    // Requests are paired with their replies as the lane's log pairs them.
    ReplyPairing pairing_;
    QElapsedTimer clock_;
    std::size_t nextLine_ = 0;
    std::map<std::size_t, std::int64_t> sentAt_; // requests that wait, by their number
    QTimer expiry_;
};

} // namespace parklane
