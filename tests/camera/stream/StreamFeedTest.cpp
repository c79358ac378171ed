// The stream video client on files and loopback servers: frames at the box's size, the newest
// full-size frame, snapshots, and a reason for every source that cannot be played.
#include "LaneLinkRequests.h"
#include "StreamTestSupport.h"
#include "camera/jpeg/JpegImage.h"
#include "camera/links/DeviceLink.h"
#include "camera/stream/StreamCamera.h"
#include "camera/stream/StreamSession.h"
#include "camera/stream/StreamVideoFeed.h"
#include "camera/virtual/VirtualCamera.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTranslator>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace parklane::test {
namespace {

class StreamFeedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        videos = new QTemporaryDir;
        ASSERT_TRUE(
            MakeVideo(Video("moving.mp4"), {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25",
                                            "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
        ASSERT_TRUE(
            MakeVideo(Video("frames.avi"), {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                                            "-t", "2", "-c:v", "mjpeg", "-q:v", "3"}));
        ASSERT_TRUE(MakeVideo(Video("tone.wav"), {"-f", "lavfi", "-i", "sine=duration=1"}));
    }
    static void TearDownTestSuite() {
        delete videos;
        videos = nullptr;
    }
    static QString Video(const char* name) { return videos->filePath(QString::fromLatin1(name)); }

    std::unique_ptr<StreamVideoFeed> Feed(const QString& videoTemplate) {
        StreamSettings settings;
        settings.videoTemplate = videoTemplate;
        settings.openTimeout = std::chrono::milliseconds(1500);
        return std::make_unique<StreamVideoFeed>(settings);
    }

    static QTemporaryDir* videos;
};

QTemporaryDir* StreamFeedTest::videos = nullptr;

TEST_F(StreamFeedTest, AFilePlaysAtTheBoxSizeAgainAndAgainUntilZero) {
    auto feed = Feed(Video("moving.mp4"));
    QList<QImage> frames;
    QObject::connect(feed.get(), &VideoFeed::FrameReady,
                     [&](const QImage& frame) { frames << frame; });
    QSignalSpy ended(feed.get(), &VideoFeed::VideoEnded);
    feed->SetFrameSize(QSize(160, 90));
    feed->SetVideoSource(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(feed->runningWorkers(), 1);

    // Past the file's two seconds: it starts again by itself.
    ASSERT_TRUE(WaitFor([&] { return frames.size() >= 75; }, 60000)) << frames.size();
    EXPECT_EQ(frames.first().size(), QSize(160, 90));
    EXPECT_EQ(frames.last().size(), QSize(160, 90));
    EXPECT_NE(frames[0], frames[10]) << "the picture moves";
    EXPECT_EQ(feed->status(),
              QStringLiteral("正在播放 640x360 h264 25 fps (%1)").arg(Video("moving.mp4")));
    // A snapshot has the stream's own size, not the box's.
    EXPECT_EQ(feed->NewestFrame().size(), QSize(640, 360));

    // The box grows: the next frames come at the new size.
    feed->SetFrameSize(QSize(320, 180));
    ASSERT_TRUE(WaitFor([&] { return frames.last().size() == QSize(320, 180); }));

    feed->SetVideoSource(QStringLiteral("0"));
    EXPECT_EQ(ended.size(), 1);
    EXPECT_FALSE(feed->streaming());
    EXPECT_TRUE(feed->NewestFrame().isNull());
    EXPECT_TRUE(feed->status().isEmpty());
    ASSERT_TRUE(WaitFor([&] { return feed->runningWorkers() == 0; }));
    const qsizetype shown = frames.size();
    QTest::qWait(200);
    EXPECT_EQ(frames.size(), shown) << "no frame after \"0\"";
}

// The English console: the status is worded by the translation, and a camera named again while
// its stream plays keeps its picture, whatever the words of the status.
TEST_F(StreamFeedTest, InAnotherLanguageTheSameCameraAgainKeepsThePictureGoing) {
    class English : public QTranslator {
    public:
        QString translate(const char* context, const char* source, const char*,
                          int) const override {
            if (QByteArray(context) == "parklane::StreamVideoFeed" &&
                QByteArray(source) == "正在播放 %1x%2 %3 %4 (%5)") {
                return QStringLiteral("Playing %1x%2 %3 %4 (%5)");
            }
            return {};
        }
        bool isEmpty() const override { return false; }
    } english;
    ASSERT_TRUE(QCoreApplication::installTranslator(&english));
    auto feed = Feed(Video("moving.mp4"));
    QStringList states;
    QObject::connect(feed.get(), &StreamVideoFeed::StatusChanged,
                     [&](const QString& status) { states << status; });
    feed->SetFrameSize(QSize(160, 90));
    feed->SetVideoSource(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(WaitFor(
        [&] {
            return !feed->NewestFrame().isNull() && !states.isEmpty() &&
                   states.last().startsWith(QStringLiteral("Playing "));
        },
        60000))
        << states.join('\n').toStdString();
    EXPECT_EQ(feed->status(),
              QStringLiteral("Playing 640x360 h264 25 fps (%1)").arg(Video("moving.mp4")));
    feed->SetVideoSource(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(feed->NewestFrame().isNull()) << "the stream was started again";
    EXPECT_TRUE(feed->status().startsWith(QStringLiteral("Playing ")))
        << feed->status().toStdString();
    QCoreApplication::removeTranslator(&english);
    feed->SetVideoSource(QStringLiteral("0"));
    ASSERT_TRUE(WaitFor([&] { return feed->runningWorkers() == 0; }));
}

TEST_F(StreamFeedTest, LiveStreamsPlayOverHttpMjpegAndRtspOverUdp) {
    // Each server takes a free port of its own and names it once it is ready.
    StreamServer server({"--rtsp-port", "0", "--mjpeg-port", "0"});
    const QString rtsp = server.Url(QStringLiteral("rtsp"));
    const QString mjpeg = server.Url(QStringLiteral("mjpeg"));
    ASSERT_FALSE(rtsp.isEmpty() || mjpeg.isEmpty()) << server.output().toStdString();
    const QString port = QUrl(rtsp).port() > 0 ? QString::number(QUrl(rtsp).port()) : QString();
    struct Case {
        QString videoTemplate;
        QString playing;
    };
    const QList<Case> cases = {
        {QString(mjpeg).replace(QStringLiteral("127.0.0.1"), QStringLiteral("{ip}")),
         QStringLiteral("正在播放 320x240 mjpeg")},
        {QStringLiteral("rtsp://{ip}:%1/test?transport=udp").arg(port),
         QStringLiteral("正在播放 320x240 h264 25 fps (rtsp://127.0.0.1:%1/test?transport=udp)")
             .arg(port)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.videoTemplate.toStdString());
        auto feed = Feed(c.videoTemplate);
        QList<QImage> frames;
        QObject::connect(feed.get(), &VideoFeed::FrameReady,
                         [&](const QImage& frame) { frames << frame; });
        feed->SetFrameSize(QSize(200, 150));
        feed->SetVideoSource(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(WaitFor([&] { return frames.size() >= 5; }, 30000))
            << feed->status().toStdString();
        EXPECT_EQ(frames.last().size(), QSize(200, 150));
        EXPECT_NE(frames.first(), frames.last()) << "the ball moves";
        EXPECT_TRUE(feed->status().startsWith(c.playing)) << feed->status().toStdString();
        EXPECT_EQ(feed->NewestFrame().size(), QSize(320, 240));
        feed->SetVideoSource(QStringLiteral("0"));
        EXPECT_TRUE(WaitFor([&] { return feed->runningWorkers() == 0; }));
    }
}

TEST_F(StreamFeedTest, EverySourceThatCannotPlayGivesItsReasonAndIsRetried) {
    // A 100 MB file of noise.
    const QString garbage = videos->filePath(QStringLiteral("noise.mp4"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < 100; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()),
                                                  block.size() / 4);
            ASSERT_EQ(file.write(block), block.size());
        }
    }
    const QString text = videos->filePath(QStringLiteral("notes.txt"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a video\n");
    }
    // A web server that answers with a page, and one that accepts and never says anything.
    QTcpServer web;
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&web, &QTcpServer::newConnection, [&web] {
        QTcpSocket* client = web.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, client, [client] {
            client->readAll();
            const QByteArray page = "<html><body>camera settings</body></html>";
            client->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                          QByteArray::number(page.size()) + "\r\n\r\n" + page);
            client->disconnectFromHost();
        });
    });
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const quint16 refused = FreePort();

    struct Case {
        QString videoTemplate;
        QString camera;
        QString reason;
    };
    const QList<Case> cases = {
        {Video("missing.mp4"), "x", QStringLiteral("找不到文件 (%1)").arg(Video("missing.mp4"))},
        {text, "x", QStringLiteral("不是视频流")},
        {Video("tone.wav"), "x", QStringLiteral("流里没有视频")},
        {garbage, "x", QStringLiteral(" (%1)").arg(garbage)},
        {QStringLiteral("rtsp://{ip}:%1/x").arg(refused), "127.0.0.1",
         QStringLiteral("连接被拒绝 (rtsp://127.0.0.1:%1/x)").arg(refused)},
        {QStringLiteral("http://{ip}:%1/video").arg(web.serverPort()), "127.0.0.1",
         QStringLiteral("不是视频流")},
        {QStringLiteral("rtsp://{ip}:%1/x").arg(silent.serverPort()), "127.0.0.1",
         QStringLiteral("连接超时，服务器没有应答")},
        {QStringLiteral("rtsp://{ip}/x"), "10.0.0.1/x", QStringLiteral("不能用在视频地址里")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.videoTemplate.toStdString());
        auto feed = Feed(c.videoTemplate);
        QSignalSpy faults(feed.get(), &VideoFeed::Fault);
        QSignalSpy frames(feed.get(), &VideoFeed::FrameReady);
        feed->SetVideoSource(c.camera);
        ASSERT_TRUE(WaitFor([&] { return !faults.isEmpty(); }, 30000));
        const QString reason = faults.first().first().toString();
        EXPECT_TRUE(reason.contains(c.reason)) << reason.toStdString();
        EXPECT_TRUE(frames.isEmpty());
        // A typed address that cannot be used is not tried again: only a new one can help.
        const bool retried = !c.reason.contains(QStringLiteral("不能用在视频地址里"));
        EXPECT_TRUE(feed->status().startsWith(QStringLiteral("无视频: ")) &&
                    feed->status().endsWith(QStringLiteral("秒后重试")) == retried)
            << feed->status().toStdString();
        feed->SetVideoSource(QStringLiteral("0"));
        EXPECT_TRUE(WaitFor([&] { return feed->runningWorkers() == 0; }));
    }
}

// An HTTP server that answers with a multipart stream whose part never ends: a first good JPEG
// part when asked, then a part with the given headers and endless bytes. It counts what each
// connection took.
class EndlessPartServer {
public:
    EndlessPartServer(QByteArray partHeaders, QByteArray goodJpeg)
        : partHeaders_(std::move(partHeaders)), goodJpeg_(std::move(goodJpeg)) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
        junk_.fill('J', 1 << 20);
    }
    bool Listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server_.serverPort(); }
    // The most bytes that one connection has taken from the server.
    qint64 mostTaken() const { return *std::max_element(taken_.begin(), taken_.end()); }
    int connections() const { return static_cast<int>(taken_.size()); }

private:
    void Accept() {
        while (QTcpSocket* client = server_.nextPendingConnection()) {
            const std::size_t index = taken_.size();
            taken_.push_back(0);
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] {
                if (!client->readAll().contains("\r\n\r\n") || client->property("on").toBool()) {
                    return;
                }
                client->setProperty("on", true);
                QByteArray start =
                    "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=frame"
                    "\r\n\r\n";
                // A few good frames first, so that the stream plays before the endless part.
                for (int i = 0; !goodJpeg_.isEmpty() && i < 5; ++i) {
                    start += "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                             QByteArray::number(goodJpeg_.size()) + "\r\n\r\n" + goodJpeg_ + "\r\n";
                }
                client->write(start + "--frame\r\nContent-Type: image/jpeg\r\n" + partHeaders_ +
                              "\r\n\xFF\xD8");
                client->write(junk_);
            });
            QObject::connect(client, &QTcpSocket::bytesWritten, client,
                             [this, client, index](qint64 written) {
                                 taken_[index] += written;
                                 if (client->bytesToWrite() < junk_.size()) {
                                     client->write(junk_);
                                 }
                             });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    QTcpServer server_;
    QByteArray partHeaders_;
    QByteArray goodJpeg_;
    QByteArray junk_;
    std::vector<qint64> taken_;
};

