// Plates with their pictures, the manual re-trigger and the snapshot.
#include "ConsoleFixture.h"

#include "ScratchMount.h"
#include "camera/jpeg/JpegImage.h"
#include "session/PictureFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace parklane::test {
namespace {

// Truncate removes any longer earlier content. An ASSERT failure here returns only from this
// helper; the calling test carries on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The colour in the middle of what a picture box shows.
QColor Shown(const PictureBox* box) {
    // A null picture gives an invalid QColor, which Near always rejects.
    const QImage& picture = box->picture();
    return picture.isNull() ? QColor()
                            : picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

// Noise compresses badly: a picture far larger than a small file system.
QByteArray NoiseJpeg(QSize size) {
    // The fixed seed 11 makes the noise, and so the file size, the same on every run.
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // ORing in 0xFF000000 keeps each pixel in the opaque 0xffRRGGBB form that Format_RGB32
            // stores.
            image.setPixel(x, y, random.generate() | 0xFF000000U);
        }
    }
    return EncodeJpeg(image, 100);
}

// The names in a folder, hidden ones too: a temporary file left behind would show here.
QStringList Entries(const QString& folder) {
    // Sorting by name lets the result be compared with fixed, alphabetically ordered lists.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The per-channel margin of under 24 allows for JPEG loss: blue (0,0,255) decoded as (3,1,250)
// passes, while an invalid first colour always fails.
bool Near(QColor a, QColor b) {
    return a.isValid() && std::abs(a.red() - b.red()) < 24 &&
           std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

// Empty byte arrays stand for a picture that did not arrive; the plate text and both pictures are
// the only fields the tests vary.
PlateEvent Plate(const QString& number, const QByteArray& closeUp, const QByteArray& scene) {
    PlateEvent event;
    event.ip = QStringLiteral("192.168.1.100");
    event.number = number;
    event.closeUp = closeUp;
    event.picture = scene;
    return event;
}

class PictureTest : public ConsoleTest {
protected:
    // The check between emitting and delivering proves that the emit itself neither paused nor
    // told anything; all handling waits for Deliver.
    void Raise(const PlateEvent& event) {
        camera.emitPlate(event);
        // Delivered later, on the window's thread.
        EXPECT_TRUE(pauses.empty() && messages.isEmpty() && notices.isEmpty());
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
    // Two digits are recorded at each pause: whether the close-up file exists, then whether the
    // scene file already holds the new scene. "10" then "11" means the close-up is written before
    // the first wait and the scene before the second.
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
    EXPECT_TRUE(messages.isEmpty() && notices.isEmpty());
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(PictureTest, WithoutPicturesOnlyThePlateTextChanges) {
    Raise(Plate(QStringLiteral("粤B12345"), Jpeg(Qt::blue), Jpeg(Qt::red)));
    // The first plate's pauses are cleared so the next check sees only the second plate's.
    pauses.clear();
    Raise(Plate(QStringLiteral("湘E06751"), {}, {}));
    EXPECT_EQ(Find<QLineEdit>("edtPlate")->text(), QStringLiteral("湘E06751"));
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(Near(Shown(PlateBox()), Qt::blue));
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::red));
    // With no pictures nothing is written: the first car's scene stays both on screen and on disk.
    EXPECT_EQ(ReadFile(PicturePath("ParkAll.JPG")), Jpeg(Qt::red));

    // An empty plate text empties the box.
    Raise(Plate(QString(), {}, {}));
    EXPECT_TRUE(Find<QLineEdit>("edtPlate")->text().isEmpty());
    EXPECT_TRUE(messages.isEmpty() && notices.isEmpty());
}

TEST_F(PictureTest, OnlyTheFullSceneSkipsTheCloseUpAndItsWait) {
    WriteFile(PicturePath("ParkPlateIn.JPG"), QByteArray("older close-up"));
    Raise(Plate(QStringLiteral("粤B8C312"), {}, Jpeg(Qt::red)));
    // Only the scene's 500 wait happens; the close-up is neither written nor shown, and the older
    // file is left alone.
    EXPECT_EQ(pauses, std::vector<int>{500});
    EXPECT_EQ(ReadFile(PicturePath("ParkPlateIn.JPG")), QByteArray("older close-up"));
    EXPECT_TRUE(PlateBox()->picture().isNull());
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::red));
}

