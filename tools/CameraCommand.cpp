// "lanectl camera": a camera plugin's operations from the command line, for integrators who test a
// plugin without the window: connect, trigger (with the plate events that follow) and capture,
// printing what the camera answered and saving the pictures.
#include "camera/QtBytes.h"
#include "camera/links/CameraLinks.h"
#include "camera/plugin/PluginCamera.h"
#include "options/NumberRules.h"
#include "protocol/LogLines.h"
#include "tools/Arguments.h"
#include "tools/LinkCommands.h"
#include "tools/SiteLane.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace parklane::lanectl {

namespace {

// QCoreApplication keeps argc by reference and argv by pointer, so both live at namespace scope
// rather than in RunCamera, and argv ends with a null.
int AppArgc = 1;
char AppName[] = "lanectl";
char* AppArgv[] = {AppName, nullptr};

// Outside text (a plate, a colour, an address) as it may be printed on a terminal.
std::string Shown(const QString& text) {
    // Escaped for messages so that control characters in a plate, colour or address do not act on
    // the terminal.
    return EscapedForMessage(text.toStdString());
}

// linkText is the option as given and link is what it parses to; an empty waitMs means the
// action's default wait is used.
struct CameraOptions {
    LinkAddress link;
    std::string linkText;
    QString ip;
    std::optional<std::int32_t> waitMs;
    LinkOptions linkOptions;
    QString out = QStringLiteral(".");
    std::string action;
};

// Options come first, each with a value. The first argument that does not start with "--" ends
// them and must be the action. RequireOption refuses a name outside CameraSubcommand's table
// before its value is looked at.
CameraOptions ReadOptions(Args args) {
    CameraOptions o;
    SiteLaneOptions siteLane;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        RequireOption(CameraSubcommand, args[i]);
        if (i + 1 >= args.size()) {
            throw UsageError(args[i] + " needs a value");
        }
        const std::string& value = args[++i];
        // Site and lane options are taken into siteLane here; any other option falls through to
        // the branches below.
        if (TakeSiteLaneOption(args[i - 1], value, siteLane)) {
            continue;
        }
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
            // Reached only for an option in the table that has no branch here.
            throw UsageError("unknown option " + Quoted(args[i - 1]));
        }
    }
    if (siteLane.given()) {
        // A site lane supplies both the link and the camera address; RequireSiteLane is told
        // whether --link or --ip was also given.
        const SiteLane lane = RequireSiteLane(siteLane, !o.linkText.empty() || !o.ip.isEmpty());
        if (lane.link.kind != LinkAddress::Kind::Plugin) {
            throw UsageError("lane \"" + lane.name + "\" is not on a camera plugin: its link is " +
                             FormatLinkAddress(lane.link));
        }
        o.linkText = FormatLinkAddress(lane.link);
        o.ip = QString::fromStdString(lane.camera);
    }
    // This also catches an empty link. Only plugin links get past it, which the cast in RunCamera
    // depends on.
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
    // Nothing may follow the action: "capture x" is a usage error naming x.
    if (i + 1 < args.size()) {
        throw UsageError("unexpected " + Quoted(args[i + 1]) + " after " + o.action);
    }
    // The folder is checked while options are read, so a wrong --out fails before the plugin is
    // loaded.
    if (!QFileInfo(o.out).isDir()) {
        throw UsageError("--out " + Quoted(o.out.toStdString()) + " is not a folder");
    }
    return o;
}

// Writes a picture to DIR/name, anew; returns the path written.
QString SavePicture(const QString& dir, const QString& name, const QByteArray& bytes) {
    // An existing file of the same name is overwritten. A failed open, a short write or a failed
    // flush throws with Qt's error text for the file.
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
    // FlushOutput returns an empty string when the stream took everything, otherwise the failure's
    // text.
    if (const std::string failure = FlushOutput(out); !failure.empty()) {
        throw OutputError(failure);
    }
}