TEST_F(StreamFeedTest, AFrameThatNeverEndsIsRefusedAtTheReadLimitAndRetried) {
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QByteArray jpeg = EncodeJpeg(picture);
    ASSERT_FALSE(jpeg.isEmpty());
    // Reading byte by byte for the next boundary is slow under the sanitizers: those cases run
    // with a small limit, the packet of a stated length with the product's.
    constexpr std::int64_t Small = 4 << 20;
    struct Case {
        const char* name;
        QByteArray headers;
        bool playsFirst;
        std::int64_t limit;
    };
    const QList<Case> cases = {
        {"length beyond any frame", "Content-Length: 99999999999\r\n", false, Small},
        {"no length", "", false, Small},
        {"endless part after good frames", "Content-Length: 99999999999\r\n", true, Small},
        {"length that fits a packet", "Content-Length: 2000000000\r\n", false, MaxStreamReadBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessPartServer server(c.headers, c.playsFirst ? jpeg : QByteArray());
        ASSERT_TRUE(server.Listen());
        // Waits long enough that only the byte limit can end the read, even on a busy machine.
        StreamSettings settings;
        settings.videoTemplate = QStringLiteral("http://{ip}:%1/video").arg(server.port());
        settings.openTimeout = std::chrono::seconds(60);
        settings.stallTimeout = std::chrono::seconds(60);
        settings.readLimit = c.limit;
        StreamVideoFeed feed(settings);
        QSignalSpy faults(&feed, &VideoFeed::Fault);
        QSignalSpy frames(&feed, &VideoFeed::FrameReady);
        feed.SetVideoSource(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(WaitFor([&] { return !faults.isEmpty(); }, 120000))
            << feed.status().toStdString();
        EXPECT_EQ(faults.first().first().toString(),
                  QStringLiteral("视频流的一帧超过 %1 MB，已拒绝 (http://127.0.0.1:%2/video)")
                      .arg(c.limit >> 20)
                      .arg(server.port()));
        EXPECT_TRUE(feed.status().endsWith(QStringLiteral("，2 秒后重试")))
            << feed.status().toStdString();
        EXPECT_EQ(frames.isEmpty(), !c.playsFirst);
        // What was taken from the server: the limit and what the sockets hold, far from the
        // stream's claimed length.
        EXPECT_GE(server.mostTaken(), c.limit);
        EXPECT_LT(server.mostTaken(), c.limit + (32 << 20));
        // Retried as any other fault.
        ASSERT_TRUE(WaitFor([&] { return server.connections() >= 2; }, 60000));
        feed.SetVideoSource(QStringLiteral("0"));
        EXPECT_TRUE(WaitFor([&] { return feed.runningWorkers() == 0; }, 60000));
    }
}

TEST_F(StreamFeedTest, ADamagedPacketCostsOnlyItsOwnFrame) {
    // Count the frames of the clean file, then overwrite the middle of three of its JPEG frames.
    auto count = [](const QString& path) {
        std::atomic<bool> stop{false};
        StreamInterrupt interrupt(&stop);
        StreamSession session(interrupt);
        StreamAddress address;
        address.url = ("file:" + path).toStdString();
        EXPECT_EQ(session.Open(address, std::chrono::seconds(5)), 0);
        AVFrame* frame = av_frame_alloc();
        int frames = 0;
        int result = 0;
        while ((result = session.Next(frame, std::chrono::seconds(5))) == 0) {
            ++frames;
            av_frame_unref(frame);
        }
        av_frame_free(&frame);
        EXPECT_EQ(result, AVERROR_EOF);
        return frames;
    };
    const QString clean = Video("frames.avi");
    const int all = count(clean);
    ASSERT_EQ(all, 50);

    QFile file(clean);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    int damaged = 0;
    qsizetype at = 0;
    for (int picture = 0; (at = bytes.indexOf("\xFF\xD8\xFF", at + 1)) >= 0; ++picture) {
        if (picture == 10 || picture == 20 || picture == 30) {
            for (int i = 600; i < 1600; ++i) {
                bytes[at + i] = static_cast<char>(QRandomGenerator::global()->generate());
            }
            ++damaged;
        }
    }
    ASSERT_EQ(damaged, 3);
    const QString broken = videos->filePath(QStringLiteral("broken.avi"));
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    EXPECT_GE(count(broken), all - damaged);
}

TEST_F(StreamFeedTest, SnapshotsAreTheNewestFrameAtFullSizeOrFailClearly) {
    StreamSettings settings;
    settings.videoTemplate = Video("moving.mp4");
    StreamCamera line(MakeTcpLink(FreePort()), settings);
    Camera& camera = *line.camera();

    // No stream and no connection: not connected, as every request without one.
    EXPECT_EQ(SnapshotNow(camera).first, NotConnectedText);

    line.feed()->SetFrameSize(QSize(100, 60));
    line.feed()->SetVideoSource(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(WaitFor([&] { return !line.feed()->NewestFrame().isNull(); }));
    const auto [failure, jpeg] = SnapshotNow(camera);
    EXPECT_EQ(failure, QString());
    const JpegResult picture = DecodeJpeg(jpeg);
    ASSERT_TRUE(picture.ok()) << picture.error.toStdString();
    EXPECT_EQ(picture.image.size(), QSize(640, 360));

    // A picture whose JPEG does not fit is refused whole.
    QImage noise(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.bits()),
                                          noise.sizeInBytes() / 4);
    try {
        StreamSnapshot(noise, QStringLiteral("rtsp://x"));
        ADD_FAILURE() << "a JPEG larger than the buffer was made";
    } catch (const CameraError& error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("抓图缓冲区只有 1048576 字节")))
            << error.what();
    }
    EXPECT_THROW(StreamSnapshot(picture.image, QString(), -1), CameraError);
    try {
        StreamSnapshot(QImage(), QStringLiteral("rtsp://x"));
        ADD_FAILURE();
    } catch (const CameraError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("手动抓图失败: 视频流还没有画面 (rtsp://x)"));
    }
}

