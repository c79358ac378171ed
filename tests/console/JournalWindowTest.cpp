// The plate journal in the window: its menu and label, every plate journalled beside the
// picture files, re-trigger answer times, journals that cannot be used, and a rehearsal on the
// virtual camera with known misreads.
#include "ConsoleFixture.h"

#include "JournalLockHolder.h"
#include "ScratchMount.h"
#include "camera/jpeg/JpegImage.h"
#include "camera/virtual/VirtualCamera.h"
#include "console/JournalControls.h"
#include "journal/JournalSchema.h"
#include "protocol/GbkText.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QToolButton>

#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <fstream>

namespace parklane::test {
namespace {

using journal::JournalAccess;
using journal::JournalDb;
using journal::OpenJournal;
using journal::Statement;

// A real JPEG that does not compress: about size.width() * size.height() * 1.3 bytes.
QByteArray PictureOf(char seed, QSize size) {
    // Random 32-bit pixels give JPEG nothing to smooth, so even at quality 100 the bytes stay
    // close to the size stated above. The seed makes the output a pure function of seed and size,
    // which the full-disk case relies on when it compares a written file with a fresh PictureOf of
    // the same arguments.
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int y = 0; y < size.height(); ++y) {
        // QRgb is 0xAARRGGBB, so OR-ing in 0xFF000000U makes each random pixel opaque; rows are
        // filled through scanLine rather than per-pixel calls.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate() | 0xFF000000U;
    }
    return EncodeJpeg(image, 100);
}

// The tests compare these fixed camera, colour and confidence values with the journal's columns,
// so a change here means changing those expectations. Pictures default to empty arrays, which
// JournalEntryOf turns into no picture.
PlateEvent Plate(const QString& number, const QByteArray& closeUp = {},
                 const QByteArray& scene = {}) {
    PlateEvent event;
    event.ip = QStringLiteral("192.168.1.100");
    event.number = number;
    event.color = QStringLiteral("蓝");
    event.closeUp = closeUp;
    event.picture = scene;
    // 0.875 is 7/8 and exact in binary floating point, so it survives float, double and SQLite
    // REAL unchanged, which lets EXPECT_DOUBLE_EQ compare it with 0.875.
    event.plateConfidence = 0.875F;
    return event;
}

// QFile::encodeName gives the path in the file system's local 8-bit encoding. The journal
// functions and std::fstream take that as a std::string, and the paths here hold Chinese names.
std::string Utf8Path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

class JournalWindowTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        // Every seam goes through this fixture: messages are collected instead of shown, the path
        // chooser hands back whatever chosen holds, and picture writes go to journalWrite when it
        // is set.
        journal = new JournalControls(
            *window, *session,
            {.showMessage = [this](const QString& text) { messages << text; },
             .choosePath = [this](QWidget*) { return chosen; },
             .write =
                 [this](int fd, const void* data, std::size_t size) {
                     // journalWrite is read at each call, not at construction, so a test can set
                     // it after SetUp and clear it again, as the full-disk case does.
                     return journalWrite ? journalWrite(fd, data, size) : ::write(fd, data, size);
                 }});
    }
    QString JournalPath(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
    void Raise(const PlateEvent& event) {
        camera.emitPlate(event);
        Deliver();
    }
    // Waits for the writer and for what it said to reach the window.
    void Settle() {
        // The order matters: delivering first could run before the writer has posted anything, and
        // then the test would see a stale window.
        journal->WaitIdle();
        Deliver();
    }
    // Lookup is by object name; a renamed action gives null, and the tests dereference the result
    // without checking.
    QAction* Action(const char* name) const {
        return journal->journalMenu()->findChild<QAction*>(QLatin1String(name));
    }
    QLabel* Label() const { return Find<QLabel>("lblJournal"); }

    QTemporaryDir folder;
    // What the choosePath seam returns; it stays empty until a test sets it before triggering the
    // open action.
    QString chosen;
    // Takes the place of the system's write for the journal's pictures when set.
    journal::JournalFileWrite journalWrite;
    JournalControls* journal = nullptr;
};

