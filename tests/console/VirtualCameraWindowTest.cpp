// The window on the built-in virtual camera: video, plates, snapshots, gate, screens and cards.
#include "MessageLog.h"
#include "PictureBox.h"
#include "VirtualCamera.h"
#include "utVideoStream.h"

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

class VirtualCameraWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pictures.isValid());
        camera.setCarInterval(std::chrono::milliseconds(0)); // cars come only when asked
        ConsoleSeams seams;
        seams.sdk = &camera;
        seams.video = camera.videoFeed();
        seams.showMessage = [this](QWidget*, const QString& text) { messages << text; };
        seams.pause = [this](std::chrono::milliseconds time) {
            pauses.push_back(static_cast<int>(time.count()));
        };
        seams.pictureDir = pictures.path();
        window = std::make_unique<TfmVideoStream>(std::move(seams));
        window->show();
        Click("BitBtn1");
        ASSERT_NE(window->deviceHandle(), 0);
    }
    void Click(const char* name) {
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    template <class Widget> Widget* Find(const char* name) const {
        return window->findChild<Widget*>(QString::fromLatin1(name));
    }

    QTemporaryDir pictures;
    VirtualCamera camera;
    QStringList messages;
    std::vector<int> pauses;
    std::unique_ptr<TfmVideoStream> window;
};

TEST_F(VirtualCameraWindowTest, ConnectedTheVideoShowsTheLane) {
    auto* video = Find<VideoClient>("axclient1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !video->picture().isNull(); }, 5000));
    Click("BitBtn4");
    EXPECT_TRUE(video->picture().isNull());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(VirtualCameraWindowTest, GateAndScreenCommandsChangeTheLane) {
    Click("BitBtn3");
    EXPECT_TRUE(camera.laneModel().gateOpen);
    Click("Button3");
    EXPECT_FALSE(camera.laneModel().gateOpen);
    Click("RadioGroup1_1");
    Click("Button1");
    EXPECT_EQ(camera.laneModel().multiLineCount, 2);
    EXPECT_EQ(camera.laneModel().multiLine[0], "粤B12345");
    EXPECT_EQ(camera.laneModel().multiLine[1], "无需取卡 车牌自动识别");
    // Another controller address: the frame is not for this lane's controller.
    auto* control = Find<QComboBox>("cmbxControl");
    control->setCurrentIndex(control->findText(QStringLiteral("2")));
    Click("BitBtn3");
    EXPECT_FALSE(camera.laneModel().gateOpen);
    EXPECT_EQ(Find<MessageLog>("memMessage")->lineCount(), 4);
}

TEST_F(VirtualCameraWindowTest, ReTriggeredCarShowsItsPlateAndPicturesAndItsCardIsRead) {
    Click("BitBtn2");
    auto* plate = Find<QLineEdit>("edtPlate");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plate->text().isEmpty(); }, 5000));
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

TEST_F(VirtualCameraWindowTest, CardPollingBringsCardRepliesIntoTheLog) {
    Click("BitBtn2"); // a car at the barrier, its card at the reader
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Find<QLineEdit>("edtPlate")->text().isEmpty(); }, 5000));
    // The poll's interval is shortened so that the test need not wait whole seconds.
    auto* timer = window->findChild<QTimer*>(QStringLiteral("tmReadCard"));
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

TEST_F(VirtualCameraWindowTest, SnapshotReachesThePictureBox) {
    Click("BitBtn7");
    const QString path = QDir(pictures.path()).filePath(QStringLiteral("XJ.jpg"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(Find<PictureBox>("imgAll")->picture().isNull());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(VirtualCameraWindowTest, OperationsAfterDisconnectShowTheCamerasText) {
    Click("BitBtn4");
    Click("BitBtn3");
    EXPECT_EQ(messages, QStringList{VirtualCamera::NotConnectedText});
    EXPECT_EQ(Find<MessageLog>("memMessage")->lineCount(), 0);
}

} // namespace
} // namespace parklane::test
