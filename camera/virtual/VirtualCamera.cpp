// The virtual camera: connections by handle, the lane on its serial line, cars with plate
// events, snapshots and live video of the drawn scene.
#include "VirtualCamera.h"

#include "JpegImage.h"
#include "LaneScene.h"
#include "QtBytes.h"

#include <QDateTime>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace parklane {

// Plays while its source is the IP text of a connected virtual camera.
class VirtualVideoFeed : public VideoFeed {
public:
    explicit VirtualVideoFeed(VirtualCamera* camera) : VideoFeed(camera), camera_(camera) {}

    void SetVideoSource(const QString& ip) override {
        source_ = ip;
        Update(true);
    }

    // Starts or ends the frames as the source and the connections now say. An explicit request
    // that leaves no video is always answered with VideoEnded, so the client shows its
    // placeholder.
    void Update(bool asked) {
        const bool play = source_ != QStringLiteral("0") && camera_->HasConnection(source_);
        if (play != playing_ || (!play && asked)) {
            playing_ = play;
            if (!play) {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (!playing_) {
                            emit VideoEnded();
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
    }

    bool playing() const { return playing_; }
    const QString& source() const { return source_; }
    void Deliver(const QImage& frame) { emit FrameReady(frame); }

private:
    VirtualCamera* camera_;
    QString source_ = QStringLiteral("0");
    bool playing_ = false;
};

namespace {

// Snapshot qualities, best first: a picture that does not fit is made again at the next one.
constexpr std::array<int, 5> SnapshotQualities = {85, 70, 50, 30, 15};

} // namespace

VirtualCamera::VirtualCamera(QObject* parent)
    : CameraSdk(parent),
      traffic_(lane_, static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch() & 0xFFFFFFFF)),
      misreader_(static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch() >> 8)),
      feed_(new VirtualVideoFeed(this)) {
    status_.link = QStringLiteral("虚拟摄像机");
    ticker_.setInterval(FrameInterval);
    connect(&ticker_, &QTimer::timeout, this, &VirtualCamera::Tick);
}

VirtualCamera::~VirtualCamera() = default;

QString VirtualCamera::OpenIp(std::int32_t handle) const {
    const auto it = connections_.constFind(handle);
    if (it == connections_.constEnd()) {
        throw CameraError(NotConnectedText);
    }
    return it.value();
}

bool VirtualCamera::HasConnection(const QString& ip) const {
    return std::find(connections_.cbegin(), connections_.cend(), ip) != connections_.cend();
}

void VirtualCamera::UpdateRunning() {
    if (connections_.isEmpty()) {
        ticker_.stop();
    } else if (!ticker_.isActive()) {
        clock_.start();
        ticker_.start();
    }
    feed_->Update(false);
}

std::int32_t VirtualCamera::Connect(const QString& ip, std::int32_t) {
    connections_.clear();
    if (ip.isEmpty()) {
        UpdateRunning();
        SetLinkState(LinkState::Closed, QStringLiteral("摄像机IP为空"));
        return 0;
    }
    std::int32_t handle = nextHandle_;
    while (connections_.contains(handle)) {
        handle = handle == std::numeric_limits<std::int32_t>::max() ? 1 : handle + 1;
    }
    nextHandle_ = handle == std::numeric_limits<std::int32_t>::max() ? 1 : handle + 1;
    connections_.insert(handle, ip);
    newest_ = handle;
    UpdateRunning();
    SetLinkState(LinkState::Open);
    return handle;
}

void VirtualCamera::Disconnect(std::int32_t handle) {
    OpenIp(handle);
    connections_.remove(handle);
    UpdateRunning();
    SetLinkState(LinkState::Closed);
}

std::uint8_t VirtualCamera::Trigger(std::int32_t handle, QString& number, QString& color,
                                    QByteArray&, std::int32_t, std::int32_t& length) {
    OpenIp(handle);
    number.clear();
    color.clear();
    length = 0;
    const Car car = traffic_.BringCarToBarrier();
    Report("car " + car.plate + " at the barrier for a recognition now");
    // The plate event comes afterwards, never from inside this call.
    QTimer::singleShot(0, this, [this, handle, id = car.id] {
        if (IsOpen(handle)) {
            RaisePlate(id, connections_.value(handle));
        }
    });
    return 1;
}

void VirtualCamera::OpenGate(std::int32_t handle) {
    OpenIp(handle);
    Report(lane_.OpenGate("the camera's gate output"));
}

void VirtualCamera::Configure(std::int32_t handle, std::int32_t, std::int32_t) {
    OpenIp(handle);
}

std::uint8_t VirtualCamera::Capture(std::int32_t handle, QByteArray& buffer, std::int32_t capacity,
                                    std::int32_t& length) {
    const QString ip = OpenIp(handle);
    length = 0;
    if (capacity <= 0) {
        return 0;
    }
    const QImage scene = RenderScene(ScenePictureSize, ip);
    for (const int quality : SnapshotQualities) {
        const QByteArray jpeg = EncodeJpeg(scene, quality);
        if (jpeg.isEmpty() || jpeg.size() > capacity) {
            continue;
        }
        if (buffer.size() < jpeg.size()) {
            buffer.resize(jpeg.size());
        }
        std::memcpy(buffer.data(), jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
        length = static_cast<std::int32_t>(jpeg.size());
        return 1;
    }
    return 0;
}

void VirtualCamera::SerialSend(std::int32_t handle, const std::uint8_t* data, std::int32_t count) {
    const QString ip = OpenIp(handle);
    CheckSendArguments(data, count);
    if (count == 0) {
        return;
    }
    // One call is one burst on the line, with the line quiet after it.
    std::vector<Bytes> chunks = stream_.Push(ByteView(data, static_cast<std::size_t>(count)));
    if (Bytes rest = stream_.Flush(); !rest.empty()) {
        chunks.push_back(std::move(rest));
    }
    for (const Bytes& chunk : chunks) {
        const LaneResult result = lane_.Receive(chunk);
        Report(result.event);
        if (result.reply.empty()) {
            continue;
        }
        const QByteArray reply = ToQByteArray(result.reply);
        QTimer::singleShot(ReplyDelay, this, [this, handle, ip, reply] {
            if (IsOpen(handle)) {
                emit TransSerialPort(ip, reply);
            }
        });
    }
}

VideoFeed* VirtualCamera::videoFeed() {
    return feed_;
}

void VirtualCamera::setCarInterval(std::chrono::milliseconds interval) {
    traffic_.SetCarInterval(static_cast<double>(interval.count()) / 1000.0);
}

std::chrono::milliseconds VirtualCamera::carInterval() const {
    return std::chrono::milliseconds(std::llround(traffic_.carInterval() * 1000.0));
}

QImage VirtualCamera::RenderScene(QSize size, const QString& ip) const {
    return RenderLaneScene(traffic_, size, SceneCaption{ip, QDateTime::currentDateTime()});
}

void VirtualCamera::Report(const std::string& line) {
    QMetaObject::invokeMethod(
        this, [this, text = Utf8(line)] { emit LaneActivity(text); }, Qt::QueuedConnection);
}

void VirtualCamera::Tick() {
    // The lane's clock follows the wall clock, so late ticks do not slow the cars down; a long
    // stall is not made up in one jump.
    const double seconds = std::min(1.0, static_cast<double>(clock_.restart()) / 1000.0);
    for (const TrafficEvent& event : traffic_.Advance(seconds)) {
        Report(event.line);
        if (event.kind == TrafficEvent::Kind::CarArrived && !connections_.isEmpty()) {
            RaisePlate(event.car.id, connections_.value(newest_, connections_.last()));
        }
    }
    if (feed_->playing()) {
        feed_->Deliver(RenderScene(VideoFrameSize, feed_->source()));
    }
}

void VirtualCamera::RaisePlate(int carId, const QString& ip) {
    const auto& cars = traffic_.cars();
    const auto car =
        std::find_if(cars.begin(), cars.end(), [carId](const Car& c) { return c.id == carId; });
    if (car == cars.end()) {
        return; // it has driven off meanwhile
    }
    PlateEvent event;
    event.ip = ip;
    const PlateRead read = misreader_.Read(car->plate);
    event.number = Utf8(read.plate);
    event.truePlate = Utf8(car->plate);
    event.color = QStringLiteral("蓝");
    event.picture = EncodeJpeg(RenderScene(ScenePictureSize, ip));
    event.pictureLength = static_cast<std::int32_t>(event.picture.size());
    event.closeUp = EncodeJpeg(RenderPlateCloseUp(*car));
    event.closeUpLength = static_cast<std::int32_t>(event.closeUp.size());
    event.capTime = static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch());
    event.plateConfidence = read.confidence;
    event.plateType = 1;
    emit Plate(event);
}

} // namespace parklane
