// The virtual camera through the camera contract: handles, failures, queued events, the lane
// on its serial line, plates with pictures, snapshots and live video.
#include "VirtualCamera.h"

#include "ControllerFrame.h"
#include "ControllerReply.h"
#include "GbkText.h"
#include "JpegImage.h"
#include "LaneFrames.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace parklane {
namespace {

using namespace std::chrono_literals;

const QString Ip = QStringLiteral("192.168.1.100");

// Long enough for any queued event of these tests; QSignalSpy::wait returns as soon as it comes.
constexpr int EventWaitMs = 3000;

void Send(VirtualCamera& camera, std::int32_t handle, const Bytes& frame) {
    camera.SerialSend(handle, frame.data(), static_cast<std::int32_t>(frame.size()));
}

Bytes ToBytes(const QByteArray& data) {
    return Bytes(data.begin(), data.end());
}

std::uint8_t TriggerNow(VirtualCamera& camera, std::int32_t handle) {
    QString number, color;
    QByteArray picture;
    std::int32_t length = 0;
    return camera.Trigger(handle, number, color, picture, PictureCapacity, length);
}

void ExpectNotConnected(const std::function<void()>& operation) {
    try {
        operation();
        ADD_FAILURE() << "the operation did not fail";
    } catch (const CameraError& e) {
        EXPECT_EQ(e.text(), VirtualCamera::NotConnectedText);
    }
}

// A camera without cars of its own, so that only what a test does happens on the lane.
struct Camera : ::testing::Test {
    VirtualCamera camera;
    Camera() { camera.setCarInterval(0ms); }
};

TEST_F(Camera, EveryConnectGivesANewHandleReplacingTheLastAndTheEmptyTextNone) {
    const std::int32_t first = camera.Connect(Ip, 0);
    const std::int32_t second = camera.Connect(Ip, 0);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);
    // One connection at a time: the second closed the first.
    ExpectNotConnected([&] { camera.Configure(first, 1, 1); });
    EXPECT_NO_THROW(camera.Configure(second, 1, 1));
    EXPECT_EQ(camera.linkStatus().state, LinkState::Open);

    const std::int32_t other = camera.Connect(QStringLiteral("camera 2"), 0);
    EXPECT_NE(other, second);
    ExpectNotConnected([&] { camera.Configure(second, 1, 1); });
    camera.Disconnect(other);
    ExpectNotConnected([&] { camera.Disconnect(other); });
    EXPECT_EQ(camera.linkStatus().state, LinkState::Closed);

    // A closed handle is not given out again.
    const std::int32_t third = camera.Connect(Ip, 0);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_NE(third, other);
    // The empty text opens nothing, and closes what was open.
    EXPECT_EQ(camera.Connect(QString(), 0), 0);
    ExpectNotConnected([&] { camera.Configure(third, 1, 1); });
    EXPECT_EQ(camera.linkStatus().state, LinkState::Closed);
}

TEST_F(Camera, EveryOperationOnAnUnknownOrClosedHandleFailsAsNotConnected) {
    const std::int32_t closed = camera.Connect(Ip, 0);
    camera.Disconnect(closed);
    const Bytes open = BuildGateOpenControllerFrame(1, 5);
    for (const std::int32_t handle : {0, closed, 4711, -1}) {
        SCOPED_TRACE(handle);
        QString number, color;
        QByteArray picture, buffer(16, '\0');
        std::int32_t length = 0;
        ExpectNotConnected([&] { camera.Disconnect(handle); });
        ExpectNotConnected(
            [&] { camera.Trigger(handle, number, color, picture, PictureCapacity, length); });
        ExpectNotConnected([&] { camera.OpenGate(handle); });
        ExpectNotConnected([&] { camera.Configure(handle, 1, 1); });
        ExpectNotConnected([&] { camera.Capture(handle, buffer, 16, length); });
        ExpectNotConnected([&] { Send(camera, handle, open); });
    }
    // Nothing reached the lane.
    EXPECT_FALSE(camera.laneModel().gateOpen);
    EXPECT_TRUE(camera.traffic().cars().empty());
    EXPECT_EQ(camera.laneModel().revision, 0u);
}

