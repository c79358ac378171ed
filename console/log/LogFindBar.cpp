// Finding lines of the message log, and the find bar under it.
#include "console/log/LogFindBar.h"

#include "console/MessageLog.h"
#include "console/log/LogInstrument.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

namespace parklane {

// Find re-parses the typed text into query_ and rebuilds matches_ from nothing by testing every
// stored entry in line order, so matches_ stays sorted by line number. An empty query leaves it
// empty. findText_ is lent to EntryMatches as room for the texts it makes.
qsizetype LogInstrument::Find(const QString& typed) {
    query_ = ParseFindQuery(typed.toStdString());
    matches_.clear();
    if (!query_.empty()) {
        const MessageLogStore& store = log_->store();
        for (std::size_t i = 0; i < store.size(); ++i) {
            if (EntryMatches(query_, store.entry(i), findText_)) {
                matches_.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    // The repaint is needed even when nothing matches. The log's highlighter reads query_ at paint
    // time, so this removes the marks of an earlier query and draws the new ones.
    log_->viewport()->update();
    return matchCount();
}

bool LogInstrument::FindNext(bool forward) {
    // The search starts just outside the selection: after its last line going forward, before its
    // first going back. Without a selection it starts at -1 or at lineCount(), one step beyond
    // either end of the log.
    const qsizetype from = log_->hasSelection()
                               ? (forward ? log_->selectionLast() : log_->selectionFirst())
                               : (forward ? -1 : log_->lineCount());
    const auto next = NextMatch(matches_, from, forward);
    // With no match in that direction, the selection and the scroll position are left as they are.
    if (!next) {
        return false;
    }
    // The match becomes a one-line selection. The instrument's selectionChanged connection then
    // shows that line's decode in the pane.
    log_->selectLines(static_cast<qsizetype>(*next), static_cast<qsizetype>(*next));
    log_->scrollToLine(static_cast<qsizetype>(*next));
    return true;
}

LogFindBar::LogFindBar(LogInstrument* instrument, QWidget* parent)
    : QWidget(parent), instrument_(instrument), edit_(new QLineEdit(this)),
      status_(new QLabel(this)) {
    setObjectName(QStringLiteral("logFindBar"));
    edit_->setObjectName(QStringLiteral("edtFind"));
    edit_->setPlaceholderText(tr("十六进制字节 (如 87 BB) 或文字"));
    edit_->setClearButtonEnabled(true);
    status_->setObjectName(QStringLiteral("lblFindStatus"));
    auto* previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("btnFindPrevious"));
    previous->setText(tr("上一个"));
    auto* next = new QToolButton(this);
    next->setObjectName(QStringLiteral("btnFindNext"));
    next->setText(tr("下一个"));
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("btnFindClose"));
    close->setText(QStringLiteral("×"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(new QLabel(tr("查找"), this));
    row->addWidget(edit_, 1);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(status_);
    row->addWidget(close);

    // Each change of the text runs a full Find, so the count and the highlights follow every
    // keystroke. Return and the next button step forward; the previous button steps back.
    connect(edit_, &QLineEdit::textChanged, this, &LogFindBar::Search);
    connect(edit_, &QLineEdit::returnPressed, this, [this] { instrument_->FindNext(true); });
    connect(next, &QToolButton::clicked, this, [this] { instrument_->FindNext(true); });
    connect(previous, &QToolButton::clicked, this, [this] { instrument_->FindNext(false); });
    close->setToolTip(tr("关闭查找 (Esc)"));
    previous->setToolTip(tr("上一个符合的行"));
    next->setToolTip(tr("下一个符合的行 (回车)"));
    edit_->setToolTip(tr("要找的十六进制字节或文字; 回车找下一个, Esc 关闭"));
    // Clearing before hiding fires textChanged, so Search runs once with an empty query. That
    // empties the matches and the status and removes the highlights.
    const auto closeBar = [this] {
        edit_->clear();
        hide();
    };
    connect(close, &QToolButton::clicked, this, closeBar);
    // Esc anywhere in the bar closes it, as its close button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut fires only while focus is in the bar or one of its children, so Esc elsewhere
    // in the window is left alone.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, closeBar);
}

void LogFindBar::Open() {
    show();
    edit_->setFocus();
    // Selecting the kept text lets the first keystroke replace the old query, while Return alone
    // searches for it again.
    edit_->selectAll();
}

void LogFindBar::Search() {
    const qsizetype count = instrument_->Find(edit_->text());
    const FindQuery& query = instrument_->findQuery();
    // Three outcomes. An empty query blanks the status. Matches show their count and jump to the
    // nearest match forward. No match names the parsed hex needle, or the trimmed typed text when
    // it did not parse as hex.
    if (query.empty()) {
        status_->clear();
    } else if (count > 0) {
        status_->setText(tr("%1 处").arg(count));
        instrument_->FindNext(true);
    } else if (query.hex) {
        status_->setText(tr("找不到字节 %1").arg(QString::fromStdString(query.needle)));
    } else {
        status_->setText(tr("找不到 \"%1\", 它也不是十六进制字节").arg(edit_->text().trimmed()));
    }
}

} // namespace parklane
