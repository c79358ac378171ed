// A checklist's run on a lane's session: one step at a time, each ended by its answer, its
// time-out, a lost line or the operator.
#include "checks/run/CheckRunner.h"

#include "camera/QtBytes.h"
#include "protocol/LogLines.h"

#include <QCoreApplication>

#include <utility>

namespace parklane {

namespace {

// The texts of this file, in the translation's context "parklane::CheckRunner".
struct Texts {
    // Texts is never instantiated; only its static tr is used, so every message below is looked up
    // under the runner's translation context.
    Q_DECLARE_TR_FUNCTIONS(parklane::CheckRunner)
};

// 30000 ms, shown to the operator as "30 s" by the division by 1000 in RunSend.
constexpr std::chrono::milliseconds SendLimit{30000};

// The record of a step as it stands before it has run.
StepRecord Fresh(const StepRecord& r) {
    // Only the fields that come from the plan are kept; outcome falls back to Waiting, and reason,
    // times, latency, traffic, note, plates and picture are left empty by the default
    // construction.
    StepRecord fresh;
    fresh.label = r.label;
    fresh.name = r.name;
    fresh.kind = r.kind;
    fresh.line = r.line;
    fresh.question = r.question;
    return fresh;
}

} // namespace

CheckRunner::CheckRunner(LaneSession& session, Checklist checklist, Options options,
                         QObject* parent)
    : QObject(parent), session_(session), checklist_(std::move(checklist)),
      options_(std::move(options)) {
    // plan_ is built from the member checklist_ (already moved in), and records_ gets one entry
    // per planned step, so records_[i] and plan_[i] describe the same step; record() and
    // plan_[current_] depend on this.
    plan_ = PlanChecklist(checklist_);
    for (const PlannedStep& p : plan_) {
        StepRecord r;
        r.label = QString::fromStdString(p.label);
        r.name = QString::fromStdString(p.step->name);
        r.kind = p.step->kind;
        r.line = p.step->line;
        r.question = QString::fromStdString(p.step->question);
        records_.push_back(std::move(r));
    }
    // One timer serves every step: ArmTimeout re-arms it, Start and End stop it, and PreciseTimer
    // keeps the millisecond time-outs close to their value.
    timeout_.setSingleShot(true);
    timeout_.setTimerType(Qt::PreciseTimer);
    // Sessions emit these outside any step too; each handler checks running() and drops what comes
    // between steps.
    connect(&session_, &LaneSession::FrameSent, this,
            [this](const std::string&, const QByteArray& frame) { OnSent(frame); });
    connect(&session_, &LaneSession::BlockReceived, this,
            [this](const QString&, const QByteArray& bytes) { OnReceived(bytes); });
    connect(&session_, &LaneSession::Plate, this, &CheckRunner::OnPlate);
    connect(&session_, &LaneSession::StateChanged, this, &CheckRunner::OnStateChanged);
}

// Waiting falls out of the switch to the same text as any value not listed, "未运行".
QString CheckRunner::OutcomeText(StepOutcome outcome) {
    switch (outcome) {
    case StepOutcome::Passed:
        return Texts::tr("通过");
    case StepOutcome::Failed:
        return Texts::tr("不通过");
    case StepOutcome::Skipped:
        return Texts::tr("跳过");
    case StepOutcome::Running:
        return Texts::tr("运行中");
    case StepOutcome::Waiting:
        break;
    }
    return Texts::tr("未运行");
}

// The wrapper captures attempt_ as it is now; Start, End and Stop each increment it, so a callback
// for a step that has since timed out, been stopped or been restarted does nothing. Example: a
// snapshot ends its step by time-out with attempt 5, so attempt_ becomes 6 and the late picture is
// ignored. The QPointer drops calls after the runner is destroyed.
template <typename F> auto CheckRunner::Current(F f) {
    return [self = QPointer<CheckRunner>(this), attempt = attempt_, f = std::move(f)](auto&&... a) {
        if (self && self->attempt_ == attempt && self->current_ >= 0) {
            f(std::forward<decltype(a)>(a)...);
        }
    };
}

void CheckRunner::RunAll() {
    if (running()) {
        return;
    }
    // Every record goes back to its fresh state, and StepChanged for each lets views clear old
    // results before the first step starts.
    for (StepRecord& r : records_) {
        r = Fresh(r);
    }
    for (int i = 0; i < static_cast<int>(records_.size()); ++i) {
        emit StepChanged(i);
    }
    all_ = true;
    stopping_ = false;
    end_ = RunEnd::Completed;
    Start(0);
}

void CheckRunner::RunOne(int index) {
    if (running() || index < 0 || index >= static_cast<int>(records_.size())) {
        return;
    }
    // With all_ false, End shows the result and returns without starting the next step or emitting
    // Finished.
    all_ = false;
    stopping_ = false;
    Start(index);
}

// A single step that is not an ask just gets stopping_ and runs to its end; a run of all keeps its
// running step and ends after it, because End sees stopping_.
void CheckRunner::Stop() {
    if (!all_ && !running()) {
        return;
    }
    stopping_ = true;
    end_ = RunEnd::Stopped;
    if (!running()) { // between two steps
        all_ = false;
        emit Finished();
        return;
    }
    // Only an ask step is cut short, since it would wait for ever; other kinds end on their own
    // answer or time-out.
    if (records_[static_cast<std::size_t>(current_)].kind == StepKind::Ask) {
        // Nobody answered: the step stays as not run.
        const int index = current_;
        // After this bump, current_ is -1, so a late Answer for this index no longer matches and
        // is ignored.
        ++attempt_;
        current_ = -1;
        records_[static_cast<std::size_t>(index)].outcome = StepOutcome::Waiting;
        emit StepChanged(index);
        all_ = false;
        emit Finished();
    }
}

void CheckRunner::Start(int index) {
    // The bump makes callbacks and timers left over from the previous step do nothing; the state
    // of the previous step is cleared before the new one is set up.
    ++attempt_;
    current_ = index;
    awaitingReply_ = false;
    awaitingPlates_ = false;
    timeout_.stop();
    StepRecord& r = record();
    const CheckStep& step = *plan_[static_cast<std::size_t>(index)].step;
    r = Fresh(r);
    // The record shows Running with its start time before any check, so a step that fails or is
    // skipped at once still has a start and an end.
    r.outcome = StepOutcome::Running;
    r.started = QDateTime::currentDateTime();
    emit StepChanged(index);

    const bool needsCamera = step.kind == StepKind::Recognition || step.kind == StepKind::Plates ||
                             step.kind == StepKind::Snapshot;
    // Ask and Wait steps use no line, so a line that is down fails only the others, marked with
    // lineDown.
    if (step.kind != StepKind::Ask && step.kind != StepKind::Wait) {
        if (const QString down = LineDown(); !down.isEmpty()) {
            record().lineDown = true;
            End(StepOutcome::Failed, down);
            return;
        }
    }
    // Camera steps on a link without a camera are skipped, not failed.
    if (needsCamera && session_.camera() == nullptr) {
        End(StepOutcome::Skipped, Texts::tr("这条链路没有摄像机"));
        return;
    }
    switch (step.kind) {
    case StepKind::Send:
        RunSend(step);
        break;
    case StepKind::Ask:
        if (!options_.operatorPresent) {
            End(StepOutcome::Skipped, Texts::tr("需要操作员回答"));
            return;
        }
        emit Question(index, r.question);
        break;
    case StepKind::Wait:
        // A Wait step always passes once its pause has elapsed, unless the run is stopped first.
        ArmTimeout(step.pause, [this] { End(StepOutcome::Passed, QString()); });
        break;
    case StepKind::Recognition:
    case StepKind::Plates:
        // The counters start from zero for each camera step; OnPlate adds to them.
        platesRead_ = platesBelow_ = platesKnown_ = platesRight_ = 0;
        awaitingPlates_ = true;
        // step refers to the plan's step, which lives as long as plan_. Example: timeout 5000 ms,
        // two plates read, Plates step wanting 3 gives "5000 ms 内只读到 2 个车牌,要 3 个"; a Recognition
        // step always wants 1.
        ArmTimeout(step.timeout, [this, &step] {
            End(StepOutcome::Failed, Texts::tr("%1 ms 内只读到 %2 个车牌,要 %3 个")
                                         .arg(step.timeout.count())
                                         .arg(platesRead_)
                                         .arg(step.kind == StepKind::Plates ? step.count : 1));
        });
        AskForPlate(step);
        break;
    case StepKind::Snapshot:
        // The snapshot's latency is measured from this request, since no frame goes out for it.
        lastSent_ = QDateTime::currentDateTime();
        ArmTimeout(step.timeout, [this, &step] {
            End(StepOutcome::Failed, Texts::tr("%1 ms 内没有抓到图").arg(step.timeout.count()));
        });
        session_.TakeSnapshot(
            Current([this, &step](const QString& failure, const QByteArray& jpeg) {
                // A null failure string means success; any other string, even an empty one, fails
                // the step.
                if (!failure.isNull()) {
                    End(StepOutcome::Failed, failure);
                    return;
                }
                record().picture = jpeg;
                record().latencyMs = lastSent_.msecsTo(QDateTime::currentDateTime());
                // Example: a 2048-byte picture against minBytes 4096 fails, but the picture and
                // latency are kept in the record as evidence.
                if (jpeg.size() < step.minBytes) {
                    End(StepOutcome::Failed, Texts::tr("抓图只有 %1 字节,要至少 %2 字节")
                                                 .arg(jpeg.size())
                                                 .arg(step.minBytes));
                    return;
                }
                End(StepOutcome::Passed, Texts::tr("抓图 %1 字节").arg(jpeg.size()));
            }));
        break;
    case StepKind::Repeat:
        End(StepOutcome::Skipped, QString()); // never planned: its steps stand in its place
        break;
    }
}

void CheckRunner::RunSend(const CheckStep& step) {
    // A line or a plugin host that never answers a send must not hold the run: the frames get
    // this long (behind whatever the lane's queue holds), then the step fails.
    ArmTimeout(SendLimit, [this] {
        End(StepOutcome::Failed, Texts::tr("%1 s 内没有发送完").arg(SendLimit.count() / 1000));
    });
    LaneCommand command = step.command ? StepCommand(step, options_.lane)
                                       : LaneCommand{SendFrame{step.frame, HexLogLine(step.frame)}};
    if (command.empty()) {
        End(StepOutcome::Skipped, Texts::tr("按本车道的设置,这条命令不发送任何帧"));
        return;
    }
    // With confirmByCardRead, the step's command is run first, and the reply awaited is that of a
    // card read built from the lane's settings with the system type forced to Standard.
    if (!step.confirmByCardRead) {
        SendLast(step, std::move(command));
        return;
    }
    session_.Run(std::move(command), Current([this, &step](const QString& failure) {
                     if (!failure.isNull()) {
                         End(StepOutcome::Failed, failure);
                         return;
                     }
                     LaneSettings lane = options_.lane;
                     lane.system = SystemType::Standard;
                     SendLast(step, CardReadCommand(lane));
                 }));
}

// Sends the command whose answer the step waits for, and waits for it.
void CheckRunner::SendLast(const CheckStep& step, LaneCommand command) {
    // Nothing means no reply is waited for at all, so the step passes once the send completes;
    // None means silence is wanted, so bytes are still collected and any decoded reply fails the
    // step.
    const bool waits = step.expect.wanted != ReplyWanted::Nothing;
    awaitingReply_ = waits;
    replySent_ = false;
    // Only bytes received after this point can answer the step.
    received_.clear();
    session_.Run(std::move(command), Current([this, &step, waits](const QString& failure) {
                     if (!failure.isNull()) {
                         End(StepOutcome::Failed, failure);
                         return;
                     }
                     if (!waits) {
                         End(StepOutcome::Passed, QString());
                         return;
                     }
                     replySent_ = true;
                     ArmTimeout(step.timeout, [this, &step] {
                         // For None, silence until the time-out is the pass.
                         if (step.expect.wanted == ReplyWanted::None) {
                             End(StepOutcome::Passed,
                                 Texts::tr("%1 ms 内没有回复").arg(step.timeout.count()));
                             return;
                         }
                         // On failure, what did arrive is decoded once more so the reason can show
                         // it next to what was awaited.
                         const DecodedReply found = DecodeReply(AsByteView(received_));
                         End(StepOutcome::Failed,
                             Texts::tr("%1 ms 内没有收到应答(等待:%2%3)")
                                 .arg(step.timeout.count())
                                 .arg(QString::fromStdString(DescribeMatcher(step.expect)))
                                 .arg(received_.isEmpty() ? QString()
                                                          : Texts::tr(";收到:%1")
                                                                .arg(QString::fromStdString(
                                                                    DescribeReply(found)))));
                     });
                 }));
}

void CheckRunner::OnSent(const QByteArray& frame) {
    if (!running()) {
        return;
    }
    // Each frame sent resets lastSent_, so latency is measured from the last frame of a
    // multi-frame command.
    lastSent_ = QDateTime::currentDateTime();
    record().traffic.push_back({lastSent_, true, frame});
}

void CheckRunner::OnReceived(const QByteArray& bytes) {
    if (!running()) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    record().traffic.push_back({now, false, bytes});
    if (!awaitingReply_) {
        return;
    }
    // A reply may come in pieces: the whole of what came since the last frame is decoded.
    received_.append(bytes);
    // Undecodable bytes so far just wait for the rest of the reply.
    const DecodedReply reply = DecodeReply(AsByteView(received_));
    if (!reply.decoded()) {
        return;
    }
    const CheckStep& step = *plan_[static_cast<std::size_t>(current_)].step;
    const QString what = QString::fromStdString(DescribeReply(reply));
    if (step.expect.wanted == ReplyWanted::None) {
        End(StepOutcome::Failed, Texts::tr("不该有应答,却收到:%1").arg(what));
        return;
    }
    if (ReplyMatches(step.expect, reply)) {
        record().latencyMs = lastSent_.msecsTo(now);
        End(StepOutcome::Passed, what);
        return;
    }
    // Not the reply waited for: keep listening after it, until the time is up.
    received_.remove(0, static_cast<qsizetype>(reply.start) + 1);
}

void CheckRunner::AskForPlate(const CheckStep& step) {
    lastSent_ = QDateTime::currentDateTime();
    // A failed request ends the step; on success the step waits for the session's Plate signal or
    // the time-out.
    session_.RequestRecognition(Current([this, &step](const QString& failure) {
        if (!failure.isNull()) {
            End(StepOutcome::Failed, failure);
        }
        (void)step;
    }));
}

void CheckRunner::OnPlate(const PlateEvent& event) {
    if (!running() || !awaitingPlates_) {
        return;
    }
    const CheckStep& step = *plan_[static_cast<std::size_t>(current_)].step;
    StepRecord& r = record();
    // Latency is taken from the first plate only; later requests reset lastSent_ but do not change
    // it.
    if (!r.latencyMs) {
        r.latencyMs = lastSent_.msecsTo(QDateTime::currentDateTime());
    }
    // Each read is kept as number and confidence with two decimals, as in "ABC123 (0.93)".
    r.plates << QStringLiteral("%1 (%2)").arg(event.number).arg(event.plateConfidence, 0, 'f', 2);
    r.picture = event.closeUp.isEmpty() ? event.picture : event.closeUp;
    ++platesRead_;
    if (event.plateConfidence < step.minConfidence) {
        ++platesBelow_;
    }
    // Only reads for which the camera knows the true plate count towards accuracy.
    if (event.truePlate) {
        ++platesKnown_;
        platesRight_ += *event.truePlate == event.number ? 1 : 0;
    }
    const int wanted = step.kind == StepKind::Plates ? step.count : 1;
    // Each plate asks for the next one until the wanted count has been read.
    if (platesRead_ < wanted) {
        AskForPlate(step);
        return;
    }
    awaitingPlates_ = false;
    // Any read below the minimum confidence fails the step before accuracy is checked.
    if (platesBelow_ > 0) {
        End(StepOutcome::Failed, Texts::tr("%1 个车牌中有 %2 个置信度低于 %3")
                                     .arg(platesRead_)
                                     .arg(platesBelow_)
                                     .arg(step.minConfidence));
        return;
    }
    if (step.minAccuracy > 0) {
        if (platesKnown_ == 0) {
            End(StepOutcome::Failed, Texts::tr("摄像机不知道真实车牌,读准率无从得知"));
            return;
        }
        // Example: 3 known plates, 2 right, give 0.667; with minAccuracy 0.9 the step fails with
        // "读准率 66.7%,要至少 90.0%".
        const double accuracy = double(platesRight_) / platesKnown_;
        if (accuracy < step.minAccuracy) {
            End(StepOutcome::Failed, Texts::tr("读准率 %1%,要至少 %2%")
                                         .arg(accuracy * 100, 0, 'f', 1)
                                         .arg(step.minAccuracy * 100, 0, 'f', 1));
            return;
        }
    }
    End(StepOutcome::Passed, r.plates.join(QStringLiteral(", ")));
}

QString CheckRunner::LineDown() const {
    if (!session_.connected()) {
        return NotConnectedMessage();
    }
    const LinkStatus status = session_.linkStatus();
    // Connecting counts as usable, so a step is not failed while the line is still being opened.
    if (status.state == LinkState::Open || status.state == LinkState::Connecting) {
        return {};
    }
    return status.reason.isEmpty() ? Texts::tr("线路已断开")
                                   : Texts::tr("线路已断开:%1").arg(status.reason);
}

void CheckRunner::OnStateChanged() {
    // Ask and Wait steps do not use the line, so a change of line state does not end them.
    if (!running() || records_[static_cast<std::size_t>(current_)].kind == StepKind::Ask ||
        records_[static_cast<std::size_t>(current_)].kind == StepKind::Wait) {
        return;
    }
    // A lost line may have taken the reply with it: the step fails now rather than at its
    // time-out, and the run goes on.
    if (const QString down = LineDown(); !down.isEmpty()) {
        record().lineDown = true;
        End(StepOutcome::Failed, down);
    }
}

void CheckRunner::ArmTimeout(std::chrono::milliseconds time, std::function<void()> then) {
    // Disconnecting every earlier lambda from the timer leaves only this step's handler; the
    // single-shot connection removes it after it fires.
    timeout_.disconnect(this);
    connect(
        &timeout_, &QTimer::timeout, this,
        [this, attempt = attempt_, then = std::move(then)] {
            // Attempt and running() together make a time-out that was already queued when its step
            // ended do nothing.
            if (attempt_ == attempt && running()) {
                then();
            }
        },
        Qt::SingleShotConnection);
    timeout_.start(time);
}

void CheckRunner::Answer(int index, StepOutcome outcome, const QString& note) {
    // Only the ask step that runs now can be answered, and only with Passed, Failed or Skipped.
    if (index != current_ || record().kind != StepKind::Ask || outcome == StepOutcome::Running ||
        outcome == StepOutcome::Waiting) {
        return;
    }
    record().note = note;
    End(outcome, QString());
}

void CheckRunner::End(StepOutcome outcome, const QString& reason) {
    if (!running()) {
        return;
    }
    const int index = current_;
    // The step is marked ended, with current_ at -1, before StepChanged, so listeners already see
    // running() as false; the bump drops the step's pending callbacks.
    ++attempt_;
    timeout_.stop();
    awaitingReply_ = false;
    awaitingPlates_ = false;
    StepRecord& r = record();
    r.outcome = outcome;
    r.reason = reason;
    r.ended = QDateTime::currentDateTime();
    current_ = -1;
    emit StepChanged(index);
    if (!all_) {
        return;
    }
    const CheckStep& step = *plan_[static_cast<std::size_t>(index)].step;
    // A failure stops the run when the step or the whole checklist asks for it; an operator's stop
    // takes effect here, after the step.
    const bool stop = stopping_ || (outcome == StepOutcome::Failed &&
                                    (step.stopOnFailure || checklist_.stopOnFailure));
    if (stop || index + 1 >= static_cast<int>(records_.size())) {
        // A stop asked during the last step leaves no step unrun: the run is complete.
        end_ = index + 1 >= static_cast<int>(records_.size()) ? RunEnd::Completed
               : stopping_                                    ? RunEnd::Stopped
                                                              : RunEnd::StoppedOnFailure;
        all_ = false;
        emit Finished();
        return;
    }
    // The next step starts from the event loop, so that a run of steps that end at once does
    // not grow the stack.
    QTimer::singleShot(0, this, [this, index, attempt = attempt_] {
        // The deferred start is dropped if a Stop cleared all_ or another step has started or
        // ended in the meantime.
        if (attempt_ == attempt && all_ && !running()) {
            Start(index + 1);
        }
    });
}

} // namespace parklane
