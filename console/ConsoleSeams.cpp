// The message box and the pause of the running program.
#include "ConsoleSeams.h"

#include <QDir>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

namespace parklane {

ConsoleSeams ProductSeams(CameraSdk* sdk, VideoFeed* video, const QString& pictureDir) {
    ConsoleSeams seams;
    seams.sdk = sdk;
    seams.video = video;
    seams.showMessage = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, parent ? parent->windowTitle() : QString(), text,
                        QMessageBox::Ok, parent);
        // Texts from a camera or a file system are shown as they are, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    seams.pause = [](std::chrono::milliseconds time) {
        QThread::msleep(static_cast<unsigned long>(time.count()));
    };
    seams.pictureDir = pictureDir;
    return seams;
}

QString DefaultPictureDir() {
    return QDir::homePath();
}

} // namespace parklane
