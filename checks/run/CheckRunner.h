// Runs a checklist on a lane's session, step by step or all at once, and keeps each step's result
// with its evidence: the frames sent and received with their times, the reply's latency, the
// operator's answer and note, the plates and the picture. Qt Core only: the window and lanectl
// both show what it signals. Nothing waits: every step ends on a signal or a timer.
#pragma once

#include "checks/Checklist.h"
#include "session/LaneSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <vector>

namespace parklane {

enum class StepOutcome { Waiting, Running, Passed, Failed, Skipped };

// How a run of all steps came to its end.
enum class RunEnd {
    Completed,        // every step ran
    Stopped,          // the operator stopped it
    StoppedOnFailure, // a failed step ended it, as its checklist says
};

struct TrafficEntry {
    QDateTime at;
    bool sent = false; // out on the line, else received
    QByteArray bytes;
};

struct StepRecord {
    QString label; // "3", "6.1 (2/3)"
    QString name;
    StepKind kind = StepKind::Send;
    int line = 0;
    QString question;
    StepOutcome outcome = StepOutcome::Waiting;
    // Why it failed or was skipped; for a pass, what showed it ("word reply 0x0000 …").
    QString reason;
    bool lineDown = false; // it failed because the lane's line was down
    QDateTime started;
    QDateTime ended;
    std::optional<qint64> latencyMs; // from the last frame or request to its answer
    std::vector<TrafficEntry> traffic;
    QString note; // the operator's
    QStringList plates;
    QByteArray picture; // JPEG: the last plate's close-up, or the snapshot
};

class CheckRunner : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The lane's settings its commands are built from (system type, controller address…).
        LaneSettings lane;
        // With nobody at the lane (lanectl), ask steps are skipped.
        bool operatorPresent = true;
    };

    CheckRunner(LaneSession& session, Checklist checklist, Options options,
                QObject* parent = nullptr);

    const Checklist& checklist() const { return checklist_; }
    const std::vector<StepRecord>& records() const { return records_; }
    // A step runs, or waits for the operator's answer.
    bool running() const { return current_ >= 0; }
    int current() const { return current_; }
    // A run of all steps goes on (a step runs, or the next is about to start).
    bool active() const { return all_ || running(); }
    // How the last run of all steps ended (at Finished).
    RunEnd end() const { return end_; }

    // Runs every step from the first, each after the one before has ended; a failed step ends
    // the run only where the checklist says so.
    void RunAll();
    // Runs one step (again); nothing while a step runs.
    void RunOne(int index);
    // Ends the run after the step that runs (a run of all ends at once when it waits for an
    // answer: that step is left as not run).
    void Stop();
    // The operator's answer to the ask step at index: Passed, Failed or Skipped, with a note.
    void Answer(int index, StepOutcome outcome, const QString& note);

    // "通过", "不通过", "跳过", "未运行", "运行中".
    static QString OutcomeText(StepOutcome outcome);

signals:
    void StepChanged(int index);
    // An ask step waits for Answer.
    void Question(int index, const QString& question);
    // RunAll has ended (all steps, a stop, or a failure that stops the run).
    void Finished();

private:
    void Start(int index);
    void End(StepOutcome outcome, const QString& reason);
    void RunSend(const CheckStep& step);
    void SendLast(const CheckStep& step, LaneCommand command);
    void AskForPlate(const CheckStep& step);
    void OnPlate(const PlateEvent& event);
    void OnReceived(const QByteArray& bytes);
    void OnSent(const QByteArray& frame);
    void OnStateChanged();
    // Why the lane's line cannot carry a step now; empty when it can.
    QString LineDown() const;
    void ArmTimeout(std::chrono::milliseconds time, std::function<void()> then);
    // A callback of the step that runs now, dropped when that step has ended meanwhile.
    template <typename F> auto Current(F f);
    StepRecord& record() { return records_[static_cast<std::size_t>(current_)]; }

    LaneSession& session_;
    Checklist checklist_;
    std::vector<PlannedStep> plan_;
    Options options_;
    std::vector<StepRecord> records_;
    int current_ = -1;
    bool all_ = false;
    bool stopping_ = false;
    RunEnd end_ = RunEnd::Completed;
    quint64 attempt_ = 0;
    QTimer timeout_;
    // A send step waiting for its reply: the bytes received since its last frame went out.
    bool awaitingReply_ = false;
    bool replySent_ = false;
    QByteArray received_;
    QDateTime lastSent_;
    // A camera step waiting for plates.
    bool awaitingPlates_ = false;
    int platesRead_ = 0;
    int platesBelow_ = 0;
    int platesKnown_ = 0;
    int platesRight_ = 0;
};

} // namespace parklane
