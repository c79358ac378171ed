// The plugin camera: calls go to the host as messages and end with its replies; replies and
// events come from the host's reader thread, queued to this object's thread.
#include "camera/plugin/PluginCamera.h"

#include "camera/plugin/HostProtocol.h"
#include "camera/plugin/HostSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSet>

#include <cstdio>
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

QString IncompleteReplyText() {
    return QCoreApplication::translate("parklane::PluginCamera", "摄像机插件宿主的应答不完整");
}

QByteArray ToQByteArray(ByteView bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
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

QStringList PluginFolders() {
    QStringList folders = {QDir(QCoreApplication::applicationDirPath())
                               .absoluteFilePath(QStringLiteral("../lib/parklane"))};
    const QString package = QStringLiteral(PARKLANE_PACKAGE_PLUGIN_DIR);
    if (QDir(package).canonicalPath() != QDir(folders.front()).canonicalPath()) {
        folders << package;
    }
    for (QString& folder : folders) {
        folder = QDir::cleanPath(folder);
    }
    return folders;
}

QStringList InstalledPlugins(const QStringList& folders) {
    QStringList plugins;
    QSet<QString> names;
    for (const QString& folder : folders) {
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            if (!names.contains(file.fileName())) {
                names.insert(file.fileName());
                plugins << file.absoluteFilePath();
            }
        }
    }
    return plugins;
}

// The camera behind the host's line: each request is one call of the plugin.
class PluginCamera::Lens : public Camera {
public:
    explicit Lens(PluginCamera& line) : line_(line) {}

    void Configure(int a, int b, Done done) override {
        line_.Enqueue(Plain("configure", std::move(done), [this, a, b] {
            return MessageWriter(Kind::Configure).I32(line_.handle_).I32(a).I32(b).Finish();
        }));
    }
    // The trigger's own results are passed on by the plugin, but the plate event is what counts.
    void RequestRecognition(Done done) override {
        Call call;
        call.name = "trigger";
        call.message = [this] {
            return MessageWriter(Kind::Trigger).I32(line_.handle_).I32(PictureCapacity).Finish();
        };
        call.then = [this, done = std::move(done)](const Outcome& outcome, MessageReader* in) {
            if (in != nullptr) {
                PictureCallReport report;
                report.status = in->U8();
                report.length = in->I32();
                in->Blob();
                report.number = FromUtf8(in->Text());
                report.color = FromUtf8(in->Text());
                if (!in->ok()) {
                    done(Outcome::Failed(IncompleteReplyText()));
                    return;
                }
                line_.lastPictureCall_ = report;
            }
            done(outcome);
        };
        line_.Enqueue(std::move(call));
    }
    void OpenGate(Done done) override {
        line_.Enqueue(Plain("open_gate", std::move(done), [this] {
            return MessageWriter(Kind::OpenGate).I32(line_.handle_).Finish();
        }));
    }
    // Status 1 with a picture is a snapshot; any other status, or no picture, is none.
    void Snapshot(SnapshotDone done) override {
        Call call;
        call.name = "capture";
        call.message = [this] {
            return MessageWriter(Kind::Capture).I32(line_.handle_).I32(PictureCapacity).Finish();
        };
        call.then = [this, done = std::move(done)](const Outcome& outcome, MessageReader* in) {
            if (in == nullptr) {
                done(outcome, {});
                return;
            }
            const std::uint8_t status = in->U8();
            const std::int32_t length = in->I32();
            const ByteView bytes = in->Blob();
            if (!in->ok()) {
                done(Outcome::Failed(IncompleteReplyText()), {});
                return;
            }
            line_.lastPictureCall_ = PictureCallReport{status, length, {}, {}};
            done(outcome, status == 1 ? ToQByteArray(pluginhost::PictureBytes(bytes, length))
                                      : QByteArray());
        };
        line_.Enqueue(std::move(call));
    }

    void Raise(const PlateEvent& event) { emit Plate(event); }

    // A call whose reply carries nothing but its outcome.
    static Call Plain(const char* name, Done done, std::function<Bytes()> message) {
        Call call;
        call.name = name;
        call.message = std::move(message);
        call.then = [done = std::move(done)](const Outcome& outcome, MessageReader*) {
            done(outcome);
        };
        return call;
    }

private:
    PluginCamera& line_;
};

QString PluginEndedPrefix() {
    return QCoreApplication::translate("parklane::PluginCamera", "摄像机插件已退出: ");
}

bool SaysPluginEnded(const QString& reason) {
    return reason.startsWith(PluginEndedText) || reason.startsWith(PluginEndedPrefix());
}

PluginCamera::PluginCamera(PluginSettings settings, QObject* parent)
    : ByteLine(parent), settings_(std::move(settings)), lens_(std::make_unique<Lens>(*this)) {
    status_.link = tr("摄像机插件 %1").arg(QFileInfo(settings_.plugin).fileName());
    callTimer_.setSingleShot(true);
    connect(&callTimer_, &QTimer::timeout, this, &PluginCamera::OnCallTimeout);
}