// A lane of a serial line and no camera, with stream video: its camera is the stream, and what
// only a camera does fails with a text that says the link has none.
TEST_F(StreamFeedTest, OnALineWithoutACameraTheStreamIsTheCameraAndTheRestFailsClearly) {
    const quint16 port = FreePort();
    StreamSettings settings;
    settings.videoTemplate = Video("moving.mp4");
    StreamCamera line(MakeTcpLink(port), settings);
    ASSERT_NE(line.camera(), nullptr);
    Camera& camera = *line.camera();
    EXPECT_EQ(camera.video(), line.feed());
    EXPECT_EQ(RecognitionNow(camera), NotConnectedText);
    EXPECT_EQ(GateNow(camera), NotConnectedText);
    EXPECT_EQ(ConfigureNow(camera), NotConnectedText);

    // Connected (nothing listens: the line tries again by itself), the texts name the line.
    EXPECT_EQ(OpenNow(line, QStringLiteral("127.0.0.1")), QString());
    const QString link = QStringLiteral("TCP 127.0.0.1:%1").arg(port);
    EXPECT_EQ(line.status().link, link);
    EXPECT_EQ(ConfigureNow(camera), QString());
    EXPECT_EQ(RecognitionNow(camera),
              link + QStringLiteral(" 只连到串口设备，没有摄像机，不支持手动补拍"));
    EXPECT_EQ(GateNow(camera), link + QStringLiteral(" 只连到串口设备，没有摄像机，不支持开闸"));
    EXPECT_EQ(SnapshotNow(camera).first,
              link + QStringLiteral(" 只连到串口设备，没有摄像机，不支持手动抓图"));
    EXPECT_EQ(CloseNow(line), QString());
}

