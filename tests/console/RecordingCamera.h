// Test doubles of the lane's line, its camera and its video: they record every request and fail
// or answer on demand, later and never inside the call, as every link does.
#pragma once

#include "camera/LaneLink.h"
#include "camera/VideoFeed.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace parklane::test {

struct CameraCall {
    QString operation;         // Connect, Disconnect, SerialSend, Configure, Trigger, OpenGate,
                               // Capture
    QString ip;                // Connect
    QByteArray bytes;          // SerialSend
    std::int32_t count = 0;    // SerialSend
    std::int32_t a = 0, b = 0; // Configure's two settings
};

class RecordingFeed : public VideoFeed {
    Q_OBJECT
public:
    QStringList sources;
    void SetVideoSource(const QString& ip) override { sources << ip; }
    void sendFrame(const QImage& frame) { emit FrameReady(frame); }
    void endVideo() { emit VideoEnded(); }
};

class RecordingLine;

class RecordingLaneCamera : public Camera {
    Q_OBJECT
public:
    RecordingLaneCamera(RecordingLine& line, VideoFeed* video) : line_(line), video_(video) {}
    void Configure(int a, int b, Done done) override;
    void RequestRecognition(Done done) override;
    void OpenGate(Done done) override;
    void Snapshot(SnapshotDone done) override;
    VideoFeed* video() override { return video_; }
    void emitPlate(const PlateEvent& event) { emit Plate(event); }

private:
    RecordingLine& line_;
    VideoFeed* video_;
};

class RecordingLine : public ByteLine {
    Q_OBJECT
public:
    // A line with a camera whose video is the feed given (none when null); withCamera false is a
    // plain line that reaches the lane's devices without one.
    explicit RecordingLine(VideoFeed* video = nullptr, bool withCamera = true) {
        if (withCamera) {
            camera_ = std::make_unique<RecordingLaneCamera>(*this, video);
        }
    }

    std::vector<CameraCall> calls;
    // Operation name -> the failure's text it answers with (after recording the call).
    QMap<QString, QString> failures;
    // Operation name -> how long it takes to answer, in milliseconds (at once by default).
    QMap<QString, int> delays;
    QByteArray captureBytes; // the snapshot's JPEG; empty: the camera took none
    // Runs inside every request; a CameraError or other exception it throws fails the request.
    std::function<void(const CameraCall&)> onCall;

    void Open(const QString& ip, Done done) override {
        CameraCall call = Call("Connect");
        call.ip = ip;
        Answer(call, std::move(done), [this] {
            status_.state = LinkState::Open;
            emit StatusChanged();
        });
    }
    void Close(Done done) override {
        Answer(Call("Disconnect"), std::move(done), [this] {
            status_.state = LinkState::Closed;
            emit StatusChanged();
        });
    }
    void Send(const QByteArray& bytes, Done done) override {
        CameraCall call = Call("SerialSend");
        call.bytes = bytes;
        call.count = static_cast<std::int32_t>(bytes.size());
        Answer(call, std::move(done));
    }
    LinkStatus status() const override { return status_; }
    Camera* camera() override { return camera_.get(); }

    QStringList operations() const {
        QStringList names;
        for (const CameraCall& call : calls) {
            names << call.operation;
        }
        return names;
    }
    // Every frame sent, as upper-case hex with single blanks: "55 D5 44".
    QStringList sentHex() const {
        QStringList frames;
        for (const CameraCall& call : calls) {
            if (call.operation == QLatin1String("SerialSend")) {
                frames << QString::fromLatin1(call.bytes.toHex(' ').toUpper());
            }
        }
        return frames;
    }
    std::vector<CameraCall> callsOf(const QString& operation) const {
        std::vector<CameraCall> found;
        for (const CameraCall& call : calls) {
            if (call.operation == operation) {
                found.push_back(call);
            }
        }
        return found;
    }

    // A plate and a received block, raised from the event loop as a camera raises them.
    void emitPlate(const PlateEvent& event) {
        QMetaObject::invokeMethod(
            camera_.get(), [this, event] { camera_->emitPlate(event); }, Qt::QueuedConnection);
    }
    void emitSerial(const QString& ip, const QByteArray& bytes) {
        QMetaObject::invokeMethod(
            this, [this, ip, bytes] { emit Received(ip, bytes); }, Qt::QueuedConnection);
    }

    static CameraCall Call(const char* operation) {
        CameraCall call;
        call.operation = QString::fromLatin1(operation);
        return call;
    }
    // Records the call and answers later: with its failure, or done (after the effect).
    void Answer(const CameraCall& call, Done done, const std::function<void()>& effect = {}) {
        calls.push_back(call);
        QString failure = failures.value(call.operation);
        if (onCall) {
            try {
                onCall(call);
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
        }
        auto answer = [done = std::move(done), failure, effect] {
            if (failure.isEmpty() && effect) {
                effect();
            }
            done(failure.isEmpty() ? Outcome::Done() : Outcome::Failed(failure));
        };
        const int delay = delays.value(call.operation, 0);
        if (delay > 0) {
            QTimer::singleShot(delay, this, std::move(answer));
        } else {
            QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
        }
    }

private:
    LinkStatus status_;
    std::unique_ptr<RecordingLaneCamera> camera_;
};

inline void RecordingLaneCamera::Configure(int a, int b, Done done) {
    CameraCall call = RecordingLine::Call("Configure");
    call.a = a;
    call.b = b;
    line_.Answer(call, std::move(done));
}

inline void RecordingLaneCamera::RequestRecognition(Done done) {
    line_.Answer(RecordingLine::Call("Trigger"), std::move(done));
}

inline void RecordingLaneCamera::OpenGate(Done done) {
    line_.Answer(RecordingLine::Call("OpenGate"), std::move(done));
}

inline void RecordingLaneCamera::Snapshot(SnapshotDone done) {
    line_.Answer(RecordingLine::Call("Capture"),
                 [this, done = std::move(done)](const Outcome& outcome) {
                     done(outcome, outcome.ok() ? line_.captureBytes : QByteArray());
                 });
}

} // namespace parklane::test
