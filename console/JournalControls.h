// The plate journal in the window: the "车牌记录" menu in the status bar, the label that shows
// that a journal is on and where it is, and the hand-over of every plate event to the journal's
// writer thread.
#pragma once

#include "journal/JournalWriter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QWidget;

namespace parklane {

class LaneSession;
struct PlateEvent;

// The journal's part of a plate event, taken on the window's thread: the event's fields, the
// bytes of its pictures and the true plate when known.
journal::JournalEntry JournalEntryOf(const PlateEvent& event, std::int64_t timeMs);

class JournalControls : public QObject {
    Q_OBJECT
public:
    // A plate this soon after "手动补拍" is taken as its answer, and the time between is kept;
    // only the first plate after the press counts. A camera that answers later than this has
    // not answered: the plate is a car of its own.
    static constexpr std::chrono::milliseconds ReTriggerWindow{10000};

    struct Seams {
        // Shows a message in a modal box (the window's own).
        std::function<void(const QString& text)> showMessage;
        // Asks the operator for a journal file to open or create; empty when cancelled.
        std::function<QString(QWidget* parent)> choosePath;
        // The writer's file write, for tests of a full disk; POSIX write when empty.
        journal::JournalFileWrite write;
    };

    // Puts the "车牌记录" menu and the journal label into the window's status bar and follows
    // the lane session's plates and its "手动补拍" requests. No journal is on until Open.
    JournalControls(QMainWindow& window, LaneSession& session, Seams seams);
    ~JournalControls() override;

    // The menu of the journal: "车牌记录…" (open or create one) and "停止记录". Entries added
    // by other parts of the console go here too.
    QMenu* journalMenu() const { return menu_; }

    // Journals every plate from now on into the journal at path, created when missing; the
    // journal that was on before is finished and closed. A journal that cannot be used is said
    // once in a message box, and the console carries on without one.
    void Open(const QString& path);
    // How long closing waits for a writer that finishes no plate (a disk that no longer
    // answers) before it gives up on what is still queued. A writer that keeps finishing plates
    // is waited for until its queue is empty.
    static constexpr std::chrono::milliseconds FinishStall{10000};

    // What became of the plates of a journal that was closed.
    struct Closing {
        QString path;
        std::int64_t accepted = 0; // plates queued for it since it was opened
        std::size_t unwritten = 0; // of those, given up on: the disk did not answer
    };

    // Finishes writing what is queued and stops journalling. Plates that could not be written
    // within FinishStall are said in a message box.
    void Close();
    // Closes as Close does, without a message box (the console is ending): what became of the
    // plates; none when no journal was on.
    std::optional<Closing> Finish();
    bool isOn() const { return writer_ != nullptr; }
    // The name of the lane whose plates these are, kept with each plate from now on, so that
    // the lanes of a site can share one journal. Empty (the default) for the console of one
    // lane, whose journal is that lane's own.
    void setLaneName(const QString& name) { laneName_ = name; }
    QString laneName() const { return laneName_; }
    // The journal's path as given; empty when none is on.
    QString path() const { return path_; }

    // The window thread's whole part in journalling a plate event: stamp it, take its fields
    // and pictures, and queue it for the writer.
    void Journal(const PlateEvent& event);
    // Waits until the writer has committed (or dropped) everything queued so far.
    void WaitIdle();

signals:
    // A plate's row is committed; queued from the writer's thread.
    void PlateJournalled(qint64 id);
    // A journal was opened or closed, or stopped by a failure.
    void JournalChanged();

    // From the writer's thread to the window's.
    void WriterFailed(quint64 generation, const QString& text);

private:
    void OnReTrigger();
    void OnWriterFailed(quint64 generation, const QString& text);
    void ChooseAndOpen();
    // Finishes the writer (bounded by FinishStall) and forgets it.
    Closing FinishWriter();
    void UpdateStatus();

    QMainWindow& window_;
    QString title_; // the window's own title, without the journal
    Seams seams_;
    QMenu* menu_ = nullptr;
    QLabel* label_ = nullptr;
    QAction* stop_ = nullptr;
    QString path_;
    QString laneName_;
    quint64 generation_ = 0;
    QElapsedTimer sinceReTrigger_;
    std::unique_ptr<journal::JournalWriter> writer_;
};

// The message for a journal that cannot be used: the error and that the console goes on.
QString JournalFailureText(const QString& error);

// The message for plates given up on when a journal was closed.
QString JournalUnwrittenText(const JournalControls::Closing& closing);

} // namespace parklane