TEST_F(Camera, SerialBytesReachTheLaneAndFaultyFramesChangeNothing) {
    const std::int32_t h = camera.Connect(Ip, 0);
    QSignalSpy activity(&camera, &VirtualCamera::LaneActivity);
    Send(camera, h, BuildGateOpenControllerFrame(1, 5));
    EXPECT_TRUE(camera.laneModel().gateOpen);
    Send(camera, h, BuildOneLineControllerFrame(1, 250, ToGbk("158")));
    EXPECT_EQ(camera.laneModel().screens.at(250), "158");
    EXPECT_EQ(activity.count(), 0); // reported afterwards, not from inside the call

    Bytes broken = BuildGateCloseControllerFrame(1);
    broken[12] ^= 0x10;
    Send(camera, h, broken);
    Send(camera, h, BuildGateCloseControllerFrame(3));
    EXPECT_TRUE(camera.laneModel().gateOpen);

    // Two frames in one send are both taken.
    Bytes both = BuildGateCloseControllerFrame(1);
    const Bytes screen = BuildOneLineDirectFrame(254, ToGbk("一行"));
    both.insert(both.end(), screen.begin(), screen.end());
    Send(camera, h, both);
    EXPECT_FALSE(camera.laneModel().gateOpen);
    EXPECT_EQ(camera.laneModel().screens.at(254), "一行");

    EXPECT_TRUE(activity.wait(EventWaitMs));
    QTest::qWait(10);
    ASSERT_EQ(activity.count(), 6);
    EXPECT_EQ(activity.at(0).at(0).toString(), QStringLiteral("gate opened (argument 5)"));
    EXPECT_TRUE(activity.at(2).at(0).toString().startsWith(QStringLiteral("frame ignored: ")));
    EXPECT_TRUE(activity.at(3).at(0).toString().contains(QStringLiteral("controller 3")));
}

TEST_F(Camera, OpenGateOpensTheLanesGate) {
    const std::int32_t h = camera.Connect(Ip, 0);
    camera.OpenGate(h);
    EXPECT_TRUE(camera.laneModel().gateOpen);
}

TEST_F(Camera, ACardReadIsAnsweredLaterAsASerialEvent) {
    const std::int32_t h = camera.Connect(Ip, 0);
    QSignalSpy serial(&camera, &CameraSdk::TransSerialPort);
    Send(camera, h, BuildCardReadControllerFrame(1, 100));
    EXPECT_EQ(serial.count(), 0);
    ASSERT_TRUE(serial.wait(EventWaitMs));
    ASSERT_EQ(serial.count(), 1);
    EXPECT_EQ(serial.at(0).at(0).toString(), Ip);
    ControllerReply word;
    ASSERT_EQ(DecodeControllerReply(ToBytes(serial.at(0).at(1).toByteArray()), word), 0);
    EXPECT_EQ(word.command, CmdWordReply);

    // A car at the barrier brings its card.
    TriggerNow(camera, h);
    ASSERT_TRUE(camera.laneModel().card.has_value());
    Send(camera, h, BuildCardReadControllerFrame(1, 100));
    ASSERT_TRUE(serial.wait(EventWaitMs));
    const QByteArray reply = serial.at(1).at(1).toByteArray();
    ASSERT_EQ(reply.size(), static_cast<qsizetype>(CardReplySize));
    ControllerReply card;
    ASSERT_EQ(DecodeControllerReply(ToBytes(reply), card), 0);
    EXPECT_EQ(card.command, CmdCardRead);
    EXPECT_EQ(card.card, camera.laneModel().card->id);
    EXPECT_EQ(card.card, camera.traffic().carAtBarrier()->card.id);
}