TEST_F(PictureTest, PicturesThatAreNotJpegAreWrittenButNotShown) {
    Raise(Plate(QStringLiteral("湘E06751"), Jpeg(Qt::green), Jpeg(Qt::green)));
    pauses.clear();
    const QByteArray notJpeg("plain text, not a picture");
    Raise(Plate(QStringLiteral("粤B12345"), notJpeg, notJpeg));
    // The earlier car's pictures are not left under the new plate.
    EXPECT_TRUE(PlateBox()->picture().isNull());
    EXPECT_TRUE(SceneBox()->picture().isNull());
    EXPECT_EQ(ReadFile(PicturePath("ParkPlateIn.JPG")), notJpeg);
    EXPECT_EQ(ReadFile(PicturePath("ParkAll.JPG")), notJpeg);
    // Told in the notice box, never in a modal box from inside the plate's handling.
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(notices.size(), 2);
    const QString closeUpPrefix =
        QStringLiteral("显示图片文件") + PicturePath("ParkPlateIn.JPG") + "出错:";
    const QString scenePrefix =
        QStringLiteral("显示图片文件") + PicturePath("ParkAll.JPG") + "出错:";
    EXPECT_TRUE(notices[0].startsWith(closeUpPrefix)) << notices[0].toStdString();
    // The notice must be longer than the prefix, so the decoder's reason is appended.
    EXPECT_GT(notices[0].size(), closeUpPrefix.size()); // the decoder's own text follows
    EXPECT_TRUE(notices[1].startsWith(scenePrefix)) << notices[1].toStdString();
    EXPECT_GT(notices[1].size(), scenePrefix.size());
    EXPECT_EQ(pauses, (std::vector<int>{250, 500}));
}

TEST_F(PictureTest, FilesThatCannotBeWrittenAreReportedWithTheirReasonAndShownFromTheirBytes) {
    // A folder in the file's place: the file cannot be written.
    ASSERT_TRUE(QDir(pictures.path()).mkdir(QStringLiteral("ParkPlateIn.JPG")));
    ASSERT_TRUE(QDir(pictures.path()).mkdir(QStringLiteral("ParkAll.JPG")));
    Raise(Plate(QStringLiteral("粤B12345"), Jpeg(Qt::blue), Jpeg(Qt::red)));
    const QString reason = SystemErrorText(EISDIR);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(
        notices,
        QStringList({
            QStringLiteral("写入图片文件") + PicturePath("ParkPlateIn.JPG") + "出错:" + reason,
            QStringLiteral("写入图片文件") + PicturePath("ParkAll.JPG") + "出错:" + reason,
        }));
    EXPECT_EQ(pauses, (std::vector<int>{250, 500}));
    EXPECT_TRUE(Near(Shown(PlateBox()), Qt::blue));
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::red));
    // Only the two folders remain, so no temporary file was left beside them.
    EXPECT_EQ(Entries(pictures.path()), QStringList({"ParkAll.JPG", "ParkPlateIn.JPG"}));
}

