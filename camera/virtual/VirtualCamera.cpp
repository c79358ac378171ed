// The virtual camera: one connection at a time, the lane on its serial line, cars with plate
// events, snapshots and live video of the drawn scene.
#include "camera/virtual/VirtualCamera.h"

#include "camera/QtBytes.h"
#include "camera/jpeg/JpegImage.h"
#include "camera/virtual/LaneScene.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>

#include <algorithm>
#include <array>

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

// The lane's texts in one context of the translation, whatever thread asks.
struct LaneTextWords {
    Q_DECLARE_TR_FUNCTIONS(parklane::VirtualLane)
};

} // namespace

LaneWords ConsoleLaneWords() {
    LaneWords w;
    w.frameIgnored = LaneTextWords::tr("帧已忽略：%1").toStdString();
    w.noBytes = LaneTextWords::tr("没有字节").toStdString();
    w.notScreenFrame = LaneTextWords::tr("不是显示屏帧").toStdString();
    w.notVoiceFrame = LaneTextWords::tr("不是语音帧").toStdString();
    w.notLaneFrame = LaneTextWords::tr("不是车道设备的帧").toStdString();
    w.notControllerFrame = LaneTextWords::tr("不是有效的控制器帧").toStdString();
    w.problemSeparator = LaneTextWords::tr("；").toStdString();
    using Kind = FrameProblemKind;
    w.problems = {
        {Kind::EmptyInput, LaneTextWords::tr("没有字节").toStdString()},
        {Kind::InputTooLong, LaneTextWords::tr("比任何车道设备的帧都长").toStdString()},
        {Kind::NotALaneFrame, LaneTextWords::tr("不是车道设备的帧").toStdString()},
        {Kind::Unreadable, LaneTextWords::tr("帧无法读取").toStdString()},
        {Kind::ControllerCut, LaneTextWords::tr("控制器帧不完整").toStdString()},
        {Kind::FixedBytes, LaneTextWords::tr("第 3 到 5 字节不是零").toStdString()},
        {Kind::LengthField, LaneTextWords::tr("长度字段与帧长不符").toStdString()},
        {Kind::HeaderCrc, LaneTextWords::tr("帧头 CRC 错误").toStdString()},
        {Kind::BodyCrc, LaneTextWords::tr("帧体 CRC 错误").toStdString()},
        {Kind::UnknownCommand, LaneTextWords::tr("命令字节不属于任何车道设备").toStdString()},
        {Kind::PayloadSize, LaneTextWords::tr("数据长度与命令不符").toStdString()},
        {Kind::GateArgument, LaneTextWords::tr("开闸参数为 0").toStdString()},
        {Kind::ReplyUndecodable, LaneTextWords::tr("应答无法解码").toStdString()},
        {Kind::ScreenLineCut, LaneTextWords::tr("显示屏行缺少宽度标志").toStdString()},
        {Kind::ScreenLineUnclosed, LaneTextWords::tr("显示屏行缺少结尾的 0D").toStdString()},
        {Kind::WidthFlag, LaneTextWords::tr("宽度标志与文字长度不符").toStdString()},
        {Kind::ScreenLineCount, LaneTextWords::tr("显示屏行数与帧内容不符").toStdString()},
        {Kind::ScreenLineNumber, LaneTextWords::tr("多行屏的行号不按顺序").toStdString()},
        {Kind::EmptyScreenPayload, LaneTextWords::tr("显示屏帧没有文字行").toStdString()},
        {Kind::DirectVoiceCut, LaneTextWords::tr("语音帧不完整").toStdString()},
        {Kind::DirectVoiceShape,
         LaneTextWords::tr("既不是语音合成帧也不是语音代码帧").toStdString()},
        {Kind::DirectVoiceClosing, LaneTextWords::tr("语音帧的结尾字节错误").toStdString()},
        {Kind::VoicePayloadShape, LaneTextWords::tr("语音数据的格式未知").toStdString()},
        {Kind::SpeechCut, LaneTextWords::tr("语音合成块不完整").toStdString()},
        {Kind::SpeechLength, LaneTextWords::tr("语音合成块的长度字段不符").toStdString()},
        {Kind::SpeechMarker, LaneTextWords::tr("语音合成块缺少 01 01 标记").toStdString()},
        {Kind::SpeechCheck, LaneTextWords::tr("语音合成块的校验字节错误").toStdString()},
    };
    w.otherController = LaneTextWords::tr("发给控制器 %1，本车道的控制器是 %2").toStdString();
    w.gateOpenedArgument = LaneTextWords::tr("道闸已打开（参数 %1）").toStdString();
    w.gateClosed = LaneTextWords::tr("道闸已关闭").toStdString();
    w.wordReplyIsAnswer = LaneTextWords::tr("单字应答 (0xE3) 是控制器自己发出的应答").toStdString();
    w.unknownCommand = LaneTextWords::tr("命令 0x%1 不是本控制器认识的命令").toStdString();
    w.noScreenLine = LaneTextWords::tr("帧里没有显示屏行").toStdString();
    w.screenText = LaneTextWords::tr("显示屏 %1：“%2”").toStdString();
    w.screenLines = LaneTextWords::tr("多行屏：%1").toStdString();
    w.screenLine = LaneTextWords::tr("%1 “%2”").toStdString();
    w.listSeparator = LaneTextWords::tr("，").toStdString();
    w.noMultiLineLine = LaneTextWords::tr("行号 %1 不是多行屏的行（1 到 %2）").toStdString();
    w.linesSkipped = LaneTextWords::tr("（跳过行号 %1：显示屏只有第 1 到 %2 行）").toStdString();
    w.otherVoiceBoard =
        LaneTextWords::tr("语音板 %1 不在本车道（本车道是语音板 %2）").toStdString();
    w.announcement = LaneTextWords::tr("语音播报：“%1”").toStdString();
    w.announcementOnBoard = LaneTextWords::tr("语音播报（语音板 %1）：“%2”").toStdString();
    w.voiceCodes = LaneTextWords::tr("（语音代码%1）").toStdString();
    w.cardReplyIsAnswer =
        LaneTextWords::tr("卡应答 (0xA2，28 字节) 是控制器自己发出的应答").toStdString();
    w.cardReplySent = LaneTextWords::tr("读卡（参数 %1）：已发卡应答，卡号 %2").toStdString();
    w.noCardWordReply =
        LaneTextWords::tr("读卡（参数 %1）：读卡器处无卡，已发单字应答").toStdString();
    w.gateOpenedWhy = LaneTextWords::tr("道闸已打开（%1）").toStdString();
    w.gateClosedWhy = LaneTextWords::tr("道闸已关闭（%1）").toStdString();
    w.cardPresented = LaneTextWords::tr("读卡器处有卡 %1").toStdString();
    w.noCard = LaneTextWords::tr("读卡器处无卡").toStdString();
    w.cardTaken = LaneTextWords::tr("卡 %1 已从读卡器取走").toStdString();
    w.carStopped = LaneTextWords::tr("车辆 %1 停在道闸前").toStdString();
    w.carDroveThrough = LaneTextWords::tr("车辆 %1 已驶过道闸").toStdString();
    w.carLeft = LaneTextWords::tr("车辆 %1 已离开").toStdString();
    return w;
}

