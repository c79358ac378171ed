// Plates with their pictures, the manual re-trigger and the snapshot.
#include "ConsoleFixture.h"

#include "JpegImage.h"

#include <QFile>

namespace parklane::test {
namespace {

QByteArray Jpeg(QColor colour, QSize size = {64, 48}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return EncodeJpeg(image, 90);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The colour in the middle of what a picture box shows.
QColor Shown(const PictureBox* box) {
    const QImage& picture = box->picture();
    return picture.isNull() ? QColor()
                            : picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

bool Near(QColor a, QColor b) {
    return a.isValid() && std::abs(a.red() - b.red()) < 24 &&
           std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

PlateEvent Plate(const QString& number, const QByteArray& closeUp, const QByteArray& scene) {
    PlateEvent event;
    event.ip = QStringLiteral("192.168.1.100");
    event.number = number;
    event.closeUp = closeUp;
    event.closeUpLength = static_cast<std::int32_t>(closeUp.size());
    event.picture = scene;
    event.pictureLength = static_cast<std::int32_t>(scene.size());
    return event;
}

class PictureTest : public ConsoleTest {
protected:
    void Raise(const PlateEvent& event) {
        camera.emitPlate(event);
        // Delivered later, on the window's thread.
        EXPECT_TRUE(pauses.empty() && messages.isEmpty());
        Deliver();
    }
    PictureBox* PlateBox() { return Find<PictureBox>("imgPlate"); }
    PictureBox* SceneBox() { return Find<PictureBox>("imgAll"); }
};

TEST_F(PictureTest, PlateShowsItsTextAndBothPictures) {
    const QByteArray closeUp = Jpeg(Qt::blue);
    const QByteArray scene = Jpeg(Qt::red, {320, 180});
    // An older, longer file is replaced, not overwritten in place.
    WriteFile(PicturePath("ParkAll.JPG"), QByteArray(200000, 'x'));
    // Record which files exist when each pause begins: the close-up is written before its wait.
    QStringList filesAtPause;
    onPause = [&] {
        filesAtPause << QString::number(QFile::exists(PicturePath("ParkPlateIn.JPG"))) +
                            QString::number(ReadFile(PicturePath("ParkAll.JPG")) == scene);
    };
    Raise(Plate(QStringLiteral("粤B12345"), closeUp, scene));

    EXPECT_EQ(Find<QLineEdit>("edtPlate")->text(), QStringLiteral("粤B12345"));
    EXPECT_EQ(ReadFile(PicturePath("ParkPlateIn.JPG")), closeUp);
    EXPECT_EQ(ReadFile(PicturePath("ParkAll.JPG")), scene);
    EXPECT_EQ(pauses, (std::vector<int>{250, 500}));
    EXPECT_EQ(filesAtPause, QStringList({"10", "11"}));
    EXPECT_TRUE(Near(Shown(PlateBox()), Qt::blue));
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::red));
    // Decoded no smaller than the box it is stretched into.
    EXPECT_GE(SceneBox()->picture().width(), std::min(320, SceneBox()->width()));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(PictureTest, WithoutPicturesOnlyThePlateTextChanges) {
    Raise(Plate(QStringLiteral("粤B12345"), Jpeg(Qt::blue), Jpeg(Qt::red)));
    pauses.clear();
    struct Lengths {
        std::int32_t closeUp;
        std::int32_t scene;
    };
    for (const Lengths lengths : {Lengths{0, 0}, Lengths{-1, -5}, Lengths{0, -2147483647 - 1}}) {
        PlateEvent event = Plate(QStringLiteral("湘E06751"), Jpeg(Qt::green), Jpeg(Qt::green));
        event.closeUpLength = lengths.closeUp;
        event.pictureLength = lengths.scene;
        Raise(event);
        EXPECT_EQ(Find<QLineEdit>("edtPlate")->text(), QStringLiteral("湘E06751"));
    }
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(Near(Shown(PlateBox()), Qt::blue));
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::red));
    EXPECT_EQ(ReadFile(PicturePath("ParkAll.JPG")), Jpeg(Qt::red));

    // An empty plate text empties the box.
    Raise(Plate(QString(), {}, {}));
    EXPECT_TRUE(Find<QLineEdit>("edtPlate")->text().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PictureTest, OnlyTheFullSceneSkipsTheCloseUpAndItsWait) {
    WriteFile(PicturePath("ParkPlateIn.JPG"), QByteArray("older close-up"));
    Raise(Plate(QStringLiteral("粤B8C312"), {}, Jpeg(Qt::red)));
    EXPECT_EQ(pauses, std::vector<int>{500});
    EXPECT_EQ(ReadFile(PicturePath("ParkPlateIn.JPG")), QByteArray("older close-up"));
    EXPECT_TRUE(PlateBox()->picture().isNull());
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::red));
}

TEST_F(PictureTest, PicturesThatAreNotJpegAreWrittenButNotShown) {
    const QByteArray notJpeg("plain text, not a picture");
    Raise(Plate(QStringLiteral("粤B12345"), notJpeg, notJpeg));
    EXPECT_EQ(ReadFile(PicturePath("ParkPlateIn.JPG")), notJpeg);
    EXPECT_EQ(ReadFile(PicturePath("ParkAll.JPG")), notJpeg);
    ASSERT_EQ(messages.size(), 2);
    const QString closeUpPrefix =
        QStringLiteral("显示图片文件") + PicturePath("ParkPlateIn.JPG") + "出错:";
    const QString scenePrefix =
        QStringLiteral("显示图片文件") + PicturePath("ParkAll.JPG") + "出错:";
    EXPECT_TRUE(messages[0].startsWith(closeUpPrefix)) << messages[0].toStdString();
    EXPECT_GT(messages[0].size(), closeUpPrefix.size()); // the decoder's own text follows
    EXPECT_TRUE(messages[1].startsWith(scenePrefix)) << messages[1].toStdString();
    EXPECT_GT(messages[1].size(), scenePrefix.size());
    EXPECT_EQ(pauses, (std::vector<int>{250, 500}));
}

TEST_F(PictureTest, FilesThatCannotBeWrittenAreReportedAndTheWaitAndLoadStillHappen) {
    // A folder in the file's place: the file cannot be created.
    ASSERT_TRUE(QDir(pictures.path()).mkdir(QStringLiteral("ParkPlateIn.JPG")));
    ASSERT_TRUE(QDir(pictures.path()).mkdir(QStringLiteral("ParkAll.JPG")));
    Raise(Plate(QStringLiteral("粤B12345"), Jpeg(Qt::blue), Jpeg(Qt::red)));
    ASSERT_EQ(messages.size(), 4);
    // The close-up's message ends at the colon; the full scene's carries the failure's text.
    EXPECT_EQ(messages[0],
              QStringLiteral("写入图片文件") + PicturePath("ParkPlateIn.JPG") + "出错:");
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("显示图片文件") +
                                       PicturePath("ParkPlateIn.JPG") + "出错:"));
    const QString sceneWrite =
        QStringLiteral("写入图片文件") + PicturePath("ParkAll.JPG") + "出错:";
    EXPECT_TRUE(messages[2].startsWith(sceneWrite));
    EXPECT_GT(messages[2].size(), sceneWrite.size());
    EXPECT_TRUE(messages[3].startsWith(QStringLiteral("显示图片文件") + PicturePath("ParkAll.JPG") +
                                       "出错:"));
    EXPECT_EQ(pauses, (std::vector<int>{250, 500}));
    EXPECT_TRUE(PlateBox()->picture().isNull());
}