// On a link with a camera the stream is only the video: the camera takes its own snapshots and
// its plates pass on.
TEST_F(StreamFeedTest, OnACameraLinkTheStreamIsOnlyTheVideo) {
    StreamSettings settings;
    settings.videoTemplate = Video("moving.mp4");
    auto virtualCamera = std::make_unique<VirtualCamera>();
    virtualCamera->setCarInterval(std::chrono::milliseconds(0));
    StreamCamera line(std::move(virtualCamera), settings);
    Camera& camera = *line.camera();
    EXPECT_EQ(camera.video(), line.feed());
    QSignalSpy plates(&camera, &Camera::Plate);
    EXPECT_EQ(OpenNow(line, QStringLiteral("192.0.2.1")), QString());
    EXPECT_EQ(RecognitionNow(camera), QString());
    ASSERT_TRUE(WaitFor([&] { return plates.size() == 1; }));
    const auto [failure, jpeg] = SnapshotNow(camera);
    EXPECT_EQ(failure, QString());
    const JpegResult picture = DecodeJpeg(jpeg);
    ASSERT_TRUE(picture.ok()) << picture.error.toStdString();
    EXPECT_GE(picture.image.width(), 1280); // the drawn scene, not a stream frame
}

} // namespace
} // namespace parklane::test
