// The lane session behind the window: the pauses keep their order and gaps on the wire and in the
// picture files, the window answers while a camera request waits, and a lane made of a plain
// serial line without a camera runs its commands.
#include "ConsoleFixture.h"

#include "PtyPair.h"
#include "TestFailure.h"
#include "camera/QtBytes.h"
#include "camera/jpeg/JpegImage.h"
#include "camera/links/CameraLinks.h"
#include "protocol/LogLines.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace parklane::test {
namespace {

class RealTimeTest : public ConsoleTest {
protected:
    void SetUp() override {
        realTimers = true;
        ConsoleTest::SetUp();
        clock.start();
    }
    QElapsedTimer clock;
};

TEST_F(RealTimeTest, SelfTestFramesGoOutInOrderWithTheirGaps) {
    std::vector<qint64> sentAt;
    camera.onCall = [&](const CameraCall&) { sentAt.push_back(clock.elapsed()); };
    Click("BitBtn6");
    ASSERT_EQ(camera.sentHex().size(), 3);
    EXPECT_TRUE(camera.sentHex()[0].endsWith("17 1A"));
    EXPECT_TRUE(camera.sentHex()[1].endsWith("8C F3"));
    EXPECT_TRUE(camera.sentHex()[2].endsWith("9C 5E"));
    ASSERT_EQ(sentAt.size(), 3U);
    EXPECT_GE(sentAt[1] - sentAt[0], 100);
    EXPECT_GE(sentAt[2] - sentAt[1], 300);
    // Each frame's line follows its send, in the same order.
    ASSERT_EQ(LogLines().size(), 3);
    EXPECT_TRUE(LogLines()[2].endsWith("9C 5E"));
}

TEST_F(RealTimeTest, PlatePicturesAreWrittenPausedForAndShownInOrder) {
    const QByteArray closeUp = Jpeg(Qt::blue);
    const QByteArray scene = Jpeg(Qt::red);
    struct Step {
        QString what;
        qint64 at;
        bool closeUpOnDisk;
        bool sceneOnDisk;
    };
    std::vector<Step> steps;
    const auto note = [&](const QString& what) {
        steps.push_back({what, clock.elapsed(), ReadFile(PicturePath("ParkPlateIn.JPG")) == closeUp,
                         ReadFile(PicturePath("ParkAll.JPG")) == scene});
    };
    QObject::connect(session.get(), &LaneSession::PlateShown, window.get(),
                     [&](const QString&) { note("text"); });
    QObject::connect(
        session.get(), &LaneSession::PictureReady, window.get(),
        [&](PictureSlot slot) { note(slot == PictureSlot::CloseUp ? "close-up" : "scene"); });
    PlateEvent event;
    event.number = QStringLiteral("粤B12345");
    event.closeUp = closeUp;
    event.picture = scene;
    camera.emitPlate(event);
    Deliver();
    ASSERT_EQ(steps.size(), 3U);
    EXPECT_EQ(steps[0].what, "text");
    EXPECT_FALSE(steps[0].closeUpOnDisk);
    // The close-up is on disk when it is shown, at least 250 ms after the text; the scene is not
    // written before the close-up is shown, and is shown at least 500 ms after that.
    EXPECT_EQ(steps[1].what, "close-up");
    EXPECT_TRUE(steps[1].closeUpOnDisk);
    EXPECT_FALSE(steps[1].sceneOnDisk);
    EXPECT_GE(steps[1].at - steps[0].at, 250);
    EXPECT_EQ(steps[2].what, "scene");
    EXPECT_TRUE(steps[2].sceneOnDisk);
    EXPECT_GE(steps[2].at - steps[1].at, 500);
    EXPECT_FALSE(Find<PictureBox>("imgAll")->picture().isNull());
}

// The camera takes 3 s to answer "手动补拍": meanwhile the window repaints and takes clicks at
// once, and the commands given meanwhile go out in order once it has answered.
TEST_F(ConsoleTest, WhileACameraRequestWaitsTheWindowAnswersAndCommandsQueueBehindIt) {
    Click("BitBtn1");
    camera.delays["Trigger"] = 3000;
    QTest::mouseClick(Find<QAbstractButton>("BitBtn2"), Qt::LeftButton);
    ASSERT_EQ(camera.operations().last(), QStringLiteral("Trigger"));
    ASSERT_TRUE(session->busy());

    const qint64 shown = MillisecondsUntilTickedAndPainted(Find<QCheckBox>("chkReadCard"));
    ASSERT_GE(shown, 0);
    EXPECT_LT(shown, 100);
    EXPECT_TRUE(session->busy()); // the camera has not answered yet

    // 开闸 in the standard system waits behind the request, and goes out once it is answered.
    QTest::mouseClick(Find<QAbstractButton>("rgpSystemType_1"), Qt::LeftButton);
    Find<QCheckBox>("chkReadCard")->setChecked(false); // no poll is due meanwhile
    window->chkReadCardClick();
    QTest::mouseClick(Find<QAbstractButton>("BitBtn3"), Qt::LeftButton);
    QTest::mouseClick(Find<QAbstractButton>("Button3"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(camera.callsOf("SerialSend").empty());
    Deliver();
    EXPECT_EQ(camera.operations().mid(2), QStringList({"Trigger", "SerialSend", "SerialSend"}));
    EXPECT_EQ(LogLines().size(), 2);
    EXPECT_TRUE(LogLines()[0].endsWith("D0 05 2E F8")); // 开闸 before 关闸
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A line that reaches the lane's devices and has no camera behind it.
class PlainLine : public ByteLine {
public:
    explicit PlainLine(std::unique_ptr<ByteLine> line) : line_(std::move(line)) {
        connect(line_.get(), &ByteLine::Received, this, &ByteLine::Received);
        connect(line_.get(), &ByteLine::StatusChanged, this, &ByteLine::StatusChanged);
    }
    void Open(const QString& ip, Done done) override { line_->Open(ip, std::move(done)); }
    void Close(Done done) override { line_->Close(std::move(done)); }
    void Send(const QByteArray& bytes, Done done) override { line_->Send(bytes, std::move(done)); }
    LinkStatus status() const override { return line_->status(); }

private:
    std::unique_ptr<ByteLine> line_;
};

TEST(PlainSerialLaneTest, RunsTheLaneCommandsThroughTheSessionOverAPseudoTerminal) {
    PtyPair pty(FailTest);
    ASSERT_TRUE(pty.ready());
    const int far = ::open(QFile::encodeName(pty.b()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(far, 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(far, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(far, TCSANOW, &raw), 0);
    QByteArray arrived;
    QSocketNotifier readable(far, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        char buffer[256];
        for (ssize_t n; (n = ::read(far, buffer, sizeof buffer)) > 0;) {
            arrived.append(buffer, n);
        }
    });

    QTemporaryDir pictures;
    LaneSession session({.link = ParseLinkAddress("serial:" + pty.a().toStdString() + ",115200"),
                         .makeLine = [](const LinkAddress& address) -> std::unique_ptr<ByteLine> {
                             return std::make_unique<PlainLine>(CreateLaneLink(address, {}));
                         },
                         .pictureDir = pictures.path()});
    ASSERT_EQ(session.camera(), nullptr);
    QStringList messages;
    std::vector<std::string> sent;
    std::vector<std::string> received;
    QObject::connect(&session, &LaneSession::Message, [&](const QString& text) {
        messages << text;
        session.MessageClosed();
    });
    QObject::connect(&session, &LaneSession::FrameSent,
                     [&](const std::string& line, const QByteArray&) { sent.push_back(line); });
    QObject::connect(&session, &LaneSession::BlockReceived,
                     [&](const QString& ip, const QByteArray& bytes) {
                         received.push_back(ReceiveLine(ip.toStdString(), AsByteView(bytes)));
                     });
    const auto settle = [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return !session.busy(); })); };

    // Not connected, a camera request says so.
    LaneSettings simple{.system = SystemType::Simple};
    session.Run(GateOpenCommand(simple));
    settle();
    EXPECT_EQ(messages, QStringList{NotConnectedText});
    messages.clear();

    session.Connect(QStringLiteral("192.0.2.7"));
    settle();
    ASSERT_TRUE(session.connected());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString(); // no settings to set

    // The standard system's commands go out on the line, byte for byte, in order.
    LaneSettings standard{.system = SystemType::Standard,
                          .screenType = ScreenType::OneLine,
                          .voiceType = VoiceType::Speech,
                          .voiceBoard = "98",
                          .spaceCount = "158",
                          .cameraIp = "192.0.2.7"};
    QByteArray expected;
    for (const LaneCommand& command :
         {GateOpenCommand(standard), TextScreenCommand(standard), SpaceCountCommand(standard),
          Voice1Command(standard), CardReadCommand(standard), GateCloseCommand(standard)}) {
        for (const CommandStep& step : command) {
            const Bytes& frame = std::get<SendFrame>(step).frame;
            expected.append(reinterpret_cast<const char*>(frame.data()),
                            static_cast<qsizetype>(frame.size()));
        }
        session.Run(command);
    }
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() >= expected.size(); }, 5000));
    EXPECT_EQ(arrived, expected);
    ASSERT_EQ(sent.size(), 6U);
    EXPECT_EQ(sent[4], "发送 192.0.2.7: 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // What the lane answers comes back as a receive line.
    ASSERT_EQ(::write(far, "\x55\xD5\x44", 3), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 5000));
    EXPECT_EQ(received[0], "接收 192.0.2.7: 55 D5 44 ");

    // The camera's own requests say that this lane has none, naming the line.
    const QString line = session.linkStatus().link;
    session.Run(GateOpenCommand(simple));
    session.RequestRecognition();
    session.TakeSnapshot();
    settle();
    EXPECT_EQ(messages, QStringList({line + " 只连到串口设备，没有摄像机，不支持开闸",
                                     line + " 只连到串口设备，没有摄像机，不支持手动补拍",
                                     line + " 只连到串口设备，没有摄像机，不支持手动抓图"}));
    EXPECT_EQ(arrived, expected);

    session.Disconnect();
    settle();
    EXPECT_FALSE(session.connected());
    ::close(far);
}

} // namespace
} // namespace parklane::test
