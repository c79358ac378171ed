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
        // A nested loop on the window's thread: the window's handlers are written for a box that
        // returns when it is closed (a failed step stops the steps after it), and guard against
        // re-entry while it is open (see tmReadCardTimer). Plate handling never comes here; it
        // tells its failures through the non-modal notice box.
        box.exec();
    };
    seams.pause = [](std::chrono::milliseconds time) {
        // Blocks the window's thread: the self-test's gaps between its frames (100 and 300 ms),
        // which the controller needs on the wire; the window's thread sends the frames too.
        QThread::msleep(static_cast<unsigned long>(time.count()));
    };
    seams.pictureDir = pictureDir;
    return seams;
}

QString DefaultPictureDir() {
    return QDir::homePath();
}

} // namespace parklane
