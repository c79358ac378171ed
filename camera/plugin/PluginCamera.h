// The camera behind --link plugin:PATH[,CONFIG]: a camera plugin run in a host process of its
// own, so that nothing the plugin does can take the console with it.
#pragma once

#include "camera/LaneLink.h"
#include "protocol/Bytes.h"

#include <QTimer>

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace parklane {

namespace pluginhost {
class HostSession;
class MessageReader;
} // namespace pluginhost

// Plate events on their way from the host's reader to the camera's thread. Beyond these, the
// newest one waits in a single place of its own, and one that waited there is skipped: a burst
// from the plugin cannot fill the memory while the console's thread is busy, and the last plate
// of a burst always arrives.
inline constexpr int MaxPlatesInFlight = 2;
// Pieces of the host's error output on their way to the console's thread at most (each up to
// 4 KiB); a plugin that writes faster than the console takes them loses the rest, counted.
inline constexpr int MaxOutputInFlight = 64;

// How long one call of the plugin may take before its host is ended.
inline constexpr std::chrono::milliseconds DefaultPluginCallTimeout{5000};
// The start of every text that says the plugin's host has ended: as written (Chinese), and in the
// console's language, which is what the texts carry.
inline const QString PluginEndedText = QStringLiteral("摄像机插件已退出: ");
QString PluginEndedPrefix();
// True when a link's reason says that the plugin's host has ended, in either language.
bool SaysPluginEnded(const QString& reason);

struct PluginSettings {
    QString host;   // the host program
    QString plugin; // the plugin library
    QString config; // handed to the plugin's create
    std::chrono::milliseconds callTimeout = DefaultPluginCallTimeout;
};

// The host program next to this program, or where the package installs it (libexec/parklane
// beside bin; the build folder has the same layout). Empty when there is none.
QString DefaultPluginHost();
// The plugin library at path: a bare name ("parklane-virtual-camera") is first looked for among
// the plugins that come with Parklane (lib/parklane beside bin), else taken from the current
// folder. Always an absolute path, so no library search path has a say.
QString ResolvePluginPath(const QString& plugin);
// Where plugins that come with Parklane are kept: lib/parklane beside the program's folder (as
// installed, and in the build folder), then the package's own folder when that is elsewhere.
QStringList PluginFolders();
// The plugin libraries (*.so files) in these folders, as absolute paths sorted by name within each
// folder; a name found in an earlier folder hides the same name in a later one, and a folder that
// is missing or unreadable adds nothing.
QStringList InstalledPlugins(const QStringList& folders);

// Every request is one call of the plugin through its host: a message out, and its done when the
// reply has come. Nothing waits for the host. One call is on its way at a time; requests given
// meanwhile go out in order behind it. A call that has no reply within the call time-out ends the
// host. The host is started by Open when none runs and lives until this object goes. When it ends
// by itself (a crash, an abort, an exit) or is ended for not answering in time, the state turns to
// Lost with the reason "摄像机插件已退出: …", the call on its way and every one behind it fail
// with that text, and so does every later one until Open starts a new host. Events the host had
// passed on before it ended are all delivered, before the state changes. Close of a connection
// whose host has ended succeeds and leaves the state closed.
class PluginCamera : public ByteLine {
    Q_OBJECT
public:
    // The picture buffer the host hands to the plugin's trigger and capture: one mebibyte.
    static constexpr std::int32_t PictureCapacity = 0x100000;

    explicit PluginCamera(PluginSettings settings, QObject* parent = nullptr);
    ~PluginCamera() override;

    void Open(const QString& ip, Done done) override;
    void Close(Done done) override;
    void Send(const QByteArray& bytes, Done done) override;
    LinkStatus status() const override { return status_; }
    Camera* camera() override;

    // The process id of the running host, or 0 (for tests and the operator's curiosity).
    qint64 hostPid() const;
    // Pieces of the host's error output dropped since the last one emitted.
    std::uint64_t droppedHostOutput() const { return outputDropped_.load(); }
    // What the plugin's last trigger or capture answered beside its outcome: lanectl shows an
    // integrator everything the plugin said.
    struct PictureCallReport {
        std::uint8_t status = 0;
        std::int32_t length = 0; // the picture's length as the plugin gave it
        QString number;          // trigger only
        QString color;           // trigger only
    };
    const PictureCallReport& lastPictureCall() const { return lastPictureCall_; }
    // The open connection's handle from the plugin; 0 when none is open.
    std::int32_t handle() const { return handle_; }
    // Plates held back and replaced on their way since the last one taken (for tests).
    int platesSkippedOnTheWay();
    // Calls sent or waiting to be sent (for tests).
    int callsInFlight() const { return static_cast<int>(queue_.size()) + (waiting_ ? 1 : 0); }

signals:
    // A line that the host or the plugin wrote to its error output. When the plugin writes
    // faster than the console takes them, a line saying how many pieces were left out comes
    // before the next one.
    void HostOutput(const QString& line);

private:
    class Lens;
    // One call of the plugin: the message is made when it goes out (with the handle as it is
    // then), and then hears the outcome with the reply's reader after its success flag and
    // message (null when the call failed).
    struct Call {
        const char* name = "";
        bool needsConnection = true; // refused with NotConnectedText while no handle is open
        std::function<Bytes()> message;
        std::function<void(const Outcome&, pluginhost::MessageReader*)> then;
        // Set when the call before it, on which it depends, failed: it fails with this text.
        std::shared_ptr<QString> abandoned;
    };

    // Starts a new host in place of the one before; throws CameraError when it cannot.
    void StartHost();
    // Ends the host session, if any; the handle it gave out becomes an orphan, and every call on
    // its way or waiting fails with text.
    void RetireHost(const QString& text);
    void Enqueue(Call call);
    // Sends the next waiting call, or answers it at once when it cannot go out.
    void SendNext();
    void OnReply(std::uint64_t session, const Bytes& body);
    void OnCallTimeout();
    // Fails the call on its way and every one waiting with text.
    void FailAll(QString text);
    void OnEnded(std::uint64_t session, const QString& reason);
    void OnEvent(const Bytes& body);
    void SetState(LinkState state, const QString& reason = {});
    // The reader's hand-over of one event body; bounds the plates in flight.
    void PostEvent(Bytes body);
    // On the camera's thread, as a plate event is taken: lets the waiting plate follow it, and
    // returns how many plates were skipped since the last one taken.
    int PlateTaken();
    // On the reader's thread, at the host's end: the waiting plate goes before the end.
    void PostWaitingPlate();

    struct PlatesInFlight {
        std::mutex lock;
        int posted = 0;            // posted, not yet taken by the camera's thread
        std::optional<Bytes> held; // the newest plate beyond the bound
        int skipped = 0;           // plates that were held and replaced, since the last taken
    };
    PlatesInFlight plates_;
    std::atomic<int> outputPosted_{0};            // output pieces posted, not yet emitted
    std::atomic<std::uint64_t> outputDropped_{0}; // pieces dropped since the last one emitted
    PluginSettings settings_;
    LinkStatus status_;
    std::unique_ptr<pluginhost::HostSession> session_;
    std::uint64_t sessionId_ = 0;
    QString ended_; // the end text while the host has ended and no new one runs
    // The open connection's handle, from the running host; 0 when none is open. A handle whose
    // host has ended is an orphan, closed by Close without a call.
    std::int32_t handle_ = 0;
    bool orphaned_ = false;
    std::deque<Call> queue_;      // calls waiting to go out
    std::optional<Call> waiting_; // the call on its way, waiting for its reply
    QTimer callTimer_;
    PictureCallReport lastPictureCall_;
    std::unique_ptr<Lens> lens_;
};

} // namespace parklane
