// The message log's instrument: gutter, decode pane, find, save, clear and recording.
#include "LogInstrument.h"
#include "PlainToolTip.h"

#include "LineBytes.h"
#include "LineDecode.h"
#include "MessageLog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cstring>

namespace parklane {

namespace {
// The mark of a request that got no answer in time.
const QString NoAnswerMark = QStringLiteral("无应答");
// The mark of a received reply whose CRC or length is wrong.
QString FaultyReplyMark() {
    return LogInstrument::tr("帧错误");
}
constexpr int GutterPadding = 4;
// Saving shows its progress once it has taken this long.
constexpr int ProgressAfterMs = 500;
} // namespace

// Line records kept in the 16 bytes that the log's line store holds beside each line.
class LogStoreRecords : public LineRecordStorage {
public:
    explicit LogStoreRecords(MessageLog* log) : log_(log) {}
    LineRecord Load(std::size_t index) const override {
        LineRecord record;
        std::memcpy(&record, log_->store().record(index).data(), sizeof record);
        return record;
    }
    void Store(std::size_t index, const LineRecord& record) override {
        std::memcpy(log_->store().record(index).data(), &record, sizeof record);
    }

private:
    static_assert(sizeof(LineRecord) <= MessageLogStore::RecordBytes);
    MessageLog* log_;
};

// The narrow strip left of the log's lines: each line's time, and a reply's latency or a
// request's no-answer mark.
class LogGutter : public QWidget {
public:
    LogGutter(MessageLog* log, LogInstrument* instrument)
        : QWidget(log), log_(log), instrument_(instrument) {
        setObjectName(QStringLiteral("logGutter"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    int PreferredWidth() const {
        const QFontMetrics metrics(log_->font());
        return metrics.horizontalAdvance(QStringLiteral("00:00:00.000 ")) +
               std::max(metrics.horizontalAdvance(NoAnswerMark),
                        metrics.horizontalAdvance(FaultyReplyMark())) +
               2 * GutterPadding;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::AlternateBase));
        painter.setFont(log_->font());
        const QFontMetrics metrics(log_->font());
        const int lineHeight = log_->lineHeight();
        const qsizetype first = log_->firstVisibleLine();
        const qsizetype last = std::min(log_->lineCount(), first + log_->visibleLineCount());
        const int timeWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00.000 "));
        for (qsizetype i = first; i < last; ++i) {
            const int y = static_cast<int>(i - first) * lineHeight;
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(GutterPadding, y + metrics.ascent(), instrument_->GutterTime(i));
            const QString mark = instrument_->GutterMark(i);
            if (!mark.isEmpty()) {
                painter.setPen(mark == NoAnswerMark || mark == FaultyReplyMark()
                                   ? QColor(Qt::red)
                                   : palette().color(QPalette::Link));
                painter.drawText(GutterPadding + timeWidth, y + metrics.ascent(), mark);
            }
        }
    }

private:
    MessageLog* log_;
    LogInstrument* instrument_;
};

LogInstrument::Dialogs LogInstrument::ProductDialogs() {
    Dialogs d;
    d.confirm = [](QWidget* parent, const QString& question) {
        return QMessageBox::question(parent, QString(), question) == QMessageBox::Yes;
    };
    d.chooseSaveFile = [](QWidget* parent, SaveFormat& format) {
        const QString text = tr("文本 (*.txt)");
        const QString csv = tr("CSV (*.csv)");
        const QString capture = tr("抓包文件 pcapng (*.pcapng)");
        QString chosen = text;
        const QString path = QFileDialog::getSaveFileName(
            parent, tr("保存记录"), QDir::homePath(), text + ";;" + csv + ";;" + capture, &chosen);
        format = chosen == csv       ? SaveFormat::Csv
                 : chosen == capture ? SaveFormat::Capture
                                     : SaveFormat::Text;
        return path;
    };
    d.chooseRecordFile = [](QWidget* parent) {
        return QFileDialog::getSaveFileName(parent, tr("记录到文件"), QDir::homePath(),
                                            tr("抓包文件 pcapng (*.pcapng)"));
    };
    d.showMessage = [](QWidget* parent, const QString& text) {
        QMessageBox::information(parent, QString(), text);
    };
    return d;
}

LogInstrument::LogInstrument(MessageLog* log, QPlainTextEdit* pane, Dialogs dialogs,
                             QObject* parent)
    : QObject(parent), log_(log), pane_(pane), dialogs_(std::move(dialogs)),
      records_(std::make_unique<LogStoreRecords>(log)), timeline_(records_.get()) {
    clock_.start();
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
    log_->setHighlighter([this](std::string_view text) { return MatchesInLine(query_, text); });

    auto addAction = [this](const QString& text, const char* name, auto slot) {
        auto* action = new QAction(text, log_);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        log_->addAction(action);
        return action;
    };
    addAction(tr("Copy with times"), "actionCopyWithTimes", &LogInstrument::CopyWithTimes);
    gutterAction_ =
        addAction(tr("显示时间"), "actionShowTimes", [this](bool on) { ShowGutter(on); });
    gutterAction_->setCheckable(true);
    gutterAction_->setChecked(true);
    QAction* find = addAction(tr("查找…"), "actionFind", [this] { findBar_->Open(); });
    find->setShortcut(QKeySequence::Find);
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
    return log_->lineView(static_cast<qsizetype>(line));
}

void LogInstrument::Append(std::string_view text, LineDirection direction, std::string_view link,
                           ByteView bytes) {
    const std::int64_t wallMs = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t monoMs = clock_.elapsed();
    log_->appendLine(text);
    // Lines appended to the log by other hands get a record too, so that records and lines
    // keep the same numbers.
    while (timeline_.size() + 1 < static_cast<std::size_t>(log_->lineCount())) {
        timeline_.Append(LineDirection::Notice, {}, {}, wallMs, monoMs);
    }
    const std::vector<std::size_t> expired =
        timeline_.Append(direction, link, bytes, wallMs, monoMs);
    if (!expired.empty()) {
        gutter_->update();
    }
    if (recorder_.isOpen()) {
        const std::string error = recorder_.Record(wallMs, bytes, direction, link, text);
        if (!error.empty()) {
            ReportRecordFailure(error);
        }
    }
    if (!query_.empty() && LineMatches(query_, text)) {
        matches_.push_back(static_cast<std::uint32_t>(timeline_.size() - 1));
    }
    ScheduleExpiry();
}

void LogInstrument::ScheduleExpiry() {
    const auto deadline = timeline_.NextDeadline();
    if (!deadline) {
        expiry_.stop();
        return;
    }
    const auto wait = std::max<std::int64_t>(0, *deadline - clock_.elapsed());
    if (!expiry_.isActive() || expiry_.remainingTime() > wait) {
        expiry_.start(static_cast<int>(wait));
    }
}

void LogInstrument::ExpireRequests() {
    if (!timeline_.Expire(clock_.elapsed()).empty()) {
        gutter_->update();
        ShowSelectedLine();
    }
    ScheduleExpiry();
}

QString LogInstrument::GutterTime(qsizetype line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= timeline_.size()) {
        return {};
    }
    return QString::fromStdString(ClockText(timeline_[static_cast<std::size_t>(line)].wallMs));
}

QString LogInstrument::GutterMark(qsizetype line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= timeline_.size()) {
        return {};
    }
    const auto i = static_cast<std::size_t>(line);
    if (timeline_[i].noAnswer()) {
        return NoAnswerMark;
    }
    if (timeline_[i].faultyReply()) {
        return FaultyReplyMark();
    }
    if (const auto latency = timeline_.LatencyOf(i)) {
        return QStringLiteral("%1 ms").arg(*latency);
    }
    return {};
}