namespace {

// Snapshot qualities, best first: a picture that does not fit is made again at the next one.
constexpr std::array<int, 5> SnapshotQualities = {85, 70, 50, 30, 15};

// A JPEG of the scene of at most capacity bytes, at the best quality that fits; empty when even
// the lowest does not.
QByteArray FittingJpeg(const QImage& scene, qsizetype capacity) {
    if (capacity <= 0) {
        return {};
    }
    for (const int quality : SnapshotQualities) {
        QByteArray jpeg = EncodeJpeg(scene, quality);
        if (!jpeg.isEmpty() && jpeg.size() <= capacity) {
            return jpeg;
        }
    }
    return {};
}

} // namespace

// The camera behind the virtual line: each request acts on the lane at once and answers later.
class VirtualCamera::Lens : public Camera {
public:
    explicit Lens(VirtualCamera& line) : line_(line) {}

    void Configure(int, int, Done done) override {
        if (line_.RequireOpen(done)) {
            AnswerLater(this, std::move(done), Outcome::Done());
        }
    }
    // Recognises the car at the barrier again, or brings one there at once; its plate event
    // follows.
    void RequestRecognition(Done done) override {
        if (!line_.RequireOpen(done)) {
            return;
        }
        const Car car = line_.traffic_.BringCarToBarrier();
        line_.Report(
            VirtualCamera::tr("车辆 %1 停在道闸前，立即识别").arg(Utf8(car.plate)).toStdString());
        AnswerLater(this, std::move(done), Outcome::Done());
        // The plate event comes afterwards, after the answer.
        QTimer::singleShot(0, this, [this, connection = line_.connection_, id = car.id] {
            if (line_.open_ && line_.connection_ == connection) {
                line_.RaisePlate(id, line_.ip_);
            }
        });
    }
    void OpenGate(Done done) override {
        if (line_.RequireOpen(done)) {
            line_.Report(line_.lane_.OpenGate(VirtualCamera::tr("摄像机的道闸输出").toStdString()));
            AnswerLater(this, std::move(done), Outcome::Done());
        }
    }
    // A scene that does not fit the snapshot buffer even at the lowest quality is no snapshot.
    void Snapshot(SnapshotDone done) override {
        if (!line_.open_) {
            AnswerLater(this, std::move(done), Outcome::Failed(NotConnectedMessage()), {});
            return;
        }
        // The scene is the one of now; the answer comes once its picture is made.
        line_.snapshotsWaiting_.push_back(std::move(done));
        line_.drawing_.Post([scene = SceneStateOf(line_.traffic_),
                             caption = SceneCaption{line_.ip_, QDateTime::currentDateTime()},
                             line = &line_]() -> OrderedWork::Finish {
            QByteArray jpeg =
                FittingJpeg(RenderLaneScene(scene, ScenePictureSize, caption), SnapshotCapacity);
            return [line, jpeg = std::move(jpeg)] {
                const SnapshotDone answer = std::move(line->snapshotsWaiting_.front());
                line->snapshotsWaiting_.pop_front();
                answer(Outcome::Done(), jpeg);
            };
        });
    }
    VideoFeed* video() override { return line_.feed_; }

