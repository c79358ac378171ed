// The message log's instrument: the lines with their records, the decode pane, tool tips,
// clear and copy with times. The gutter, find, and save and record have files of their own.
#include "console/log/LogInstrument.h"
#include "console/PlainToolTip.h"

#include "console/MessageLog.h"
#include "console/log/LineDecode.h"
#include "console/log/LogGutter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QHelpEvent>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QToolTip>

#include <algorithm>
#include <cstring>

namespace parklane {

// Line records kept in the 16 bytes that the log's line store holds beside each line.
class LogStoreRecords : public LineRecordStorage {
public:
    // Each line's record is copied bytewise into and out of the fixed slot the store keeps beside
    // that line. The records therefore grow and are cleared with the log's own lines.
    explicit LogStoreRecords(MessageLog* log) : log_(log) {}
    LineRecord Load(std::size_t index) const override {
        LineRecord record;
        // memcpy copies the record whatever the alignment of the slot's bytes.
        std::memcpy(&record, log_->store().record(index).data(), sizeof record);
        return record;
    }
    void Store(std::size_t index, const LineRecord& record) override {
        std::memcpy(log_->store().record(index).data(), &record, sizeof record);
    }

private:
    // Fails the build if LineRecord outgrows the slot the store keeps for each line.
    static_assert(sizeof(LineRecord) <= MessageLogStore::RecordBytes);
    MessageLog* log_;
};

// records_ is declared before timeline_, so it is built first and timeline_ receives a live
// storage pointer.
LogInstrument::LogInstrument(MessageLog* log, QPlainTextEdit* pane, Dialogs dialogs,
                             QObject* parent)
    : QObject(parent), log_(log), pane_(pane), dialogs_(std::move(dialogs)),
      records_(std::make_unique<LogStoreRecords>(log)), timeline_(records_.get()) {
    // Monotonic times of lines and request deadlines count from here, and again from each
    // ClearLog.
    clock_.start();
    // Single-shot timer: ScheduleExpiry arms it for the nearest request deadline only.
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, &LogInstrument::ExpireRequests);

    gutter_ = new LogGutter(log_, this);
    ShowGutter(true);

    if (pane_ != nullptr) {
        pane_->setReadOnly(true);
        pane_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        pane_->setPlaceholderText(tr("选中一行记录, 这里显示它的解码"));
        connect(log_, &MessageLog::selectionChanged, this, &LogInstrument::ShowSelectedLine);
    }
    log_->viewport()->installEventFilter(this);
    // The highlighter reads query_ whenever the log paints, so Find needs only a repaint to show
    // new matches.
    log_->setHighlighter([this](std::string_view text) { return MatchesInLine(query_, text); });

    // Each action is added to the log widget with its object name. The helper returns the action
    // so callers can make it checkable.
    auto addAction = [this](const QString& text, const char* name, auto slot) {
        auto* action = new QAction(text, log_);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        log_->addAction(action);
        return action;
    };
    addAction(tr("复制（含时间）"), "actionCopyWithTimes", &LogInstrument::CopyWithTimes);
    gutterAction_ =
        addAction(tr("显示时间"), "actionShowTimes", [this](bool on) { ShowGutter(on); });
    gutterAction_->setCheckable(true);
    gutterAction_->setChecked(true);
    commandsAction_ =
        addAction(tr("显示命令名"), "actionShowCommands", [this](bool on) { ShowCommands(on); });
    commandsAction_->setCheckable(true);
    commandsAction_->setChecked(commandsShown_);
    // findBar_ is created at the end of the constructor; the lambda reads it only when triggered.
    QAction* find = addAction(tr("查找…"), "actionFind", [this] { findBar_->Open(); });
    find->setShortcut(QKeySequence::Find);
    // WindowShortcut makes the Find key work anywhere in the log's window.
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(tr("保存…"), "actionSave", &LogInstrument::AskAndSave);
    recordAction_ = addAction(tr("记录到文件…"), "actionRecord", &LogInstrument::AskAndRecord);
    recordAction_->setCheckable(true);
    addAction(tr("清空"), "actionClear", &LogInstrument::AskAndClear);

    findBar_ = new LogFindBar(this);
    findBar_->hide();
}

LogInstrument::~LogInstrument() = default;