bool LogInstrument::gutterShown() const {
    return log_->gutterWidth() > 0;
}

void LogInstrument::ShowGutter(bool shown) {
    log_->setGutter(gutter_, shown ? gutter_->PreferredWidth() : 0);
    if (gutterAction_ != nullptr) {
        gutterAction_->setChecked(shown);
    }
}

std::string LogInstrument::SummaryOf(std::size_t line) const {
    const std::string_view text = LineText(line);
    const LineDirection direction = timeline_[line].direction();
    if (direction == LineDirection::Notice) {
        return std::string(text);
    }
    // A line's text says everything its summary depends on (a receive line starts with 接收).
    std::string key(text);
    if (const auto known = summaries_.find(key); known != summaries_.end()) {
        return known->second;
    }
    if (summaries_.size() >= MaxKnownSummaries) {
        summaries_.clear();
    }
    std::string summary = DecodeSummary(BytesOfLine(text, direction).value_or(Bytes{}), direction);
    summaries_.emplace(std::move(key), summary);
    return summary;
}

QString LogInstrument::Summary(qsizetype line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= timeline_.size()) {
        return {};
    }
    QString summary = QString::fromStdString(SummaryOf(static_cast<std::size_t>(line)));
    const QString mark = GutterMark(line);
    return mark.isEmpty() ? summary : summary + QStringLiteral(" (") + mark + QStringLiteral(")");
}

