// The overview's figures of one lane, taken from its session's signals.
#include "console/site/LaneWatch.h"

#include "camera/QtBytes.h"
#include "camera/jpeg/JpegImage.h"
#include "camera/plugin/PluginCamera.h"
#include "console/LinkControls.h"
#include "session/LaneSession.h"

#include <algorithm>

namespace parklane {

// session_ is a reference, so the session must outlive this watch. The final OnState() takes the
// session's current state at once rather than waiting for its first signal.
LaneWatch::LaneWatch(LaneSession& session, QString name, QObject* parent)
    : QObject(parent), session_(session) {
    state_.name = std::move(name);
    clock_.start();
    // Single-shot: ScheduleExpiry rearms it for each next deadline.
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, &LaneWatch::Expire);
    connect(&session, &LaneSession::StateChanged, this, &LaneWatch::OnState);
    connect(&session, &LaneSession::FrameSent, this,
            [this](const std::string&, const QByteArray& frame) { OnSent(frame); });
    connect(&session, &LaneSession::BlockReceived, this,
            [this](const QString&, const QByteArray& block) { OnReceived(block); });
    connect(&session, &LaneSession::Plate, this, &LaneWatch::OnPlate);
    connect(&session, &LaneSession::PictureWriteFailed, this, [this] {
        LaneFaults faults = state_.faults;
        ++faults.pictureWrite;
        SetFaults(faults);
    });
    VideoFeed* video = session.video();
    connect(video, &VideoFeed::FrameReady, this, [this](const QImage& frame) {
        frame_ = frame; // shared, not copied: scaled only when the overview looks
        frameNew_ = true;
        changed_ = true;
    });
    connect(video, &VideoFeed::VideoEnded, this, [this] {
        frame_ = QImage();
        frameNew_ = true;
        changed_ = true;
    });
    OnState();
}

// Equal faults change nothing and emit nothing, so FaultsChanged fires only on a real change.
void LaneWatch::SetFaults(const LaneFaults& faults) {
    if (faults == state_.faults) {
        return;
    }
    state_.faults = faults;
    changed_ = true;
    emit FaultsChanged();
}

// Only edges are counted. For example, Lost, then Reconnecting, then Lost again arrive as three
// signals, but down stays true throughout, so lostLine rises by one. The reset on connecting
// happens before the down check within the same call.
void LaneWatch::OnState() {
    const bool connected = session_.connected();
    LaneFaults faults = state_.faults;
    if (connected && !wasConnected_) {
        // A new "连接" starts the count again, and forgets what the old connection waited for.
        faults = {};
        state_.latencyMs.reset();
        pairing_.Clear();
        sentAt_.clear();
        expiry_.stop();
    }
    wasConnected_ = connected;
    const LinkStatus status = session_.linkStatus();
    const bool down = status.state == LinkState::Lost || status.state == LinkState::Reconnecting;
    if (down && !wasDown_) {
        if (SaysPluginEnded(status.reason)) {
            ++faults.pluginExit;
        } else {
            ++faults.lostLine;
        }
    }
    wasDown_ = down;
    state_.lost = down;
    changed_ = true;
    SetFaults(faults);
}

// Sent frames and received blocks draw line numbers from one counter, so the pairing sees them in
// order. A send time is stored only while the pairing has some deadline pending.
void LaneWatch::OnSent(const QByteArray& frame) {
    const std::size_t line = nextLine_++;
    const std::int64_t now = Now();
    pairing_.OnSent(line, now, AsByteView(frame));
    if (pairing_.NextDeadline()) {
        sentAt_[line] = now;
        ScheduleExpiry();
    }
}

// Overdue requests are expired before this block is offered, so a late block cannot pair with a
// request already counted unanswered. For example, sent at 1000 and received at 1042 gives 42 ms.
void LaneWatch::OnReceived(const QByteArray& block) {
    Expire();
    const std::int64_t now = Now();
    const ReceivedOutcome outcome = pairing_.OnReceived(nextLine_++, now, 0, AsByteView(block));
    if (outcome.request) {
        if (const auto sent = sentAt_.find(*outcome.request); sent != sentAt_.end()) {
            state_.latencyMs = now - sent->second;
            sentAt_.erase(sent);
            changed_ = true;
        }
    }
    ScheduleExpiry();
}

// For example, two lines expiring together add 2 to unanswered and drop both send times.
void LaneWatch::Expire() {
    const std::vector<std::size_t> expired = pairing_.Expire(Now());
    for (const std::size_t line : expired) {
        sentAt_.erase(line);
    }
    if (!expired.empty()) {
        LaneFaults faults = state_.faults;
        faults.unanswered += static_cast<int>(expired.size());
        SetFaults(faults);
    }
    ScheduleExpiry();
}

// The timer fires one millisecond past the deadline, so the deadline has passed when Expire runs.
// For example, deadline 5000 at now 4800 gives 201 ms; an overdue deadline gives 1 ms.
void LaneWatch::ScheduleExpiry() {
    const auto deadline = pairing_.NextDeadline();
    if (!deadline) {
        expiry_.stop();
        // Requests the pairing no longer waits for (answered as a group, or cleared) are gone.
        sentAt_.clear();
        return;
    }
    expiry_.start(static_cast<int>(std::max<std::int64_t>(*deadline - Now(), 0) + 1));
}

// The close-up is preferred and the scene used when it is empty; the bytes stay undecoded until
// State() asks.
void LaneWatch::OnPlate(const PlateEvent& event) {
    state_.plate = event.number;
    state_.plateTime = QDateTime::currentDateTime();
    platePicture_ = event.closeUp.isEmpty() ? event.picture : event.closeUp;
    plateNew_ = true;
    changed_ = true;
}

// Take() returns the state once per change. State() clears taken_ whenever something changed, and
// the first Take after that sets it again, so later calls give nullopt until the next change.
std::optional<LaneTileState> LaneWatch::Take() {
    LaneTileState state = State();
    if (!taken_) {
        taken_ = true;
        return state;
    }
    return std::nullopt;
}

// The link text is recomputed on every call. The frame is scaled and the plate decoded only once
// per new image, after which their sources are released.
LaneTileState LaneWatch::State() {
    // The link text changes without a signal too (the reconnect countdown, the byte counts).
    LinkStatus status = session_.linkStatus();
    if (!session_.connected()) {
        status.link = NextLinkText(session_.address(), session_.typedIp(), status.link);
    }
    const QString linkText = LinkStatusText(status, QDateTime::currentDateTimeUtc());
    if (linkText != state_.linkText) {
        state_.linkText = linkText;
        changed_ = true;
    }
    if (frameNew_) {
        frameNew_ = false;
        state_.video = frame_.isNull() ? QImage()
                                       : frame_.scaled(LaneTile::VideoSize, Qt::KeepAspectRatio,
                                                       Qt::FastTransformation);
        frame_ = QImage();
    }
    if (plateNew_) {
        plateNew_ = false;
        // The picture is decoded at twice PlateSize; the tile then scales it down smoothly. A
        // failed decode leaves the picture null.
        const JpegResult decoded = DecodeJpeg(platePicture_, LaneTile::PlateSize * 2);
        state_.platePicture = decoded.ok() ? decoded.image : QImage();
        platePicture_.clear();
    }
    if (changed_) {
        changed_ = false;
        taken_ = false;
    }
    return state_;
}

} // namespace parklane