TEST_F(Camera, NoReplyReachesAConnectionClosedMeanwhile) {
    const std::int32_t h = camera.Connect(Ip, 0);
    QSignalSpy serial(&camera, &CameraSdk::TransSerialPort);
    Send(camera, h, BuildCardReadControllerFrame(1, 100));
    camera.Disconnect(h);
    EXPECT_FALSE(serial.wait(static_cast<int>(VirtualCamera::ReplyDelay.count()) * 4));
}

// A plate: a province character, a letter and five letters or digits.
void ExpectPlateForm(const QString& plate) {
    ASSERT_EQ(plate.size(), 7) << plate.toStdString();
    const int region = VoiceCodeOfCharacter(plate.left(1).toStdString());
    EXPECT_GE(region, 41) << plate.toStdString();
    EXPECT_LE(region, 71) << plate.toStdString();
    EXPECT_TRUE(plate.at(1).isUpper()) << plate.toStdString();
    for (int i = 1; i < plate.size(); ++i) {
        EXPECT_TRUE(plate.at(i).isUpper() || plate.at(i).isDigit()) << plate.toStdString();
    }
}

TEST_F(Camera, TriggerBringsAPlateWithRealPicturesAfterwards) {
    const std::int32_t h = camera.Connect(Ip, 0);
    QSignalSpy plates(&camera, &CameraSdk::Plate);
    QString number, color;
    QByteArray picture;
    std::int32_t length = -1;
    EXPECT_EQ(camera.Trigger(h, number, color, picture, PictureCapacity, length), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(plates.count(), 0);
    ASSERT_TRUE(plates.wait(EventWaitMs));
    ASSERT_EQ(plates.count(), 1);
    const auto event = plates.at(0).at(0).value<PlateEvent>();
    EXPECT_EQ(event.ip, Ip);
    ExpectPlateForm(event.number);
    EXPECT_EQ(event.number.toStdString(), camera.traffic().carAtBarrier()->plate);

    ASSERT_GT(event.pictureLength, 0);
    EXPECT_EQ(event.pictureLength, event.picture.size());
    const JpegResult scene = DecodeJpeg(event.picture);
    ASSERT_TRUE(scene.ok()) << scene.error.toStdString();
    EXPECT_GE(scene.image.width(), 1280);
    EXPECT_GE(scene.image.height(), 720);
    ASSERT_GT(event.closeUpLength, 0);
    EXPECT_EQ(event.closeUpLength, event.closeUp.size());
    const JpegResult closeUp = DecodeJpeg(event.closeUp);
    ASSERT_TRUE(closeUp.ok()) << closeUp.error.toStdString();
    EXPECT_LT(closeUp.image.width(), scene.image.width());

    // Again with the car still waiting: the same car is recognised once more.
    camera.Trigger(h, number, color, picture, PictureCapacity, length);
    ASSERT_TRUE(plates.wait(EventWaitMs));
    EXPECT_EQ(plates.at(1).at(0).value<PlateEvent>().number, event.number);
    EXPECT_EQ(camera.traffic().cars().size(), 1u);
}

TEST_F(Camera, CarsComeByThemselvesWhileConnected) {
    QSignalSpy plates(&camera, &CameraSdk::Plate);
    camera.setCarInterval(50ms);
    EXPECT_EQ(camera.carInterval(), 50ms);
    EXPECT_FALSE(plates.wait(300)); // not connected: the lane stands still
    EXPECT_TRUE(camera.traffic().cars().empty());

    camera.Connect(Ip, 0);
    const int budget = static_cast<int>((LaneTraffic::DriveUpSeconds + 2.0) * 1000);
    ASSERT_TRUE(plates.wait(budget));
    const auto event = plates.at(0).at(0).value<PlateEvent>();
    ExpectPlateForm(event.number);
    EXPECT_EQ(event.ip, Ip);
    ASSERT_NE(camera.traffic().carAtBarrier(), nullptr);
    EXPECT_EQ(camera.laneModel().card->id, camera.traffic().carAtBarrier()->card.id);
}

TEST_F(Camera, CaptureNeverWritesMoreThanTheCapacity) {
    const std::int32_t h = camera.Connect(Ip, 0);
    TriggerNow(camera, h); // a car in the picture
    QByteArray buffer(PictureCapacity, char(0xCD));
    std::int32_t full = 0;
    ASSERT_EQ(camera.Capture(h, buffer, PictureCapacity, full), 1);
    ASSERT_GT(full, 0);
    const JpegResult picture = DecodeJpeg(QByteArrayView(buffer.constData(), full));
    ASSERT_TRUE(picture.ok()) << picture.error.toStdString();
    EXPECT_GE(picture.image.width(), 1280);

    // Too large at the best quality: made again smaller, and nothing past the capacity moves.
    const std::int32_t capacity = full * 6 / 10;
    buffer.fill(char(0xCD));
    std::int32_t length = 0;
    ASSERT_EQ(camera.Capture(h, buffer, capacity, length), 1);
    EXPECT_GT(length, 0);
    EXPECT_LE(length, capacity);
    EXPECT_TRUE(DecodeJpeg(QByteArrayView(buffer.constData(), length)).ok());
    EXPECT_EQ(buffer.size(), PictureCapacity);
    EXPECT_EQ(buffer.mid(capacity), QByteArray(PictureCapacity - capacity, char(0xCD)));

    // Too small for any quality: status 0 and the buffer as it was.
    for (const std::int32_t tiny : {0, 100, -5}) {
        SCOPED_TRACE(tiny);
        buffer.fill(char(0xCD));
        length = 7;
        EXPECT_EQ(camera.Capture(h, buffer, tiny, length), 0);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(buffer, QByteArray(PictureCapacity, char(0xCD)));
    }

    // A buffer smaller than the capacity grows to hold the picture.
    QByteArray empty;
    ASSERT_EQ(camera.Capture(h, empty, PictureCapacity, length), 1);
    EXPECT_EQ(empty.size(), length);
    EXPECT_TRUE(DecodeJpeg(empty).ok());
}

TEST_F(Camera, VideoPlaysWhileItsSourceIsAConnectedCameraAndEndsAfterZero) {
    VideoFeed* feed = camera.videoFeed();
    QSignalSpy frames(feed, &VideoFeed::FrameReady);
    QSignalSpy ended(feed, &VideoFeed::VideoEnded);

    // A source with no camera behind it: the video ends (afterwards), no frames.
    feed->SetVideoSource(Ip);
    EXPECT_EQ(ended.count(), 0);
    ASSERT_TRUE(ended.wait(EventWaitMs));
    EXPECT_FALSE(frames.wait(300));

    // Connecting that camera starts the frames.
    const std::int32_t h = camera.Connect(Ip, 0);
    ASSERT_TRUE(frames.wait(EventWaitMs));
    while (frames.count() < 3) {
        ASSERT_TRUE(frames.wait(EventWaitMs));
    }
    const auto frame = frames.at(0).at(0).value<QImage>();
    EXPECT_EQ(frame.size(), QSize(640, 360));

    feed->SetVideoSource(QStringLiteral("0"));
    ASSERT_TRUE(ended.wait(EventWaitMs));
    EXPECT_EQ(ended.count(), 2);
    frames.clear();
    EXPECT_FALSE(frames.wait(300));

    // Back on, then the camera disconnects under it: the video ends.
    feed->SetVideoSource(Ip);
    ASSERT_TRUE(frames.wait(EventWaitMs));
    camera.Disconnect(h);
    ASSERT_TRUE(ended.wait(EventWaitMs));
    EXPECT_EQ(ended.count(), 3);
    frames.clear();
    EXPECT_FALSE(frames.wait(300));
}

} // namespace
} // namespace parklane

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
