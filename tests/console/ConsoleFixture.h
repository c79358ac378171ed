// A console window on a recording camera, a recording message box and pause, and a temporary
// picture folder, with helpers that work the window's real controls.
#pragma once

#include "MessageLog.h"
#include "NoticeBox.h"
#include "PictureBox.h"
#include "RecordingCamera.h"
#include "utVideoStream.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace parklane::test {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pictures.isValid());
        ConsoleSeams seams;
        seams.sdk = &camera;
        seams.video = &feed;
        seams.showMessage = [this](QWidget* parent, const QString& text) {
            EXPECT_EQ(parent, window.get());
            messages << text;
            if (onMessage) {
                onMessage(text);
            }
        };
        seams.pause = [this](std::chrono::milliseconds time) { RecordPause(time); };
        // The plate steps' pauses are recorded with the others and end at once, unless the
        // window's own timer paces them.
        if (!plateTimers) {
            seams.wait = [this](std::chrono::milliseconds time, const std::function<void()>& then) {
                RecordPause(time);
                then();
            };
        }
        seams.pictureDir = pictures.path();
        seams.writePictureBytes = [this](int fd, const void* data, std::size_t size) {
            return writePicture ? writePicture(fd, data, size) : ::write(fd, data, size);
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
    void RecordPause(std::chrono::milliseconds time) {
        pauses.push_back(static_cast<int>(time.count()));
        if (onPause) {
            onPause();
        }
    }

    template <class Widget> Widget* Find(const char* name) const {
        auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Clicks a control with the mouse, as the operator does.
    void Click(const char* name) { QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton); }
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
    // Runs the camera events that are waiting in the window's queue.
    static void Deliver() { QCoreApplication::sendPostedEvents(); }
    QString PicturePath(const char* name) const {
        return QDir::toNativeSeparators(
            QDir(pictures.path()).absoluteFilePath(QString::fromLatin1(name)));
    }

    QTemporaryDir pictures;
    RecordingCamera camera;
    RecordingFeed feed;
    QStringList messages; // modal boxes
    QStringList notices;  // told in the notice box
    std::vector<int> pauses;
    std::function<void(const QString&)> onMessage;
    std::function<void()> onPause;
    // Set before SetUp: the plate steps pause on the window's own timer, as in the program.
    bool plateTimers = false;
    // Takes the place of the system's write for picture files when set.
    FileWriteCall writePicture;
    std::unique_ptr<TfmVideoStream> window;
};

} // namespace parklane::test