QString LogInstrument::PaneText(qsizetype line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= timeline_.size()) {
        return {};
    }
    return QString::fromStdString(DecodePaneText(timeline_, static_cast<std::size_t>(line),
                                                 [this](std::size_t i) { return LineText(i); }));
}

void LogInstrument::ShowSelectedLine() {
    if (pane_ == nullptr) {
        return;
    }
    const bool one = log_->hasSelection() && log_->selectionFirst() == log_->selectionLast();
    pane_->setPlainText(one ? PaneText(log_->selectionFirst()) : QString());
}

QString LogInstrument::SaveTo(const QString& path, SaveFormat format, bool selectionOnly) {
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (timeline_.size() == 0 || (selectionOnly && !log_->hasSelection())) {
        return tr("没有可保存的记录");
    }
    const std::size_t first = selectionOnly ? static_cast<std::size_t>(log_->selectionFirst()) : 0;
    const std::size_t last =
        selectionOnly ? static_cast<std::size_t>(log_->selectionLast()) : timeline_.size() - 1;
    // QSaveFile writes to a temporary file beside the target and renames it only when every
    // byte is written: a failed save leaves no half-written file under the chosen name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return tr("无法保存 %1: %2").arg(shown, file.errorString());
    }
    QProgressDialog progress(tr("正在保存 %1").arg(shown), tr("取消"), 0,
                             static_cast<int>(last - first + 1), log_->window());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(ProgressAfterMs);
    const LogSource source{&timeline_, [this](std::size_t i) { return LineText(i); },
                           [this](std::size_t i) { return SummaryOf(i); }};
    const bool written = WriteLog(
        format, source, first, last,
        [&file](std::string_view bytes) {
            return file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                   static_cast<qint64>(bytes.size());
        },
        [&progress](std::size_t done) {
            progress.setValue(static_cast<int>(done));
            return !progress.wasCanceled();
        });
    if (!written) {
        const QString why = progress.wasCanceled() ? tr("已取消") : file.errorString();
        file.cancelWriting();
        return tr("无法保存 %1: %2").arg(shown, why);
    }
    if (!file.commit()) {
        return tr("无法保存 %1: %2").arg(shown, file.errorString());
    }
    return {};
}

QString LogInstrument::StartRecording(const QString& path) {
    const std::string error = recorder_.Open(QFile::encodeName(path).toStdString());
    recordAction_->setChecked(recorder_.isOpen());
    if (!error.empty()) {
        return tr("无法记录到文件: %1").arg(QString::fromLocal8Bit(error));
    }
    return {};
}

void LogInstrument::StopRecording() {
    recorder_.Close();
    recordAction_->setChecked(false);
}

