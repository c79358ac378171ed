// The plugin camera: calls go to the host and wait for its reply; events come from the host's
// reader thread, queued to this object's thread.
#include "PluginCamera.h"

#include "HostProtocol.h"
#include "HostSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace parklane {

using pluginhost::HostEnded;
using pluginhost::Kind;
using pluginhost::MessageReader;
using pluginhost::MessageWriter;

namespace {

const char* const HostName = "parklane-camera-host";

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8Of(const QString& text) {
    return text.toUtf8().toStdString();
}

// The reply after its success flag and message; throws the message when the call failed.
class Reply {
public:
    explicit Reply(Bytes body) : body_(std::move(body)), in_(body_) {
        const bool ok = in_.U8() != 0;
        const std::string message = in_.Text();
        if (!in_.ok() || in_.kind() != Kind::Reply) {
            throw CameraError(QStringLiteral("摄像机插件宿主的应答不完整"));
        }
        if (!ok) {
            throw CameraError(FromUtf8(message));
        }
    }
    MessageReader& in() { return in_; }
    // Every field was there.
    void Check() const {
        if (!in_.ok()) {
            throw CameraError(QStringLiteral("摄像机插件宿主的应答不完整"));
        }
    }

private:
    Bytes body_;
    MessageReader in_;
};

// Copies a picture from a reply into the caller's buffer, never more than its capacity nor than
// what came, and returns the length to report: the bytes copied, or the plugin's own length when
// that says there is no picture.
std::int32_t PutPicture(ByteView bytes, std::int32_t told, QByteArray& buffer,
                        std::int32_t capacity) {
    const auto copied =
        std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(std::max(capacity, 0)));
    if (copied > 0) {
        if (buffer.size() < static_cast<qsizetype>(copied)) {
            buffer.resize(static_cast<qsizetype>(copied));
        }
        std::memcpy(buffer.data(), bytes.data(), copied);
    }
    return told > 0 ? static_cast<std::int32_t>(copied) : told;
}

} // namespace

QString DefaultPluginHost() {
    // Installed, and in the build folder, the host is in libexec/parklane beside bin (or beside
    // console and tools in the build).
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& path :
         {here.filePath(QString::fromLatin1(HostName)),
          here.filePath(QStringLiteral("../libexec/parklane/") + QString::fromLatin1(HostName))}) {
        if (QFileInfo(path).isExecutable()) {
            return QFileInfo(path).absoluteFilePath();
        }
    }
    return {};
}

QString ResolvePluginPath(const QString& plugin) {
    if (!plugin.contains(QLatin1Char('/'))) {
        const QString file = plugin.endsWith(QStringLiteral(".so")) ? plugin : plugin + ".so";
        const QFileInfo shipped(QDir(QCoreApplication::applicationDirPath())
                                    .filePath(QStringLiteral("../lib/parklane/") + file));
        if (shipped.isFile()) {
            return shipped.absoluteFilePath();
        }
    }
    return QFileInfo(plugin).absoluteFilePath();
}

PluginCamera::PluginCamera(PluginSettings settings, QObject* parent)
    : CameraSdk(parent), settings_(std::move(settings)) {
    status_.link = QStringLiteral("摄像机插件 %1").arg(QFileInfo(settings_.plugin).fileName());
}

PluginCamera::~PluginCamera() {
    // Asks the host to destroy the camera and end; the reader is joined before this object goes,
    // so nothing it posts can reach a dead object.
    session_.reset();
}

qint64 PluginCamera::hostPid() const {
    return session_ && session_->running() ? session_->pid() : 0;
}

void PluginCamera::RetireHost() {
    // The connections of a host that goes are gone with it; the console may still hold one.
    orphaned_.insert(issued_.begin(), issued_.end());
    issued_.clear();
    session_.reset();
    ended_.clear();
    // An end of the retired host that is still on its way is old news.
    ++sessionId_;
}