TEST_F(PictureTest, ReadOnlyOrFullFolderNeverShowsAnOlderCarOrLeavesHalfAFile) {
    struct Case {
        const char* name;
        bool readOnly;
    };
    // Both cases run in the same fixture, so the recorded messages, notices and pauses are cleared
    // at the top of each pass.
    for (const Case c : {Case{"read-only folder", true}, Case{"full file system", false}}) {
        SCOPED_TRACE(c.name);
        messages.clear();
        notices.clear();
        pauses.clear();
        const QByteArray older = Jpeg(Qt::green);
        const QByteArray scene = NoiseJpeg({320, 240});
        const QByteArray snapshot = NoiseJpeg({330, 250});
        // More than 96 KiB cannot fit in the 64k mount below, so the scene's write must fail
        // there.
        ASSERT_GT(scene.size(), 96 * 1024);
        // The older files are written after mounting, so they live on the small file system that
        // is dropped at the end of the pass.
        ScratchMount scratch(QFile::encodeName(pictures.path()).toStdString(),
                             "size=64k,mode=0755");
        for (const char* name : {"ParkPlateIn.JPG", "ParkAll.JPG", "XJ.jpg"}) {
            WriteFile(PicturePath(name), older);
        }
        // Where no file system can be mounted, the system's write fails as the real one would:
        // refused outright, or partway through once the space is used up.
        const int reason = c.readOnly ? EROFS : ENOSPC;
        // With the 32 KiB budget of the substitute write, the small solid-colour close-up fits and
        // the noise pictures run out of space partway.
        std::size_t space = 32 * 1024;
        // Only a real read-only mount refuses every file in the folder; that case expects the
        // folder's failure once per car, while the substitute write refuses each write separately.
        bool folderRefuses = c.readOnly;
        if (c.readOnly && scratch.mounted()) {
            ASSERT_TRUE(scratch.MakeReadOnly());
        } else if (!c.readOnly && scratch.mounted()) {
            // The close-up fits; the scene and the snapshot do not.
        } else {
            folderRefuses = false;
            // The substitute refuses outright when read-only or once the space is gone; otherwise
            // it writes at most what is left, which gives ReplaceFile a short write followed by
            // ENOSPC.
            writePicture = [&space, readOnly = c.readOnly](int fd, const void* data,
                                                           std::size_t size) -> ssize_t {
                if (readOnly || space == 0) {
                    errno = readOnly ? EROFS : ENOSPC;
                    return -1;
                }
                const std::size_t fits = std::min(size, space);
                space -= fits;
                return ::write(fd, data, fits);
            };
        }

        Raise(Plate(QStringLiteral("粤B12345"), Jpeg(Qt::blue), scene));
        camera.captureBytes = snapshot;
        Click("BitBtn7");
        // Cleared so the checks and the next pass use the real system write again.
        writePicture = nullptr;

        const QString why = SystemErrorText(reason);
        QStringList expected;
        // The close-up fails only when read-only; in the full case it fits, so only the scene is
        // told.
        if (c.readOnly) {
            expected << QStringLiteral("写入图片文件") + PicturePath("ParkPlateIn.JPG") +
                            "出错:" + why;
        }
        // A folder that takes no file at all is told once per car.
        if (!folderRefuses) {
            expected << QStringLiteral("写入图片文件") + PicturePath("ParkAll.JPG") + "出错:" + why;
        }
        EXPECT_EQ(notices, expected);
        // The snapshot is the operator's own click: its failure is a message box.
        EXPECT_EQ(messages, QStringList{QStringLiteral("File not found!\\n") +
                                        PicturePath("XJ.jpg") + ": " + why});
        EXPECT_EQ(pauses, (std::vector<int>{250, 500}));

        // The pictures that arrived are shown, never what the files held from an earlier car.
        EXPECT_TRUE(Near(Shown(PlateBox()), Qt::blue));
        EXPECT_FALSE(SceneBox()->picture().isNull());
        // Not green shows that the scene box holds the arrived picture, not the older car's file.
        EXPECT_FALSE(Near(Shown(SceneBox()), Qt::green));
        // A file is the new picture whole, or the older one untouched; nothing else is left.
        EXPECT_EQ(ReadFile(PicturePath("ParkPlateIn.JPG")), c.readOnly ? older : Jpeg(Qt::blue));
        EXPECT_EQ(ReadFile(PicturePath("ParkAll.JPG")), older);
        EXPECT_EQ(ReadFile(PicturePath("XJ.jpg")), older);
        // Exactly the three names remain: a failed write left no temporary file.
        EXPECT_EQ(Entries(pictures.path()),
                  QStringList({"ParkAll.JPG", "ParkPlateIn.JPG", "XJ.jpg"}));
    }
}

