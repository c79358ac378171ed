// One lane's live state and work: the link chosen for it and its connection, the steps of every
// command in order, the plates and their picture files, and the card polling. It owns no widget:
// a window shows what it signals and hands it what the operator asks for.
#pragma once

#include "camera/LaneLink.h"
#include "camera/VideoFeed.h"
#include "camera/links/CameraLinks.h"
#include "camera/links/LinkAddress.h"
#include "commands/LaneCommands.h"
#include "protocol/ControllerReply.h"
#include "session/PictureFiles.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace parklane {

// Plates that wait while one is shown. Beyond either bound the oldest waiting plate is skipped
// (and told), so that a burst from the camera neither fills the memory nor keeps the lane busy
// long after it; the newest plate is always shown.
inline constexpr std::size_t MaxWaitingPlates = 4;
inline constexpr qsizetype MaxWaitingPictureBytes = qsizetype{64} << 20;

// The pauses of a plate event: after the close-up is written, and after the full scene.
inline constexpr std::chrono::milliseconds CloseUpPause{250};
inline constexpr std::chrono::milliseconds ScenePause{500};
// The card poll's interval.
inline constexpr std::chrono::milliseconds CardPollInterval{1000};

// The two pictures of a plate event, and the snapshot.
enum class PictureSlot { CloseUp, Scene, Snapshot };

class LaneSession : public QObject {
    Q_OBJECT
public:
    // Builds the line of a link address; nothing is opened until Connect.
    using LineMaker = std::function<std::unique_ptr<ByteLine>(const LinkAddress&)>;
    // Calls then once the time has passed, on the session's thread, never inside the call.
    using StepClock = std::function<void(std::chrono::milliseconds, std::function<void()> then)>;

    struct Setup {
        LinkAddress link = {};
        // How the line of a link is built: CreateLaneLink with linkOptions when empty.
        LineMaker makeLine = {};
        LinkOptions linkOptions = {};
        // Where the picture files are written.
        QString pictureDir = {};
        // Writes to an open picture file as POSIX write does (POSIX write when empty).
        FileWriteCall writePicture = {};
        // The clock of the pauses between steps; the session's own timers when empty.
        StepClock clock = {};
    };

    explicit LaneSession(Setup setup, QObject* parent = nullptr);
    ~LaneSession() override;

    // ---- The link ------------------------------------------------------------------------------
    const LinkAddress& address() const { return address_; }
    ByteLine* line() const { return line_.get(); }
    // The camera behind the line; null when the link has none.
    Camera* camera() const { return line_ ? line_->camera() : nullptr; }
    // The video of the chosen link's camera; shows nothing on a link without video.
    VideoFeed* video();
    LinkStatus linkStatus() const;
    // Connected: "连接" succeeded and no "断开" since.
    bool connected() const { return connected_; }
    // A request runs, or commands wait behind one.
    bool busy() const { return running_ || !jobs_.empty(); }
    // A plate is being shown, or waits to be.
    bool showingPlates() const { return plate_.has_value() || !waitingPlates_.empty(); }
    // What the reply decoder found in the last block received.
    const DecodedReply& lastReply() const { return lastReply_; }
    // The camera IP as typed now, for texts that name where "连接" will go.
    const QString& typedIp() const { return typedIp_; }
    void SetTypedIp(const QString& ip);

    // Puts the link at address in place of the current one, once the connection is closed (a
    // close that fails keeps the link as it is). The link it has changes nothing.
    void ChangeLink(const LinkAddress& address);

    // ---- Requests, each queued behind those given before it
    // -------------------------------------- Opens the connection to ip, starts the video and sets
    // the camera's two settings.
    void Connect(const QString& ip);
    // Closes the connection and ends the video; nothing when not connected.
    void Disconnect();
    // Runs a lane command's steps in order, each after the one before has answered.
    void Run(LaneCommand command);
    // Sends one frame and logs it once sent, as a command's step does. done follows once with the
    // failure's text, empty when sent; the failure is the caller's to tell, not shown here. A
    // closed session sends nothing and answers with a failure; a frame still waiting when the
    // session closes is dropped unanswered (Closing says so first).
    void Send(SendFrame frame, std::function<void(const QString& failure)> done);
    // A request whose failure goes to its caller (a checklist's step) instead of a box: done
    // follows with the failure's text, or a null text when the request was done.
    using Report = std::function<void(const QString& failure)>;
    // Run, with a refusal of the command told to done as its failure.
    void Run(LaneCommand command, Report done);
    // RequestRecognition and TakeSnapshot, reported to done; the snapshot's bytes come with it.
    void RequestRecognition(Report done);
    void TakeSnapshot(std::function<void(const QString& failure, const QByteArray& jpeg)> done);
    // "手动补拍": asks the camera for a recognition now.
    void RequestRecognition();
    // "手动抓图": takes a snapshot, writes it to its file and shows it.
    void TakeSnapshot();
    // A card poll with the settings of this moment; the next one comes a whole interval after it
    // (and after the box of a failing poll has closed).
    void Poll(const LaneSettings& settings);
    // Starts or stops the card polling.
    void SetPolling(bool on);
    bool polling() const { return polling_; }

