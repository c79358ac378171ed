// The camera behind --link plugin:PATH[,CONFIG]: a camera plugin run in a host process of its
// own, so that nothing the plugin does can take the console with it.
#pragma once

#include "Bytes.h"
#include "CameraSdk.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace parklane {

namespace pluginhost {
class HostSession;
}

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
// The start of every text that says the plugin's host has ended.
inline const QString PluginEndedText = QStringLiteral("摄像机插件已退出: ");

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

// Every operation is one call of the plugin through its host. The host is started by Connect
// when none runs and lives until this object goes. When it ends by itself (a crash, an abort, an
// exit) or is ended for not answering in time, the state turns to Lost with the reason
// "摄像机插件已退出: …", the call that was waiting fails with that text, and so does every later
// one until Connect starts a new host. Events the host had passed on before it ended are all
// delivered, before the state changes. Disconnect of a handle whose host has ended succeeds and
// leaves the state closed.
class PluginCamera : public CameraSdk {
    Q_OBJECT
public:
    explicit PluginCamera(PluginSettings settings, QObject* parent = nullptr);
    ~PluginCamera() override;

    std::int32_t Connect(const QString& ip, std::int32_t reserved) override;
    void Disconnect(std::int32_t handle) override;
    std::uint8_t Trigger(std::int32_t handle, QString& number, QString& color, QByteArray& picture,
                         std::int32_t capacity, std::int32_t& length) override;
    void OpenGate(std::int32_t handle) override;
    void Configure(std::int32_t handle, std::int32_t a, std::int32_t b) override;
    std::uint8_t Capture(std::int32_t handle, QByteArray& buffer, std::int32_t capacity,
                         std::int32_t& length) override;
    void SerialSend(std::int32_t handle, const std::uint8_t* data, std::int32_t count) override;

    // The process id of the running host, or 0 (for tests and the operator's curiosity).
    qint64 hostPid() const;
    // Pieces of the host's error output dropped since the last one emitted.
    std::uint64_t droppedHostOutput() const { return outputDropped_.load(); }

signals:
    // A line that the host or the plugin wrote to its error output. When the plugin writes
    // faster than the console takes them, a line saying how many pieces were left out comes
    // before the next one.
    void HostOutput(const QString& line);

private:
    void StartHost();
    // Ends the host session, if any; the handles it gave out become orphans.
    void RetireHost();
    // Sends a call and returns the reply's reader positioned after its success flag and message;
    // throws CameraError with the plugin's message on failure, or the end text when the host
    // has ended.
    Bytes Call(const Bytes& request, const char* name);
    void OnEnded(std::uint64_t session, const QString& reason);
    void OnEvent(const Bytes& body);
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
    std::unique_ptr<pluginhost::HostSession> session_;
    std::uint64_t sessionId_ = 0;
    QString ended_;                   // the end text while the host has ended and no new one runs
    std::set<std::int32_t> issued_;   // open handles that the running host gave out
    std::set<std::int32_t> orphaned_; // handles of hosts that have ended, not yet disconnected
};

} // namespace parklane