bool LogInstrument::eventFilter(QObject* watched, QEvent* event) {
    // Only the type is looked at first: the filter also sees the events of the log's teardown.
    if (event->type() == QEvent::ToolTip && watched == log_->viewport()) {
        // The event is consumed whether or not a tip is shown; an empty summary hides any tip
        // still visible.
        const auto* help = static_cast<QHelpEvent*>(event);
        const qsizetype line = log_->lineAt(help->pos().y());
        const QString summary = Summary(line);
        if (summary.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), PlainToolTip(summary), log_->viewport());
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

std::string_view LogInstrument::LineText(std::size_t line) const {
    // Every call rebuilds the one shared buffer. Append clears the same buffer, so a view held
    // across an Append changes under its holder.
    lineText_.clear();
    log_->store().appendText(line, lineText_);
    return lineText_;
}

ByteView LogInstrument::BytesAt(std::size_t line) const {
    return log_->store().entry(line).bytes;
}

void LogInstrument::Append(std::string_view text, LineDirection direction, std::string_view link,
                           ByteView bytes) {
    Append(EntryOfLine(text, bytes), direction, link);
}

void LogInstrument::AppendSent(ByteView frame, std::string_view link) {
    Append(HexEntry(frame), LineDirection::Sent, link);
}

void LogInstrument::AppendCardRead(std::string_view ip, ByteView frame, std::string_view link) {
    Append(CardReadSendEntry(ip, frame), LineDirection::Sent, link);
}

void LogInstrument::AppendReceived(std::string_view ip, ByteView block, std::string_view link) {
    Append(ReceiveEntry(ip, block), LineDirection::Received, link);
}

void LogInstrument::AppendNotice(std::string_view text, std::string_view link) {
    Append(TextEntry(text), LineDirection::Notice, link);
}

void LogInstrument::Append(const LogEntry& entry, LineDirection direction, std::string_view link) {
    // Wall time is for the shown clock text. Monotonic time, from clock_, is for latencies and
    // deadlines, so a change of the system clock does not disturb them.
    const std::int64_t wallMs = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t monoMs = clock_.elapsed();
    const ByteView bytes = entry.bytes;
    log_->appendLine(entry, {});
    // Lines appended to the log by other hands get a record too, so that records and lines
    // keep the same numbers.
    while (timeline_.size() + 1 < static_cast<std::size_t>(log_->lineCount())) {
        timeline_.Append(LineDirection::Notice, {}, {}, wallMs, monoMs);
    }
    const std::vector<std::size_t> expired =
        timeline_.Append(direction, link, bytes, wallMs, monoMs);
    // A non-empty result means earlier lines' marks changed, so the gutter repaints.
    if (!expired.empty()) {
        gutter_->update();
    }
    if (recorder_.isOpen()) {
        // A capture names a notice's text; of the other lines it keeps the bytes.
        lineText_.clear();
        // Only a notice has its text written to lineText_. For other lines the buffer stays empty
        // and the recorder keeps just the bytes.
        if (direction == LineDirection::Notice) {
            AppendLineText(lineText_, entry);
        }
        const std::string error = recorder_.Record(wallMs, bytes, direction, link, lineText_);
        if (!error.empty()) {
            ReportRecordFailure(error);
        }
    }
    // A live query picks up new lines without a rescan. Lines are only appended, so matches_ stays
    // sorted.
    if (!query_.empty() && EntryMatches(query_, entry, findText_)) {
        matches_.push_back(static_cast<std::uint32_t>(timeline_.size() - 1));
    }
    // The new line may be a request that brings a nearer deadline.
    ScheduleExpiry();
}

void LogInstrument::AppendEvent(LaneEventKind kind, std::string_view text, std::string_view link) {
    // beforeLine is the current line count, placing the event before the next line to be appended.
    LaneEvent event{.wallMs = QDateTime::currentMSecsSinceEpoch(),
                    .monoMs = clock_.elapsed(),
                    .beforeLine = timeline_.size(),
                    .kind = kind,
                    .link = std::string(link),
                    .text = std::string(text)};
    if (recorder_.isOpen()) {
        const std::string error = recorder_.RecordEvent(event);
        if (!error.empty()) {
            ReportRecordFailure(error);
        }
    }
    events_.push_back(std::move(event));
    emit eventAppended(static_cast<qsizetype>(events_.size() - 1));
}

void LogInstrument::ScheduleExpiry() {
    const auto deadline = timeline_.NextDeadline();
    if (!deadline) {
        expiry_.stop();
        return;
    }
    // Past deadlines give a wait of 0. The timer is restarted only when idle or when this deadline
    // is sooner. Example: 300 ms left with a new deadline in 100 restarts it at 100; a deadline in
    // 500 keeps 300, and ExpireRequests reschedules afterwards.
    const auto wait = std::max<std::int64_t>(0, *deadline - clock_.elapsed());
    if (!expiry_.isActive() || expiry_.remainingTime() > wait) {
        expiry_.start(static_cast<int>(wait));
    }
}

void LogInstrument::ExpireRequests() {
    if (!timeline_.Expire(clock_.elapsed()).empty()) {
        gutter_->update();
        // The selected line may be one just marked, so the pane is redrawn. Rescheduling follows
        // on every run.
        ShowSelectedLine();
    }
    ScheduleExpiry();
}

std::string LogInstrument::SummaryOf(std::size_t line) const {
    const LineDirection direction = timeline_[line].direction();
    // Notices are summarized by their text, and wrong-address replies by their record's flag. Only
    // other lines use the cache.
    if (direction == LineDirection::Notice) {
        return std::string(LineText(line));
    }
    const ByteView bytes = BytesAt(line);
    if (timeline_[line].wrongAddress()) {
        // Its fields are not the answer asked for.
        return DistrustedReplySummary(bytes, language_);
    }
    // Otherwise a line's summary depends on its direction and its bytes alone.
    std::string key(1, static_cast<char>(direction));
    key.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const auto known = summaries_.find(key); known != summaries_.end()) {
        return known->second;
    }
    if (summaries_.size() >= MaxKnownSummaries) {
        // The whole cache is dropped when full, which bounds it at MaxKnownSummaries entries
        // without tracking age.
        summaries_.clear();
    }
    std::string summary = DecodeSummary(bytes, direction, language_);
    summaries_.emplace(std::move(key), summary);
    return summary;
}