void LogInstrument::ReportRecordFailure(const std::string& error) {
    recordAction_->setChecked(false);
    const QString text =
        tr("记录到文件已停止: %1").arg(QString::fromLocal8Bit(error)) + tr("; 调试继续, 不再记录");
    emit recordingFailed(text);
    // Shown once, after the handler that appended the line has run to its end.
    QTimer::singleShot(0, this, [this, text] {
        if (dialogs_.showMessage) {
            dialogs_.showMessage(log_->window(), text);
        }
    });
}

void LogInstrument::ClearLog() {
    log_->clear();
    timeline_.Clear();
    clock_.restart();
    matches_.clear();
    summaries_.clear();
    expiry_.stop();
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
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

void LogInstrument::AskAndSave() {
    SaveFormat format = SaveFormat::Text;
    const QString path = dialogs_.chooseSaveFile(log_->window(), format);
    if (path.isEmpty()) {
        return;
    }
    // A name typed with a suffix under another filter ("log.csv" under text) gets what it says.
    format = SaveFormatForFile(QFile::encodeName(path).toStdString(), format);
    const bool several = log_->hasSelection() && log_->selectionFirst() != log_->selectionLast();
    const bool selectionOnly =
        several && dialogs_.confirm(log_->window(),
                                    tr("只保存选中的 %1 行? 选\"否\"保存全部记录.")
                                        .arg(log_->selectionLast() - log_->selectionFirst() + 1));
    const QString error = SaveTo(path, format, selectionOnly);
    if (!error.isEmpty()) {
        dialogs_.showMessage(log_->window(), error);
    }
}

void LogInstrument::AskAndRecord() {
    if (recorder_.isOpen()) {
        StopRecording();
        return;
    }
    recordAction_->setChecked(false);
    const QString path = dialogs_.chooseRecordFile(log_->window());
    if (path.isEmpty()) {
        return;
    }
    const QString error = StartRecording(path);
    if (!error.isEmpty()) {
        dialogs_.showMessage(log_->window(), error);
    }
}

void LogInstrument::AskAndClear() {
    if (timeline_.size() > 0 &&
        dialogs_.confirm(log_->window(), tr("清空全部 %1 行记录?").arg(timeline_.size()))) {
        ClearLog();
    }
}

qsizetype LogInstrument::Find(const QString& typed) {
    query_ = ParseFindQuery(typed.toStdString());
    matches_.clear();
    if (!query_.empty() && log_->lineCount() > 0) {
        RunFinder finder(query_);
        log_->store().forEachRun(0, static_cast<std::size_t>(log_->lineCount() - 1),
                                 [&finder](std::string_view run) { finder.Feed(run); });
        matches_ = finder.Take();
    }
    log_->viewport()->update();
    return matchCount();
}

bool LogInstrument::FindNext(bool forward) {
    const qsizetype from = log_->hasSelection()
                               ? (forward ? log_->selectionLast() : log_->selectionFirst())
                               : (forward ? -1 : log_->lineCount());
    const auto next = NextMatch(matches_, from, forward);
    if (!next) {
        return false;
    }
    log_->selectLines(static_cast<qsizetype>(*next), static_cast<qsizetype>(*next));
    log_->scrollToLine(static_cast<qsizetype>(*next));
    return true;
}

// ---- Find bar ----------------------------------------------------------------------------------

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

    connect(edit_, &QLineEdit::textChanged, this, &LogFindBar::Search);
    connect(edit_, &QLineEdit::returnPressed, this, [this] { instrument_->FindNext(true); });
    connect(next, &QToolButton::clicked, this, [this] { instrument_->FindNext(true); });
    connect(previous, &QToolButton::clicked, this, [this] { instrument_->FindNext(false); });
    connect(close, &QToolButton::clicked, this, [this] {
        edit_->clear();
        hide();
    });
}

void LogFindBar::Open() {
    show();
    edit_->setFocus();
    edit_->selectAll();
}

void LogFindBar::Search() {
    const qsizetype count = instrument_->Find(edit_->text());
    const FindQuery& query = instrument_->findQuery();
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
