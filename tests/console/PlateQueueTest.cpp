// Plates one at a time on the window's own timer: the window answers between and within plates,
// a burst is bounded with its newest plate shown, and its failures are one notice, never a modal
// box from inside a plate.
#include "ConsoleFixture.h"

#include "camera/jpeg/JpegImage.h"
#include "console/NoticeBox.h"
#include "session/PictureFiles.h"

#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <cerrno>

namespace parklane::test {
namespace {

PlateEvent Plate(int number, const QByteArray& closeUp, const QByteArray& scene) {
    PlateEvent event;
    event.number = QStringLiteral("粤B%1").arg(number, 5, 10, QLatin1Char('0'));
    event.closeUp = closeUp;
    event.picture = scene;
    return event;
}

// The notice boxes that are up.
QList<QMessageBox*> NoticeBoxes(QWidget* window) {
    QList<QMessageBox*> open;
    for (QMessageBox* box : window->findChildren<QMessageBox*>(QStringLiteral("noticeBox"))) {
        if (box->isVisible()) {
            open << box;
        }
    }
    return open;
}

class PlateQueueTest : public ConsoleTest {
protected:
    void SetUp() override {
        realTimers = true;
        ConsoleTest::SetUp();
        QObject::connect(Find<QLineEdit>("edtPlate"), &QLineEdit::textChanged, window.get(),
                         [this](const QString& text) { shown << text; });
    }
    QTimer* StepTimer() { return session->findChild<QTimer*>(QStringLiteral("plateStep")); }
    // Runs the events that wait, without waiting for the plates to be shown.
    static void Arrive() { QCoreApplication::sendPostedEvents(); }
    // Waits for the first plate's close-up to be on disk and its pause to have begun.
    bool FirstPauseBegun() {
        return QTest::qWaitFor([&] { return StepTimer()->isActive(); }, 10000);
    }
    // Clicks while plates are shown, and waits for the lane to answer but not for the plates.
    void ClickDuringPlates(const char* name) {
        QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session->busy(); }, 5000));
        EXPECT_TRUE(session->showingPlates());
    }
    QStringList shown; // every plate text, as it was shown
};

TEST_F(PlateQueueTest, PlatesTakeTheirTurnsAndTheWindowAnswersDuringTheirPauses) {
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        camera.emitPlate(Plate(i, Jpeg(colours[i]), Jpeg(colours[i].darker())));
    }
    Arrive();
    ASSERT_TRUE(FirstPauseBegun());
    // The first plate is shown and its close-up written; then the window's thread is free.
    EXPECT_EQ(shown, QStringList{"粤B00000"});
    EXPECT_EQ(ReadFile(PicturePath("ParkPlateIn.JPG")), Jpeg(Qt::red));
    EXPECT_FALSE(QFile::exists(PicturePath("ParkAll.JPG")));
    EXPECT_TRUE(StepTimer()->isActive());
    ClickDuringPlates("BitBtn3"); // 开闸 goes out now, not after the plates
    EXPECT_EQ(camera.operations(), QStringList{"SerialSend"});

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !session->showingPlates() && shown.size() == 3; }, 20000));
    EXPECT_EQ(shown, QStringList({"粤B00000", "粤B00001", "粤B00002"}));
    EXPECT_EQ(ReadFile(PicturePath("ParkPlateIn.JPG")), Jpeg(Qt::blue));
    EXPECT_EQ(ReadFile(PicturePath("ParkAll.JPG")), Jpeg(QColor(Qt::blue).darker()));
    EXPECT_FALSE(Find<PictureBox>("imgAll")->picture().isNull());
    EXPECT_TRUE(messages.isEmpty() && notices.isEmpty());
    EXPECT_TRUE(NoticeBoxes(window.get()).isEmpty());
}

