// The message box of the running program.
#include "console/ConsoleSeams.h"

#include <QDir>
#include <QMessageBox>
#include <QWidget>

namespace parklane {

ConsoleSeams ProductSeams(LaneSession* session) {
    ConsoleSeams seams;
    seams.session = session;
    seams.showMessage = [](QWidget* parent, const QString& text, std::function<void()> closed) {
        auto* box = new QMessageBox(QMessageBox::NoIcon, parent ? parent->windowTitle() : QString(),
                                    text, QMessageBox::Ok, parent);
        box->setObjectName(QStringLiteral("messageBox"));
        // Texts from a camera or a file system are shown as they are, never as markup.
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box,
                         [closed = std::move(closed)] { closed(); });
        // Window-modal, without a loop of its own: the window's thread goes on meanwhile.
        box->open();
    };
    return seams;
}

QString DefaultPictureDir() {
    return QDir::homePath();
}

} // namespace parklane
