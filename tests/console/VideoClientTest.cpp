// The video client and the picture boxes: stretched pictures and clear placeholders.
#include "RecordingCamera.h"
#include "camera/links/CameraLinks.h"
#include "console/PictureBox.h"
#include "console/PlainToolTip.h"

#include "camera/CameraTypes.h"

#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <stdexcept>

namespace parklane::test {
namespace {

QImage Solid(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Whether some pixel of the painted widget differs from the given colour.
bool HasOtherThan(const QImage& painted, QColor colour) {
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            if (painted.pixelColor(x, y) != colour) {
                return true;
            }
        }
    }
    return false;
}

TEST(VideoClientTest, ShowsFramesStretchedAndAPlaceholderWithoutThem) {
    RecordingFeed feed;
    VideoClient client;
    client.resize(200, 100);
    client.setFeed(&feed);
    EXPECT_EQ(client.placeholderText(), QStringLiteral("无视频"));
    // The placeholder text is drawn on the dark background.
    EXPECT_TRUE(HasOtherThan(client.grab().toImage(), Qt::black));

    client.setVideoSource(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(feed.sources, QStringList{"10.0.0.1"});
    EXPECT_EQ(client.property("VideoSource").toString(), QStringLiteral("10.0.0.1"));
    feed.sendFrame(Solid(Qt::green, {16, 9}));
    // A small frame fills the whole client.
    const QImage painted = client.grab().toImage();
    EXPECT_EQ(painted.pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(painted.pixelColor(198, 98), QColor(Qt::green));

    // "0" ends the video at once, and a frame still on its way does not bring it back.
    client.setVideoSource(QStringLiteral("0"));
    EXPECT_EQ(feed.sources.last(), QStringLiteral("0"));
    EXPECT_TRUE(client.picture().isNull());
    feed.sendFrame(Solid(Qt::green, {16, 9}));
    EXPECT_TRUE(client.picture().isNull());

    // The feed ending the video also brings the placeholder back.
    client.setVideoSource(QStringLiteral("10.0.0.1"));
    feed.sendFrame(Solid(Qt::green, {16, 9}));
    feed.endVideo();
    EXPECT_TRUE(client.picture().isNull());
}

// What a tool tip shows: Qt reads a text that looks like markup as markup.
QString ShownAsToolTip(const QString& tip) {
    QTextDocument document;
    if (Qt::mightBeRichText(tip)) {
        document.setHtml(tip);
    } else {
        document.setPlainText(tip);
    }
    return document.toPlainText();
}

// A stream's or camera's status reaches the tool tip character for character, never as markup.
TEST(VideoClientTest, AFeedsStatusIsShownAsItsTextEvenWhenItLooksLikeMarkup) {
    RecordingFeed feed;
    VideoClient client;
    client.setFeed(&feed);
    for (const QString& status :
         {QStringLiteral("正在播放 640x360 mjpeg 25 fps"), QStringLiteral("<img src=/dev/zero>"),
          QStringLiteral("<h1><font color=red>BIG</font></h1>"),
          QStringLiteral("<b>重试</b>  a < b && c > d\n第二行")}) {
        emit feed.StatusChanged(status);
        EXPECT_EQ(ShownAsToolTip(client.toolTip()), status);
        EXPECT_EQ(ShownAsToolTip(PlainToolTip(status)), status);
    }
}

TEST(VideoClientTest, WithoutAFeedThereIsNeverVideo) {
    VideoClient client;
    client.resize(120, 80);
    client.setVideoSource(QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(client.picture().isNull());
    EXPECT_TRUE(HasOtherThan(client.grab().toImage(), Qt::black));
}

TEST(PictureBoxTest, StretchesItsPictureOverItsPlaceholder) {
    PictureBox box;
    box.resize(313, 73);
    box.setPlaceholderText(QStringLiteral("车牌图片"));
    box.setPicture(Solid(Qt::red, {4, 4}));
    const QImage painted = box.grab().toImage();
    EXPECT_EQ(painted.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(painted.pixelColor(312, 72), QColor(Qt::red));
    box.clearPicture();
    EXPECT_NE(box.grab().toImage().pixelColor(0, 0), QColor(Qt::red));
}

TEST(CameraLinksTest, EachLinkIsBuiltAndOthersAreRefusedClearly) {
    const std::unique_ptr<ByteLine> link = CreateLaneLink(QStringLiteral("virtual"), {});
    ASSERT_NE(link, nullptr);
    ASSERT_NE(link->camera(), nullptr);
    EXPECT_NE(link->camera()->video(), nullptr);
    // The lines without a camera open nothing until "连接", and have no video.
    for (const char* name :
         {"tcp", "tcp:4001", "serial:/dev/ttyUSB0", "serial:/dev/ttyUSB0,115200"}) {
        const std::unique_ptr<ByteLine> line = CreateLaneLink(QString::fromLatin1(name), {});
        ASSERT_NE(line, nullptr) << name;
        EXPECT_EQ(line->camera(), nullptr) << name;
    }
    for (const char* name : {"", "Virtual", "udp:4001"}) {
        try {
            CreateLaneLink(QString::fromLatin1(name), {});
            ADD_FAILURE() << name;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what())
                          .rfind(std::string("link ") + name + " is not available", 0),
                      0u)
                << error.what();
        }
    }
    for (const char* name :
         {"tcp:0", "tcp:70000", "tcp:x", "serial:", "serial:/dev/ttyUSB0,fast"}) {
        EXPECT_THROW(CreateLaneLink(QString::fromLatin1(name), {}), std::invalid_argument) << name;
    }
}

} // namespace
} // namespace parklane::test