    void Raise(const PlateEvent& event) { emit Plate(event); }

private:
    VirtualCamera& line_;
};

VirtualCamera::VirtualCamera(QObject* parent)
    : ByteLine(parent),
      traffic_(lane_, static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch() & 0xFFFFFFFF)),
      misreader_(static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch() >> 8)),
      feed_(new VirtualVideoFeed(this)), lens_(std::make_unique<Lens>(*this)) {
    lane_.SetWords(ConsoleLaneWords());
    status_.link = tr("虚拟摄像机");
    ticker_.setInterval(FrameInterval);
    connect(&ticker_, &QTimer::timeout, this, &VirtualCamera::Tick);
}

VirtualCamera::~VirtualCamera() = default;

Camera* VirtualCamera::camera() {
    return lens_.get();
}

bool VirtualCamera::RequireOpen(const Done& done) {
    if (open_) {
        return true;
    }
    AnswerLater(this, done, Outcome::Failed(NotConnectedMessage()));
    return false;
}

void VirtualCamera::SetState(LinkState state, const QString& reason) {
    if (SetLinkState(status_, state, reason)) {
        emit StatusChanged();
    }
}

void VirtualCamera::UpdateRunning() {
    if (!open_) {
        ticker_.stop();
    } else if (!ticker_.isActive()) {
        clock_.start();
        ticker_.start();
    }
    feed_->Update(false);
}

void VirtualCamera::Open(const QString& ip, Done done) {
    ++connection_;
    open_ = !ip.isEmpty();
    ip_ = ip;
    UpdateRunning();
    if (open_) {
        SetState(LinkState::Open);
    } else {
        SetState(LinkState::Closed, tr("摄像机IP为空"));
    }
    AnswerLater(this, std::move(done), Outcome::Done());
}

void VirtualCamera::Close(Done done) {
    if (open_) {
        ++connection_;
        open_ = false;
        UpdateRunning();
        SetState(LinkState::Closed);
    }
    AnswerLater(this, std::move(done), Outcome::Done());
}

QByteArray VirtualCamera::SnapshotJpeg(qsizetype capacity) const {
    if (capacity <= 0) {
        return {};
    }
    return FittingJpeg(RenderScene(ScenePictureSize, ip_), capacity);
}

void VirtualCamera::Send(const QByteArray& bytes, Done done) {
    if (!RequireOpen(done)) {
        return;
    }
    if (!bytes.isEmpty()) {
        // One request is one burst on the line, with the line quiet after it.
        std::vector<Bytes> chunks = stream_.Push(AsByteView(bytes));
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
            QTimer::singleShot(ReplyDelay, this, [this, connection = connection_, ip = ip_, reply] {
                if (open_ && connection_ == connection) {
                    emit Received(ip, reply);
                }
            });
        }
    }
    AnswerLater(this, std::move(done), Outcome::Done());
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
        if (event.kind == TrafficEvent::Kind::CarArrived && open_) {
            RaisePlate(event.car.id, ip_);
        }
    }
    if (feed_->playing()) {
        DrawVideoFrame();
    }
}

void VirtualCamera::DrawVideoFrame() {
    // A frame still waiting for its turn is replaced by this newer one, so that a slow machine
    // shows fewer frames, not later ones.
    const QString source = feed_->source();
    drawing_.PostLatest([scene = SceneStateOf(traffic_),
                         caption = SceneCaption{source, QDateTime::currentDateTime()}, source,
                         this]() -> OrderedWork::Finish {
        QImage frame = RenderLaneScene(scene, VideoFrameSize, caption);
        return [this, source, frame = std::move(frame)] {
            // The video may have ended or moved to another source meanwhile.
            if (feed_->playing() && feed_->source() == source) {
                feed_->Deliver(frame);
            }
        };
    });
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
    event.capTime = static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch());
    event.plateConfidence = read.confidence;
    event.plateType = 1;
    // The pictures show the lane as it is now; the event goes out once they are made, unless
    // its connection has gone meanwhile.
    drawing_.Post([scene = SceneStateOf(traffic_),
                   caption = SceneCaption{ip, QDateTime::currentDateTime()}, car = *car,
                   event = std::move(event), connection = connection_,
                   this]() mutable -> OrderedWork::Finish {
        event.picture = EncodeJpeg(RenderLaneScene(scene, ScenePictureSize, caption));
        event.closeUp = EncodeJpeg(RenderPlateCloseUp(car));
        return [this, event = std::move(event), connection] {
            if (open_ && connection_ == connection) {
                lens_->Raise(event);
            }
        };
    });
}

} // namespace parklane