PluginCamera::~PluginCamera() {
    // Asks the host to destroy the camera and end; the reader is joined before this object goes,
    // so nothing it posts can reach a dead object. Calls still waiting are not answered.
    session_.reset();
}

Camera* PluginCamera::camera() {
    return lens_.get();
}

qint64 PluginCamera::hostPid() const {
    return session_ && session_->running() ? session_->pid() : 0;
}

void PluginCamera::SetState(LinkState state, const QString& reason) {
    if (SetLinkState(status_, state, reason)) {
        emit StatusChanged();
    }
}

void PluginCamera::RetireHost(const QString& text) {
    // Calls to the host that goes fail; they are answered on a later turn, as every request is.
    std::deque<Call> calls;
    if (waiting_) {
        calls.push_back(std::move(*waiting_));
        waiting_.reset();
    }
    calls.insert(calls.end(), std::make_move_iterator(queue_.begin()),
                 std::make_move_iterator(queue_.end()));
    queue_.clear();
    callTimer_.stop();
    for (Call& call : calls) {
        QMetaObject::invokeMethod(
            this, [then = std::move(call.then), text] { then(Outcome::Failed(text), nullptr); },
            Qt::QueuedConnection);
    }
    // The connection of a host that goes is gone with it; the console may still hold it.
    orphaned_ = handle_ != 0;
    session_.reset();
    ended_.clear();
    // An end or a reply of the retired host that is still on its way is old news.
    ++sessionId_;
}

void PluginCamera::StartHost() {
    QString text = ended_;
    if (text.isEmpty() && session_) {
        text = PluginEndedPrefix() + FromUtf8(session_->reason());
    }
    RetireHost(text.isEmpty() ? NotConnectedMessage() : text);
    if (settings_.host.isEmpty()) {
        throw CameraError(tr("找不到摄像机插件宿主程序 %1").arg(QLatin1String(HostName)));
    }
    const std::uint64_t id = ++sessionId_;
    pluginhost::HostSession::Listener listener;
    listener.reply = [this, id](Bytes body) {
        QMetaObject::invokeMethod(
            this, [this, id, body = std::move(body)] { OnReply(id, body); }, Qt::QueuedConnection);
    };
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
            this,
            [this, id,
             text = QCoreApplication::translate("parklane::HostSession", reason.c_str())] {
                OnEnded(id, text);
            },
            Qt::QueuedConnection);
    };
    try {
        session_ =
            std::make_unique<pluginhost::HostSession>(Utf8Of(settings_.host), std::move(listener));
    } catch (const HostEnded& e) {
        throw CameraError(QString::fromUtf8(e.what()));
    }
    ended_.clear();
}

void PluginCamera::Enqueue(Call call) {
    queue_.push_back(std::move(call));
    SendNext();
}

void PluginCamera::SendNext() {
    while (!waiting_ && !queue_.empty()) {
        Call call = std::move(queue_.front());
        queue_.pop_front();
        QString refusal;
        if (call.abandoned && !call.abandoned->isNull()) {
            refusal = *call.abandoned;
        } else if (!session_) {
            refusal = NotConnectedMessage();
        } else if (!ended_.isEmpty()) {
            refusal = ended_;
        } else if (call.needsConnection && handle_ == 0) {
            refusal = NotConnectedMessage();
        } else {
            try {
                session_->Send(call.message());
            } catch (const HostEnded& e) {
                // The state turns to lost when the end is delivered, after every event before it;
                // the call fails now with the same text.
                ended_ = PluginEndedPrefix() + QString::fromUtf8(e.what());
                refusal = ended_;
            }
        }
        if (!refusal.isNull()) {
            QMetaObject::invokeMethod(
                this,
                [then = std::move(call.then), refusal] { then(Outcome::Failed(refusal), nullptr); },
                Qt::QueuedConnection);
            continue;
        }
        waiting_ = std::move(call);
        callTimer_.start(settings_.callTimeout);
    }
}

void PluginCamera::OnReply(std::uint64_t session, const Bytes& body) {
    if (session != sessionId_ || !waiting_) {
        return; // a reply of a host that was replaced, or to a call that has timed out
    }
    callTimer_.stop();
    Call call = std::move(*waiting_);
    waiting_.reset();
    MessageReader in(body);
    const bool ok = in.U8() != 0;
    const std::string message = in.Text();
    if (!in.ok() || in.kind() != Kind::Reply) {
        call.then(Outcome::Failed(IncompleteReplyText()), nullptr);
    } else if (!ok) {
        // The host's own fixed failures in the console's language; a plugin's own text as it is.
        call.then(
            Outcome::Failed(QCoreApplication::translate("parklane::HostMain", message.c_str())),
            nullptr);
    } else {
        call.then(Outcome::Done(), &in);
    }
    SendNext();
}

void PluginCamera::OnCallTimeout() {
    if (!waiting_ || !session_) {
        return;
    }
    const QString reason = tr("调用 %1 超过 %2 秒没有应答")
                               .arg(QString::fromUtf8(waiting_->name),
                                    FromUtf8(pluginhost::SecondsText(settings_.callTimeout)));
    session_->Kill(Utf8Of(reason));
    ended_ = PluginEndedPrefix() + reason;
    FailAll(ended_);
}

