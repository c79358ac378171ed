// The window on the built-in virtual camera: video, plates, snapshots, gate, screens and cards.
// The same tests run over the virtual camera in the process and over the same camera as a plugin
// in its host process (the reference plugin), as "--link virtual" and "--link plugin:" give them.
#include "camera/links/CameraLinks.h"
#include "camera/plugin/PluginCamera.h"
#include "camera/virtual/VirtualCamera.h"
#include "console/MessageLog.h"
#include "console/PictureBox.h"
#include "console/utVideoStream.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace parklane::test {
namespace {

enum class Link { Virtual, Plugin };

// The link as the console builds it from --link; cars come only when asked.
LinkAddress AddressOf(Link link) {
    return ParseLinkAddress(link == Link::Virtual ? "virtual"
                                                  : std::string("plugin:") + VIRTUAL_PLUGIN_PATH +
                                                        ",car-interval=0,lane-log");
}

class VirtualCameraWindowTest : public ::testing::TestWithParam<Link> {
protected:
    void SetUp() override {
        ASSERT_TRUE(pictures.isValid());
        LinkOptions options;
        options.carIntervalSeconds = 0.0;
        options.pluginHost = QStringLiteral(PLUGIN_HOST_PATH);
        session = std::make_unique<LaneSession>(LaneSession::Setup{
            .link = AddressOf(GetParam()),
            .linkOptions = options,
            .pictureDir = pictures.path(),
            .clock = [this](std::chrono::milliseconds time, std::function<void()> then) {
                pauses.push_back(static_cast<int>(time.count()));
                QTimer::singleShot(0, std::move(then));
            }});
        // What the lane did, line by line: straight from the camera in the process, from the
        // plugin's error output through its host.
        if (auto* inProcess = qobject_cast<VirtualCamera*>(Current())) {
            QObject::connect(inProcess, &VirtualCamera::LaneActivity, session.get(),
                             [this](const QString& line) { lane << line; });
        } else if (auto* plugin = qobject_cast<PluginCamera*>(Current())) {
            QObject::connect(plugin, &PluginCamera::HostOutput, session.get(),
                             [this](const QString& line) {
                                 if (line.startsWith(QStringLiteral("lane: "))) {
                                     lane << line.mid(6);
                                 }
                             });
        }
        ConsoleSeams seams;
        seams.session = session.get();
        seams.showMessage = [this](QWidget*, const QString& text, std::function<void()> closed) {
            messages << text;
            closed();
        };
        window = std::make_unique<TfmVideoStream>(std::move(seams));
        window->show();
        Click("BitBtn1");
        ASSERT_TRUE(session->connected());
    }
    // The camera behind the lane's line.
    QObject* Current() const { return session->line(); }
    void Click(const char* name) {
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session->busy(); }, 10000));
    }
    template <class Widget> Widget* Find(const char* name) const {
        return window->findChild<Widget*>(QString::fromLatin1(name));
    }
    // The camera in the process, whose lane can be looked at directly; null over the plugin.
    VirtualCamera* InProcess() const { return qobject_cast<VirtualCamera*>(Current()); }
    // Waits for the lane to report a line that starts with start.
    bool LaneSaid(const QString& start) {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(lane.begin(), lane.end(),
                                   [&](const QString& line) { return line.startsWith(start); });
            },
            5000);
    }

    QTemporaryDir pictures;
    std::unique_ptr<LaneSession> session;
    QStringList lane;
    QStringList messages;
    std::vector<int> pauses;
    std::unique_ptr<TfmVideoStream> window;
};