TEST_F(PictureTest, LinksAndFifosUnderThePictureNamesAreReplacedNotFollowed) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.filePath(QStringLiteral("keep.txt"));
    WriteFile(target, QByteArray("not the console's file"));
    // The two links point at a file outside the folder; a FIFO takes the close-up's name, and
    // opening a FIFO for writing waits for a reader, so only replacing the name lets the plate
    // finish.
    ASSERT_TRUE(QFile::link(target, PicturePath("ParkAll.JPG")));
    ASSERT_TRUE(QFile::link(target, PicturePath("XJ.jpg")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(PicturePath("ParkPlateIn.JPG")).constData(), 0644), 0);

    const QByteArray closeUp = Jpeg(Qt::blue);
    const QByteArray scene = Jpeg(Qt::red);
    Raise(Plate(QStringLiteral("粤B12345"), closeUp, scene));
    EXPECT_TRUE(Near(Shown(PlateBox()), Qt::blue));
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::red));
    camera.captureBytes = Jpeg(Qt::darkCyan);
    Click("BitBtn7");
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::darkCyan));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();

    // The target is unchanged, so neither link was written through.
    EXPECT_EQ(ReadFile(target), QByteArray("not the console's file"));
    for (const char* name : {"ParkPlateIn.JPG", "ParkAll.JPG", "XJ.jpg"}) {
        SCOPED_TRACE(name);
        const QFileInfo file(PicturePath(name));
        // Each name is now a regular file, not a link.
        EXPECT_TRUE(file.isFile() && !file.isSymLink());
    }
    EXPECT_EQ(ReadFile(PicturePath("ParkPlateIn.JPG")), closeUp);
    EXPECT_EQ(ReadFile(PicturePath("ParkAll.JPG")), scene);
    EXPECT_EQ(ReadFile(PicturePath("XJ.jpg")), Jpeg(Qt::darkCyan));
}

TEST_F(PictureTest, DeletedFolderIsToldOncePerCarWithItsReason) {
    // With the folder removed, creating any picture fails with ENOENT.
    ASSERT_TRUE(pictures.remove());
    const QString once = QStringLiteral("写入图片文件") + PicturePath("ParkPlateIn.JPG") +
                         "出错:" + SystemErrorText(ENOENT);
    Raise(Plate(QStringLiteral("粤B12345"), Jpeg(Qt::blue), Jpeg(Qt::red)));
    // Only the close-up's failure is told; the scene's failure in the same missing folder is not
    // repeated for that car.
    EXPECT_EQ(notices, QStringList{once});
    EXPECT_EQ(pauses, (std::vector<int>{250, 500}));
    notices.clear();
    pauses.clear();
    Raise(Plate(QStringLiteral("湘E06751"), Jpeg(Qt::yellow), Jpeg(Qt::green)));
    // The second car is told again, so the rule is once per car, not once in all.
    EXPECT_EQ(notices, QStringList{once});
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(pauses, (std::vector<int>{250, 500}));
    // The pictures are shown from the arrived bytes even though neither file was written.
    EXPECT_TRUE(Near(Shown(PlateBox()), Qt::yellow));
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::green));
}

TEST_F(PictureTest, SnapshotIsWrittenAndShown) {
    const QByteArray jpeg = Jpeg(Qt::darkCyan, {640, 360});
    camera.captureBytes = jpeg;
    // The older snapshot file is longer than the new one, so it must be replaced whole.
    WriteFile(PicturePath("XJ.jpg"), QByteArray(300000, 'x'));
    Click("BitBtn7");
    // ASSERT stops the test if Capture was not the only camera call, since the later checks would
    // be meaningless.
    ASSERT_EQ(camera.operations(), QStringList{"Capture"});
    EXPECT_EQ(ReadFile(PicturePath("XJ.jpg")), jpeg);
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::darkCyan));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(pauses.empty());
}