QString LogInstrument::Summary(qsizetype line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= timeline_.size()) {
        return {};
    }
    QString summary = QString::fromStdString(SummaryOf(static_cast<std::size_t>(line)));
    const QString mark = GutterMark(line);
    // A mark is appended in parentheses, as in "summary (62 ms)".
    return mark.isEmpty() ? summary : summary + QStringLiteral(" (") + mark + QStringLiteral(")");
}

QString LogInstrument::PaneText(qsizetype line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= timeline_.size()) {
        return {};
    }
    // The decoder gets the timeline and a way to read any line's bytes, not only this line's.
    return QString::fromStdString(DecodePaneText(
        timeline_, static_cast<std::size_t>(line), [this](std::size_t i) { return BytesAt(i); },
        language_));
}

void LogInstrument::SetLanguage(TextLanguage language) {
    if (language == language_) {
        return;
    }
    language_ = language;
    // Cached summaries are in the old language and would be served again unless dropped.
    summaries_.clear();
    // The command column's width is that of the longest name in the language.
    if (gutterShown()) {
        ShowGutter(true);
    }
    gutter_->update();
    ShowSelectedLine();
}

void LogInstrument::ShowSelectedLine() {
    if (pane_ == nullptr) {
        return;
    }
    // The pane shows a decode only when exactly one line is selected; otherwise it is emptied.
    const bool one = log_->hasSelection() && log_->selectionFirst() == log_->selectionLast();
    pane_->setPlainText(one ? PaneText(log_->selectionFirst()) : QString());
}

void LogInstrument::ClearLog() {
    // The lines, records, matches, summaries, timer and events are cleared together so records
    // keep the same numbers as lines. query_ is kept, so an open search goes on matching new
    // lines.
    log_->clear();
    timeline_.Clear();
    clock_.restart();
    matches_.clear();
    summaries_.clear();
    expiry_.stop();
    events_.clear();
    emit eventsCleared();
    if (pane_ != nullptr) {
        pane_->clear();
    }
    gutter_->update();
}

QString LogInstrument::SelectedWithTimes() const {
    if (!log_->hasSelection()) {
        return {};
    }
    std::string text;
    // Lines are joined by '\n' with none after the last.
    for (qsizetype i = log_->selectionFirst(); i <= log_->selectionLast(); ++i) {
        if (!text.empty()) {
            text.push_back('\n');
        }
        text += LineWithTime(timeline_[static_cast<std::size_t>(i)].wallMs,
                             LineText(static_cast<std::size_t>(i)));
    }
    return QString::fromStdString(text);
}

void LogInstrument::CopyWithTimes() {
    const QString text = SelectedWithTimes();
    // An empty selection leaves the clipboard untouched.
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

} // namespace parklane
