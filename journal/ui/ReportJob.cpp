// The report written off the window's thread, with its progress and one at a time.
#include "journal/ui/ReportJob.h"

#include "journal/ui/JournalMenu.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QProgressDialog>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

namespace parklane::journal {

namespace {

// Reads gathered between two updates of the progress.
constexpr std::int64_t ProgressStep = 200;

// The one report under way, set by the constructor and cleared in Done; while set, Start makes no
// second job.
ReportJob* running = nullptr;

// What a step on a worker thread came to.
struct Outcome {
    QString error;
    bool cancelled = false;
};

void Tell(QWidget* owner, QMessageBox::Icon icon, const QString& text) {
    OpenJournalMessage(owner, icon, QCoreApplication::translate("ReportJob", "生成报告"), text);
}

} // namespace

ReportJob* ReportJob::Running() {
    return running;
}

// Returns whether a job is running; if its progress dialog still exists it is shown and brought to
// the front so the operator finds the report under way.
bool ReportJob::ShowRunning() {
    if (running == nullptr) {
        return false;
    }
    if (QProgressDialog* progress = running->progress_) {
        progress->show();
        progress->raise();
        progress->activateWindow();
    }
    return true;
}

ReportJob* ReportJob::Start(QWidget* parent, const QString& journalPath,
                            const JournalFilter& filter, const QString& base,
                            const ReportDetails& details) {
    // A second request only raises the running job's progress and returns nullptr.
    if (ShowRunning()) {
        return nullptr;
    }
    auto* job = new ReportJob(parent, journalPath, filter, base, details);
    job->Gather();
    return job;
}

// Parented to the application rather than the window, so the job is not deleted with the window;
// Done deletes it.
ReportJob::ReportJob(QWidget* parent, QString journalPath, JournalFilter filter, QString base,
                     ReportDetails details)
    : QObject(qApp), owner_(parent), journalPath_(std::move(journalPath)),
      filter_(std::move(filter)), base_(std::move(base)), details_(std::move(details)) {
    running = this;
    progress_ = new QProgressDialog(tr("正在读取车牌记录…"), tr("取消"), 0, 0, parent);
    progress_->setObjectName(QStringLiteral("reportProgress"));
    progress_->setWindowTitle(tr("生成报告"));
    progress_->setWindowModality(Qt::NonModal); // the window stays in use meanwhile
    // The range of 0 to 0 set above shows a busy bar until the reads are counted; with auto close
    // and auto reset off, reaching the maximum neither hides nor resets the dialog, and a minimum
    // duration of 0 shows it at once.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(0);
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    connect(progress_, &QProgressDialog::canceled, this, &ReportJob::Cancel);
    progress_->show();
    // A console that ends stops the report (no file of it is left) and waits for the worker,
    // which prints with Qt Gui, before the application goes.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        Cancel();
        QThreadPool::globalInstance()->waitForDone();
    });
}

// Only sets the shared flag; the worker stops at its next check, through the progress callback
// while gathering or the stop callback while writing, and Done follows from its result.
void ReportJob::Cancel() {
    stop_->store(true);
    if (progress_) {
        progress_->setLabelText(tr("正在取消…"));
    }
}

void ReportJob::Gather() {
    auto content = std::make_shared<ReportContent>();
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, content] {
        const Outcome outcome = watcher->result();
        // A cancel or an error ends the job with no files; only a complete gathering goes on to
        // writing.
        if (outcome.cancelled || !outcome.error.isEmpty()) {
            Done({}, outcome.error);
        } else {
            Write(content);
        }
    });
    // The worker shares the content, the stop flag and this job, which lives until the worker's
    // result has come back; progress is posted to this thread.
    const std::string path = QFile::encodeName(journalPath_).toStdString();
    // The file name is encoded on this thread, and the filter and details are copied into the
    // worker, which reaches the job only through calls posted back to it.
    watcher->setFuture(QtConcurrent::run([this, path, filter = filter_, details = details_,
                                          stop = stop_, content] {
        Outcome outcome;
        try {
            JournalReader reader(path);
            const std::int64_t total = reader.Count(filter);
            // Posted to this object, so it runs on the job's thread; the count is capped because
            // the dialog takes an int, e.g. 3,000,000,000 reads show as 2,147,483,647.
            QMetaObject::invokeMethod(this, [this, total] {
                if (progress_) {
                    progress_->setRange(0,
                                        static_cast<int>(std::min<std::int64_t>(total, INT_MAX)));
                }
            });
            *content = GatherReport(
                reader, filter,
                [this, &stop](std::int64_t reads) {
                    // Every 200th read posts one update: 1,000 reads give five, at 200, 400, 600,
                    // 800 and 1,000.
                    if (reads % ProgressStep == 0) {
                        QMetaObject::invokeMethod(this, [this, reads] {
                            // Once cancelling, updates are dropped so they do not overwrite the
                            // cancelling label; the value is capped at the maximum in case more
                            // reads come than were counted.
                            if (progress_ && !stop_->load()) {
                                progress_->setValue(static_cast<int>(
                                    std::min<std::int64_t>(reads, progress_->maximum())));
                                progress_->setLabelText(tr("正在读取车牌记录… %1 / %2")
                                                            .arg(reads)
                                                            .arg(progress_->maximum()));
                            }
                        });
                    }
                    // False once the flag is set, which makes GatherReport throw ReportCancelled.
                    return !stop->load();
                },
                details);
        } catch (const ReportCancelled&) {
            // ReportCancelled is caught before std::exception, which it derives from; in the other
            // order a cancel would show as an error.
            outcome.cancelled = true;
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        return outcome;
    }));
}

void ReportJob::Write(std::shared_ptr<ReportContent> content) {
    if (progress_) {
        progress_->setRange(0, 0); // writing the PDF gives no share to show
        progress_->setLabelText(tr("正在写入报告…"));
    }
    // Charts are widgets: they are drawn here, between reading and writing.
    const ReportCharts charts = RenderReportCharts(content->stats);
    auto files = std::make_shared<ReportFiles>();
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, files] {
        const Outcome outcome = watcher->result();
        // A cancelled write passes empty files, which Done, seeing no error either, takes as a
        // cancel.
        Done(outcome.cancelled ? ReportFiles{} : *files, outcome.error);
    });
    watcher->setFuture(QtConcurrent::run([content, charts, base = base_, stop = stop_, files] {
        Outcome outcome;
        try {
            *files = WriteReport(*content, charts, base, [stop] { return stop->load(); });
        } catch (const ReportCancelled&) {
            outcome.cancelled = true;
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        return outcome;
    }));
}

void ReportJob::Done(const ReportFiles& files, const QString& error) {
    // Cleared first, so Start and ShowRunning see no job from here on; closing the progress also
    // deletes it, as it was set to delete on close.
    running = nullptr;
    if (progress_) {
        progress_->close();
    }
    // An empty error with no HTML file is how both steps pass on a cancel, so a cancel shows no
    // message.
    const bool cancelled = error.isEmpty() && files.html.isEmpty();
    if (!error.isEmpty()) {
        Tell(owner_, QMessageBox::Warning, error);
    } else if (!cancelled) {
        Tell(owner_, QMessageBox::Information,
             tr("报告已生成：\n%1\n%2").arg(files.html, files.pdf));
    }
    emit Finished(error, cancelled);
    // Deleted later, so the slot that called Done finishes first.
    deleteLater();
}

} // namespace parklane::journal
