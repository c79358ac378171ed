// The virtual camera through the lane link's contract: connections, failures, answers, the lane
// on its serial line, plates with pictures, snapshots and live video.
#include "camera/virtual/VirtualCamera.h"

#include "LinkTestSupport.h"
#include "camera/QtBytes.h"
#include "camera/jpeg/JpegImage.h"
#include "protocol/ControllerFrame.h"
#include "protocol/ControllerReply.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <future>

namespace parklane {
namespace {

using namespace std::chrono_literals;
using namespace parklane::test;

const QString Ip = QStringLiteral("192.168.1.100");

// Long enough for any queued event of these tests; QSignalSpy::wait returns as soon as it comes.
constexpr int EventWaitMs = 3000;

void Send(VirtualCamera& camera, const Bytes& frame) {
    EXPECT_EQ(SendNow(camera, frame), QString());
}

Bytes ToBytes(const QByteArray& data) {
    return Bytes(data.begin(), data.end());
}

// A camera without cars of its own, so that only what a test does happens on the lane.
struct VirtualCameraTest : ::testing::Test {
    VirtualCamera camera;
    Camera& lens = *camera.camera();
    VirtualCameraTest() { camera.setCarInterval(0ms); }
};

TEST_F(VirtualCameraTest, EveryOpenReplacesTheLastAndTheEmptyTextOpensNone) {
    QSignalSpy serial(&camera, &ByteLine::Received);
    EXPECT_EQ(OpenNow(camera, Ip), QString());
    Send(camera, BuildCardReadControllerFrame(1, 100));
    // One connection at a time: the second replaces the first, and the first's reply is dropped.
    EXPECT_EQ(OpenNow(camera, QStringLiteral("camera 2")), QString());
    EXPECT_EQ(camera.status().state, LinkState::Open);
    Send(camera, BuildCardReadControllerFrame(1, 100));
    ASSERT_TRUE(serial.wait(EventWaitMs));
    QTest::qWait(static_cast<int>(VirtualCamera::ReplyDelay.count()) * 2);
    ASSERT_EQ(serial.count(), 1);
    EXPECT_EQ(serial.at(0).at(0).toString(), QStringLiteral("camera 2"));

    EXPECT_EQ(CloseNow(camera), QString());
    EXPECT_EQ(camera.status().state, LinkState::Closed);
    EXPECT_EQ(CloseNow(camera), QString()); // closing none is harmless
    EXPECT_EQ(ConfigureNow(lens), NotConnectedText);

    // The empty text opens nothing, and closes what was open.
    EXPECT_EQ(OpenNow(camera, Ip), QString());
    EXPECT_EQ(OpenNow(camera, QString()), QString());
    EXPECT_EQ(ConfigureNow(lens), NotConnectedText);
    EXPECT_EQ(camera.status().state, LinkState::Closed);
    EXPECT_EQ(camera.status().reason, QStringLiteral("摄像机IP为空"));
}

TEST_F(VirtualCameraTest, EveryRequestWithoutAConnectionFailsAsNotConnected) {
    EXPECT_EQ(OpenNow(camera, Ip), QString());
    EXPECT_EQ(CloseNow(camera), QString());
    EXPECT_EQ(RecognitionNow(lens), NotConnectedText);
    EXPECT_EQ(GateNow(lens), NotConnectedText);
    EXPECT_EQ(ConfigureNow(lens), NotConnectedText);
    EXPECT_EQ(SnapshotNow(lens).first, NotConnectedText);
    EXPECT_EQ(SendNow(camera, BuildGateOpenControllerFrame(1, 5)), NotConnectedText);
    // Nothing reached the lane.
    EXPECT_FALSE(camera.laneModel().gateOpen);
    EXPECT_TRUE(camera.traffic().cars().empty());
    EXPECT_EQ(camera.laneModel().revision, 0u);
}

TEST_F(VirtualCameraTest, SerialBytesReachTheLaneAndFaultyFramesChangeNothing) {
    EXPECT_EQ(OpenNow(camera, Ip), QString());
    QSignalSpy activity(&camera, &VirtualCamera::LaneActivity);
    // The lane takes the bytes as they are given; the answer and the report come later.
    Answer<> sent;
    camera.Send(ToQByteArray(BuildGateOpenControllerFrame(1, 5)), sent.callback());
    sent.Given();
    EXPECT_TRUE(camera.laneModel().gateOpen);
    EXPECT_EQ(activity.count(), 0); // reported afterwards, not from inside the call
    EXPECT_FALSE(sent.came());
    EXPECT_EQ(sent.Failure(), QString());
    Send(camera, BuildOneLineControllerFrame(1, 250, ToGbk("158")));
    EXPECT_EQ(camera.laneModel().screens.at(250), "158");

    Bytes broken = BuildGateCloseControllerFrame(1);
    broken[12] ^= 0x10;
    Send(camera, broken);
    Send(camera, BuildGateCloseControllerFrame(3));
    EXPECT_TRUE(camera.laneModel().gateOpen);

    // Two frames in one send are both taken.
    Bytes both = BuildGateCloseControllerFrame(1);
    const Bytes screen = BuildOneLineDirectFrame(254, ToGbk("一行"));
    both.insert(both.end(), screen.begin(), screen.end());
    Send(camera, both);
    EXPECT_FALSE(camera.laneModel().gateOpen);
    EXPECT_EQ(camera.laneModel().screens.at(254), "一行");

    ASSERT_TRUE(WaitFor([&] { return activity.count() >= 6; }, EventWaitMs));
    QTest::qWait(10);
    ASSERT_EQ(activity.count(), 6);
    // In the console's language: Chinese, with no translation installed.
    EXPECT_EQ(activity.at(0).at(0).toString(), QStringLiteral("道闸已打开（参数 5）"));
    EXPECT_TRUE(activity.at(2).at(0).toString().startsWith(QStringLiteral("帧已忽略：")));
    EXPECT_TRUE(activity.at(3).at(0).toString().contains(QStringLiteral("发给控制器 3")));
}

TEST_F(VirtualCameraTest, OpenGateOpensTheLanesGate) {
    EXPECT_EQ(OpenNow(camera, Ip), QString());
    EXPECT_EQ(GateNow(lens), QString());
    EXPECT_TRUE(camera.laneModel().gateOpen);
}

TEST_F(VirtualCameraTest, ACardReadIsAnsweredLaterAsASerialEvent) {
    EXPECT_EQ(OpenNow(camera, Ip), QString());
    QSignalSpy serial(&camera, &ByteLine::Received);
    Send(camera, BuildCardReadControllerFrame(1, 100));
    ASSERT_TRUE(WaitFor([&] { return serial.count() >= 1; }, EventWaitMs));
    ASSERT_EQ(serial.count(), 1);
    EXPECT_EQ(serial.at(0).at(0).toString(), Ip);
    ControllerReply word;
    ASSERT_EQ(DecodeControllerReply(ToBytes(serial.at(0).at(1).toByteArray()), word), 0);
    EXPECT_EQ(word.command, CmdWordReply);

    // A car at the barrier brings its card.
    EXPECT_EQ(RecognitionNow(lens), QString());
    ASSERT_TRUE(camera.laneModel().card.has_value());
    Send(camera, BuildCardReadControllerFrame(1, 100));
    ASSERT_TRUE(serial.wait(EventWaitMs));
    const QByteArray reply = serial.at(1).at(1).toByteArray();
    ASSERT_EQ(reply.size(), static_cast<qsizetype>(CardReplySize));
    ControllerReply card;
    ASSERT_EQ(DecodeControllerReply(ToBytes(reply), card), 0);
    EXPECT_EQ(card.command, CmdCardRead);
    EXPECT_EQ(card.card, camera.laneModel().card->id);
    EXPECT_EQ(card.card, camera.traffic().carAtBarrier()->card.id);
}

TEST_F(VirtualCameraTest, NoReplyReachesAConnectionClosedMeanwhile) {
    EXPECT_EQ(OpenNow(camera, Ip), QString());
    QSignalSpy serial(&camera, &ByteLine::Received);
    Send(camera, BuildCardReadControllerFrame(1, 100));
    EXPECT_EQ(CloseNow(camera), QString());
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

TEST_F(VirtualCameraTest, TriggerBringsAPlateWithRealPicturesAfterwards) {
    EXPECT_EQ(OpenNow(camera, Ip), QString());
    QSignalSpy plates(&lens, &Camera::Plate);
    // The answer comes first, the plate after it.
    EXPECT_EQ(RecognitionNow(lens), QString());
    ASSERT_TRUE(WaitFor([&] { return plates.count() >= 1; }, EventWaitMs));
    ASSERT_EQ(plates.count(), 1);
    const auto event = plates.at(0).at(0).value<PlateEvent>();
    EXPECT_EQ(event.ip, Ip);
    ExpectPlateForm(event.number);
    EXPECT_EQ(event.number.toStdString(), camera.traffic().carAtBarrier()->plate);

    const JpegResult scene = DecodeJpeg(event.picture);
    ASSERT_TRUE(scene.ok()) << scene.error.toStdString();
    EXPECT_GE(scene.image.width(), 1280);
    EXPECT_GE(scene.image.height(), 720);
    const JpegResult closeUp = DecodeJpeg(event.closeUp);
    ASSERT_TRUE(closeUp.ok()) << closeUp.error.toStdString();
    EXPECT_LT(closeUp.image.width(), scene.image.width());

    // Again with the car still waiting: the same car is recognised once more.
    EXPECT_EQ(RecognitionNow(lens), QString());
    ASSERT_TRUE(WaitFor([&] { return plates.count() >= 2; }, EventWaitMs));
    EXPECT_EQ(plates.at(1).at(0).value<PlateEvent>().number, event.number);
    EXPECT_EQ(camera.traffic().cars().size(), 1u);
}

TEST_F(VirtualCameraTest, CarsComeByThemselvesWhileConnected) {
    QSignalSpy plates(&lens, &Camera::Plate);
    camera.setCarInterval(50ms);
    EXPECT_EQ(camera.carInterval(), 50ms);
    EXPECT_FALSE(plates.wait(300)); // not connected: the lane stands still
    EXPECT_TRUE(camera.traffic().cars().empty());

    EXPECT_EQ(OpenNow(camera, Ip), QString());
    const int budget = static_cast<int>((LaneTraffic::DriveUpSeconds + 2.0) * 1000);
    ASSERT_TRUE(plates.wait(budget));
    const auto event = plates.at(0).at(0).value<PlateEvent>();
    ExpectPlateForm(event.number);
    EXPECT_EQ(event.ip, Ip);
    ASSERT_NE(camera.traffic().carAtBarrier(), nullptr);
    EXPECT_EQ(camera.laneModel().card->id, camera.traffic().carAtBarrier()->card.id);
}

TEST_F(VirtualCameraTest, SnapshotsAreNeverLargerThanTheirCapacity) {
    EXPECT_EQ(OpenNow(camera, Ip), QString());
    EXPECT_EQ(RecognitionNow(lens), QString()); // a car in the picture
    const auto [failure, full] = SnapshotNow(lens);
    ASSERT_EQ(failure, QString());
    ASSERT_FALSE(full.isEmpty());
    EXPECT_LE(full.size(), VirtualCamera::SnapshotCapacity);
    const JpegResult picture = DecodeJpeg(full);
    ASSERT_TRUE(picture.ok()) << picture.error.toStdString();
    EXPECT_GE(picture.image.width(), 1280);

    // Too large at the best quality: made again smaller.
    const qsizetype capacity = full.size() * 6 / 10;
    const QByteArray smaller = camera.SnapshotJpeg(capacity);
    ASSERT_FALSE(smaller.isEmpty());
    EXPECT_LE(smaller.size(), capacity);
    EXPECT_TRUE(DecodeJpeg(smaller).ok());

    // Too small for any quality: no snapshot.
    for (const qsizetype tiny : {0, 100, -5}) {
        SCOPED_TRACE(tiny);
        EXPECT_TRUE(camera.SnapshotJpeg(tiny).isEmpty());
    }
}

TEST_F(VirtualCameraTest, VideoPlaysWhileItsSourceIsAConnectedCameraAndEndsAfterZero) {
    VideoFeed* feed = camera.videoFeed();
    QSignalSpy frames(feed, &VideoFeed::FrameReady);
    QSignalSpy ended(feed, &VideoFeed::VideoEnded);

    // A source with no camera behind it: the video ends (afterwards), no frames.
    feed->SetVideoSource(Ip);
    EXPECT_EQ(ended.count(), 0);
    ASSERT_TRUE(ended.wait(EventWaitMs));
    EXPECT_FALSE(frames.wait(300));

    // Connecting that camera starts the frames.
    EXPECT_EQ(OpenNow(camera, Ip), QString());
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
    EXPECT_EQ(CloseNow(camera), QString());
    ASSERT_TRUE(WaitFor([&] { return ended.count() >= 3; }, EventWaitMs));
    EXPECT_EQ(ended.count(), 3);
    frames.clear();
    EXPECT_FALSE(frames.wait(300));
}

// The pictures are drawn off the camera's thread: every request still gets its answer first and
// its plate after, all of them, in order, each with both pictures.
TEST_F(VirtualCameraTest, RecognitionsAskedInABurstEachBringTheirPlateAfterTheAnswers) {
    EXPECT_EQ(OpenNow(camera, Ip), QString());
    std::vector<QString> happened;
    QObject::connect(&lens, &Camera::Plate, &camera, [&](const PlateEvent& event) {
        happened.push_back(QStringLiteral("plate ") + event.number);
        EXPECT_TRUE(DecodeJpeg(event.picture).ok());
        EXPECT_TRUE(DecodeJpeg(event.closeUp).ok());
    });
    constexpr int Asked = 4;
    for (int i = 1; i <= Asked; ++i) {
        lens.RequestRecognition([&happened, i](const Outcome& outcome) {
            EXPECT_TRUE(outcome.ok());
            happened.push_back(QStringLiteral("answer %1").arg(i));
        });
    }
    ASSERT_TRUE(WaitFor([&] { return happened.size() == 2 * Asked; }, EventWaitMs * 2));
    const QString plate =
        QStringLiteral("plate ") + QString::fromStdString(camera.traffic().carAtBarrier()->plate);
    std::vector<QString> expected;
    for (int i = 1; i <= Asked; ++i) {
        expected.push_back(QStringLiteral("answer %1").arg(i));
    }
    expected.insert(expected.end(), Asked, plate);
    EXPECT_EQ(happened, expected);
    EXPECT_EQ(camera.picturesPending(), 0);
}

// Keeps every thread of the global pool busy until released, so that the pictures asked for
// meanwhile are certainly still being made.
class PoolHold {
public:
    PoolHold() {
        std::shared_future<void> gate = release_.get_future().share();
        for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i) {
            QThreadPool::globalInstance()->start([gate] { gate.wait(); });
        }
    }
    ~PoolHold() { Release(); }
    void Release() {
        if (!released_) {
            released_ = true;
            release_.set_value();
        }
    }

private:
    std::promise<void> release_;
    bool released_ = false;
};

TEST(VirtualCameraPictures, ClosingOrDestroyingTheCameraWhileItsPicturesAreDrawnIsClean) {
    auto camera = std::make_unique<VirtualCamera>();
    camera->setCarInterval(0ms);
    Camera& lens = *camera->camera();
    QSignalSpy plates(&lens, &Camera::Plate);
    QSignalSpy frames(camera->videoFeed(), &VideoFeed::FrameReady);
    int snapshots = 0;
    // A snapshot, a plate and video frames in flight.
    const auto askPictures = [&] {
        EXPECT_EQ(OpenNow(*camera, Ip), QString());
        camera->videoFeed()->SetVideoSource(Ip);
        lens.Snapshot([&snapshots](const Outcome& outcome, const QByteArray& jpeg) {
            EXPECT_TRUE(outcome.ok());
            EXPECT_TRUE(DecodeJpeg(jpeg).ok());
            ++snapshots;
        });
        lens.RequestRecognition([](const Outcome&) {});
        // The plate's pictures are asked for on a later turn.
        return WaitFor([&] { return camera->picturesPending() >= 2; }, EventWaitMs);
    };

    // Closed meanwhile: the plate meant for that connection and the frames of the video that has
    // ended are dropped; the snapshot taken while it was open is answered.
    {
        PoolHold hold;
        ASSERT_TRUE(askPictures());
        camera->Close([](const Outcome&) {});
    }
    ASSERT_TRUE(WaitFor([&] { return camera->picturesPending() == 0; }, EventWaitMs * 2));
    EXPECT_EQ(plates.count(), 0);
    EXPECT_EQ(frames.count(), 0);
    EXPECT_EQ(snapshots, 1);

    // Destroyed meanwhile: the drawing goes on with its own copy of the scene and hands nothing
    // back (the sanitizers see any use of the camera after it has gone).
    {
        PoolHold hold;
        ASSERT_TRUE(askPictures());
        camera.reset();
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(plates.count(), 0);
    EXPECT_EQ(snapshots, 1);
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
