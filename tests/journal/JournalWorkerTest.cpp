// The statistics dialog and the report started from the window, both computed off the window's
// thread: the same results as computed in place, safe to close midway, one report at a time.
#include "JournalFixture.h"
#include "journal/ui/ReportJob.h"
#include "journal/ui/StatisticsDialog.h"

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace parklane::journal {
namespace {

using test::TempJournal;

// `count` reads a second apart in one transaction, every seventh known to be misread, some
// answering a re-trigger.
void Fill(TempJournal& journal, int count) {
    // Adding every row inside one BEGIN/COMMIT commits them together rather than one statement at
    // a time.
    journal.Exec("BEGIN");
    for (int i = 0; i < count; ++i) {
        JournalRow row;
        // Row i is stamped i seconds after the base, so row 100 falls at 1'765'785'700'000 and row
        // 300 at 1'765'785'900'000, the bounds of the time-range case below.
        row.timeMs = 1'765'785'600'000 + i * 1000LL;
        row.camera = "192.168.1.100";
        // One row in three, at i divisible by 3, gets the 京A prefix and the rest get 沪B, so i=3
        // gives "京A10003" and i=4 gives "沪B10004".
        row.plate = (i % 3 == 0 ? "京A" : "沪B") + std::to_string(10000 + i);
        // Rows with i%7==2 (2, 9, 16, …) get a true plate that differs from the read one by a
        // trailing X, marking them as misread.
        row.truePlate = i % 7 == 2 ? row.plate + "X" : row.plate;
        row.plateColor = i % 5 == 0 ? "黄" : "蓝";
        // Confidence cycles through 0.50 to 0.99 every 50 rows: i=49 gives 0.99 and i=50 gives
        // 0.50 again.
        row.confidence = 0.5 + (i % 50) / 100.0;
        if (i % 4 == 1) {
            // Only rows with i%4==1 answer a re-trigger, with a delay of 100 to 399 ms; for
            // example, i=5 gives 105.
            row.retriggerMs = 100 + i % 300;
        }
        journal.Add(row);
    }
    journal.Exec("COMMIT");
}

// Closes the message boxes a finished report leaves open.
void CloseMessageBoxes() {
    // Only QMessageBox top-level windows are closed, so the report's owner window stays open.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            box->close();
        }
    }
}

TEST(StatisticsDialogTest, ShowsWhatComputingInPlaceGivesAfterABusyState) {
    TempJournal journal;
    Fill(journal, 700);
    struct Case {
        const char* name;
        JournalFilter filter;
    };
    JournalFilter plate;
    plate.plateText = "沪";
    JournalFilter period;
    period.fromMs = 1'765'785'700'000;
    period.toMs = 1'765'785'900'000;
    // Besides the unfiltered case, one filter matches by plate text and one by a time range.
    const Case cases[] = {
        {"the whole journal", {}},
        {"a plate filter", plate},
        {"a time range", period},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatisticsDialog dialog(QString::fromStdString(journal.path()), c.filter,
                                QStringLiteral("范围"));
        dialog.show();
        // Right after show the result is still pending, so the dialog is busy and its progress bar
        // is visible.
        EXPECT_TRUE(dialog.isComputing());
        EXPECT_TRUE(dialog.findChild<QProgressBar*>(QStringLiteral("statisticsBusy"))->isVisible());
        QSignalSpy computed(&dialog, &StatisticsDialog::Computed);
        // wait only reports a signal arriving during it, so a size of 1 also accepts one the spy
        // caught before wait began.
        ASSERT_TRUE(computed.wait(60000) || computed.size() == 1);
        EXPECT_FALSE(dialog.isComputing());
        EXPECT_FALSE(
            dialog.findChild<QProgressBar*>(QStringLiteral("statisticsBusy"))->isVisible());
        // The expected text comes from computing the statistics on the test's own thread with a
        // fresh reader and the same filter.
        JournalReader reader(journal.path());
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("statisticsSummary"))->text(),
                  StatisticsHtml(ComputeStatistics(reader, c.filter)));
        EXPECT_EQ(dialog.findChildren<QChartView*>().size(), 2);
    }
}