TEST_F(JournalWindowTest, TheMenuOpensAJournalThatKeepsEveryPlateBesideThePictureFiles) {
    auto* button = Find<QToolButton>("btnJournal");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->menu(), journal->journalMenu());
    EXPECT_TRUE(Label()->isHidden());
    EXPECT_FALSE(Action("actJournalStop")->isEnabled());
    EXPECT_EQ(Action("actJournalOpen")->text(), QStringLiteral("车牌记录…"));
    Raise(Plate(QStringLiteral("粤A00001"))); // no journal yet: nothing kept

    // Set before the trigger, because the open action asks the choosePath seam for its path.
    chosen = JournalPath("车道.journal");
    Action("actJournalOpen")->trigger();
    ASSERT_TRUE(journal->isOn());
    // The tooltip carries the full path, while the label shows only the file name.
    EXPECT_EQ(Label()->toolTip(), QStringLiteral("车牌记录：") + chosen);
    EXPECT_EQ(Label()->text(), QStringLiteral("车牌记录：车道.journal"));
    // isVisibleTo checks visibility relative to the window, so it holds whether or not the window
    // itself is on screen.
    EXPECT_TRUE(Label()->isVisibleTo(window.get()));
    const QString title = window->windowTitle();
    EXPECT_TRUE(title.endsWith(QStringLiteral("车牌记录：") + chosen)) << title.toStdString();
    EXPECT_TRUE(Action("actJournalStop")->isEnabled());

    // A plate from a camera that sends GBK, as the program reads it.
    const Bytes gbk = ToGbk("京A·F0236警");
    const QString number = QString::fromStdString(FromGbk(gbk));
    const QByteArray closeUp = PictureOf('c', {40, 30});
    const QByteArray scene = PictureOf('s', {80, 60});
    QList<qint64> journalled;
    QObject::connect(journal, &JournalControls::PlateJournalled,
                     [&](qint64 id) { journalled << id; });
    Raise(Plate(number, closeUp, scene));
    Settle();
    // The picture files are written as without a journal.
    EXPECT_EQ(Find<QLineEdit>("edtPlate")->text(), number);
    QFile plateFile(PicturePath("ParkPlateIn.JPG"));
    ASSERT_TRUE(plateFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(plateFile.readAll(), closeUp);
    // A single id of 1 also shows that the plate raised before the journal opened was never
    // written.
    EXPECT_EQ(journalled, QList<qint64>{1});

    // A second connection, read-only, opened while the window still holds the journal open.
    JournalDb db = OpenJournal(Utf8Path(chosen), JournalAccess::ReadOnly);
    Statement row(db.get(),
                  "SELECT plate, camera, plate_color, confidence, scene_picture, plate_picture,"
                  " true_plate, retrigger_ms FROM plates",
                  "test");
    ASSERT_TRUE(row.Step());
    EXPECT_EQ(ToGbk(row.Text(0)), gbk);
    EXPECT_EQ(row.Text(1), "192.168.1.100");
    EXPECT_EQ(row.Text(2), "蓝");
    EXPECT_DOUBLE_EQ(row.Real(3), 0.875);
    // scene_picture holds a file name relative to PicturesFolderOf the journal path, not the bytes
    // themselves; reading that file must give back the scene exactly.
    QFile kept(
        QString::fromStdString(journal::PicturesFolderOf(Utf8Path(chosen)) + "/" + row.Text(4)));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), scene);
    EXPECT_FALSE(row.IsNull(5));
    EXPECT_TRUE(row.IsNull(6)); // a real camera does not know the truth
    // No re-trigger preceded this plate, so it carries no answer time.
    EXPECT_TRUE(row.IsNull(7));
    EXPECT_FALSE(row.Step());

    Action("actJournalStop")->trigger();
    EXPECT_FALSE(journal->isOn());
    EXPECT_TRUE(Label()->isHidden());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("车牌识别停车场调试程序"));
    Raise(Plate(QStringLiteral("粤A00002")));
    Settle();
    // This reuses the connection opened above. A count still at 1 after Settle shows that the
    // plate raised after stopping was not written.
    Statement count(db.get(), "SELECT count(*) FROM plates", "test");
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.Int(0), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(JournalWindowTest, OnlyTheFirstPlateAfterAReTriggerCarriesItsAnswerTime) {
    journal->Open(JournalPath("lane.journal"));
    Click("BitBtn2"); // not connected: the camera was not asked, nothing answers
    Raise(Plate(QStringLiteral("粤B00001")));
    Click("BitBtn1");
    ASSERT_TRUE(session->connected());
    Click("BitBtn2");
    Raise(Plate(QStringLiteral("粤B00002"))); // the answer
    Raise(Plate(QStringLiteral("粤B00003"))); // the next car
    Settle();
    JournalDb db = OpenJournal(Utf8Path(JournalPath("lane.journal")), JournalAccess::ReadOnly);
    Statement rows(db.get(), "SELECT plate, retrigger_ms FROM plates ORDER BY id", "test");
    std::vector<std::pair<std::string, std::int64_t>> got;
    while (rows.Step())
        got.emplace_back(rows.Text(0), rows.IsNull(1) ? -1 : rows.Int(1));
    ASSERT_EQ(got.size(), 3U);
    EXPECT_EQ(got[0].second, -1);
    // The answer's time lies between zero and ReTriggerWindow milliseconds after the button press.
    EXPECT_GE(got[1].second, 0);
    EXPECT_LE(got[1].second, JournalControls::ReTriggerWindow.count());
    EXPECT_EQ(got[2].second, -1);
}

