// A console window on a lane session over a recording line and camera, a recording message box,
// a recording step clock and a temporary picture folder, with helpers that work the window's real
// controls.
#pragma once

#include "RecordingCamera.h"
#include "camera/jpeg/JpegImage.h"
#include "console/MessageLog.h"
#include "console/NoticeBox.h"
#include "console/PictureBox.h"
#include "console/utVideoStream.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace parklane::test {

// A JPEG of one colour.
inline QByteArray Jpeg(QColor colour, QSize size = {64, 48}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return EncodeJpeg(image, 90);
}

// The bytes of a file, or "<missing>" when it cannot be read.
inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Clicks the box through the event loop, as the operator's click comes, and returns how many
// milliseconds passed until it showed its tick and was painted; -1 when that took over 2 s.
inline qint64 MillisecondsUntilTickedAndPainted(QCheckBox* box) {
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } painted;
    box->installEventFilter(&painted);
    QElapsedTimer waited;
    waited.start();
    QTimer::singleShot(0, box, [box] { QTest::mouseClick(box, Qt::LeftButton); });
    const bool shown =
        QTest::qWaitFor([&] { return box->isChecked() && painted.paints > 0; }, 2000);
    box->removeEventFilter(&painted);
    return shown ? waited.elapsed() : -1;
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pictures.isValid());
        LaneSession::Setup setup;
        setup.makeLine = [this](const LinkAddress&) -> std::unique_ptr<ByteLine> {
            return std::move(made);
        };
        setup.pictureDir = pictures.path();
        setup.writePicture = [this](int fd, const void* data, std::size_t size) {
            return writePicture ? writePicture(fd, data, size) : ::write(fd, data, size);
        };
        // The pauses are recorded and end on the next turn of the event loop, unless the
        // session's own timers pace them.
        if (!realTimers) {
            setup.clock = [this](std::chrono::milliseconds time, std::function<void()> then) {
                RecordPause(time);
                QMetaObject::invokeMethod(session.get(), std::move(then), Qt::QueuedConnection);
            };
        }
        session = std::make_unique<LaneSession>(std::move(setup));
        ConsoleSeams seams;
        seams.session = session.get();
        seams.showMessage = [this](QWidget* parent, const QString& text,
                                   std::function<void()> closed) {
            EXPECT_EQ(parent, window.get());
            messages << text;
            if (onMessage) {
                onMessage(text);
            }
            if (holdBoxes) {
                openBoxes.push_back(std::move(closed));
            } else {
                closed();
            }
        };
        window = std::make_unique<TfmVideoStream>(std::move(seams));
        // The notices of plate events, in the box that does not hold the window up.
        QObject::connect(Find<NoticeBox>("notices"), &NoticeBox::Told, window.get(),
                         [this](const QString& text, int count) {
                             for (int i = 0; i < count; ++i) {
                                 notices << text;
                             }
                         });
        window->show();
    }
    void TearDown() override {
        window.reset();
        session.reset();
    }
    void RecordPause(std::chrono::milliseconds time) {
        pauses.push_back(static_cast<int>(time.count()));
        if (onPause) {
            onPause();
        }
    }
    // Closes the oldest box that the test holds open, as the operator does.
    void CloseBox() {
        ASSERT_FALSE(openBoxes.empty());
        const std::function<void()> closed = std::move(openBoxes.front());
        openBoxes.erase(openBoxes.begin());
        closed();
    }

    template <class Widget> Widget* Find(const char* name) const {
        auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Clicks a control with the mouse, as the operator does, and lets the lane answer.
    void Click(const char* name) {
        QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton);
        Deliver();
    }
    void ChooseSystem(int index) { Click(index == 0 ? "rgpSystemType_0" : "rgpSystemType_1"); }
    void ChooseVoiceType(int index) {
        Click(QByteArray("rgpVoiceType_").append(QByteArray::number(index)).constData());
    }
    void ChooseScreenType(int index) {
        Click(QByteArray("RadioGroup1_").append(QByteArray::number(index)).constData());
    }
    // Picks the list item with this text; an empty text leaves the list as it is.
    void Choose(const char* list, const char* item) {
        if (item == nullptr || *item == '\0') {
            return;
        }
        QComboBox* box = Find<QComboBox>(list);
        const int index = box->findText(QString::fromUtf8(item));
        ASSERT_GE(index, 0) << list << " has no item " << item;
        box->setCurrentIndex(index);
    }
    void SetText(const char* edit, const QString& text) { Find<QLineEdit>(edit)->setText(text); }

    MessageLog* Log() const { return Find<MessageLog>("memMessage"); }
    QStringList LogLines() const { return Log()->lines(); }
    // Lets the events that wait run, and the session finish its requests and the plates it shows.
    void Deliver() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                QCoreApplication::sendPostedEvents();
                return !session->busy() && !session->showingPlates();
            },
            20000));
    }
    QString PicturePath(const char* name) const {
        return QDir::toNativeSeparators(
            QDir(pictures.path()).absoluteFilePath(QString::fromLatin1(name)));
    }

    QTemporaryDir pictures;
    RecordingFeed feed;
    std::unique_ptr<RecordingLine> made = std::make_unique<RecordingLine>(&feed);
    RecordingLine& camera = *made; // the session's line and camera, recording
    QStringList messages;          // boxes
    QStringList notices;           // told in the notice box
    std::vector<int> pauses;
    std::function<void(const QString&)> onMessage;
    std::function<void()> onPause;
    // Set before SetUp: the pauses run on the session's own timers, as in the program.
    bool realTimers = false;
    // The boxes stay open until the test closes them with CloseBox.
    bool holdBoxes = false;
    std::vector<std::function<void()>> openBoxes;
    // Takes the place of the system's write for picture files when set.
    FileWriteCall writePicture;
    std::unique_ptr<LaneSession> session;
    std::unique_ptr<TfmVideoStream> window;
};

} // namespace parklane::test