TEST_P(VirtualCameraWindowTest, ConnectedTheVideoShowsTheLane) {
    if (GetParam() == Link::Plugin) {
        GTEST_SKIP() << "a plugin gives no video of its own: --video adds a stream to any link";
    }
    auto* video = Find<VideoClient>("axclient1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !video->picture().isNull(); }, 5000));
    Click("BitBtn4");
    EXPECT_TRUE(video->picture().isNull());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_P(VirtualCameraWindowTest, GateAndScreenCommandsChangeTheLane) {
    Click("BitBtn3");
    EXPECT_TRUE(LaneSaid(QStringLiteral("道闸已打开"))) << lane.join('\n').toStdString();
    Click("Button3");
    EXPECT_TRUE(LaneSaid(QStringLiteral("道闸已关闭"))) << lane.join('\n').toStdString();
    if (VirtualCamera* camera = InProcess()) {
        EXPECT_FALSE(camera->laneModel().gateOpen);
    }
    Click("RadioGroup1_1");
    Click("Button1");
    EXPECT_TRUE(LaneSaid(QStringLiteral("多行屏：1 “粤B12345”，2 “无需取卡 车牌自动识别”")))
        << lane.join('\n').toStdString();
    if (VirtualCamera* camera = InProcess()) {
        EXPECT_EQ(camera->laneModel().multiLineCount, 2);
        EXPECT_EQ(camera->laneModel().multiLine[0], "粤B12345");
        EXPECT_EQ(camera->laneModel().multiLine[1], "无需取卡 车牌自动识别");
    }
    // Another controller address: the frame is not for this lane's controller.
    auto* control = Find<QComboBox>("cmbxControl");
    control->setCurrentIndex(control->findText(QStringLiteral("2")));
    Click("BitBtn3");
    EXPECT_TRUE(LaneSaid(QStringLiteral("帧已忽略：发给控制器 2")))
        << lane.join('\n').toStdString();
    if (VirtualCamera* camera = InProcess()) {
        EXPECT_FALSE(camera->laneModel().gateOpen);
    }
    EXPECT_EQ(Find<MessageLog>("memMessage")->lineCount(), 4);
}

TEST_P(VirtualCameraWindowTest, ReTriggeredCarShowsItsPlateAndPicturesAndItsCardIsRead) {
    Click("BitBtn2");
    auto* plate = Find<QLineEdit>("edtPlate");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !plate->text().isEmpty() && !session->showingPlates(); }, 5000));
    EXPECT_EQ(pauses, (std::vector<int>{250, 500}));
    EXPECT_FALSE(Find<PictureBox>("imgPlate")->picture().isNull());
    EXPECT_FALSE(Find<PictureBox>("imgAll")->picture().isNull());
    EXPECT_TRUE(QFile::exists(QDir(pictures.path()).filePath(QStringLiteral("ParkAll.JPG"))));
    EXPECT_TRUE(messages.isEmpty());

    // The car waits at the barrier with its card: a card read brings the card reply back.
    Click("BitBtn8");
    MessageLog* log = Find<MessageLog>("memMessage");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->lineCount() >= 2; }, 5000));
    const QString prefix = QStringLiteral("接收 192.168.1.100: ");
    const QString reply = log->line(1);
    EXPECT_TRUE(reply.startsWith(prefix + QStringLiteral("55 D5 "))) << reply.toStdString();
    EXPECT_EQ(reply.mid(prefix.size() + 11 * 3, 3), QStringLiteral("A2 "));
    EXPECT_GE(reply.size(), prefix.size() + 28 * 3);
}

TEST_P(VirtualCameraWindowTest, CardPollingBringsCardRepliesIntoTheLog) {
    Click("BitBtn2"); // a car at the barrier, its card at the reader
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Find<QLineEdit>("edtPlate")->text().isEmpty(); }, 5000));
    // The poll's interval is shortened so that the test need not wait whole seconds.
    auto* timer = session->findChild<QTimer*>(QStringLiteral("tmReadCard"));
    ASSERT_NE(timer, nullptr);
    timer->setInterval(std::chrono::milliseconds(40));
    Click("chkReadCard");
    MessageLog* log = Find<MessageLog>("memMessage");
    const auto cardReplies = [&] {
        return static_cast<int>(log->lines()
                                    .filter(QRegularExpression(QStringLiteral(
                                        "^接收 192\\.168\\.1\\.100: 55 D5 (\\S\\S ){9}A2 ")))
                                    .size());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardReplies() >= 3; }, 5000)) << log->lineCount();
    Click("chkReadCard");
    // Every poll is a send line answered, one reply delay later, by a card reply; once the
    // replies still on their way are in, unticking has stopped the polls.
    const auto polls = [&] {
        return static_cast<int>(
            log->lines().filter(QStringLiteral("发送 192.168.1.100: 55 D5")).size());
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return cardReplies() == polls(); }, 5000));
    const int lines = log->lineCount();
    QTest::qWait(200);
    EXPECT_EQ(log->lineCount(), lines);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_P(VirtualCameraWindowTest, SnapshotReachesThePictureBox) {
    Click("BitBtn7");
    QCoreApplication::sendPostedEvents();
    const QString path = QDir(pictures.path()).filePath(QStringLiteral("XJ.jpg"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(Find<PictureBox>("imgAll")->picture().isNull());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_P(VirtualCameraWindowTest, OperationsAfterDisconnectShowTheCamerasText) {
    Click("BitBtn4");
    Click("BitBtn3");
    EXPECT_EQ(messages, QStringList{NotConnectedText});
    EXPECT_EQ(Find<MessageLog>("memMessage")->lineCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, VirtualCameraWindowTest,
                         ::testing::Values(Link::Virtual, Link::Plugin),
                         [](const ::testing::TestParamInfo<Link>& info) {
                             return std::string(info.param == Link::Virtual ? "Virtual" : "Plugin");
                         });

} // namespace
} // namespace parklane::test
