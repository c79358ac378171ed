// The console window with stream video: a file on the virtual camera, and an RTSP camera on a
// serial device server link with lanectl sim as the lane, over loopback.
#include "CameraLinks.h"
#include "CameraSdk.h"
#include "ConsoleSeams.h"
#include "JpegImage.h"
#include "MessageLog.h"
#include "PictureBox.h"
#include "StreamTestSupport.h"
#include "StreamVideoLink.h"
#include "utVideoStream.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parklane::test {
namespace {

class StreamWindowTest : public ::testing::Test {
protected:
    void Open(const QString& linkName, const QString& videoTemplate, const QString& ip) {
        StreamSettings settings;
        settings.videoTemplate = videoTemplate;
        link = AddStreamVideo(CreateCameraLink(linkName, {}), linkName, settings);
        feed = qobject_cast<StreamVideoFeed*>(link.video);
        ASSERT_NE(feed, nullptr);
        ConsoleSeams seams;
        seams.sdk = link.sdk.get();
        seams.video = link.video;
        seams.showMessage = [this](QWidget*, const QString& text) { messages << text; };
        seams.pause = [](std::chrono::milliseconds) {};
        seams.pictureDir = pictures.path();
        window = std::make_unique<TfmVideoStream>(std::move(seams));
        window->show();
        window->findChild<QLineEdit*>("edtCameraIP")->setText(ip);
    }
    void Click(const char* name) {
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    VideoClient* Video() const { return window->findChild<VideoClient*>("axclient1"); }
    // The video box as it is painted now.
    QImage Shown() const { return Video()->grab().toImage(); }

    void TearDown() override {
        window.reset();
        link.sdk.reset();
    }

    QTemporaryDir pictures;
    QStringList messages;
    CameraLink link;
    StreamVideoFeed* feed = nullptr;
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

} // namespace
} // namespace parklane::test
