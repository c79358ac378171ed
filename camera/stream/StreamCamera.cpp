// Lane links around stream video, and snapshots from the stream.
#include "camera/stream/StreamCamera.h"

#include "camera/jpeg/JpegImage.h"

#include <algorithm>

namespace parklane {

// The link's camera with the stream's video, or, on a link without a camera, the stream alone.
class StreamCamera::Lens : public Camera {
public:
    Lens(StreamCamera& owner, Camera* inner) : owner_(owner), inner_(inner) {
        if (inner_ != nullptr) {
            // The camera already delivers its plates queued; they pass on as they come.
            connect(inner_, &Camera::Plate, this, &Camera::Plate);
        }
    }

    void Configure(int a, int b, Done done) override {
        if (inner_ != nullptr) {
            inner_->Configure(a, b, std::move(done));
        } else if (Connected(done)) {
            AnswerLater(this, std::move(done), Outcome::Done()); // nothing to set
        }
    }
    // Recognising a plate is the camera's work: the stream cannot do it.
    void RequestRecognition(Done done) override {
        if (inner_ != nullptr) {
            inner_->RequestRecognition(std::move(done));
        } else if (Connected(done)) {
            NoCamera(StreamCamera::tr("手动补拍"), std::move(done));
        }
    }
    void OpenGate(Done done) override {
        if (inner_ != nullptr) {
            inner_->OpenGate(std::move(done));
        } else if (Connected(done)) {
            NoCamera(StreamCamera::tr("开闸"), std::move(done));
        }
    }
    // A camera takes its own snapshots; without one, the stream's newest frame is the snapshot
    // while the stream plays.
    void Snapshot(SnapshotDone done) override {
        if (inner_ != nullptr) {
            inner_->Snapshot(std::move(done));
            return;
        }
        if (!owner_.feed_->streaming()) {
            const Done failed = [done](const Outcome& outcome) { done(outcome, {}); };
            if (Connected(failed)) {
                NoCamera(StreamCamera::tr("手动抓图"), failed);
            }
            return;
        }
        try {
            AnswerLater(this, std::move(done), Outcome::Done(),
                        StreamSnapshot(owner_.feed_->NewestFrame(), owner_.feed_->shownAddress()));
        } catch (const CameraError& error) {
            AnswerLater(this, std::move(done), Outcome::Failed(error.text()), {});
        }
    }
    VideoFeed* video() override { return owner_.feed_; }

private:
    // Answers done with NotConnectedText while the line has no connection; true when it has one.
    bool Connected(const Done& done) {
        if (owner_.link_->status().state != LinkState::Closed) {
            return true;
        }
        AnswerLater(this, done, Outcome::Failed(NotConnectedMessage()));
        return false;
    }
    void NoCamera(const QString& request, Done done) {
        AnswerLater(this, std::move(done),
                    Outcome::Failed(NoCameraText(owner_.link_->status().link, request)));
    }

    StreamCamera& owner_;
    Camera* inner_;
};

StreamCamera::StreamCamera(std::unique_ptr<ByteLine> link, StreamSettings settings, QObject* parent)
    : ByteLine(parent), link_(std::move(link)),
      feed_(new StreamVideoFeed(std::move(settings), this)),
      lens_(std::make_unique<Lens>(*this, link_->camera())) {
    // The link already delivers its blocks and changes queued; they pass on as they come.
    connect(link_.get(), &ByteLine::Received, this, &ByteLine::Received);
    connect(link_.get(), &ByteLine::StatusChanged, this, &ByteLine::StatusChanged);
}

StreamCamera::~StreamCamera() {
    // The camera's connections to the link go before the link does.
    lens_.reset();
}

void StreamCamera::Open(const QString& ip, Done done) {
    link_->Open(ip, std::move(done));
}

void StreamCamera::Close(Done done) {
    link_->Close(std::move(done));
}

void StreamCamera::Send(const QByteArray& bytes, Done done) {
    link_->Send(bytes, std::move(done));
}

LinkStatus StreamCamera::status() const {
    return link_->status();
}

Camera* StreamCamera::camera() {
    return lens_.get();
}

QByteArray StreamSnapshot(const QImage& frame, const QString& address, qsizetype capacity) {
    if (frame.isNull()) {
        throw CameraError(StreamCamera::tr("手动抓图失败: 视频流还没有画面 (%1)").arg(address));
    }
    QByteArray jpeg = EncodeJpeg(frame, StreamSnapshotQuality);
    if (jpeg.isEmpty()) {
        throw CameraError(StreamCamera::tr("手动抓图失败: %1x%2 的画面无法编码为 JPEG")
                              .arg(frame.width())
                              .arg(frame.height()));
    }
    if (jpeg.size() > capacity) {
        // A cut JPEG would be a broken picture file: there is none.
        throw CameraError(
            StreamCamera::tr("手动抓图失败: %1x%2 的画面编码后有 %3 字节，抓图缓冲区只有 %4 字节")
                .arg(frame.width())
                .arg(frame.height())
                .arg(jpeg.size())
                .arg(std::max<qsizetype>(capacity, 0)));
    }
    return jpeg;
}

} // namespace parklane
