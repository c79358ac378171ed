// The message log as the installer's instrument: the time gutter with latencies and no-answer
// marks, the decode pane, tool tips, find, clear, save, copy with times and live recording.
// The log keeps each line's bytes and shows, copies and saves exactly the text the window gave
// for them; all of this stands beside the lines.
#pragma once

#include "console/log/CaptureRecorder.h"
#include "console/log/LaneEvent.h"
#include "console/log/LineForm.h"
#include "console/log/LogExport.h"
#include "console/log/LogFind.h"
#include "console/log/LogFindBar.h"
#include "console/log/LogTimeline.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace parklane {

class MessageLog;
class LogGutter;
class LogFindBar;

class LogInstrument : public QObject {
    Q_OBJECT
public:
    // Dialogs the instrument opens; tests replace them.
    struct Dialogs {
        // Asks a yes/no question; true for yes.
        std::function<bool(QWidget* parent, const QString& question)> confirm;
        // Asks where to save; an empty path when cancelled. Sets the format from the choice.
        std::function<QString(QWidget* parent, SaveFormat& format)> chooseSaveFile;
        // Asks where to record; an empty path when cancelled.
        std::function<QString(QWidget* parent)> chooseRecordFile;
        // Shows a text in a message box.
        std::function<void(QWidget* parent, const QString& text)> showMessage;
        // Asks whether to save only the selected lines: answered true (only those), false (the
        // whole log), or nothing when the question is cancelled (Esc): then nothing is saved.
        // The answer may come after the call returns. Without it, confirm asks.
        std::function<void(QWidget* parent, const QString& question,
                           std::function<void(std::optional<bool>)> answered)>
            askSelectionOnly;
    };
    static Dialogs ProductDialogs();
    void setDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }

    LogInstrument(MessageLog* log, QPlainTextEdit* pane, Dialogs dialogs,
                  QObject* parent = nullptr);
    ~LogInstrument() override;

    // Appends a line to the log and records its time, direction, link and bytes beside it. The
    // log keeps the bytes and makes the same text again whenever it is needed; a text that does
    // not show its bytes in one of the log's forms is kept as it is, beside them.
    void Append(std::string_view text, LineDirection direction, std::string_view link,
                ByteView bytes = {});
    // The same for each kind of line, without making its text: a sent frame's hex line, the card
    // read's "发送 IP:" line, a received block's "接收 IP: " line, and a notice.
    void AppendSent(ByteView frame, std::string_view link);
    void AppendCardRead(std::string_view ip, ByteView frame, std::string_view link);
    void AppendReceived(std::string_view ip, ByteView block, std::string_view link);
    void AppendNotice(std::string_view text, std::string_view link);
    void Append(const LogEntry& entry, LineDirection direction, std::string_view link);

    // Notes what happened on the lane between the lines: shown in the event view, recorded and
    // saved among the lines, never a line of the log itself.
    void AppendEvent(LaneEventKind kind, std::string_view text, std::string_view link);
    const std::vector<LaneEvent>& events() const { return events_; }

    const LogTimeline& timeline() const { return timeline_; }
    // The language of the decode pane, the tool tips, the command column, the event kinds and
    // the words of saved logs: the window's. Chinese until told otherwise.
    void SetLanguage(TextLanguage language);
    TextLanguage language() const { return language_; }
    // How long a controller request may wait for its answer before it is marked "无应答".
    void SetReplyTimeout(std::chrono::milliseconds timeout) { timeline_.SetTimeout(timeout); }

    // The gutter's texts of one line: "HH:MM:SS.mmm", and "62 ms" or "无应答" or nothing.
    QString GutterTime(qsizetype line) const;
    QString GutterMark(qsizetype line) const;
    bool gutterShown() const;
    void ShowGutter(bool shown);
    // The command a sent line's frame carries, in a column of the gutter that can be hidden.
    QString GutterCommand(qsizetype line) const;
    bool commandsShown() const { return commandsShown_; }
    void ShowCommands(bool shown);

    // What the tool tip and the decode pane show for a line.
    QString Summary(qsizetype line) const;
    QString PaneText(qsizetype line) const;

    // Writes the whole log, or the selected lines, to path through a temporary file in the same
    // folder; returns an empty text, or which file could not be written and why.
    QString SaveTo(const QString& path, SaveFormat format, bool selectionOnly);
    // Starts recording every line appended from now on; returns an empty text or what failed.
    QString StartRecording(const QString& path);
    void StopRecording();
    bool recording() const { return recorder_.isOpen(); }

    // Empties the log and everything kept beside it.
    void ClearLog();
    // The selected lines with their times: "HH:MM:SS.mmm", a TAB, the line, one a line.
    QString SelectedWithTimes() const;

    // Find: sets the query and returns the number of lines that match; the matches are shown.
    qsizetype Find(const QString& typed);
    // Selects and shows the next or previous match; false when there is none.
    bool FindNext(bool forward);
    qsizetype matchCount() const { return static_cast<qsizetype>(matches_.size()); }
    const FindQuery& findQuery() const { return query_; }
    LogFindBar* findBar() const { return findBar_; }

signals:
    void recordingFailed(const QString& text);
    // An event was appended at this index of events(); the events were cleared with the log.
    void eventAppended(qsizetype index);
    void eventsCleared();
    // The log, or its selected lines, was saved: where, and how many lines.
    void logSaved(const QString& path, qsizetype lines);
    // A save asked for in the log's menu was written: how many lines, in which form, where.
    void saved(const QString& text);

protected:
    // Tool tips of the log's lines: the one-line summary of the line under the mouse.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text of a line, valid until the next line's text is asked for.
    std::string_view LineText(std::size_t line) const;
    ByteView BytesAt(std::size_t line) const;
    std::string SummaryOf(std::size_t line) const;
    void ExpireRequests();
    void ScheduleExpiry();
    void ShowSelectedLine();
    void AskAndSave();
    void Save(const QString& path, SaveFormat format, bool selectionOnly);
    void AskAndRecord();
    void AskAndClear();
    void CopyWithTimes();
    void ReportRecordFailure(const std::string& error);

    MessageLog* log_;
    QPlainTextEdit* pane_;
    Dialogs dialogs_;
    // The line records live beside each line in the log's own store.
    std::unique_ptr<LineRecordStorage> records_;
    LogTimeline timeline_;
    CaptureRecorder recorder_;
    QElapsedTimer clock_;
    QTimer expiry_;
    LogGutter* gutter_ = nullptr;
    LogFindBar* findBar_ = nullptr;
    QAction* gutterAction_ = nullptr;
    QAction* recordAction_ = nullptr;
    QAction* commandsAction_ = nullptr;
    bool commandsShown_ = true;
    TextLanguage language_ = TextLanguage::Chinese;
    std::vector<LaneEvent> events_;
    FindQuery query_;
    std::vector<std::uint32_t> matches_;
    // Summaries of lines seen lately, by direction and bytes: a log of card polls repeats a few
    // frames a million times, and saving it then costs one decode per frame instead of one per
    // line.
    static constexpr std::size_t MaxKnownSummaries = 4096;
    mutable std::unordered_map<std::string, std::string> summaries_;
    // Room for the texts made for saving, copying and finding.
    mutable std::string lineText_;
    std::string findText_;
};

} // namespace parklane
