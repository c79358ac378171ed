// The journal menu's reading entries: "历史记录…" and "生成报告…".
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QMenu;
class QWidget;
QT_END_NAMESPACE

namespace parklane::journal {

// Adds "历史记录…" and "生成报告…" to `menu`. `currentJournal` gives the journal the console
// writes, or an empty text when none is on: the operator then picks a journal file. `window`
// is the parent of what the entries open.
void AddJournalReaderActions(QMenu* menu, QWidget* window, std::function<QString()> currentJournal);

// Opens a message over `owner` without waiting for it: not modal to the whole program, so the
// console goes on while it is open. The text is shown as plain text, whatever a journal's path,
// a camera's texts or a file system's words in it look like.
QMessageBox* OpenJournalMessage(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                                const QString& text);

} // namespace parklane::journal
