// The checklist panel's runs handed to the publisher.
#include "checks/ui/CheckPublishing.h"

#include "checks/ui/ChecklistPanel.h"
#include "fleet/MqttPublisher.h"

namespace parklane {

namespace {

const char* OutcomeName(StepOutcome outcome) {
    switch (outcome) {
    case StepOutcome::Passed:
        return "passed";
    case StepOutcome::Failed:
        return "failed";
    case StepOutcome::Skipped:
        return "skipped";
    case StepOutcome::Waiting:
    case StepOutcome::Running:
        break;
    }
    return "notRun";
}

const char* EndName(RunEnd end) {
    switch (end) {
    case RunEnd::Stopped:
        return "stopped";
    case RunEnd::StoppedOnFailure:
        return "stoppedOnFailure";
    case RunEnd::Completed:
        break;
    }
    return "completed";
}

} // namespace

fleet::CheckReport CheckReportOf(const LaneRun& run, RunEnd end, std::optional<SystemType> system,
                                 const QString& installer, const QDateTime& ended) {
    fleet::CheckReport report;
    // endedMs is set before startedMs because startedMs falls back to it when the run has no valid
    // start, which gives such a run a length of zero.
    report.endedMs = ended.toMSecsSinceEpoch();
    // A run stopped before its first step began has no start of its own.
    report.startedMs = run.started.isValid() ? run.started.toMSecsSinceEpoch() : report.endedMs;
    report.checklist = run.checklist.toStdString();
    report.version = run.version.toStdString();
    if (system) {
        // With no system given, report.system stays unset; any system other than Standard is named
        // "simple".
        report.system = *system == SystemType::Standard ? "standard" : "simple";
    }
    report.link = run.link.toStdString();
    // An empty installer leaves the field unset rather than publishing an empty string;
    // installer() trims it first, so blanks alone count as empty.
    if (!installer.isEmpty()) {
        report.installer = installer.toStdString();
    }
    report.end = EndName(end);
    for (const StepRecord& s : run.steps) {
        // lineLost latches: once any step had its line down, the whole report says so, whatever
        // the later steps did.
        report.lineLost = report.lineLost || s.lineDown;
        // A step still Waiting or Running when the run ended goes out with the outcome "notRun",
        // because OutcomeName has names only for the three finished outcomes.
        report.steps.push_back({.id = s.label.toStdString(),
                                .title = s.name.toStdString(),
                                .kind = StepKindName(s.kind),
                                .outcome = OutcomeName(s.outcome),
                                .evidence = StepEvidenceInShort(s).toStdString(),
                                .latencyMs = s.latencyMs});
    }
    return report;
}

// The connection has publisher as its context and panel as its sender, so it ends when either is
// destroyed. The system is read from the runner's checklist when the signal arrives, and the end
// time is stamped then, in UTC.
void PublishChecks(ChecklistPanel& panel, MqttPublisher& publisher, const QString& lane) {
    QObject::connect(&panel, &ChecklistPanel::RunFinished, &publisher,
                     [&panel, &publisher, lane](const LaneRun& run, RunEnd end) {
                         publisher.PublishCheck(
                             lane,
                             CheckReportOf(run, end, panel.runner()->checklist().system,
                                           panel.installer(), QDateTime::currentDateTimeUtc()));
                     });
}

} // namespace parklane