TEST_F(JournalWindowTest, EveryPlateCarriesTheLaneNameGivenWhenItArrived) {
    EXPECT_EQ(journal->laneName(), QString()); // the console of one lane names none
    journal->Open(JournalPath("site.journal"));
    Raise(Plate(QStringLiteral("粤C00001")));
    journal->setLaneName(QStringLiteral("2号出口"));
    Raise(Plate(QStringLiteral("粤C00002")));
    Raise(Plate(QStringLiteral("粤C00003")));
    Settle();
    JournalDb db = OpenJournal(Utf8Path(JournalPath("site.journal")), JournalAccess::ReadOnly);
    // In SQLite, || with NULL yields NULL, so the expected "粤C00001|" proves that a plate arriving
    // before any lane name stores an empty lane, not NULL.
    Statement rows(db.get(), "SELECT plate || '|' || lane FROM plates ORDER BY id", "test");
    std::vector<std::string> got;
    while (rows.Step())
        got.push_back(rows.Text(0));
    EXPECT_EQ(got, (std::vector<std::string>{"粤C00001|", "粤C00002|2号出口", "粤C00003|2号出口"}));
}

TEST_F(JournalWindowTest, AJournalThatCannotBeUsedIsSaidOnceAndTheConsoleGoesOn) {
    enum class Trouble { ReadOnly, Locked, Corrupt, Full };
    struct Case {
        const char* name;
        Trouble trouble;
        const char* says;
    };
    // Each says is a fragment expected inside the single message. The disk-full text comes before
    // the path, while the others follow it.
    const Case cases[] = {
        {"locked", Trouble::Locked, " 正被另一个程序锁定使用。"},
        {"corrupt", Trouble::Corrupt, " 已损坏。"},
        {"full", Trouble::Full, "磁盘已满，车牌记录文件 "},
        {"read-only", Trouble::ReadOnly, " 不能写入：文件或其所在的文件夹是只读的。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // A fresh folder per case, so no case inherits another's journal, lock or mount.
        QTemporaryDir place;
        ASSERT_TRUE(place.isValid());
        const QString path = place.filePath(QStringLiteral("lane.journal"));
        const std::string file = Utf8Path(path);
        // Room for the journal and about two cars' pictures, not for four.
        ScratchMount scratch(Utf8Path(place.path()), "size=176k,mode=0755");
        // A valid journal exists first, so each trouble acts on a real file.
        OpenJournal(file, JournalAccess::Create);
        std::unique_ptr<JournalLockHolder> holder;
        // 112 * 1024 = 114688 bytes. A 200x160 scene is about 41600 bytes and a 40x30 close-up
        // about 1560, so roughly two cars fit before writes fail.
        std::atomic<std::size_t> space = 112 * 1024;
        switch (c.trouble) {
        case Trouble::ReadOnly:
            // GTEST_SKIP ends the whole test, cases after it included, which is why the read-only
            // case comes last in the array.
            if (!scratch.mounted())
                GTEST_SKIP() << "no file system can be mounted here for a read-only journal";
            ASSERT_TRUE(scratch.MakeReadOnly());
            break;
        case Trouble::Locked:
            holder = std::make_unique<JournalLockHolder>(file);
            ASSERT_TRUE(holder->held());
            break;
        case Trouble::Corrupt: {
            // Writes 400 bytes of 0x5A from offset 100, just past SQLite's 100-byte file header
            // and over the first page's contents.
            std::fstream damaged(file, std::ios::in | std::ios::out | std::ios::binary);
            damaged.seekp(100);
            damaged << std::string(400, '\x5A');
            break;
        }
        case Trouble::Full:
            // Where no file system can be mounted, the pictures' writes run out of space.
            if (!scratch.mounted()) {
                journalWrite = WriteWithin(space);
            }
            break;
        }
        journal->Open(path);
        // Four cars, so a full disk is reached partway through. Every plate must still reach
        // edtPlate even after the journal has failed.
        for (int car = 0; car < 4; ++car) {
            const QString number = QStringLiteral("粤C1000") + QString::number(car);
            Raise(Plate(number, PictureOf(static_cast<char>('c' + car), {40, 30}),
                        PictureOf(static_cast<char>('s' + car), {200, 160})));
            Settle();
            EXPECT_EQ(Find<QLineEdit>("edtPlate")->text(), number);
        }
        // One message across four cars: after the first failure the journal is off, and later
        // plates neither retry nor report again.
        ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.says))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(path)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].endsWith(QString::fromUtf8(journal::JournalOffText)));
        EXPECT_FALSE(journal->isOn());
        EXPECT_TRUE(Label()->isHidden());
        // The window's own picture files are written as ever.
        QFile scene(PicturePath("ParkAll.JPG"));
        ASSERT_TRUE(scene.open(QIODevice::ReadOnly));
        // The last car used seed 's' + 3, and regenerating it works only because PictureOf is
        // deterministic.
        EXPECT_EQ(scene.readAll(), PictureOf('s' + 3, {200, 160}));
        // Releasing the lock and clearing the write seam lets the next case start without this
        // case's trouble.
        holder.reset();
        journalWrite = nullptr;
    }
}

