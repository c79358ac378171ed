// A handover report being written from the window: the journal read and the files written off
// the window's thread, a progress dialog that can cancel it, and one report at a time.
#pragma once

#include "journal/JournalQuery.h"
#include "journal/ui/JournalReport.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <atomic>
#include <memory>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace parklane::journal {

class ReportJob : public QObject {
    Q_OBJECT
public:
    // Starts writing the report of the reads `filter` selects to the files of `base`, with a
    // progress dialog over `parent` (which may go before the report is done: the report goes
    // on). Returns null, and brings the running report's progress to the front, when a report is
    // already being written.
    // `details` are the lane and installer the operator gave for the first page.
    static ReportJob* Start(QWidget* parent, const QString& journalPath,
                            const JournalFilter& filter, const QString& base,
                            const ReportDetails& details = {});
    // The report being written, or null.
    static ReportJob* Running();
    // Brings the progress of the report being written to the front; false when none runs.
    static bool ShowRunning();

    QProgressDialog* progress() const { return progress_; }
    // Stops the report at the next point it can stop at; no file of it is written then.
    void Cancel();

signals:
    // The report is done: written (`error` empty, not `cancelled`), failed with `error`, or
    // cancelled. The job deletes itself after.
    void Finished(const QString& error, bool cancelled);

private:
    ReportJob(QWidget* parent, QString journalPath, JournalFilter filter, QString base,
              ReportDetails details);
    void Gather();
    void Write(std::shared_ptr<ReportContent> content);
    void Done(const ReportFiles& files, const QString& error);

    QPointer<QWidget> owner_;
    QPointer<QProgressDialog> progress_;
    const QString journalPath_;
    const JournalFilter filter_;
    const QString base_;
    const ReportDetails details_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace parklane::journal
