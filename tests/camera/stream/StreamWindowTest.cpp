// The console window with stream video: a file on the virtual camera, and an RTSP camera on a
// serial device server link with lanectl sim as the lane, over loopback.
#include "MjpegTestServer.h"
#include "StreamTestSupport.h"
#include "camera/CameraTypes.h"
#include "camera/jpeg/JpegImage.h"
#include "camera/links/CameraLinks.h"
#include "camera/links/LinkAddress.h"
#include "console/ConsoleSeams.h"
#include "console/MessageLog.h"
#include "console/PictureBox.h"
#include "console/StreamVideoLink.h"
#include "console/utVideoStream.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace parklane::test {
namespace {

class StreamWindowTest : public ::testing::Test {
protected:
    void Open(const QString& linkName, const QString& videoTemplate, const QString& ip) {
        StreamSettings settings;
        settings.videoTemplate = videoTemplate;
        const LaneSession::LineMaker streamLines = StreamVideoLines({}, settings);
        Show(
            [this, streamLines, linkName](const LinkAddress&) {
                std::unique_ptr<ByteLine> line =
                    streamLines(ParseLinkAddress(linkName.toStdString()));
                feed = line->findChild<StreamVideoFeed*>();
                return line;
            },
            {}, ip);
        ASSERT_NE(feed, nullptr);
    }
    // The window on a lane whose lines are made as given (from the options when not), with ip
    // typed.
    void Show(LaneSession::LineMaker makeLine, LinkOptions options, const QString& ip) {
        session = std::make_unique<LaneSession>(LaneSession::Setup{.makeLine = std::move(makeLine),
                                                                   .linkOptions = options,
                                                                   .pictureDir = pictures.path()});
        ConsoleSeams seams;
        seams.session = session.get();
        seams.showMessage = [this](QWidget*, const QString& text, std::function<void()> closed) {
            messages << text;
            closed();
        };
        window = std::make_unique<TfmVideoStream>(std::move(seams));
        window->show();
        window->findChild<QLineEdit*>("edtCameraIP")->setText(ip);
    }
    void Click(const char* name) {
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session->busy(); }, 10000));
    }
    VideoClient* Video() const { return window->findChild<VideoClient*>("axclient1"); }
    // The video box as it is painted now.
    QImage Shown() const { return Video()->grab().toImage(); }

    void TearDown() override {
        window.reset();
        session.reset();
    }

    QTemporaryDir pictures;
    QStringList messages;
    StreamVideoFeed* feed = nullptr;
    std::unique_ptr<LaneSession> session;
    std::unique_ptr<TfmVideoStream> window;
};