TEST_F(PictureTest, LengthsAreTheCamerasWordButNothingIsReadPastThePicture) {
    const QByteArray scene = Jpeg(Qt::red);
    // A shorter length writes only that many bytes; a longer one only the bytes that came.
    PlateEvent event = Plate(QStringLiteral("粤B12345"), scene + QByteArray(100, '\xEE'), scene);
    event.closeUpLength = static_cast<std::int32_t>(scene.size());
    event.pictureLength = static_cast<std::int32_t>(scene.size()) + 5000;
    Raise(event);
    EXPECT_EQ(ReadFile(PicturePath("ParkPlateIn.JPG")), scene);
    EXPECT_EQ(ReadFile(PicturePath("ParkAll.JPG")), scene);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PictureTest, SnapshotIsWrittenAndShown) {
    const QByteArray jpeg = Jpeg(Qt::darkCyan, {640, 360});
    camera.captureBytes = jpeg;
    WriteFile(PicturePath("XJ.jpg"), QByteArray(300000, 'x'));
    Click("BitBtn7");
    ASSERT_EQ(camera.operations(), QStringList{"Capture"});
    const CameraCall& capture = camera.calls[0];
    EXPECT_EQ(capture.handle, 0);
    EXPECT_EQ(capture.capacity, 0x100000);
    EXPECT_EQ(capture.bufferSize, 0x100000);
    EXPECT_EQ(ReadFile(PicturePath("XJ.jpg")), jpeg);
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::darkCyan));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(pauses.empty());
}