int RunCamera(Args args, std::ostream& out) {
    const CameraOptions o = ReadOptions(args);
    // The application is created only after the options have been read, so usage errors are raised
    // without any Qt setup.
    QCoreApplication app(AppArgc, AppArgv);
    SpeakEnglish(app);
    const std::unique_ptr<ByteLine> built = CreateLaneLink(o.link, o.linkOptions);
    // A plugin link: the host's line and the camera behind it.
    auto* line = static_cast<PluginCamera*>(built.get());
    Camera* camera = line->camera();
    // The same limit applies to every awaited call below: connect, configure, trigger, capture and
    // disconnect.
    const std::chrono::milliseconds limit = AnswerLimit(o.linkOptions.pluginCallTimeout);
    const auto failed = [&](const char* what, const Outcome& outcome) {
        return std::runtime_error(std::string(what) + " failed on " + o.linkText + ": " +
                                  outcome.failure().toStdString());
    };
    // Runs one request and waits for its answer; a failed outcome throws "WHAT failed on LINK:
    // MESSAGE", so the command stops at the first failed call.
    const auto await = [&](const char* what, const std::function<void(Done)>& request) {
        if (const Outcome outcome = AwaitAnswer(request, limit); !outcome.ok()) {
            throw failed(what, outcome);
        }
    };

    int plates = 0;
    std::string problem;
    // The count goes up before the file names are made, so the first plate saves plate-1-scene.jpg
    // and plate-1-closeup.jpg. An exception cannot leave a Qt slot, so it is kept in problem and
    // the loop is ended; it is rethrown after exec returns.
    const auto showPlate = [&](const PlateEvent& e) {
        try {
            ++plates;
            out << "plate " << Quoted(Shown(e.number)) << " colour " << Quoted(Shown(e.color))
                << " from " << Shown(e.ip) << ":";
            const auto picture = [&](const char* what, const QByteArray& bytes,
                                     const char* suffix) {
                out << " " << what << " ";
                // An empty picture is printed as "none" and no file is written.
                if (bytes.isEmpty()) {
                    out << "none";
                    return;
                }
                const QString name = QStringLiteral("plate-%1-%2.jpg").arg(plates).arg(suffix);
                out << bytes.size() << " bytes saved to "
                    << SavePicture(o.out, name, bytes).toStdString();
            };
            picture("scene", e.picture, "scene");
            out << ",";
            picture("close-up", e.closeUp, "closeup");
            out << '\n';
            Flush(out);
        } catch (const std::exception& error) {
            problem = error.what();
            app.quit();
        }
    };
    // Plates that come before the trigger's answer is printed follow it, as they follow the call.
    bool holdPlates = true;
    std::vector<PlateEvent> held;
    QObject::connect(camera, &Camera::Plate, &app, [&](const PlateEvent& e) {
        if (holdPlates) {
            held.push_back(e);
        } else {
            showPlate(e);
        }
    });
    // Bytes from the line are printed as receive lines as soon as they come.
    QObject::connect(line, &ByteLine::Received, &app,
                     [&](const QString& ip, const QByteArray& block) {
                         out << ReceiveLine(ip.toStdString(), AsByteView(block)) << '\n';
                     });
    std::optional<QString> lost;
    // Only the first Lost status is kept and ends the loop; later status changes are ignored.
    QObject::connect(line, &ByteLine::StatusChanged, &app, [&] {
        if (!lost && line->status().state == LinkState::Lost) {
            lost = line->status().reason;
            app.quit();
        }
    });

    // Opening and configuring both report as "connect", so a failure in either reads "connect
    // failed on LINK".
    await("connect", [&](Done done) { line->Open(o.ip, std::move(done)); });
    await("connect", [&](Done done) { camera->Configure(1, 1, std::move(done)); });
    out << "connected to " << Shown(o.ip) << ": handle " << line->handle() << '\n';
    Flush(out);

    // A given --wait is used for every action; without it the wait is 3000 ms for trigger and 500
    // ms for connect and capture.
    std::int32_t waitMs = o.waitMs.value_or(500);
    if (o.action == "trigger") {
        waitMs = o.waitMs.value_or(3000);
        await("trigger", [&](Done done) { camera->RequestRecognition(std::move(done)); });
        // The report of the picture call is read after the awaited call has answered, so it
        // describes this trigger.
        const PluginCamera::PictureCallReport& answer = line->lastPictureCall();
        out << "trigger: status " << int{answer.status} << ", number "
            << Quoted(Shown(answer.number)) << ", colour " << Quoted(Shown(answer.color))
            << ", picture " << answer.length << " bytes\n";
    } else if (o.action == "capture") {
        QByteArray jpeg;
        await("capture", [&](Done done) {
            camera->Snapshot(
                [&jpeg, done = std::move(done)](const Outcome& outcome, const QByteArray& bytes) {
                    jpeg = bytes;
                    done(outcome);
                });
        });
        out << "capture: status " << int{line->lastPictureCall().status} << ", "
            << line->lastPictureCall().length << " bytes";
        if (!jpeg.isEmpty()) {
            out << " saved to "
                << SavePicture(o.out, QStringLiteral("snapshot.jpg"), jpeg).toStdString();
        } else {
            out << ", no snapshot";
        }
        out << '\n';
    }
    Flush(out);
    // Plates held during the trigger are printed after its answer line, in the order they came,
    // and later ones are printed as they arrive.
    holdPlates = false;
    for (const PlateEvent& e : held) {
        showPlate(e);
    }
    // The timer ends the loop after waitMs, unless a write failure or a lost link ends it sooner.
    QTimer::singleShot(waitMs, &app, &QCoreApplication::quit);
    app.exec();
    // A failed write of a plate line is reported before a lost link, and either one ends the
    // command before disconnecting.
    if (!problem.empty()) {
        throw std::runtime_error(problem);
    }
    if (lost) {
        throw std::runtime_error("lost " + o.linkText + ": " + lost->toStdString());
    }
    // A trigger with no plate is only noted in the output: the exit status stays ExitDone.
    if (o.action == "trigger" && plates == 0) {
        out << "no plate event within " << waitMs << " ms\n";
    }
    // Disconnecting is awaited like the other calls, so a failed close also ends with a runtime
    // error.
    await("disconnect", [&](Done done) { line->Close(std::move(done)); });
    out << "disconnected\n";
    Flush(out);
    return ExitDone;
}

} // namespace

// The two synopsis forms are --link with --ip, or --site with --lane, which fills both from the
// site file.
const Subcommand CameraSubcommand = {
    "camera",
    {"camera --link plugin:PATH[,CONFIG] --ip IP [--plugin-timeout S] [--wait MS] [--out DIR] "
     "connect|trigger|capture",
     "camera --site FILE --lane NAME [--plugin-timeout S] [--wait MS] [--out DIR] "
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
        SiteOption,
        LaneOption,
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