TEST(JournalEntryOfTest, TakesEveryFieldAndBothPictures) {
    PlateEvent event =
        Plate(QStringLiteral("粤B12345"), QByteArray("close-up"), QByteArray("the whole scene"));
    event.speed = 31;
    event.capTime = 1'765'000'123;
    event.vehicleColor = 4;
    event.plateType = 2;
    event.vehicleDir = 1;
    event.alarmType = 9;
    // truePlate differs from the number in one character, so the check shows the entry takes
    // truePlate as given rather than copying the read.
    event.truePlate = QStringLiteral("粤B12845");
    // 1234 is the entry's time in milliseconds, checked at 321.
    const journal::JournalEntry entry = JournalEntryOf(event, 1234);
    const auto text = [](const journal::JournalPicture& picture) {
        return std::string(reinterpret_cast<const char*>(picture.data()), picture.size());
    };
    EXPECT_EQ(text(entry.platePicture), "close-up");
    EXPECT_EQ(text(entry.scenePicture), "the whole scene");
    EXPECT_EQ(entry.timeMs, 1234);
    // vehicleDir lands in the entry's direction field; the rest keep their names.
    EXPECT_EQ((std::vector<std::int64_t>{entry.speed, entry.capTime, entry.vehicleColor,
                                         entry.plateType, entry.direction, entry.alarmType}),
              (std::vector<std::int64_t>{31, 1'765'000'123, 4, 2, 1, 9}));
    EXPECT_EQ(entry.truePlate, std::optional<std::string>("粤B12845"));
    // An empty picture is no picture.
    const journal::JournalEntry none = JournalEntryOf(Plate(QStringLiteral("粤B12345")), 0);
    EXPECT_TRUE(none.platePicture.empty());
    EXPECT_TRUE(none.scenePicture.empty());
}

// The virtual camera misreads a tenth of its plates; the journal keeps each true plate, so
// the share of wrong reads it holds is the rate that was set, within the binomial spread.
TEST(JournalRehearsalTest, MisreadsAtARateShowAsThatShareOfWrongReads) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    LinkOptions options;
    options.carIntervalSeconds = 0.0; // plates come only when asked
    options.misreadRate = 0.1;
    // The clock seam ignores the delay and runs each step on the next event-loop pass, so the
    // rehearsal does not wait in real time.
    LaneSession session({.link = LinkAddress{},
                         .linkOptions = options,
                         .pictureDir = folder.path(),
                         .clock = [](std::chrono::milliseconds, std::function<void()> then) {
                             QTimer::singleShot(0, std::move(then));
                         }});
    // Any message from the session fails the test, since the virtual lane should never report
    // trouble.
    QObject::connect(&session, &LaneSession::Message,
                     [](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    int arrived = 0;
    QObject::connect(&session, &LaneSession::Plate, [&arrived] { ++arrived; });
    QMainWindow window;
    // Empty seams leave JournalControls with its defaults; nothing here shows messages or chooses
    // paths.
    JournalControls journal(window, session, {});
    const QString path = folder.filePath(QStringLiteral("rehearsal.journal"));
    journal.Open(path);
    session.Connect(QStringLiteral("192.168.1.100"));
    const int plates = 1000;
    // Asked one after the other: each request waits for the one before it.
    for (int i = 0; i < plates; ++i) {
        session.RequestRecognition();
    }
    QElapsedTimer waited;
    waited.start();
    // Sleeps until something happens (the camera's clock ticks every 80 ms): with a time limit,
    // processEvents returns as soon as nothing is waiting, and the loop would spin a core away
    // from the camera's drawing.
    while ((arrived < plates || session.busy()) && waited.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ASSERT_EQ(arrived, plates);
    // Waiting for the writer ensures every row is in the file before the read-only count.
    journal.WaitIdle();
    JournalDb db = OpenJournal(Utf8Path(path), JournalAccess::ReadOnly);
    Statement counts(db.get(),
                     "SELECT count(*), sum(true_plate IS NOT NULL AND true_plate <> plate),"
                     " sum(true_plate IS NULL) FROM plates",
                     "test");
    ASSERT_TRUE(counts.Step());
    EXPECT_EQ(counts.Int(0), plates);
    EXPECT_EQ(counts.Int(2), 0); // every virtual plate comes with its truth
    // The binomial standard deviation is sqrt(1000 * 0.1 * 0.9) = sqrt(90), about 9.49; times 4.5
    // that is about 42.7, so the misread count must fall between about 57 and 143 around the
    // expected 100.
    const double spread = 4.5 * std::sqrt(plates * 0.1 * 0.9);
    EXPECT_NEAR(static_cast<double>(counts.Int(1)), plates * 0.1, spread);
    // The misreads are the less sure reads.
    Statement sure(db.get(),
                   "SELECT max(confidence) FROM plates WHERE true_plate <> plate"
                   " UNION ALL SELECT min(confidence) FROM plates WHERE true_plate = plate",
                   "test");
    ASSERT_TRUE(sure.Step());
    const double wrongAtMost = sure.Real(0);
    ASSERT_TRUE(sure.Step());
    EXPECT_LT(wrongAtMost, sure.Real(0));
}

} // namespace
} // namespace parklane::test
