// The "调试清单" panel of the lane window: a checklist run on the lane step by step or all at
// once, each step ticked 通过 / 不通过 / 跳过 with its evidence, the operator's questions
// answered in the panel, a failed step run again, and the handover report written. Nothing in it
// waits: the run goes on signals and timers, the report is written away from the window's thread.
#pragma once

#include "checks/report/HandoverReport.h"
#include "checks/run/CheckRunner.h"

#include <QDockWidget>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace parklane {

class ChecklistPanel : public QDockWidget {
    Q_OBJECT
public:
    struct Seams {
        // The lane's settings as the window's controls give them now.
        std::function<LaneSettings()> settings = {};
        // Asks for a checklist file to open, then calls chosen with it (not when cancelled).
        std::function<void(QWidget* parent, std::function<void(const QString&)> chosen)>
            chooseChecklist = {};
        // Asks where the report goes (a base name), then calls chosen with it.
        std::function<void(QWidget* parent, std::function<void(const QString&)> chosen)>
            chooseReport = {};
        // Shows a message to the operator without waiting for it.
        std::function<void(const QString& text)> showMessage = {};
    };

    ChecklistPanel(LaneSession& session, Seams seams, QWidget* parent = nullptr);
    ~ChecklistPanel() override;

    // Uses a checklist read from a file; a file it cannot read is said with its line, and the
    // checklist in use stays.
    void UseChecklistFile(const QString& path);
    // Writes the report of the run so far to base.html and base.pdf; ReportWritten follows.
    void WriteReport(const QString& base);
    CheckRunner* runner() const { return runner_.get(); }

    // The installer as typed in the panel; empty when not given.
    QString installer() const;

signals:
    // A run of all steps came to its end (every step run, the operator's stop, or a failure that
    // ends it) with the run and how it ended. A run left before its end (the panel going away)
    // says nothing.
    void RunFinished(const parklane::LaneRun& run, parklane::RunEnd end);
    // The report is on disk (html and pdf paths), or failed with the reason.
    void ReportWritten(const QString& html, const QString& pdf, const QString& failure);

private:
    void RunAll();
    void RunSelected();
    void Answer(StepOutcome outcome);
    void ShowStep(int index);
    void ShowEvidence();
    void UpdateButtons();
    // A runner for the checklist in use with the lane's settings of this moment.
    void MakeRunner();
    // The lane as the report names it: as typed, else the camera's address.
    QString LaneName() const;

    LaneSession& session_;
    Seams seams_;
    std::optional<Checklist> checklist_; // the default of the lane's system type when empty
    std::unique_ptr<CheckRunner> runner_;
    int question_ = -1;
    bool writing_ = false;
    bool runningAll_ = false; // the runner's run is one of all steps (not a step run alone)

    QLabel* checklistLabel_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* runAll_ = nullptr;
    QPushButton* runStep_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* questionLabel_ = nullptr;
    QLineEdit* note_ = nullptr;
    QPushButton* pass_ = nullptr;
    QPushButton* fail_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPlainTextEdit* evidence_ = nullptr;
    QLabel* picture_ = nullptr;
    QLineEdit* site_ = nullptr;
    QLineEdit* lane_ = nullptr;
    QLineEdit* installer_ = nullptr;
    QPushButton* report_ = nullptr;
};

// Puts a "调试" button with its menu into the window's status bar, whose "调试清单…" shows the
// panel docked at the window's right.
ChecklistPanel* InstallChecklistPanel(QMainWindow& window, LaneSession& session,
                                      ChecklistPanel::Seams seams);

} // namespace parklane