TEST_F(StreamWindowTest, AFileOnTheVirtualCameraPlaysInTheBoxUntilDisconnect) {
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("lane.mp4"));
    ASSERT_TRUE(MakeVideo(clip, {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-t", "2",
                                 "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    Open(QStringLiteral("virtual"), clip, QStringLiteral("192.0.2.1"));
    Click("BitBtn1"); // 连接
    ASSERT_TRUE(WaitFor([&] { return !Video()->picture().isNull(); }));
    // The frames come scaled to the box, and the picture moves.
    EXPECT_EQ(Video()->picture().size(), Video()->size());
    const QImage first = Shown();
    ASSERT_TRUE(WaitFor([&] { return Shown() != first; }));
    EXPECT_TRUE(Video()->toolTip().startsWith(QStringLiteral("正在播放 640x360 h264 25 fps")))
        << Video()->toolTip().toStdString();

    Click("BitBtn4"); // 断开
    EXPECT_TRUE(Video()->picture().isNull());
    EXPECT_EQ(Video()->placeholderText(), QStringLiteral("无视频"));
    EXPECT_TRUE(Video()->toolTip().isEmpty());
    EXPECT_TRUE(WaitFor([&] { return feed->runningWorkers() == 0; }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(StreamWindowTest, AnRtspCameraPlaysBesideTheLaneSurvivesItsServerAndGivesSnapshots) {
    // The server and the sim each take a free port and name it once they are ready; the camera
    // comes back on the same port later.
    auto server = std::make_unique<StreamServer>(QStringList{"--rtsp-port", "0"});
    const QString url = server->Url(QStringLiteral("rtsp"));
    ASSERT_FALSE(url.isEmpty()) << server->output().toStdString();
    const QString videoPort = QString::number(QUrl(url).port());
    TestProcess sim(QStringLiteral(LANECTL_PATH),
                    {"sim", "--listen", "tcp:127.0.0.1:0", "--car-interval", "0"});
    const QString lanePort = sim.WaitFor(QStringLiteral("listening on tcp:127\\.0\\.0\\.1:(\\d+)"));
    ASSERT_FALSE(lanePort.isEmpty()) << sim.output().toStdString();
    const QString address = QStringLiteral("rtsp://127.0.0.1:%1/test").arg(videoPort);
    Open("tcp:" + lanePort, QStringLiteral("rtsp://{ip}:%1/test").arg(videoPort),
         QStringLiteral("127.0.0.1"));
    Click("BitBtn1"); // 连接

    // Moving video, and the lane still answers its commands.
    ASSERT_TRUE(WaitFor([&] { return !Video()->picture().isNull(); }, 30000))
        << Video()->toolTip().toStdString();
    const QImage first = Shown();
    ASSERT_TRUE(WaitFor([&] { return Shown() != first; }));
    // The lane's TCP line opens in the background, beside the video.
    ASSERT_TRUE(WaitFor([&] { return session->line()->status().state == LinkState::Open; }))
        << session->line()->status().reason.toStdString();
    Click("rgpSystemType_1");
    Click("BitBtn3"); // 开闸
    EXPECT_FALSE(sim.WaitFor(QStringLiteral("(gate opened)")).isEmpty())
        << sim.output().toStdString();

    // "手动抓图" writes the stream's newest frame, at the stream's size, and shows it.
    Click("BitBtn7");
    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    const JpegResult snapshot = LoadJpegFile(QDir(pictures.path()).filePath("XJ.jpg"));
    ASSERT_TRUE(snapshot.ok()) << snapshot.error.toStdString();
    EXPECT_EQ(snapshot.image.size(), QSize(320, 240));
    EXPECT_FALSE(window->findChild<PictureBox*>("imgAll")->picture().isNull());
    // "手动补拍" still needs a camera.
    Click("BitBtn2");
    EXPECT_EQ(messages.size(), 1);
    messages.clear();

    // The camera goes away: the box says why, and the window and the lane go on.
    server->Stop();
    ASSERT_TRUE(WaitFor([&] { return Video()->placeholderText().startsWith("无视频: "); }))
        << Video()->toolTip().toStdString();
    EXPECT_TRUE(Video()->picture().isNull());
    EXPECT_TRUE(Video()->placeholderText().endsWith(" (" + address + ")"))
        << Video()->placeholderText().toStdString();
    Click("Button3"); // 关闸
    EXPECT_FALSE(sim.WaitFor(QStringLiteral("(gate closed)")).isEmpty())
        << sim.output().toStdString();
    // No frame to take a snapshot of now: a clear message, the old file is kept.
    Click("BitBtn7");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains("视频流还没有画面")) << messages.first().toStdString();
    messages.clear();

    // The camera comes back: the video resumes without a click.
    server = std::make_unique<StreamServer>(QStringList{"--rtsp-port", videoPort});
    ASSERT_FALSE(server->Url(QStringLiteral("rtsp")).isEmpty()) << server->output().toStdString();
    ASSERT_TRUE(WaitFor([&] { return !Video()->picture().isNull(); }, 60000))
        << Video()->toolTip().toStdString();

    Click("BitBtn4"); // 断开
    EXPECT_TRUE(Video()->picture().isNull());
    EXPECT_EQ(Video()->placeholderText(), QStringLiteral("无视频"));
    EXPECT_TRUE(WaitFor([&] { return feed->runningWorkers() == 0; }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// Whether the box shows a picture of the camera's given return: its colour, away from the bar.
bool ShowsReturn(const QImage& picture, int generation) {
    if (picture.isNull()) {
        return false;
    }
    const QColor shown = picture.pixelColor(picture.width() / 2, picture.height() / 4);
    const QColor sent = MjpegTestServer::Colour(generation);
    return std::abs(shown.red() - sent.red()) + std::abs(shown.green() - sent.green()) +
               std::abs(shown.blue() - sent.blue()) <
           60;
}

TEST_F(StreamWindowTest, AnMjpegCameraThatStopsAndComesBackAgainAndAgainPlaysAfterEveryReturn) {
    MjpegTestServer camera;
    ASSERT_TRUE(camera.Start());
    Open(QStringLiteral("virtual"), QStringLiteral("http://{ip}:%1/video").arg(camera.port()),
         QStringLiteral("127.0.0.1"));
    Click("BitBtn1"); // 连接
    ASSERT_TRUE(WaitFor([&] { return ShowsReturn(Video()->picture(), 1); }, 30000))
        << Video()->toolTip().toStdString();

    // How long the camera plays after its picture is back, and how long it is then away: it goes
    // while the client is still taking its first frames, while it is playing, at once and for
    // a while, so that the stops meet the client's retry at different points.
    struct Round {
        int upMs;
        int downMs;
    };
    const QList<Round> rounds = {{0, 0},    {0, 300},   {40, 2500}, {200, 50},   {500, 1000},
                                 {0, 2100}, {1000, 10}, {80, 700},  {300, 1900}, {0, 0}};
    for (const Round& round : rounds) {
        SCOPED_TRACE(camera.generation());
        QTest::qWait(round.upMs);
        camera.Stop();
        QTest::qWait(round.downMs);
        ASSERT_TRUE(camera.Start());
        // Frames of this return reach the box, and they move.
        const int generation = camera.generation();
        ASSERT_TRUE(WaitFor([&] { return ShowsReturn(Video()->picture(), generation); }, 30000))
            << Video()->toolTip().toStdString();
        const QImage first = Video()->picture();
        ASSERT_TRUE(WaitFor([&] {
            return Video()->picture() != first && ShowsReturn(Video()->picture(), generation);
        })) << Video()->toolTip().toStdString();
        EXPECT_TRUE(Video()->toolTip().startsWith(QStringLiteral("正在播放 320x180 mjpeg")))
            << Video()->toolTip().toStdString();
    }

    Click("BitBtn4"); // 断开
    EXPECT_TRUE(Video()->picture().isNull());
    EXPECT_TRUE(WaitFor([&] { return feed->runningWorkers() == 0; }));
}

// The test camera on a thread of its own, so that it serves while the window's thread is held
// up.
class CameraThread {
public:
    CameraThread() {
        camera_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, camera_, &QObject::deleteLater);
        thread_.start();
    }
    ~CameraThread() {
        Run([this] { camera_->Stop(); });
        thread_.quit();
        thread_.wait();
    }
    bool Start() {
        bool started = false;
        Run([this, &started] { started = camera_->Start(); });
        return started;
    }
    void Stop() {
        Run([this] { camera_->Stop(); });
    }
    const MjpegTestServer& camera() const { return *camera_; }

private:
    template <typename Call> void Run(Call call) {
        QMetaObject::invokeMethod(camera_, call, Qt::BlockingQueuedConnection);
    }
    QThread thread_;
    MjpegTestServer* camera_ = new MjpegTestServer;
};

// Waits on this thread without handling its events, as a window's thread that is busy.
template <typename Condition> bool HoldUntil(Condition condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 30000) {
        QThread::msleep(5);
    }
    return condition();
}

TEST_F(StreamWindowTest, AFaultStillOnItsWayNeverClearsAFrameOfTheNextAttempt) {
    CameraThread server;
    ASSERT_TRUE(server.Start());
    Open(QStringLiteral("virtual"),
         QStringLiteral("http://{ip}:%1/video").arg(server.camera().port()),
         QStringLiteral("127.0.0.1"));
    Click("BitBtn1"); // 连接
    ASSERT_TRUE(WaitFor([&] { return ShowsReturn(Video()->picture(), 1); }, 30000))
        << Video()->toolTip().toStdString();
    // What reaches the box, in order: frames by the camera's return they are from, and faults.
    QStringList seen;
    QObject::connect(feed, &VideoFeed::FrameReady, [&seen](const QImage& frame) {
        seen << (ShowsReturn(frame, 2) ? QStringLiteral("frame of return")
                                       : QStringLiteral("frame"));
    });
    QObject::connect(feed, &VideoFeed::Fault, [&seen] { seen << QStringLiteral("fault"); });

    // While the window's thread is busy, frames wait for it; the camera stops, the client
    // notices, retries after its delay and has frames of the return waiting when the window
    // handles its events again.
    const int before = server.camera().sent();
    ASSERT_TRUE(HoldUntil([&] { return server.camera().sent() >= before + 3; }));
    server.Stop();
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(HoldUntil([&] { return server.camera().sent() >= 15; }));

    ASSERT_TRUE(WaitFor([&] { return ShowsReturn(Video()->picture(), 2); }, 30000))
        << Video()->toolTip().toStdString();
    // The fault came before any frame of the return, and did not clear one.
    const qsizetype fault = seen.indexOf(QStringLiteral("fault"));
    ASSERT_GE(fault, 0) << seen.join(", ").toStdString();
    EXPECT_EQ(seen.lastIndexOf(QStringLiteral("fault")), fault) << seen.join(", ").toStdString();
    EXPECT_EQ(seen.indexOf(QStringLiteral("frame of return")), fault + 1)
        << seen.join(", ").toStdString();
    EXPECT_TRUE(Video()->toolTip().startsWith(QStringLiteral("正在播放 320x180 mjpeg")))
        << Video()->toolTip().toStdString();
}

TEST_F(StreamWindowTest, OnTheChosenLinkTheBoxGetsTheStreamsStateItsReasonsAndFramesAtItsSize) {
    // The window as the program builds it: a camera whose link can be chosen, with the stream
    // put on every link.
    MjpegTestServer server;
    ASSERT_TRUE(server.Start());
    StreamSettings settings;
    settings.videoTemplate = QStringLiteral("http://{ip}:%1/video").arg(server.port());
    LinkOptions options;
    options.carIntervalSeconds = 0;
    Show(StreamVideoLines(options, settings), options, QStringLiteral("127.0.0.1"));
    Click("BitBtn1"); // 连接

    ASSERT_TRUE(WaitFor([&] { return ShowsReturn(Video()->picture(), 1); }, 30000))
        << Video()->toolTip().toStdString();
    EXPECT_EQ(Video()->picture().size(), Video()->size());
    EXPECT_TRUE(Video()->toolTip().startsWith(QStringLiteral("正在播放 320x180 mjpeg")))
        << Video()->toolTip().toStdString();

    // The camera goes: the box says why instead of keeping the last picture.
    server.Stop();
    ASSERT_TRUE(WaitFor([&] { return Video()->placeholderText().startsWith("无视频: "); }))
        << Video()->toolTip().toStdString();
    EXPECT_TRUE(Video()->picture().isNull());
    EXPECT_TRUE(Video()->toolTip().startsWith(QStringLiteral("无视频: ")))
        << Video()->toolTip().toStdString();

    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(WaitFor([&] { return ShowsReturn(Video()->picture(), 2); }, 30000))
        << Video()->toolTip().toStdString();

    Click("BitBtn4"); // 断开
    EXPECT_TRUE(Video()->toolTip().isEmpty());
    window.reset(); // before the camera it uses
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace
} // namespace parklane::test
