// One lane's work: requests queued in order, pauses on timers, plates shown step by step.
#include "session/LaneSession.h"

#include "camera/QtBytes.h"
#include "protocol/LogLines.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

namespace parklane {

using std::chrono::milliseconds;

// The video of whichever link is chosen: it follows the link's camera, and shows nothing on a
// link without video.
class LaneSession::Feed : public VideoFeed {
public:
    // Remembers ip so that Follow can replay it onto the next camera's video. With no source
    // attached there is nothing to show, so VideoEnded is signalled at once instead.
    void SetVideoSource(const QString& ip) override {
        ip_ = ip;
        if (source_) {
            source_->SetVideoSource(ip);
        } else {
            emit VideoEnded();
        }
    }
    // The size is kept as well as passed on, because each source attached later by Follow is given
    // it. A view sets it once and it holds across link changes.
    void SetFrameSize(QSize size) override {
        frameSize_ = size;
        if (source_) {
            source_->SetFrameSize(size);
        }
    }
    // Ends the old source with "0" and cuts all of its connections to this feed, so no frame of
    // the previous camera arrives after the switch. VideoEnded and an empty status then clear the
    // view before the new source says anything. A null source leaves the feed showing nothing.
    void Follow(VideoFeed* source) {
        if (source_) {
            source_->SetVideoSource(QStringLiteral("0"));
            source_->disconnect(this);
        }
        source_ = source;
        emit VideoEnded();
        emit StatusChanged(QString());
        if (source_) {
            // The four signals of the source are relayed as this feed's own, so a view connected
            // to the feed never reconnects when the link changes.
            connect(source_, &VideoFeed::FrameReady, this, &VideoFeed::FrameReady);
            connect(source_, &VideoFeed::VideoEnded, this, &VideoFeed::VideoEnded);
            connect(source_, &VideoFeed::StatusChanged, this, &VideoFeed::StatusChanged);
            connect(source_, &VideoFeed::Fault, this, &VideoFeed::Fault);
            source_->SetFrameSize(frameSize_);
            if (ip_ != QLatin1String("0")) {
                source_->SetVideoSource(ip_); // a feed that has never shown video is left alone
            }
        }
    }

private:
    // The QPointer reads as null if the followed feed is deleted, for example along with its line,
    // rather than being left pointing at a destroyed object.
    QPointer<VideoFeed> source_;
    QString ip_ = QStringLiteral("0");
    QSize frameSize_;
};

// The timers are set up before UseLink, because UseLink builds the first line and wires its
// signals into this session.
LaneSession::LaneSession(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), feed_(std::make_unique<Feed>()) {
    qRegisterMetaType<PictureSlot>();
    // A single writer thread makes picture files be written one at a time.
    writer_.setMaxThreadCount(1);
    if (!setup_.makeLine) {
        // The options are captured by value when the session is built.
        setup_.makeLine = [options = setup_.linkOptions](const LinkAddress& address) {
            return CreateLaneLink(address, options);
        };
    }
    stepTimer_.setObjectName(QStringLiteral("commandStep"));
    stepTimer_.setSingleShot(true);
    plateTimer_.setObjectName(QStringLiteral("plateStep"));
    plateTimer_.setSingleShot(true);
    tmReadCard.setObjectName(QStringLiteral("tmReadCard"));
    tmReadCard.setInterval(CardPollInterval);
    tmReadCard.setSingleShot(true);
    // As children, the timers move along with the session if it is moved to another thread.
    for (QTimer* timer : {&stepTimer_, &plateTimer_, &tmReadCard}) {
        timer->setParent(this);
    }
    // The gaps between frames and pictures are the devices' due: never shorter than asked, as a
    // coarse timer may be.
    stepTimer_.setTimerType(Qt::PreciseTimer);
    plateTimer_.setTimerType(Qt::PreciseTimer);
    // The timeout only signals that a poll is due; the view answers with Poll. The state is
    // checked again at firing, so a timeout after polling stops or the session closes asks for
    // nothing.
    connect(&tmReadCard, &QTimer::timeout, this, [this] {
        if (polling_ && !closed_) {
            emit CardPollDue();
        }
    });
    UseLink(setup_.link);
}

// The feed is detached and all connections from the line and its camera are cut before the members
// are destroyed. Without this, a signal sent while the line is torn down could reach a session
// that is already half destroyed.
LaneSession::~LaneSession() {
    feed_->Follow(nullptr);
    if (line_) {
        line_->disconnect(this);
        if (Camera* camera = line_->camera()) {
            camera->disconnect(this);
        }
    }
}

// The same Feed object is returned for the session's whole life, whatever link is chosen.
VideoFeed* LaneSession::video() {
    return feed_.get();
}

// Returns a default status while no line exists.
LinkStatus LaneSession::linkStatus() const {
    return line_ ? line_->status() : LinkStatus{};
}

// Signals only on a real change, so typing the same text again does not redraw dependants.
void LaneSession::SetTypedIp(const QString& ip) {
    if (ip != typedIp_) {
        typedIp_ = ip;
        emit StateChanged();
    }
}

// Order matters here. The feed lets go of the old camera's video and the old line's connections
// are cut first; only then does the assignment below destroy the old line. The camera's plates and
// video are wired only when the new line has a camera; otherwise the feed stays empty after the
// earlier Follow(nullptr).
void LaneSession::UseLink(const LinkAddress& address) {
    feed_->Follow(nullptr);
    if (line_) {
        line_->disconnect(this);
        if (Camera* old = line_->camera()) {
            old->disconnect(this);
        }
    }
    line_ = setup_.makeLine(address);
    address_ = address;
    connect(line_.get(), &ByteLine::Received, this, &LaneSession::OnReceived);
    connect(line_.get(), &ByteLine::StatusChanged, this, &LaneSession::StateChanged);
    if (Camera* camera = line_->camera()) {
        connect(camera, &Camera::Plate, this, &LaneSession::OnPlate);
        feed_->Follow(camera->video());
    }
    emit StateChanged();
}

// ---- The queue ---------------------------------------------------------------------------------

void LaneSession::Enqueue(std::function<void(Finished finished)> work) {
    // After Close, requests are dropped without a word: their work and callbacks never run.
    if (closed_) {
        return;
    }
    jobs_.push_back(std::move(work));
    // When nothing runs, the job starts inside this call.
    if (!running_) {
        RunNext();
    }
}

// A loop rather than recursion. A job that calls finished inside its own call only clears
// running_, and the loop then takes the next job. A job that finishes later restarts the queue
// through RunNext from its callback. For example, three jobs that each finish at once run in three
// turns of one loop, with no deeper stack.
void LaneSession::RunNext() {
    while (!running_ && !jobs_.empty()) {
        std::function<void(Finished)> work = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        // Finished once; a job that finishes inside its own call lets the loop take the next.
        auto done = std::make_shared<bool>(false);
        auto inside = std::make_shared<bool>(true);
        // A finished call that comes after the session was destroyed does nothing.
        QPointer<LaneSession> self(this);
        work([self, done, inside] {
            if (*done || !self) {
                return;
            }
            *done = true;
            self->running_ = false;
            if (!*inside) {
                self->RunNext();
            }
        });
        *inside = false;
    }
}

// With a clock from Setup the timer is not touched, and then is skipped if the session is gone by
// then. Otherwise, all earlier connections of the timer to this session are cut first, so
// restarting replaces a pending then rather than adding a second. The single-shot connection
// removes itself after firing once.
void LaneSession::After(milliseconds time, QTimer& timer, std::function<void()> then) {
    if (setup_.clock) {
        QPointer<LaneSession> self(this);
        setup_.clock(time, [self, then = std::move(then)] {
            if (self) {
                then();
            }
        });
        return;
    }
    timer.disconnect(this);
    connect(&timer, &QTimer::timeout, this, std::move(then), Qt::SingleShotConnection);
    timer.start(time);
}

// Counts the boxes open. Each Message is expected to be answered by one MessageClosed.
void LaneSession::Tell(const QString& text) {
    ++openMessages_;
    emit Message(text);
}

void LaneSession::MessageClosed() {
    // Clamped at zero, so a surplus MessageClosed cannot drive the count negative. When the last
    // box closes after a failed poll, polling resumes a full interval later.
    openMessages_ = std::max(openMessages_ - 1, 0);
    if (openMessages_ == 0 && pollWaitsForBox_) {
        pollWaitsForBox_ = false;
        StartPollTimer();
    }
}

QString LaneSession::NoCameraText(const QString& operation) const {
    return tr("%1 只连到串口设备，没有摄像机，不支持%2").arg(linkStatus().link, operation);
}

// Returns true when a camera exists. Otherwise fail is called, which ends the request, with the
// no-camera text when connected or the not-connected text when not.
bool LaneSession::RequireCamera(const QString& operation, const Fail& fail) const {
    if (camera() != nullptr) {
        return true;
    }
    fail(connected_ ? NoCameraText(operation) : NotConnectedMessage());
    return false;
}

// ---- Connection --------------------------------------------------------------------------------

void LaneSession::Connect(const QString& ip) {
    Enqueue([this, ip](Finished finished) {
        // Tell runs before finished, so the box count is already raised when the next job starts.
        const Fail fail = [this, finished](const QString& text) {
            Tell(text);
            finished();
        };
        line_->Open(ip, [this, ip, finished, fail](const Outcome& opened) {
            if (!opened.ok()) {
                fail(opened.failure());
                return;
            }
            // connected_ is set before the camera is configured, so a configuration failure leaves
            // the session connected, with the failure shown in a box.
            connected_ = true;
            emit VideoSourceChanged(ip);
            emit StateChanged();
            Camera* camera = line_->camera();
            if (camera == nullptr) {
                finished(); // a line without a camera has no settings to set
                return;
            }
            // Configuration ends the job. Its failure is told through fail.
            camera->Configure(1, 1, [finished, fail](const Outcome& configured) {
                if (!configured.ok()) {
                    fail(configured.failure());
                    return;
                }
                finished();
            });
        });
    });
}

void LaneSession::Disconnect() {
    Enqueue([this](Finished finished) {
        // connected_ is read when the job runs, not when it is queued, so a Disconnect queued
        // behind a Connect sees that Connect's result.
        if (!connected_) {
            finished();
            return;
        }
        line_->Close([this, finished](const Outcome& outcome) {
            // A failed close keeps connected_ true and the video source as it is; only the failure
            // is told.
            if (!outcome.ok()) {
                Tell(outcome.failure());
            } else {
                connected_ = false;
                emit VideoSourceChanged(QStringLiteral("0"));
                emit StateChanged();
            }
            finished();
        });
    });
}

void LaneSession::ChangeLink(const LinkAddress& address) {
    // The current address is a no-op. Otherwise two jobs are queued: the disconnect, then the
    // switch, which runs only after the disconnect has answered.
    if (address == address_) {
        return;
    }
    Disconnect();
    Enqueue([this, address](Finished finished) {
        // A close that failed keeps the link: the connection on it is still open.
        if (!connected_) {
            UseLink(address);
            emit LinkChanged(address);
        }
        finished();
    });
}

// Closing is emitted first so that whatever repeats by itself stops. Waiting jobs are dropped
// unanswered, while a job already running goes on and this job queues behind it.
void LaneSession::Close(std::function<void(const QString& failure)> done) {
    emit Closing();
    jobs_.clear();
    SetPolling(false);
    Enqueue([this, done = std::move(done)](Finished finished) {
        const auto end = [this, done, finished] {
            // closed_ is set before finished, so nothing queued afterwards is taken and no plate
            // is shown again.
            closed_ = true;
            DropPlates();
            finished();
            done(QString());
        };
        if (!connected_) {
            end();
            return;
        }
        line_->Close([this, done, finished, end](const Outcome& outcome) {
            // After a failed close, closed_ stays false and the session goes on. The jobs cleared
            // above are not restored.
            if (!outcome.ok()) {
                finished();
                done(outcome.failure());
                return;
            }
            connected_ = false;
            emit VideoSourceChanged(QStringLiteral("0"));
            emit StateChanged();
            end();
        });
    });
}

// ---- Lane commands -----------------------------------------------------------------------------

void LaneSession::Run(LaneCommand command) {
    // An empty command queues nothing here. The Report overload still queues it and reports a null
    // failure.
    if (command.empty()) {
        return;
    }
    // The steps are shared and const, so every continuation of the command refers to one copy.
    auto steps = std::make_shared<const LaneCommand>(std::move(command));
    Enqueue([this, steps](Finished finished) {
        // No failure holder is passed, so the command's failures are told in a box.
        RunStep(steps, 0, std::move(finished), std::make_shared<bool>(false));
    });
}

void LaneSession::Send(SendFrame frame, std::function<void(const QString& failure)> done) {
    if (closed_) {
        // The answer is queued, so done never runs inside the caller's own call.
        QMetaObject::invokeMethod(
            this, [done] { done(tr("车道已关闭，没有发送")); }, Qt::QueuedConnection);
        return;
    }
    auto step = std::make_shared<const SendFrame>(std::move(frame));
    Enqueue([this, step, done = std::move(done)](Finished finished) {
        const QByteArray bytes = ToQByteArray(step->frame);
        line_->Send(bytes, [this, step, bytes, done, finished](const Outcome& outcome) {
            if (outcome.ok()) {
                emit FrameSent(step->logLine, bytes);
            }
            // finished comes before done. Since this runs outside the job's own call, the next job
            // may already have started when done runs.
            finished();
            done(outcome.ok() ? QString() : outcome.failure());
        });
    });
}

// For an empty command, RunStep finishes at once, and done receives the default null QString.
void LaneSession::Run(LaneCommand command, Report done) {
    auto steps = std::make_shared<const LaneCommand>(std::move(command));
    Enqueue([this, steps, done = std::move(done)](Finished finished) {
        auto failure = std::make_shared<QString>();
        RunStep(
            steps, 0,
            [finished, done, failure] {
                finished();
                done(*failure);
            },
            std::make_shared<bool>(false), failure);
    });
}

// Each step calls next only once it has answered, so the steps of one command never overlap. For
// example, [send, pause of 200 ms, send] sends, waits for the line's answer, starts a 200 ms wait,
// sends again, then at index 3 finishes.
void LaneSession::RunStep(std::shared_ptr<const LaneCommand> command, std::size_t index,
                          Finished finished, std::shared_ptr<bool> failed,
                          std::shared_ptr<QString> failure) {
    if (index >= command->size()) {
        finished();
        return;
    }
    // next holds the command's shared pointer, which keeps the step and the send pointer captured
    // below valid until the line answers.
    const auto next = [this, command, index, finished, failed, failure] {
        RunStep(command, index + 1, finished, failed, failure);
    };
    // A failing step ends the command there; the steps before it stay done. A command whose
    // caller takes its failure is not told in a box.
    const Fail fail = [this, finished, failed, failure](const QString& text) {
        *failed = true;
        // A failure holder means the caller reports the failure; without one, the operator is told
        // in a box.
        if (failure) {
            *failure = text;
        } else {
            Tell(text);
        }
        finished();
    };
    const CommandStep& step = (*command)[index];
    // The frame is logged through FrameSent only after the line confirms the send; a failed send
    // logs nothing.
    if (const auto* send = std::get_if<SendFrame>(&step)) {
        const QByteArray frame = ToQByteArray(send->frame);
        line_->Send(frame, [this, send, frame, next, fail](const Outcome& outcome) {
            if (!outcome.ok()) {
                fail(outcome.failure());
                return;
            }
            emit FrameSent(send->logLine, frame);
            next();
        });
    } else if (const auto* notice = std::get_if<LogNotice>(&step)) {
        emit NoticeLogged(notice->line);
        next();
    } else if (const auto* pause = std::get_if<Pause>(&step)) {
        // One stepTimer_ serves every pause. This works because the queue runs one job, and so one
        // command, at a time.
        After(pause->time, stepTimer_, next);
    } else if (std::holds_alternative<OpenGateByCamera>(step)) {
        // When RequireCamera fails, it has already called fail, which ends the command.
        if (RequireCamera(tr("开闸"), fail)) {
            camera()->OpenGate([this, next, fail](const Outcome& outcome) {
                if (!outcome.ok()) {
                    fail(outcome.failure());
                    return;
                }
                emit CameraGateOpened();
                next();
            });
        }
    } else if (const auto* refusal = std::get_if<Refusal>(&step)) {
        // A caller that reports gets the refusal as the command's failure, and the command ends.
        // Otherwise the refusal is told in a box and the command goes on with its next step.
        if (failure) {
            fail(QString::fromStdString(refusal->message));
            return;
        }
        Tell(QString::fromStdString(refusal->message));
        next();
    }
}

void LaneSession::RequestRecognition() {
    RequestRecognition(Report());
}

void LaneSession::RequestRecognition(Report done) {
    Enqueue([this, done](Finished finished) {
        const Fail fail = [this, finished, done](const QString& text) {
            // With done, the caller gets the text and no box opens; without it, the text is told
            // in a box.
            if (done) {
                finished();
                done(text);
                return;
            }
            Tell(text);
            finished();
        };
        if (!RequireCamera(tr("手动补拍"), fail)) {
            return;
        }
        // RecognitionRequested is signalled only when connected, but the request goes to any
        // camera present either way.
        if (connected_) {
            emit RecognitionRequested();
        }
        // The camera's answer is its plate event, which comes on its own.
        camera()->RequestRecognition([finished, fail, done](const Outcome& outcome) {
            if (!outcome.ok()) {
                fail(outcome.failure());
                return;
            }
            finished();
            if (done) {
                done(QString());
            }
        });
    });
}

void LaneSession::TakeSnapshot() {
    TakeSnapshot({});
}

void LaneSession::TakeSnapshot(
    std::function<void(const QString& failure, const QByteArray& jpeg)> done) {
    Enqueue([this, done](Finished finished) {
        const Fail fail = [this, finished, done](const QString& text) {
            if (done) {
                finished();
                done(text, {});
                return;
            }
            Tell(text);
            finished();
        };
        if (!RequireCamera(tr("手动抓图"), fail)) {
            return;
        }
        camera()->Snapshot(
            [this, finished, fail, done](const Outcome& outcome, const QByteArray& jpeg) {
                if (!outcome.ok()) {
                    fail(outcome.failure());
                    return;
                }
                // With no bytes, no file is written and no PictureReady is signalled. done, if
                // given, gets the empty bytes as a success.
                if (jpeg.isEmpty()) {
                    finished(); // the camera took none: nothing changes
                    if (done) {
                        done(QString(), jpeg);
                    }
                    return;
                }
                const QString path = PicturePath(setup_.pictureDir, SnapshotFile);
                const PictureWrite write = WriteSnapshot(jpeg, path, setup_.writePicture);
                // A failed write is signalled and told in a box, yet the picture is still shown,
                // with written false.
                if (!write.failure.isEmpty()) {
                    emit PictureWriteFailed(write.failure);
                    Tell(write.failure);
                }
                emit PictureReady(PictureSlot::Snapshot, jpeg, path, write.written);
                finished();
                if (done) {
                    done(QString(), jpeg);
                }
            });
    });
}

// ---- Card polling ------------------------------------------------------------------------------

void LaneSession::SetPolling(bool on) {
    // Polling is refused once closed. Clearing pollWaitsForBox_ stops a later MessageClosed from
    // restarting a poll that was turned off.
    polling_ = on && !closed_;
    pollWaitsForBox_ = false;
    if (polling_) {
        StartPollTimer();
    } else {
        tmReadCard.stop();
    }
}

void LaneSession::StartPollTimer() {
    if (polling_) {
        // Restarting the single-shot timer measures a whole interval from now.
        tmReadCard.start();
    }
}

void LaneSession::Poll(const LaneSettings& settings) {
    // The timer stands still while the poll runs, and while the box of a poll that failed is
    // open: the next poll comes a whole interval after the operator closed it.
    tmReadCard.stop();
    // The command is built from the settings passed now. An empty command means no poll this time,
    // and the timer simply restarts.
    LaneCommand command = CardReadCommand(settings);
    if (command.empty()) {
        StartPollTimer();
        return;
    }
    auto steps = std::make_shared<const LaneCommand>(std::move(command));
    Enqueue([this, steps](Finished finished) {
        // Only a failed flag is passed, with no failure holder, so poll failures are told in a box
        // and raise openMessages_.
        auto failed = std::make_shared<bool>(false);
        RunStep(
            steps, 0,
            [this, failed, finished] {
                // A failed poll whose box is still open waits for MessageClosed to restart the
                // timer. If its box has already closed, or the poll succeeded, the timer restarts
                // here.
                if (*failed && openMessages_ > 0) {
                    pollWaitsForBox_ = true;
                } else {
                    StartPollTimer();
                }
                finished();
            },
            failed);
    });
}

// ---- Received bytes ----------------------------------------------------------------------------

void LaneSession::OnReceived(const QString& ip, const QByteArray& bytes) {
    // After Close, received bytes are neither decoded nor signalled.
    if (closed_) {
        return;
    }
    // Kept for the decode of the received line; the log line itself shows the bytes.
    lastReply_ = DecodeReply(AsByteView(bytes));
    emit BlockReceived(ip, bytes);
}

// ---- Plates ------------------------------------------------------------------------------------

void LaneSession::OnPlate(const PlateEvent& event) {
    // Plate is emitted even after close; only the showing stops.
    emit Plate(event);
    if (closed_) {
        return; // the window has closed: the plate has nowhere to go
    }
    const auto pictureBytes = [](const PlateEvent& plate) {
        return plate.picture.size() + plate.closeUp.size();
    };
    // Plates the camera reports as skipped before this one count toward the notice; a negative
    // count is taken as 0.
    int skipped = std::max(event.skippedBefore, 0);
    waitingPlates_.push_back(event);
    waitingPictureBytes_ += pictureBytes(event);
    // The oldest waiting plates are dropped until both bounds hold, and the byte bound never drops
    // the last, newest plate. The plate being shown is not counted. For example, three waiting
    // plates of 30 MiB each make 90 MiB, over 64 MiB; dropping the oldest leaves 60 MiB, and
    // skipped rises by one.
    while (waitingPlates_.size() > MaxWaitingPlates ||
           (waitingPictureBytes_ > MaxWaitingPictureBytes && waitingPlates_.size() > 1)) {
        waitingPictureBytes_ -= pictureBytes(waitingPlates_.front());
        waitingPlates_.pop_front();
        ++skipped;
    }
    if (skipped > 0) {
        // One notice is given per arriving plate, with the total skipped.
        emit Notice(tr("车牌来得太快,有车牌未显示就略过了"), skipped);
    }
    // Steps that need no pause run on in this loop; a picture write sets platePausing_ and ends
    // it. While a pause runs, the new plate just waits.
    while (!platePausing_ && !closed_ && (plate_ || !waitingPlates_.empty())) {
        PlateStep();
    }
}

// Raising the generation makes a picture write or pause still pending find a newer generation and
// do nothing. This matters when Setup's clock is used, because stopping plateTimer_ does not
// cancel it.
void LaneSession::DropPlates() {
    waitingPlates_.clear();
    waitingPictureBytes_ = 0;
    plate_.reset();
    plateTimer_.stop();
    platePausing_ = false;
    ++plateGeneration_;
}

// One transition per call: Begin signals the plate, a picture part writes its picture and pauses,
// a Shown part signals PictureReady, and Done releases the plate. An empty picture skips both its
// write and its show.
void LaneSession::PlateStep() {
    if (!plate_) {
        plate_ = std::move(waitingPlates_.front());
        waitingPlates_.pop_front();
        // The plate no longer waits, so its bytes leave the waiting total.
        waitingPictureBytes_ -= plate_->picture.size() + plate_->closeUp.size();
        platePart_ = PlatePart::Begin;
    }
    const PlateEvent& event = *plate_;
    // The close-up before the full scene; each picture is written, then paused for, then shown.
    const bool ofCloseUp =
        platePart_ == PlatePart::CloseUp || platePart_ == PlatePart::CloseUpShown;
    const QByteArray& picture = ofCloseUp ? event.closeUp : event.picture;
    const PictureSlot slot = ofCloseUp ? PictureSlot::CloseUp : PictureSlot::Scene;
    const PlatePart after = ofCloseUp ? PlatePart::Scene : PlatePart::Done;
    switch (platePart_) {
    case PlatePart::Begin:
        emit PlateShown(event.number);
        // Reset for each plate, so the value handed to WritePlatePicture starts from 0 per plate.
        toldCreateError_ = 0;
        platePart_ = PlatePart::CloseUp;
        break;
    case PlatePart::CloseUp:
    case PlatePart::Scene:
        if (!picture.isEmpty()) {
            platePart_ = ofCloseUp ? PlatePart::CloseUpShown : PlatePart::SceneShown;
            WritePicture(picture, slot);
        } else {
            platePart_ = after;
        }
        break;
    case PlatePart::CloseUpShown:
    case PlatePart::SceneShown:
        platePart_ = after;
        // The path matches the one WritePicture wrote, and plateWritten_ holds that write's
        // result.
        emit PictureReady(slot, picture,
                          PicturePath(setup_.pictureDir, ofCloseUp ? CloseUpFile : SceneFile),
                          plateWritten_);
        break;
    case PlatePart::Done:
        // Once released, the caller's loop takes the next waiting plate, if any.
        plate_.reset();
        break;
    }
}

void LaneSession::WritePicture(const QByteArray& bytes, PictureSlot slot) {
    // The file is written away from the session's thread (a sync to disk can take a while); the
    // pause starts once it is on disk, and the picture is shown after the pause.
    platePausing_ = true;
    const QString path =
        PicturePath(setup_.pictureDir, slot == PictureSlot::CloseUp ? CloseUpFile : SceneFile);
    // The watcher is parented to the session and deleted once its result has been read.
    auto* watcher = new QFutureWatcher<PictureWrite>(this);
    // The generation of this moment lets the result be ignored if the plates are dropped before
    // the write ends.
    const quint64 generation = plateGeneration_;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, slot, generation] {
        const PictureWrite write = watcher->result();
        watcher->deleteLater();
        if (generation != plateGeneration_) {
            return; // the plates were dropped meanwhile
        }
        plateWritten_ = write.written;
        // Only a nonzero error replaces the told value, so a later picture of the same plate does
        // not clear it.
        if (write.createError != 0) {
            toldCreateError_ = write.createError;
        }
        if (!write.failure.isEmpty()) {
            emit PictureWriteFailed(write.failure);
            emit Notice(write.failure, 1);
        }
        // The pause starts only after the file is on disk. When it ends, the stepping loop
        // resumes, just as in OnPlate.
        After(slot == PictureSlot::CloseUp ? CloseUpPause : ScenePause, plateTimer_,
              [this, generation] {
                  if (generation != plateGeneration_) {
                      return;
                  }
                  platePausing_ = false;
                  while (!platePausing_ && !closed_ && (plate_ || !waitingPlates_.empty())) {
                      PlateStep();
                  }
              });
    });
    // The bytes, path, current toldCreateError_ and write call are passed as arguments to the
    // task, which runs on the single writer thread.
    watcher->setFuture(QtConcurrent::run(&writer_, WritePlatePicture, bytes, path, toldCreateError_,
                                         setup_.writePicture));
}

} // namespace parklane
