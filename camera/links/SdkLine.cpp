// The lane link over a camera of the seven calls.
#include "SdkLine.h"

#include <QMetaObject>
#include <QPointer>

#include <exception>

namespace parklane {

namespace {

// Only CameraError and std::exception become a failed Outcome; an exception of any other type
// leaves Run.
Outcome Run(const std::function<void()>& call) {
    try {
        call();
        return Outcome::Done();
    } catch (const CameraError& error) {
        return Outcome::Failed(error.text());
    } catch (const std::exception& error) {
        return Outcome::Failed(QString::fromUtf8(error.what()));
    }
}

// Calls then on the context's thread on a later turn of its loop, unless the context has gone.
void Later(QObject* context, std::function<void()> then) {
    QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
}

} // namespace

class SdkLine::SdkCamera : public Camera {
public:
    SdkCamera(SdkLine& line, VideoFeed* video) : line_(line), video_(video) {
        // Plate events from the SDK are passed on by this camera unchanged.
        connect(line.sdk_, &CameraSdk::Plate, this, &Camera::Plate);
    }
    void Configure(int a, int b, Done done) override {
        line_.Answer([this, a, b] { line_.sdk_->Configure(line_.handle_, a, b); }, std::move(done));
    }
    void RequestRecognition(Done done) override {
        line_.Answer(
            [this] {
                QString number;
                QString color;
                // A zeroed buffer of PictureCapacity bytes is what Trigger is given, with that
                // capacity; done is told only whether the call threw.
                QByteArray picture(PictureCapacity, '\0');
                std::int32_t length = 0;
                line_.sdk_->Trigger(line_.handle_, number, color, picture, PictureCapacity, length);
            },
            std::move(done));
    }
    void OpenGate(Done done) override {
        line_.Answer([this] { line_.sdk_->OpenGate(line_.handle_); }, std::move(done));
    }
    void Snapshot(SnapshotDone done) override {
        QByteArray buffer(PictureCapacity, '\0');
        std::int32_t length = 0;
        std::uint8_t status = 0;
        const Outcome outcome = Run(
            [&] { status = line_.sdk_->Capture(line_.handle_, buffer, PictureCapacity, length); });
        // Only what the buffer holds, whatever length the camera reported.
        const QByteArray jpeg = outcome.ok() && status == 1 && length > 0
                                    ? buffer.first(std::min<qsizetype>(length, buffer.size()))
                                    : QByteArray();
        // The jpeg is empty when Capture threw, returned a status other than 1, or reported a
        // length of 0 or less. Otherwise it is cut to the reported length, capped at the buffer: a
        // length of 50000 keeps 50000 bytes. It is handed over on a later turn, like every other
        // answer.
        Later(this, [done = std::move(done), outcome, jpeg] { done(outcome, jpeg); });
    }
    VideoFeed* video() override { return video_; }

private:
    SdkLine& line_;
    VideoFeed* video_;
};

SdkLine::SdkLine(CameraSdk* sdk, VideoFeed* video, QObject* parent)
    : ByteLine(parent), sdk_(sdk), camera_(std::make_unique<SdkCamera>(*this, video)) {
    // Serial bytes and link status changes from the SDK reach callers as this line's own signals.
    connect(sdk_, &CameraSdk::TransSerialPort, this, &ByteLine::Received);
    connect(sdk_, &CameraSdk::LinkStatusChanged, this, &ByteLine::StatusChanged);
}

SdkLine::~SdkLine() = default;

// The call runs before Answer returns, but done always runs on a later turn of the loop, after
// Open, Close or Send has returned, whether the call failed or not.
void SdkLine::Answer(const std::function<void()>& call, Done done) {
    const Outcome outcome = Run(call);
    Later(this, [done = std::move(done), outcome] { done(outcome); });
}

void SdkLine::Open(const QString& ip, Done done) {
    // ip may be captured by reference because Answer runs the call before returning.
    Answer([this, &ip] { handle_ = sdk_->Connect(ip, 0); }, std::move(done));
}

void SdkLine::Close(Done done) {
    Answer(
        [this] {
            // A handle of 0 means no connection, so Close without an open connection, or a second
            // Close, calls nothing and still reports done.
            if (handle_ != 0) {
                sdk_->Disconnect(handle_);
                handle_ = 0;
            }
        },
        std::move(done));
}

void SdkLine::Send(const QByteArray& bytes, Done done) {
    Answer(
        [this, &bytes] {
            // The byte count is narrowed to a 32-bit size for the SDK.
            sdk_->SerialSend(handle_, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::int32_t>(bytes.size()));
        },
        std::move(done));
}

LinkStatus SdkLine::status() const {
    // The status is asked of the SDK each time, not kept by the line.
    return sdk_->linkStatus();
}

Camera* SdkLine::camera() {
    return camera_.get();
}

} // namespace parklane
