// The journal menu's reading entries.
#include "journal/ui/JournalMenu.h"

#include "journal/ui/HistoryWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

namespace parklane::journal {

namespace {

// Uses the journal the console is writing when there is one, without asking; otherwise the
// operator picks a file. An empty result means the operator cancelled the dialog, and callers then
// do nothing.
QString ChooseJournal(QWidget* window, const std::function<QString()>& currentJournal) {
    // An empty std::function is never called and counts as no journal being written.
    const QString current = currentJournal ? currentJournal() : QString();
    if (!current.isEmpty()) {
        return current;
    }
    return QFileDialog::getOpenFileName(
        window, QCoreApplication::translate("JournalMenu", "打开车牌记录"), QString(),
        QCoreApplication::translate("JournalMenu", "车牌记录 (*.journal);;所有文件 (*)"));
}

} // namespace

QMessageBox* OpenJournalMessage(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                                const QString& text) {
    // The box is parented to owner and deletes itself once closed, so the returned pointer is only
    // good while the box is open.
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

void AddJournalReaderActions(QMenu* menu, QWidget* window,
                             std::function<QString()> currentJournal) {
    QAction* history = menu->addAction(QCoreApplication::translate("JournalMenu", "历史记录…"));
    history->setObjectName(QStringLiteral("actionJournalHistory"));
    // The connection ends when window is destroyed, and currentJournal is asked again on each
    // trigger, so the entry follows the journal now being written.
    QObject::connect(history, &QAction::triggered, window, [window, currentJournal] {
        const QString path = ChooseJournal(window, currentJournal);
        if (path.isEmpty()) {
            return;
        }
        // A JournalError thrown while the window is built is shown as a warning over window, so it
        // does not leave the slot.
        try {
            auto* history = new HistoryWindow(path, window);
            // It deletes itself on close, so each trigger can open another history window.
            history->setAttribute(Qt::WA_DeleteOnClose);
            history->show();
        } catch (const JournalError& e) {
            OpenJournalMessage(window, QMessageBox::Warning,
                               QCoreApplication::translate("JournalMenu", "历史记录"),
                               QString::fromUtf8(e.what()));
        }
    });
    QAction* report = menu->addAction(QCoreApplication::translate("JournalMenu", "生成报告…"));
    report->setObjectName(QStringLiteral("actionJournalReport"));
    QObject::connect(report, &QAction::triggered, window, [window, currentJournal] {
        const QString path = ChooseJournal(window, currentJournal);
        if (!path.isEmpty()) {
            StartReport(window, path, {});
        }
    });
}

} // namespace parklane::journal
