// The link to one lane as the console sees it: a byte line that every link has, and the camera
// behind it that only some links have. Every request answers later, on the thread that owns the
// object, and never from inside the call: nothing here ever waits.
#pragma once

#include "camera/CameraTypes.h"
#include "camera/VideoFeed.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

namespace parklane {

// How a request ended: done, or failed with a text for the operator.
class Outcome {
public:
    static Outcome Done() { return Outcome(); }
    // A failure always has a text; an empty one becomes "未知错误".
    static Outcome Failed(QString text) {
        Outcome outcome;
        outcome.failure_ = text.isEmpty()
                               ? QCoreApplication::translate("parklane::LaneLink", "未知错误")
                               : std::move(text);
        return outcome;
    }
    bool ok() const { return failure_.isNull(); }
    // The failure's text; null when the request was done.
    const QString& failure() const { return failure_; }

private:
    QString failure_;
};

// Called once with a request's outcome.
using Done = std::function<void(const Outcome&)>;
// Called once with a snapshot's outcome and its JPEG; an empty JPEG when the camera took none.
using SnapshotDone = std::function<void(const Outcome&, const QByteArray& jpeg)>;

// Hands the outcome to done on a later turn of context's thread, as every request answers; when
// context has gone by then, done is dropped with it.
void AnswerLater(QObject* context, Done done, const Outcome& outcome);
void AnswerLater(QObject* context, SnapshotDone done, const Outcome& outcome,
                 const QByteArray& jpeg);

class Camera;

// The lane's serial line: bytes out, blocks in, and where its one connection stands. Requests are
// carried out in the order they are given; each one's done follows once, queued.
class ByteLine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ByteLine() override = default;

    // Opens the connection to the lane at ip (the typed camera IP). Done when the connection is
    // made, or is being made in the background (the state then says Connecting); a failure leaves
    // the connection before it as it was. The empty IP opens none: done, what was open is closed,
    // and the state is Closed with the reason "摄像机IP为空".
    virtual void Open(const QString& ip, Done done) = 0;
    // Closes the connection; closing one whose line was lost, or whose camera host has ended, or
    // none at all, succeeds.
    virtual void Close(Done done) = 0;
    // Sends the bytes on the line. Refused with NotConnectedText when no connection is open, with
    // ConnectingText while it is being made; never queued behind a line that is down.
    virtual void Send(const QByteArray& bytes, Done done) = 0;
    // The state of the connection, with the byte counts as they are now.
    virtual LinkStatus status() const = 0;
    // The camera behind the line; null when the link reaches the lane's devices without one.
    // Owned by the line.
    virtual Camera* camera() { return nullptr; }

signals:
    // A block of bytes that came in on the line, with the IP text of the connection it came on.
    void Received(const QString& ip, const QByteArray& bytes);
    // The state, reason, attempt or stall changed (byte counts change without it).
    void StatusChanged();
};

// What a camera has beyond the line: plates, a recognition on request, a snapshot, its gate
// output, its settings and its video. Requests while its line has no connection fail with
// NotConnectedText.
class Camera : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Camera() override = default;

    // Sets the camera's two settings (the console sets 1, 1 after each connect).
    virtual void Configure(int a, int b, Done done) = 0;
    // Asks for a recognition now; its plate event follows when the camera reads one.
    virtual void RequestRecognition(Done done) = 0;
    // Opens the barrier through the camera's own output.
    virtual void OpenGate(Done done) = 0;
    // A JPEG of the scene now.
    virtual void Snapshot(SnapshotDone done) = 0;
    // The camera's live video; null when it has none.
    virtual VideoFeed* video() { return nullptr; }

signals:
    void Plate(const parklane::PlateEvent& event);
};

} // namespace parklane
