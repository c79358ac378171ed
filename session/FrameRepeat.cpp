// A frame repeated on the lane session, one in flight at a time, ended with the connection.
#include "session/FrameRepeat.h"

#include "frames/RawFrame.h"
#include "protocol/LogLines.h"
#include "session/LaneSession.h"

#include <algorithm>

namespace parklane {

FrameRepeat::FrameRepeat(LaneSession& session, Bytes frame, std::chrono::milliseconds interval,
                         QObject* parent)
    : QObject(parent), session_(&session), frame_(std::move(frame)), logLine_(HexLogLine(frame_)),
      interval_(interval), awaitsReply_(AwaitsReply(frame_)) {
    nextTimer_.setSingleShot(true);
    nextTimer_.setTimerType(Qt::PreciseTimer);
    replyTimer_.setSingleShot(true);
    connect(&nextTimer_, &QTimer::timeout, this, &FrameRepeat::SendNext);
    connect(&replyTimer_, &QTimer::timeout, this, [this] {
        if (awaitingReply_) {
            awaitingReply_ = false;
            FrameDone();
        }
    });
    connect(&session, &LaneSession::StateChanged, this, &FrameRepeat::CheckLane);
    connect(&session, &LaneSession::BlockReceived, this, &FrameRepeat::OnReceived);
    connect(&session, &LaneSession::Closing, this, [this] {
        // Frames still waiting in the session are dropped with its queue.
        ++ticket_;
        inFlight_ = false;
        awaitingReply_ = false;
        End(tr("车道已关闭"));
    });
    connect(&session, &QObject::destroyed, this, [this] {
        ++ticket_;
        inFlight_ = false;
        End(tr("车道已关闭"));
    });
}

FrameRepeat::~FrameRepeat() = default;

void FrameRepeat::Start() {
    if (running_) {
        return;
    }
    running_ = true;
    sent_ = 0;
    answered_ = 0;
    if (!session_ || session_->closed()) {
        End(tr("车道已关闭"));
        return;
    }
    if (!session_->connected()) {
        End(NotConnectedMessage());
        return;
    }
    // A frame of the run before that is still out goes first; the next follows it.
    if (!inFlight_) {
        SendNext();
    }
}

void FrameRepeat::Stop() {
    if (running_) {
        End(QString());
    }
}

void FrameRepeat::SendNext() {
    if (!running_ || inFlight_ || !session_) {
        return;
    }
    inFlight_ = true;
    sinceSend_.start();
    const quint64 ticket = ++ticket_;
    session_->Send(SendFrame{frame_, logLine_},
                   [self = QPointer<FrameRepeat>(this), ticket](const QString& failure) {
                       if (self) {
                           self->OnSent(ticket, failure);
                       }
                   });
}

void FrameRepeat::OnSent(quint64 ticket, const QString& failure) {
    if (ticket != ticket_) {
        return;
    }
    if (!failure.isEmpty()) {
        inFlight_ = false;
        End(failure);
        return;
    }
    ++sent_;
    emit Progress(sent_, answered_);
    if (awaitsReply_ && running_) {
        awaitingReply_ = true;
        replyTimer_.start(ReplyWait);
        return;
    }
    FrameDone();
}

void FrameRepeat::OnReceived() {
    if (!awaitingReply_) {
        return;
    }
    awaitingReply_ = false;
    replyTimer_.stop();
    ++answered_;
    emit Progress(sent_, answered_);
    FrameDone();
}

void FrameRepeat::FrameDone() {
    inFlight_ = false;
    if (!running_) {
        return;
    }
    // The interval counts from the start of the frame before; a frame that took longer than the
    // interval is followed at once.
    const auto elapsed = std::chrono::milliseconds(sinceSend_.elapsed());
    nextTimer_.start(std::max(interval_ - elapsed, std::chrono::milliseconds(0)));
}

void FrameRepeat::CheckLane() {
    if (!running_ || !session_) {
        return;
    }
    if (!session_->connected()) {
        End(tr("连接已断开"));
        return;
    }
    const LinkStatus status = session_->linkStatus();
    if (status.state == LinkState::Lost || status.state == LinkState::Reconnecting) {
        End(status.reason.isEmpty() ? tr("线路已断开") : tr("线路已断开: %1").arg(status.reason));
    }
}

void FrameRepeat::End(const QString& reason) {
    nextTimer_.stop();
    if (awaitingReply_) {
        // The answer of the last frame no longer matters to anyone.
        awaitingReply_ = false;
        replyTimer_.stop();
        inFlight_ = false;
    }
    if (!running_) {
        return;
    }
    running_ = false;
    emit Stopped(reason);
}

} // namespace parklane