void PluginCamera::StartHost() {
    RetireHost();
    if (settings_.host.isEmpty()) {
        throw CameraError(
            QStringLiteral("找不到摄像机插件宿主程序 %1").arg(QLatin1String(HostName)));
    }
    const std::uint64_t id = ++sessionId_;
    pluginhost::HostSession::Listener listener;
    listener.event = [this](Bytes body) { PostEvent(std::move(body)); };
    listener.output = [this](std::string line) {
        // Straight to the console's own error output too, so it is there even while the window's
        // thread is busy, and for lanectl.
        std::fprintf(stderr, "%s\n", line.c_str());
        // The window may be busy for seconds; what waits for it is bounded.
        if (outputPosted_.fetch_add(1) >= MaxOutputInFlight) {
            outputPosted_.fetch_sub(1);
            outputDropped_.fetch_add(1);
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, text = FromUtf8(line)] {
                outputPosted_.fetch_sub(1);
                if (const std::uint64_t dropped = outputDropped_.exchange(0); dropped > 0) {
                    emit HostOutput(tr("（插件的错误输出太快，略去 %1 段）").arg(dropped));
                }
                emit HostOutput(text);
            },
            Qt::QueuedConnection);
    };
    listener.ended = [this, id](std::string reason) {
        PostWaitingPlate();
        QMetaObject::invokeMethod(
            this, [this, id, text = FromUtf8(reason)] { OnEnded(id, text); }, Qt::QueuedConnection);
    };
    try {
        session_ =
            std::make_unique<pluginhost::HostSession>(Utf8Of(settings_.host), std::move(listener));
    } catch (const HostEnded& e) {
        throw CameraError(QString::fromUtf8(e.what()));
    }
    ended_.clear();
    // The configuration goes through the channel, not the command line, where others could read
    // it.
    const QString path = ResolvePluginPath(settings_.plugin);
    try {
        Reply reply(Call(
            MessageWriter(Kind::Open).Text(Utf8Of(path)).Text(Utf8Of(settings_.config)).Finish(),
            "open"));
    } catch (const CameraError&) {
        // A plugin that cannot be loaded or created leaves no host behind.
        session_.reset();
        ended_.clear();
        throw;
    }
}

Bytes PluginCamera::Call(const Bytes& request, const char* name) {
    if (!session_) {
        throw CameraError(NotConnectedText);
    }
    if (!ended_.isEmpty()) {
        throw CameraError(ended_);
    }
    try {
        return session_->Call(request, settings_.callTimeout, name);
    } catch (const HostEnded& e) {
        // The state turns to lost when the end is delivered, after every event before it; the
        // call fails now with the same text.
        ended_ = PluginEndedText + QString::fromUtf8(e.what());
        throw CameraError(ended_);
    }
}

void PluginCamera::OnEnded(std::uint64_t session, const QString& reason) {
    if (session != sessionId_) {
        return; // a host that was replaced; its events were delivered, its end is old news
    }
    ended_ = PluginEndedText + reason;
    SetLinkState(LinkState::Lost, ended_);
}

void PluginCamera::PostEvent(Bytes body) {
    const bool plate = !body.empty() && static_cast<Kind>(body[0]) == Kind::Plate;
    if (plate) {
        const std::lock_guard lock(plates_.lock);
        if (plates_.posted >= MaxPlatesInFlight) {
            if (plates_.held) {
                ++plates_.skipped;
            }
            plates_.held = std::move(body);
            return;
        }
        ++plates_.posted;
    }
    QMetaObject::invokeMethod(
        this, [this, body = std::move(body)] { OnEvent(body); }, Qt::QueuedConnection);
}

int PluginCamera::PlateTaken() {
    const std::lock_guard lock(plates_.lock);
    --plates_.posted;
    if (plates_.held) {
        ++plates_.posted;
        QMetaObject::invokeMethod(
            this, [this, body = std::move(*plates_.held)] { OnEvent(body); }, Qt::QueuedConnection);
        plates_.held.reset();
    }
    return std::exchange(plates_.skipped, 0);
}

void PluginCamera::PostWaitingPlate() {
    const std::lock_guard lock(plates_.lock);
    if (plates_.held) {
        ++plates_.posted;
        QMetaObject::invokeMethod(
            this, [this, body = std::move(*plates_.held)] { OnEvent(body); }, Qt::QueuedConnection);
        plates_.held.reset();
    }
}

void PluginCamera::OnEvent(const Bytes& body) {
    MessageReader in(body);
    if (in.kind() == Kind::Serial) {
        const QString ip = FromUtf8(in.Text());
        const ByteView data = in.Blob();
        if (in.ok() && !data.empty()) {
            emit TransSerialPort(ip, QByteArray(reinterpret_cast<const char*>(data.data()),
                                                static_cast<qsizetype>(data.size())));
        }
        return;
    }
    if (in.kind() != Kind::Plate) {
        return;
    }
    PlateEvent event;
    event.skippedBefore = PlateTaken();
    event.ip = FromUtf8(in.Text());
    event.number = FromUtf8(in.Text());
    event.color = FromUtf8(in.Text());
    // Each picture is the bytes that came, and its length is theirs: never more than arrived.
    const auto picture = [&](QByteArray& bytes, std::int32_t& length) {
        const ByteView data = in.Blob();
        const std::int32_t told = in.I32();
        bytes = QByteArray(reinterpret_cast<const char*>(data.data()),
                           static_cast<qsizetype>(data.size()));
        length = data.empty() ? std::min(told, 0) : static_cast<std::int32_t>(data.size());
    };
    picture(event.picture, event.pictureLength);
    picture(event.closeUp, event.closeUpLength);
    event.speed = in.I32();
    event.capTime = in.I32();
    event.reserved1 = in.I32();
    event.reserved2 = in.I32();
    event.plateConfidence = in.F32();
    event.vehicleColor = in.I32();
    event.plateType = in.I32();
    event.vehicleDir = in.I32();
    event.alarmType = in.I32();
    if (in.ok()) {
        emit Plate(event);
    } else if (event.skippedBefore > 0) {
        // Told with the next plate that arrives whole.
        const std::lock_guard lock(plates_.lock);
        plates_.skipped += event.skippedBefore;
    }
}

