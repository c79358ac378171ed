// One frame sent again and again on a lane session, every so many milliseconds, with never more
// than one of its frames in flight, until the operator stops it or the lane goes away.
#pragma once

#include "protocol/Bytes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <string>

namespace parklane {

class LaneSession;

class FrameRepeat : public QObject {
    Q_OBJECT
public:
    // How long a frame that the lane answers (a card read) waits for its answer before the repeat
    // takes it as unanswered and goes on.
    static constexpr std::chrono::milliseconds ReplyWait{1000};

    // The frame is logged as its hex log line, like every frame sent.
    FrameRepeat(LaneSession& session, Bytes frame, std::chrono::milliseconds interval,
                QObject* parent = nullptr);
    ~FrameRepeat() override;

    // Sends the frame now and then every interval from the start of the frame before, but only
    // once that frame is out of flight: handed to the line and, for a frame the lane answers,
    // answered or given up on. A slow line slows the repeat; frames never pile up behind it.
    // Ends at once, with the reason, when the lane is not connected.
    void Start();
    // Ends the repeat: no frame follows; one already on its way still goes.
    void Stop();

    bool running() const { return running_; }
    // A frame of the repeat is on its way or waits for its answer.
    bool inFlight() const { return inFlight_; }
    // Frames sent, and answered, since the last Start.
    int sent() const { return sent_; }
    int answered() const { return answered_; }
    const Bytes& frame() const { return frame_; }
    std::chrono::milliseconds interval() const { return interval_; }

signals:
    // A frame was sent, or answered.
    void Progress(int sent, int answered);
    // The repeat has ended: by Stop (an empty reason), or because the lane disconnected, its line
    // was lost, the session closed or a frame could not be sent (the reason says which).
    void Stopped(const QString& reason);

private:
    void SendNext();
    void OnSent(quint64 ticket, const QString& failure);
    void OnReceived();
    void FrameDone();
    void CheckLane();
    void End(const QString& reason);

    QPointer<LaneSession> session_;
    Bytes frame_;
    std::string logLine_;
    std::chrono::milliseconds interval_;
    bool awaitsReply_ = false;
    bool running_ = false;
    bool inFlight_ = false;
    bool awaitingReply_ = false;
    // Each frame handed to the session; an answer for an earlier one (dropped when the session
    // closed) changes nothing.
    quint64 ticket_ = 0;
    int sent_ = 0;
    int answered_ = 0;
    QElapsedTimer sinceSend_;
    QTimer nextTimer_;
    QTimer replyTimer_;
};

} // namespace parklane