TEST_F(PictureTest, SnapshotWithoutAPictureIsSilent) {
    WriteFile(PicturePath("XJ.jpg"), QByteArray("older snapshot"));
    camera.captureBytes.clear(); // the camera took none
    Click("BitBtn7");
    // One Capture call and nothing written: the older snapshot file and the empty box stay as they
    // were.
    EXPECT_EQ(camera.callsOf("Capture").size(), 1U);
    EXPECT_EQ(ReadFile(PicturePath("XJ.jpg")), QByteArray("older snapshot"));
    EXPECT_TRUE(SceneBox()->picture().isNull());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PictureTest, SnapshotFileThatCannotBeWrittenIsToldAndTheSnapshotStillShown) {
    // A folder in the snapshot's place makes the write fail with EISDIR.
    ASSERT_TRUE(QDir(pictures.path()).mkdir(QStringLiteral("XJ.jpg")));
    camera.captureBytes = Jpeg(Qt::red);
    Click("BitBtn7");
    // The fixed text ends in a backslash and the letter n; the path and the reason follow.
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("File not found!") + QLatin1Char('\\') + QLatin1Char('n') +
                          PicturePath("XJ.jpg") + ": " + SystemErrorText(EISDIR)});
    EXPECT_TRUE(Near(Shown(SceneBox()), Qt::red));
}

TEST_F(PictureTest, SnapshotThatIsNotAPictureIsToldAsAPictureThatCannotBeShown) {
    camera.captureBytes = Jpeg(Qt::red);
    // The first good snapshot fills the box, so the null box at the end shows the undecodable one
    // cleared it.
    Click("BitBtn7");
    camera.captureBytes = QByteArray("no picture here");
    Click("BitBtn7");
    // The undecodable bytes are still written as they came, and a single message box follows.
    EXPECT_EQ(ReadFile(PicturePath("XJ.jpg")), QByteArray("no picture here"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("显示图片文件") + PicturePath("XJ.jpg") +
                               "出错:Not a JPEG file: starts with 0x6e 0x6f");
    EXPECT_TRUE(SceneBox()->picture().isNull());
}

TEST_F(PictureTest, ReTriggerHandsAFreshBufferAndShowsNothing) {
    Click("BitBtn1");
    Click("BitBtn2");
    // After the two clicks the camera's last operation must be Trigger, with no plate text, log
    // line or message.
    ASSERT_EQ(camera.operations().last(), QStringLiteral("Trigger"));
    EXPECT_TRUE(Find<QLineEdit>("edtPlate")->text().isEmpty());
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST(ReplaceFile, WritesEveryByteThroughShortAndInterruptedWrites) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("ParkAll.JPG"));
    const QByteArray bytes = NoiseJpeg({200, 100});
    int calls = 0;
    // Every third call fails with EINTR and the others write at most 1000 bytes, so ReplaceFile
    // must both retry and continue after short writes.
    const FileWriteCall stingy = [&calls](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++calls % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, std::min<std::size_t>(size, 1000));
    };
    ASSERT_TRUE(ReplaceFile(path, bytes, stingy).ok());
    // More than 10 calls shows the bytes went through in many small pieces.
    EXPECT_GT(calls, 10);
    EXPECT_EQ(ReadFile(path), bytes);

    // A write that makes no progress is a failure, not a loop; the older file stays whole.
    const FileWriteCall stuck = [](int, const void*, std::size_t) -> ssize_t { return 0; };
    const FileWriteResult result = ReplaceFile(path, QByteArray("new"), stuck);
    EXPECT_EQ(result.error, EIO);
    EXPECT_FALSE(result.atCreate);
    EXPECT_EQ(ReadFile(path), bytes);
    // The failed replacement left the older bytes and no temporary name in the folder.
    EXPECT_EQ(Entries(folder.path()), QStringList{"ParkAll.JPG"});
}

} // namespace
} // namespace parklane::test
