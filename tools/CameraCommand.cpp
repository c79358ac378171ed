// "lanectl camera": a camera plugin's operations from the command line, for integrators who test a
// plugin without the window: connect, trigger (with the plate events that follow) and capture,
// printing what the camera answered and saving the pictures.
#include "Arguments.h"
#include "CameraLinks.h"
#include "LinkCommands.h"
#include "LogLines.h"
#include "NumberRules.h"
#include "QtBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <optional>
#include <ostream>

namespace parklane::lanectl {

namespace {

int AppArgc = 1;
char AppName[] = "lanectl";
char* AppArgv[] = {AppName, nullptr};

// Outside text (a plate, a colour, an address) as it may be printed on a terminal.
std::string Shown(const QString& text) {
    return EscapedForMessage(text.toStdString());
}

struct CameraOptions {
    LinkAddress link;
    std::string linkText;
    QString ip;
    std::optional<std::int32_t> waitMs;
    LinkOptions linkOptions;
    QString out = QStringLiteral(".");
    std::string action;
};

CameraOptions ReadOptions(Args args) {
    CameraOptions o;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        RequireOption(CameraSubcommand, args[i]);
        if (i + 1 >= args.size()) {
            throw UsageError(args[i] + " needs a value");
        }
        const std::string& value = args[++i];
        if (args[i - 1] == "--link") {
            o.linkText = value;
        } else if (args[i - 1] == "--ip") {
            o.ip = QString::fromStdString(value);
        } else if (args[i - 1] == "--wait") {
            o.waitMs = static_cast<std::int32_t>(
                ParseNumberArgument(value, rules::WaitMilliseconds, "--wait"));
        } else if (args[i - 1] == "--plugin-timeout") {
            o.linkOptions.pluginCallTimeout = ParsePluginTimeout(value);
        } else if (args[i - 1] == "--out") {
            o.out = QString::fromStdString(value);
        } else {
            throw UsageError("unknown option " + Quoted(args[i - 1]));
        }
    }
    if (o.linkText.rfind("plugin:", 0) != 0) {
        throw UsageError("missing --link plugin:PATH[,CONFIG]");
    }
    try {
        o.link = ParseLinkAddress(o.linkText);
    } catch (const LinkAddressError& e) {
        throw UsageError(e.what());
    }
    if (o.ip.isEmpty()) {
        throw UsageError("missing --ip, the camera's address as the window's IP box would hold it");
    }
    if (i >= args.size()) {
        throw UsageError("missing connect, trigger or capture");
    }
    o.action = args[i];
    if (o.action != "connect" && o.action != "trigger" && o.action != "capture") {
        throw UsageError("unknown camera operation " + Quoted(o.action) +
                         ": use connect, trigger or capture");
    }
    if (i + 1 < args.size()) {
        throw UsageError("unexpected " + Quoted(args[i + 1]) + " after " + o.action);
    }
    if (!QFileInfo(o.out).isDir()) {
        throw UsageError("--out " + Quoted(o.out.toStdString()) + " is not a folder");
    }
    return o;
}

// Writes a picture to DIR/name, anew; returns the path written.
QString SavePicture(const QString& dir, const QString& name, const QByteArray& bytes) {
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    return path;
}

void Flush(std::ostream& out) {
    if (const std::string failure = FlushOutput(out); !failure.empty()) {
        throw OutputError(failure);
    }
}

int RunCamera(Args args, std::ostream& out) {
    const CameraOptions o = ReadOptions(args);
    QCoreApplication app(AppArgc, AppArgv);
    const CameraLink built = CreateCameraLink(o.link, o.linkOptions);
    CameraSdk* camera = built.sdk.get();
    const auto failed = [&](const char* what, const CameraError& e) {
        return std::runtime_error(std::string(what) + " failed on " + o.linkText + ": " + e.what());
    };

    int plates = 0;
    std::string problem;
    QObject::connect(camera, &CameraSdk::Plate, &app, [&](const PlateEvent& e) {
        try {
            ++plates;
            out << "plate " << Quoted(Shown(e.number)) << " colour " << Quoted(Shown(e.color))
                << " from " << Shown(e.ip) << ":";
            const auto picture = [&](const char* what, const QByteArray& bytes, std::int32_t length,
                                     const char* suffix) {
                out << " " << what << " ";
                if (length <= 0) {
                    out << "none";
                    return;
                }
                const QString name = QStringLiteral("plate-%1-%2.jpg").arg(plates).arg(suffix);
                out << bytes.size() << " bytes saved to "
                    << SavePicture(o.out, name, bytes.left(length)).toStdString();
            };
            picture("scene", e.picture, e.pictureLength, "scene");
            out << ",";
            picture("close-up", e.closeUp, e.closeUpLength, "closeup");
            out << '\n';
            Flush(out);
        } catch (const std::exception& error) {
            problem = error.what();
            app.quit();
        }
    });
    QObject::connect(camera, &CameraSdk::TransSerialPort, &app,
                     [&](const QString& ip, const QByteArray& block) {
                         out << ReceiveLine(ip.toStdString(), AsByteView(block)) << '\n';
                     });
    std::optional<QString> lost;
    QObject::connect(camera, &CameraSdk::LinkStatusChanged, &app, [&] {
        if (!lost && camera->linkStatus().state == LinkState::Lost) {
            lost = camera->linkStatus().reason;
            app.quit();
        }
    });

    std::int32_t handle = 0;
    try {
        handle = camera->Connect(o.ip, 0);
        camera->Configure(handle, 1, 1);
    } catch (const CameraError& e) {
        throw failed("connect", e);
    }
    out << "connected to " << Shown(o.ip) << ": handle " << handle << '\n';
    Flush(out);

    std::int32_t waitMs = o.waitMs.value_or(500);
    try {
        if (o.action == "trigger") {
            waitMs = o.waitMs.value_or(3000);
            QString number;
            QString color;
            QByteArray picture;
            std::int32_t length = 0;
            const std::uint8_t status =
                camera->Trigger(handle, number, color, picture, PictureCapacity, length);
            out << "trigger: status " << int{status} << ", number " << Quoted(Shown(number))
                << ", colour " << Quoted(Shown(color)) << ", picture " << length << " bytes\n";
        } else if (o.action == "capture") {
            QByteArray buffer(PictureCapacity, '\0');
            std::int32_t length = 0;
            const std::uint8_t status = camera->Capture(handle, buffer, PictureCapacity, length);
            out << "capture: status " << int{status} << ", " << length << " bytes";
            if (status == 1 && length > 0) {
                out << " saved to "
                    << SavePicture(o.out, QStringLiteral("snapshot.jpg"), buffer.left(length))
                           .toStdString();
            } else {
                out << ", no snapshot";
            }
            out << '\n';
        }
    } catch (const CameraError& e) {
        throw failed(o.action.c_str(), e);
    }
    Flush(out);
    QTimer::singleShot(waitMs, &app, &QCoreApplication::quit);
    app.exec();
    if (!problem.empty()) {
        throw std::runtime_error(problem);
    }
    if (lost) {
        throw std::runtime_error("lost " + o.linkText + ": " + lost->toStdString());
    }
    if (o.action == "trigger" && plates == 0) {
        out << "no plate event within " << waitMs << " ms\n";
    }
    try {
        camera->Disconnect(handle);
    } catch (const CameraError& e) {
        throw failed("disconnect", e);
    }
    out << "disconnected\n";
    Flush(out);
    return ExitDone;
}

} // namespace

const Subcommand CameraSubcommand = {
    "camera",
    {"camera --link plugin:PATH[,CONFIG] --ip IP [--plugin-timeout S] [--wait MS] [--out DIR] "
     "connect|trigger|capture"},
    "runs a camera plugin's operations as the window does: connects (and configures), then "
    "connect listens, trigger asks for a recognition and prints each plate event, capture takes "
    "a snapshot; pictures are saved in DIR; exit 1 when the camera fails",
    RunCamera,
    true,
    "Exit status 1 when an operation fails (the plugin's message is printed) or the plugin's "
    "host ends.\n",
    nullptr,
    {
        {"link", "plugin:PATH[,CONFIG]", "the plugin library, and the text handed to its create."},
        {"ip", "IP", "the camera's address, handed to connect as the window's IP box would."},
        PluginTimeoutOption,
        {"wait", "MS",
         "how long to listen for events afterwards, 0 to 3600000 ms (default 3000 for trigger, "
         "500 otherwise); serial bytes are printed as receive lines."},
        {"out", "DIR",
         "where the pictures go (default the current folder): plate-N-scene.jpg, "
         "plate-N-closeup.jpg, snapshot.jpg."},
    },
};

} // namespace parklane::lanectl