TEST_F(PlateQueueTest, BurstWithFailingWritesIsOneNoticeAndItsNewestPlateIsShown) {
    // The picture folder is gone: every plate fails to write, told once per car.
    ASSERT_TRUE(pictures.remove());
    const QByteArray picture = Jpeg(Qt::yellow);
    constexpr int Burst = 3000;
    for (int i = 0; i < Burst; ++i) {
        camera.emitPlate(Plate(i, picture, picture));
    }
    Arrive();
    ASSERT_TRUE(FirstPauseBegun());
    // The first is under way, the newest wait; the rest were skipped as they came.
    const int skipped = Burst - 1 - static_cast<int>(MaxWaitingPlates);
    const QString failure = QStringLiteral("写入图片文件") + PicturePath("ParkPlateIn.JPG") +
                            "出错:" + SystemErrorText(ENOENT);
    const QString skippedText = QStringLiteral("车牌来得太快,有车牌未显示就略过了");
    EXPECT_EQ(notices.count(failure), 1);
    EXPECT_EQ(notices.count(skippedText), skipped);
    ClickDuringPlates("BitBtn3");
    EXPECT_EQ(camera.operations(), QStringList{"SerialSend"});

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !session->showingPlates() && shown.size() == 5; }, 20000));
    QStringList expected{"粤B00000"};
    for (int i = Burst - static_cast<int>(MaxWaitingPlates); i < Burst; ++i) {
        expected << QStringLiteral("粤B%1").arg(i, 5, 10, QLatin1Char('0'));
    }
    EXPECT_EQ(shown, expected);
    // No modal box from inside a plate; one notice box, that counts what it gathered.
    EXPECT_TRUE(messages.isEmpty()) << messages.size();
    const QList<QMessageBox*> boxes = NoticeBoxes(window.get());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->windowModality(), Qt::NonModal);
    // The skips are told as the plates come, the failures as each car's files are written.
    EXPECT_EQ(boxes[0]->text(), skippedText + QStringLiteral(" (共%1次)\n").arg(skipped) + failure +
                                    QStringLiteral(" (共5次)"));

    // Closed, the next failure opens a box of its own.
    boxes[0]->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(NoticeBoxes(window.get()).isEmpty());
    camera.emitPlate(Plate(7, picture, {}));
    Deliver();
    ASSERT_EQ(NoticeBoxes(window.get()).size(), 1);
    EXPECT_EQ(NoticeBoxes(window.get())[0]->text(), failure);
}

TEST_F(PlateQueueTest, WaitingPicturesAreBoundedInBytesAsWellAndLinkSkipsAreTold) {
    // Shared bytes: large as the window counts them, cheap for the test.
    const QByteArray large(20 << 20, 'x');
    for (int i = 0; i < 4; ++i) {
        PlateEvent event = Plate(i, large, large);
        // The last one says that the link skipped five before it.
        event.skippedBefore = i == 3 ? 5 : 0;
        camera.emitPlate(event);
    }
    Arrive();
    // 40 MiB a plate: the first under way, and only the newest of the three after it waits.
    EXPECT_EQ(notices.count(QStringLiteral("车牌来得太快,有车牌未显示就略过了")), 2 + 5);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !session->showingPlates() && shown.size() == 2; }, 20000));
    EXPECT_EQ(shown, QStringList({"粤B00000", "粤B00003"}));
}

TEST_F(PlateQueueTest, ClosingTheWindowDropsThePlatesThatWait) {
    for (int i = 0; i < 3; ++i) {
        camera.emitPlate(Plate(i, Jpeg(Qt::red), Jpeg(Qt::green)));
    }
    Arrive();
    ASSERT_TRUE(FirstPauseBegun());
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(StepTimer()->isActive());
    // A plate after the close has nowhere to go.
    camera.emitPlate(Plate(9, Jpeg(Qt::red), Jpeg(Qt::green)));
    Arrive();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList{"粤B00000"});
    EXPECT_FALSE(QFile::exists(PicturePath("ParkAll.JPG")));
}

} // namespace
} // namespace parklane::test