void PluginCamera::FailAll(QString text) {
    callTimer_.stop();
    if (waiting_) {
        Call call = std::move(*waiting_);
        waiting_.reset();
        call.then(Outcome::Failed(text), nullptr);
    }
    // A then may have given new requests: they fail alike, in order.
    while (!waiting_ && !queue_.empty()) {
        Call call = std::move(queue_.front());
        queue_.pop_front();
        call.then(Outcome::Failed(text), nullptr);
    }
}

void PluginCamera::OnEnded(std::uint64_t session, const QString& reason) {
    if (session != sessionId_) {
        return; // a host that was replaced; its events were delivered, its end is old news
    }
    ended_ = PluginEndedPrefix() + reason;
    orphaned_ = handle_ != 0;
    SetState(LinkState::Lost, ended_);
    FailAll(ended_);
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

int PluginCamera::platesSkippedOnTheWay() {
    const std::lock_guard lock(plates_.lock);
    return plates_.skipped;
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
            emit Received(ip, ToQByteArray(data));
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
    // Each picture is the bytes that came, within the length the plugin gave.
    const auto picture = [&in] {
        const ByteView data = in.Blob();
        return ToQByteArray(pluginhost::PictureBytes(data, in.I32()));
    };
    event.picture = picture();
    event.closeUp = picture();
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
        lens_->Raise(event);
    } else if (event.skippedBefore > 0) {
        // Told with the next plate that arrives whole.
        const std::lock_guard lock(plates_.lock);
        plates_.skipped += event.skippedBefore;
    }
}

void PluginCamera::Open(const QString& ip, Done done) {
    auto abandoned = std::make_shared<QString>();
    if (!session_ || !ended_.isEmpty() || !session_->running()) {
        try {
            StartHost();
        } catch (const CameraError& error) {
            AnswerLater(this, std::move(done), Outcome::Failed(error.text()));
            return;
        }
        // The configuration goes through the channel, not the command line, where others could
        // read it.
        Call load;
        load.name = "open";
        load.needsConnection = false;
        load.message = [path = ResolvePluginPath(settings_.plugin), config = settings_.config] {
            return MessageWriter(Kind::Open).Text(Utf8Of(path)).Text(Utf8Of(config)).Finish();
        };
        load.then = [this, abandoned, id = sessionId_](const Outcome& outcome, MessageReader*) {
            if (!outcome.ok()) {
                // A plugin that cannot be loaded or created leaves no host behind, and no
                // connection is asked for.
                *abandoned = outcome.failure();
                if (id == sessionId_) {
                    session_.reset();
                    ended_.clear();
                }
            }
        };
        Enqueue(std::move(load));
    }
    Call call;
    call.name = "connect";
    call.needsConnection = false;
    call.abandoned = abandoned;
    call.message = [ip] { return MessageWriter(Kind::Connect).Text(Utf8Of(ip)).I32(0).Finish(); };
    call.then = [this, done = std::move(done)](const Outcome& outcome, MessageReader* in) {
        if (in == nullptr) {
            done(outcome);
            return;
        }
        const std::int32_t handle = in->I32();
        if (!in->ok()) {
            done(Outcome::Failed(IncompleteReplyText()));
            return;
        }
        handle_ = handle;
        orphaned_ = false;
        SetState(handle != 0 ? LinkState::Open : LinkState::Closed);
        done(outcome);
    };
    Enqueue(std::move(call));
}

void PluginCamera::Close(Done done) {
    // A connection whose host has ended is closed already: closing it succeeds, so that "断开"
    // and closing the window never depend on a host that is gone. Closing none succeeds alike.
    if (handle_ == 0 || orphaned_ || !ended_.isEmpty()) {
        const bool held = handle_ != 0;
        const QString reason = ended_;
        if (held && !reason.isEmpty()) {
            RetireHost(reason);
        }
        handle_ = 0;
        orphaned_ = false;
        if (held) {
            SetState(LinkState::Closed, reason);
        }
        AnswerLater(this, std::move(done), Outcome::Done());
        return;
    }
    Call call;
    call.name = "disconnect";
    call.message = [this] { return MessageWriter(Kind::Disconnect).I32(handle_).Finish(); };
    call.then = [this, done = std::move(done)](const Outcome& outcome, MessageReader*) {
        if (outcome.ok()) {
            handle_ = 0;
            SetState(LinkState::Closed);
        } else if (!ended_.isEmpty() && handle_ != 0) {
            // The host ended while it was asked, or before: the connection went with it. The
            // state says why.
            const QString reason = ended_;
            RetireHost(reason);
            handle_ = 0;
            orphaned_ = false;
            SetState(LinkState::Closed, reason);
            done(Outcome::Done());
            return;
        }
        done(outcome);
    };
    Enqueue(std::move(call));
}

void PluginCamera::Send(const QByteArray& bytes, Done done) {
    Enqueue(Lens::Plain("serial_send", std::move(done), [this, bytes] {
        return MessageWriter(Kind::SerialSend)
            .I32(handle_)
            .Blob(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                  static_cast<std::size_t>(bytes.size()))
            .Finish();
    }));
}

} // namespace parklane