std::int32_t PluginCamera::Connect(const QString& ip, std::int32_t reserved) {
    if (!session_ || !ended_.isEmpty() || !session_->running()) {
        StartHost();
    }
    Reply reply(
        Call(MessageWriter(Kind::Connect).Text(Utf8Of(ip)).I32(reserved).Finish(), "connect"));
    const std::int32_t handle = reply.in().I32();
    reply.Check();
    if (handle != 0) {
        issued_.insert(handle);
        orphaned_.erase(handle);
    }
    SetLinkState(handle != 0 ? LinkState::Open : LinkState::Closed);
    return handle;
}

void PluginCamera::Disconnect(std::int32_t handle) {
    // A connection whose host has ended is closed already: disconnecting it succeeds, so that
    // "断开" and closing the window never depend on a host that is gone.
    if (orphaned_.erase(handle) != 0) {
        SetLinkState(LinkState::Closed);
        return;
    }
    try {
        Reply reply(Call(MessageWriter(Kind::Disconnect).I32(handle).Finish(), "disconnect"));
    } catch (const CameraError&) {
        if (ended_.isEmpty() || issued_.count(handle) == 0) {
            throw;
        }
        // The host ended while it was asked, or before the end was delivered: the connection
        // went with it. The state says why.
        const QString reason = ended_;
        RetireHost();
        orphaned_.erase(handle);
        SetLinkState(LinkState::Closed, reason);
        return;
    }
    issued_.erase(handle);
    SetLinkState(LinkState::Closed);
}

std::uint8_t PluginCamera::Trigger(std::int32_t handle, QString& number, QString& color,
                                   QByteArray& picture, std::int32_t capacity,
                                   std::int32_t& length) {
    Reply reply(Call(MessageWriter(Kind::Trigger)
                         .I32(handle)
                         .I32(std::clamp(capacity, 0, pluginhost::MaxCallPicture))
                         .Finish(),
                     "trigger"));
    const std::uint8_t status = reply.in().U8();
    const std::int32_t told = reply.in().I32();
    const ByteView bytes = reply.in().Blob();
    const std::string plate = reply.in().Text();
    const std::string plateColor = reply.in().Text();
    reply.Check();
    number = FromUtf8(plate);
    color = FromUtf8(plateColor);
    length = PutPicture(bytes, told, picture, capacity);
    return status;
}

void PluginCamera::OpenGate(std::int32_t handle) {
    Reply reply(Call(MessageWriter(Kind::OpenGate).I32(handle).Finish(), "open_gate"));
}

void PluginCamera::Configure(std::int32_t handle, std::int32_t a, std::int32_t b) {
    Reply reply(
        Call(MessageWriter(Kind::Configure).I32(handle).I32(a).I32(b).Finish(), "configure"));
}

std::uint8_t PluginCamera::Capture(std::int32_t handle, QByteArray& buffer, std::int32_t capacity,
                                   std::int32_t& length) {
    Reply reply(Call(MessageWriter(Kind::Capture)
                         .I32(handle)
                         .I32(std::clamp(capacity, 0, pluginhost::MaxCallPicture))
                         .Finish(),
                     "capture"));
    const std::uint8_t status = reply.in().U8();
    const std::int32_t told = reply.in().I32();
    const ByteView bytes = reply.in().Blob();
    reply.Check();
    length = PutPicture(bytes, told, buffer, capacity);
    return status;
}

void PluginCamera::SerialSend(std::int32_t handle, const std::uint8_t* data, std::int32_t count) {
    if (!session_ && ended_.isEmpty()) {
        throw CameraError(NotConnectedText);
    }
    CheckSendArguments(data, count);
    Reply reply(Call(MessageWriter(Kind::SerialSend)
                         .I32(handle)
                         .Blob(data, static_cast<std::size_t>(count))
                         .Finish(),
                     "serial_send"));
}

} // namespace parklane