TEST_F(PictureTest, SnapshotWithoutAPictureIsSilent) {
    struct Answer {
        std::uint8_t status;
        std::int32_t length;
    };
    WriteFile(PicturePath("XJ.jpg"), QByteArray("older snapshot"));
    for (const Answer answer : {Answer{1, 0}, Answer{1, -3}, Answer{0, 100}, Answer{2, 100}}) {
        camera.captureStatus = answer.status;
        camera.captureLength = answer.length;
        camera.captureBytes = Jpeg(Qt::red);
        Click("BitBtn7");
    }
    EXPECT_EQ(camera.callsOf("Capture").size(), 4U);
    EXPECT_EQ(ReadFile(PicturePath("XJ.jpg")), QByteArray("older snapshot"));
    EXPECT_TRUE(SceneBox()->picture().isNull());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PictureTest, SnapshotFileThatCannotBeCreated) {
    ASSERT_TRUE(QDir(pictures.path()).mkdir(QStringLiteral("XJ.jpg")));
    camera.captureBytes = Jpeg(Qt::red);
    Click("BitBtn7");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
              QStringLiteral("File not found!") + QLatin1Char('\\') + QLatin1Char('n'));
    EXPECT_EQ(messages[0].size(), 17);
    EXPECT_TRUE(SceneBox()->picture().isNull());
}

TEST_F(PictureTest, SnapshotLongerThanTheBufferWritesOnlyTheBuffer) {
    const QByteArray jpeg = Jpeg(Qt::red);
    camera.captureBytes = jpeg;
    camera.captureLength = 0x100000 + 4096;
    Click("BitBtn7");
    const QByteArray written = ReadFile(PicturePath("XJ.jpg"));
    EXPECT_EQ(written.size(), 0x100000);
    EXPECT_TRUE(written.startsWith(jpeg));
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::red));
}

TEST_F(PictureTest, SnapshotThatIsNotAPictureReachesTheGeneralErrorDisplay) {
    camera.captureBytes = QByteArray("no picture here");
    Click("BitBtn7");
    EXPECT_EQ(ReadFile(PicturePath("XJ.jpg")), QByteArray("no picture here"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages[0].isEmpty());
    EXPECT_FALSE(messages[0].startsWith(QStringLiteral("File not found")));
    EXPECT_TRUE(SceneBox()->picture().isNull());
}

TEST_F(PictureTest, ReTriggerHandsAFreshBufferAndShowsNothing) {
    Click("BitBtn1");
    Click("BitBtn2");
    ASSERT_EQ(camera.operations().last(), QStringLiteral("Trigger"));
    const CameraCall& trigger = camera.calls.back();
    EXPECT_EQ(trigger.handle, 7);
    EXPECT_EQ(trigger.capacity, 0x100000);
    EXPECT_EQ(trigger.bufferSize, 0x100000);
    EXPECT_TRUE(Find<QLineEdit>("edtPlate")->text().isEmpty());
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
} // namespace parklane::test