TEST(StatisticsDialogTest, ClosingWhileItComputesIsSafeAndAJournalThatCannotBeReadIsSaid) {
    TempJournal journal;
    // 20000 rows keep the computation running long enough for the close to come first.
    Fill(journal, 20000);
    for (int round = 0; round < 3; ++round) {
        auto* dialog = new StatisticsDialog(QString::fromStdString(journal.path()), {},
                                            QStringLiteral("全部记录"));
        // With WA_DeleteOnClose the dialog deletes itself on close, and QTRY_VERIFY runs the event
        // loop until the QPointer sees it gone.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QPointer<StatisticsDialog> alive(dialog);
        dialog->close();
        QTRY_VERIFY(alive.isNull());
    }
    // The workers stop early and nothing of theirs reaches a dialog that is gone.
    QThreadPool::globalInstance()->waitForDone();
    // Handling pending events after the pool is idle delivers anything the workers posted, which
    // is where a result aimed at a deleted dialog would surface.
    QCoreApplication::processEvents();

    // A path that does not exist still ends in Computed, with a message naming the file instead of
    // statistics.
    StatisticsDialog missing(QStringLiteral("/nonexistent/parklane/lane.journal"), {},
                             QStringLiteral("全部记录"));
    QSignalSpy computed(&missing, &StatisticsDialog::Computed);
    ASSERT_TRUE(computed.wait(60000) || computed.size() == 1);
    const QString text = missing.findChild<QLabel*>(QStringLiteral("statisticsSummary"))->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("无法统计："))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("/nonexistent/parklane/lane.journal")));
}

TEST(ReportJobTest, OneReportAtATimeWithItsProgressAndACancelLeavesNoFile) {
    TempJournal journal;
    Fill(journal, 600);
    const QString path = QString::fromStdString(journal.path());
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QWidget window;
    window.show();

    // A started job becomes the single Running() job until it finishes.
    ReportJob* job = ReportJob::Start(&window, path, {}, out.filePath(QStringLiteral("first")));
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(ReportJob::Running(), job);
    ASSERT_NE(job->progress(), nullptr);
    EXPECT_TRUE(job->progress()->isVisible());
    QSignalSpy finished(job, &ReportJob::Finished);
    // A second report while the first is written is refused; the first one's progress shows.
    job->progress()->hide();
    // A refused start returns nullptr and shows the running job's hidden progress again; its file
    // name is never written, as checked below.
    EXPECT_EQ(ReportJob::Start(&window, path, {}, out.filePath(QStringLiteral("second"))), nullptr);
    EXPECT_TRUE(job->progress()->isVisible());
    ASSERT_TRUE(finished.wait(120000) || finished.size() == 1);
    // Finished carries a text, empty on success, and a flag that is true only for a cancelled
    // report.
    EXPECT_TRUE(finished.first().at(0).toString().isEmpty());
    EXPECT_FALSE(finished.first().at(1).toBool());
    EXPECT_EQ(ReportJob::Running(), nullptr);
    // One base name yields both an .html and a .pdf file.
    EXPECT_GT(QFileInfo(out.filePath(QStringLiteral("first.html"))).size(), 0);
    EXPECT_GT(QFileInfo(out.filePath(QStringLiteral("first.pdf"))).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("second.html"))));
    CloseMessageBoxes();

    // Cancelled, at once or while the files are being written: no file of it is left.
    for (const bool whileWriting : {false, true}) {
        SCOPED_TRACE(whileWriting ? "while writing" : "at once");
        const QString base =
            out.filePath(whileWriting ? QStringLiteral("late") : QStringLiteral("early"));
        ReportJob* cancelled = ReportJob::Start(&window, path, {}, base);
        ASSERT_NE(cancelled, nullptr);
        QSignalSpy done(cancelled, &ReportJob::Finished);
        if (whileWriting) {
            // Cancel during writing waits until the progress turns indefinite (maximum 0) with the
            // writing label, or until the job has already finished.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return done.size() == 1 ||
                           (cancelled->progress() && cancelled->progress()->maximum() == 0 &&
                            cancelled->progress()->labelText() == QStringLiteral("正在写入报告…"));
                },
                120000));
        }
        // Cancel is clicked only if the job has not finished yet; otherwise the result is checked
        // as it came.
        if (done.isEmpty()) {
            auto* button = cancelled->progress()->findChild<QPushButton*>();
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), QStringLiteral("取消"));
            button->click();
        }
        ASSERT_TRUE(done.wait(120000) || done.size() == 1);
        // A cancelled report must have removed both of its files.
        if (done.first().at(1).toBool()) {
            EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(".html")));
            EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(".pdf")));
        } else {
            // Only when the writing had already finished before the cancel could be seen.
            EXPECT_TRUE(whileWriting);
        }
        EXPECT_EQ(ReportJob::Running(), nullptr);
        CloseMessageBoxes();
    }
    // No stray temporary file of the cancelled reports either.
    for (const QString& name : QDir(out.path()).entryList(QDir::Files | QDir::Hidden)) {
        // Any file here other than a finished report's .html or .pdf fails, printing its name.
        EXPECT_TRUE(name.endsWith(QStringLiteral(".html")) || name.endsWith(QStringLiteral(".pdf")))
            << name.toStdString();
    }
}

} // namespace
} // namespace parklane::journal