    // Says that the box of a message signalled by the session has closed.
    void MessageClosed();

    // Ends the lane's work as its window closes: forgets what waits, stops polling, and closes
    // the connection. done follows with the failure's text (empty when closed); after a failure
    // the session goes on as before.
    void Close(std::function<void(const QString& failure)> done);
    // Closed for good: plates and requests are no longer taken.
    bool closed() const { return closed_; }

signals:
    // Connected, disconnected, or the link or its state changed.
    void StateChanged();
    // The link was changed to another address.
    void LinkChanged(const parklane::LinkAddress& address);
    // The video source the window's video client is to show: the IP, or "0" to end it.
    void VideoSourceChanged(const QString& source);
    // A frame that went out on the line, with its log line.
    void FrameSent(const std::string& line, const QByteArray& frame);
    // A line for the log that sends nothing.
    void NoticeLogged(const std::string& line);
    // A block that came in on the line, with the IP it came from.
    void BlockReceived(const QString& ip, const QByteArray& bytes);
    // A plate as it arrives from the camera, before it is shown.
    void Plate(const parklane::PlateEvent& event);
    // The plate text of the plate being shown.
    void PlateShown(const QString& number);
    // A picture to show: its bytes and file; written false when the file could not be written.
    void PictureReady(parklane::PictureSlot slot, const QByteArray& bytes, const QString& path,
                      bool written);
    // "手动补拍" was asked of a connected camera; its plate follows when the camera reads one.
    void RecognitionRequested();
    // A text for the operator in a box; MessageClosed says when it has closed.
    void Message(const QString& text);
    // Failures that come in bursts (plate pictures, skipped plates), told without waiting.
    void Notice(const QString& text, int count);
    // A picture file (a plate's or the snapshot's) could not be written; its text is also told.
    void PictureWriteFailed(const QString& text);
    // A card poll is due: the view answers with Poll and the settings of this moment.
    void CardPollDue();
    // The lane's work is ending as its window closes: whatever repeats by itself stops now.
    void Closing();
    // The camera opened the gate on the operator's command (the simple car park's gate).
    void CameraGateOpened();

private:
    struct Job;
    using Finished = std::function<void()>;
    using Fail = std::function<void(const QString&)>;

    void Enqueue(std::function<void(Finished finished)> work);
    void RunNext();
    void After(std::chrono::milliseconds time, QTimer& timer, std::function<void()> then);
    void RunStep(std::shared_ptr<const LaneCommand> command, std::size_t index, Finished finished,
                 std::shared_ptr<bool> failed, std::shared_ptr<QString> failure = {});
    void Tell(const QString& text);
    // The text of a camera request on a link without a camera.
    QString NoCameraText(const QString& operation) const;
    // Fails the request, when the link has no camera, with the text of the line's state.
    bool RequireCamera(const QString& operation, const Fail& fail) const;
    void UseLink(const LinkAddress& address);
    void OnReceived(const QString& ip, const QByteArray& bytes);
    void OnPlate(const PlateEvent& event);
    void PlateStep();
    void WritePicture(const QByteArray& bytes, PictureSlot slot);
    void DropPlates();
    void StartPollTimer();

    class Feed;

    Setup setup_;
    LinkAddress address_;
    std::unique_ptr<ByteLine> line_;
    std::unique_ptr<Feed> feed_;
    bool connected_ = false;
    bool closed_ = false;
    QString typedIp_;
    DecodedReply lastReply_;

    std::deque<std::function<void(Finished)>> jobs_;
    bool running_ = false;
    QTimer stepTimer_;

    // Card polling.
    QTimer tmReadCard;
    bool polling_ = false;
    bool pollWaitsForBox_ = false;
    int openMessages_ = 0;

    // The plate being shown and those that wait, with the step it has reached.
    enum class PlatePart { Begin, CloseUp, CloseUpShown, Scene, SceneShown, Done };
    std::deque<PlateEvent> waitingPlates_;
    qsizetype waitingPictureBytes_ = 0;
    std::optional<PlateEvent> plate_;
    PlatePart platePart_ = PlatePart::Begin;
    bool plateWritten_ = false;
    bool platePausing_ = false;
    int toldCreateError_ = 0;
    quint64 plateGeneration_ = 0;
    QTimer plateTimer_;
    // The picture files are written here, one at a time, away from the session's thread.
    QThreadPool writer_;
};

} // namespace parklane

Q_DECLARE_METATYPE(parklane::PictureSlot)
