// "lanectl send" and the line addresses shared with "lanectl sim".
#include "tools/LinkCommands.h"
#include "tools/SiteLane.h"

#include "camera/QtBytes.h"
#include "camera/links/CameraLinks.h"
#include "camera/links/DeviceLink.h"
#include "camera/plugin/PluginCamera.h"
#include "console/Translations.h"
#include "options/NumberRules.h"
#include "protocol/LogLines.h"
#include "tools/Arguments.h"
#include "tools/BuildCommand.h"
#include "tools/FrameReports.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace parklane::lanectl {

namespace {

// The line as --link names it: "tcp:127.0.0.1:4001", "serial:/dev/ttyUSB0", "plugin:./cam.so".
std::string LinkText(const LineAddress& a) {
    switch (a.kind) {
    case LineAddress::Kind::Tcp:
        return "tcp:" + a.host + ":" + std::to_string(a.port);
    case LineAddress::Kind::Plugin:
        return "plugin:" + a.plugin;
    default:
        return "serial:" + a.device;
    }
}

// A failure of the line, in lanectl's words: what was being done, the line, the reason. A
// plugin's own message is what the integrator needs to see, so it is kept whole.
[[noreturn]] void LineFailed(const std::string& what, const LineAddress& a, const CameraError& e,
                             const std::string& when = "") {
    throw std::runtime_error(what + " " + LinkText(a) + when +
                             (a.kind == LineAddress::Kind::Plugin ? ": " + std::string(e.what())
                                                                  : SystemReason(e.what())));
}

// QCoreApplication wants argc and argv that outlive it.
int AppArgc = 1;
char AppName[] = "lanectl";
char* AppArgv[] = {AppName, nullptr};

} // namespace

// The link layer speaks to the console's operator in Chinese and quotes the system's own reason
// ("Connection refused") after its last ": ". lanectl says in English what failed and keeps
// only that reason, the run of plain ASCII text the quote starts with; none when there is none.
std::string SystemReason(const std::string& linkText) {
    const std::size_t colon = linkText.rfind(": ");
    const std::string quoted = colon == std::string::npos ? linkText : linkText.substr(colon + 2);
    std::size_t end = 0;
    while (end < quoted.size() && quoted[end] >= 0x20 && quoted[end] < 0x7F) {
        ++end;
    }
    std::string reason = quoted.substr(0, end);
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason.empty() ? "" : ": " + reason;
}

void SpeakEnglish(QCoreApplication& app) {
    // Without the translation the texts stay as they are, and SystemReason keeps what it can.
    (void)InstallTranslations(app, ConsoleLanguage::English);
}

LineAddress ParseLineAddress(const std::string& text, bool allowHostless) {
    if (text.rfind("tcp:", 0) != 0 && text.rfind("serial:", 0) != 0 &&
        text.rfind("plugin:", 0) != 0) {
        throw UsageError(
            "unknown link '" + EscapedForMessage(text) +
            "': use tcp:HOST:PORT, serial:DEVICE[,BAUD[,8N1]] or plugin:PATH[,CONFIG]");
    }
    LineAddress a;
    try {
        a = ParseLinkAddress(text, {.allowHost = true, .allowAnyPort = allowHostless});
    } catch (const LinkAddressError& e) {
        throw UsageError(e.what());
    }
    if (a.kind == LineAddress::Kind::Tcp && a.host.empty()) {
        if (!allowHostless) {
            throw UsageError("link " + EscapedForMessage(text) +
                             " needs a host and a port: tcp:HOST:PORT");
        }
        a.host = "127.0.0.1";
    }
    return a;
}

std::chrono::milliseconds ParsePluginTimeout(std::string_view seconds) {
    return std::chrono::milliseconds(std::llround(
        ParseNumberArgument(seconds, rules::PluginCallSeconds, "--plugin-timeout") * 1000.0));
}

Outcome AwaitAnswer(const std::function<void(Done)>& request, std::chrono::milliseconds limit) {
    // Shared with the answer, which may come after the wait has given up.
    auto answer = std::make_shared<std::optional<Outcome>>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    request([answer, waiting](const Outcome& outcome) {
        *answer = outcome;
        if (waiting) {
            waiting->quit();
        }
    });
    if (!answer->has_value()) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!answer->has_value()) {
        return Outcome::Failed(QStringLiteral("no answer within %1 s").arg(limit.count() / 1000.0));
    }
    return **answer;
}

std::chrono::milliseconds AnswerLimit(const std::optional<std::chrono::milliseconds>& callTimeout) {
    // Opening a plugin is two calls (loading it, connecting); the host's end is then known too.
    return 3 * callTimeout.value_or(DefaultPluginCallTimeout) + std::chrono::seconds(5);
}

namespace {

// The arguments of a build form sent to a lane of a site: the form must suit the lane's system,
// and a controller form's ADDRESS "-" is the lane's controller address.
std::vector<std::string> LaneBuildArguments(const SiteLane& lane, std::string_view name,
                                            Args args) {
    const bool controller = name == "controller" || name.ends_with("-controller");
    const bool standard = lane.system == SystemType::Standard;
    if (controller != standard) {
        throw UsageError("lane \"" + lane.name + "\" is a " +
                         (standard ? "standard car park (controller frames)"
                                   : "simple car park (direct frames)") +
                         "; build " + std::string(name) + " does not suit it");
    }
    std::vector<std::string> given(args.begin(), args.end());
    if (controller && !given.empty() && given[0] == "-") {
        given[0] = std::to_string(lane.address);
    }
    return given;
}

int RunSend(Args args, std::ostream& out) {
    std::string link;
    std::string cameraIp;
    SiteLaneOptions siteLane;
    std::int32_t waitMs = 500;
    LinkOptions options;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        RequireOption(SendSubcommand, args[i]);
        if (i + 1 >= args.size()) {
            throw UsageError(args[i] + " needs a value");
        }
        if (TakeSiteLaneOption(args[i], args[i + 1], siteLane)) {
            ++i;
        } else if (args[i] == "--link") {
            link = args[++i];
        } else if (args[i] == "--wait") {
            waitMs = static_cast<std::int32_t>(
                ParseNumberArgument(args[++i], rules::WaitMilliseconds, "--wait"));
        } else if (args[i] == "--ip") {
            cameraIp = args[++i];
        } else if (args[i] == "--plugin-timeout") {
            options.pluginCallTimeout = ParsePluginTimeout(args[++i]);
        } else {
            throw UsageError("unknown option " + Quoted(args[i]));
        }
    }
    std::optional<SiteLane> lane;
    if (siteLane.given()) {
        lane = RequireSiteLane(siteLane, !link.empty() || !cameraIp.empty());
        cameraIp = lane->camera;
    } else if (link.empty()) {
        throw UsageError("missing --link tcp:HOST:PORT or --link serial:DEVICE[,BAUD]");
    }
    const LineAddress address = lane ? LaneLineAddress(*lane) : ParseLineAddress(link, false);
    if (lane && address.kind == LineAddress::Kind::Virtual) {
        throw UsageError("lane \"" + lane->name +
                         "\" is on the virtual camera, which lives in the console; send needs a "
                         "real line");
    }
    const bool plugin = address.kind == LineAddress::Kind::Plugin;
    if (plugin && cameraIp.empty()) {
        throw UsageError("a plugin link needs --ip, the camera's address");
    }
    const Args rest = args.subspan(i);
    Bytes frame;
    if (!rest.empty() && rest[0] == "build") {
        if (rest.size() < 2) {
            throw UsageError("missing NAME after build; lanectl build --help lists the forms");
        }
        if (lane) {
            const std::vector<std::string> built =
                LaneBuildArguments(*lane, rest[1], rest.subspan(2));
            frame = BuildFrameFromArguments(rest[1], built);
        } else {
            frame = BuildFrameFromArguments(rest[1], rest.subspan(2));
        }
    } else {
        if (rest.empty()) {
            throw UsageError("missing HEX... or build NAME ARG...");
        }
        frame = ParseHexArguments(rest);
    }

    QCoreApplication app(AppArgc, AppArgv);
    SpeakEnglish(app);
    // The line is built as the console builds it; the label of its receive lines is the host or
    // the device.
    const std::unique_ptr<ByteLine> built = CreateLaneLink(address, options);
    ByteLine* line = built.get();
    const std::chrono::milliseconds limit = AnswerLimit(options.pluginCallTimeout);
    const QString ip =
        QString::fromStdString(plugin                                   ? cameraIp
                               : address.kind == LineAddress::Kind::Tcp ? address.host
                                                                        : address.device);
    std::size_t blocks = 0;
    std::string outputFailure;
    // Blocks that come before the send is answered are printed after the frame's own line, as
    // they follow it on the line.
    bool frameShown = false;
    std::vector<std::pair<QString, QByteArray>> early;
    const auto show = [&](const QString& from, const QByteArray& block) {
        ++blocks;
        const ByteView bytes = AsByteView(block);
        out << ReceiveLine(from.toStdString(), bytes) << '\n';
        if (const std::string decoded = ReplySummaryLine(CheckReply(bytes)); !decoded.empty()) {
            out << "  " << decoded << '\n';
        }
        outputFailure = FlushOutput(out);
        if (!outputFailure.empty()) {
            app.quit();
        }
    };
    QObject::connect(line, &ByteLine::Received, &app,
                     [&](const QString& from, const QByteArray& block) {
                         if (frameShown) {
                             show(from, block);
                         } else {
                             early.emplace_back(from, block);
                         }
                     });
    try {
        const Outcome opened =
            AwaitAnswer([&](Done done) { line->Open(ip, std::move(done)); }, limit);
        if (!opened.ok()) {
            throw CameraError(opened.failure());
        }
        // A TCP line opens in the background: wait until it is open or has failed once.
        QEventLoop opening;
        QObject::connect(line, &ByteLine::StatusChanged, &opening, [&] {
            if (line->status().state != LinkState::Connecting) {
                opening.quit();
            }
        });
        if (line->status().state == LinkState::Connecting) {
            opening.exec();
        }
        if (line->status().state != LinkState::Open) {
            throw CameraError(line->status().reason);
        }
    } catch (const CameraError& e) {
        LineFailed("cannot open", address, e);
    }
    // A line that is lost while we listen may lose replies with it: that is a failure, not a
    // quiet line.
    std::optional<QString> lost;
    QObject::connect(line, &ByteLine::StatusChanged, &app, [&] {
        const LinkStatus status = line->status();
        if (!lost && status.state != LinkState::Open) {
            lost = status.reason;
            app.quit();
        }
    });
    const Outcome sent =
        AwaitAnswer([&](Done done) { line->Send(ToQByteArray(frame), std::move(done)); }, limit);
    if (!sent.ok()) {
        LineFailed("cannot send on", address, CameraError(sent.failure()));
    }
    out << HexLogLine(frame) << '\n';
    if (const std::string failure = FlushOutput(out); !failure.empty()) {
        throw OutputError(failure);
    }
    frameShown = true;
    for (const auto& [from, block] : early) {
        show(from, block);
    }
    QTimer::singleShot(waitMs, &app, &QCoreApplication::quit);
    app.exec();
    if (!outputFailure.empty()) {
        throw OutputError(outputFailure);
    }
    if (lost) {
        LineFailed("lost the line", address, CameraError(*lost), " while waiting for replies");
    }
    if (blocks == 0) {
        out << "nothing received within " << waitMs << " ms\n";
        if (const std::string failure = FlushOutput(out); !failure.empty()) {
            throw OutputError(failure);
        }
    }
    AwaitAnswer([&](Done done) { line->Close(std::move(done)); }, limit);
    return ExitDone;
}

} // namespace

const Subcommand SendSubcommand = {
    "send",
    {"send --link tcp:HOST:PORT|serial:DEVICE[,BAUD] [--wait MS] HEX...",
     "send --link plugin:PATH[,CONFIG] --ip IP [--plugin-timeout S] [--wait MS] HEX...",
     "send --link L [--wait MS] build NAME ARG...",
     "send --site FILE --lane NAME [--wait MS] HEX...|build NAME ARG..."},
    "sends one frame on a real line, prints its log line, then every block received within MS "
    "milliseconds (default 500) as a receive line, decoded when it is a reply; exit 1 when the "
    "line fails",
    RunSend,
    true,
    "Exit status 1 when the line cannot be opened, fails, or is lost while listening.\n",
    nullptr,
    {
        {"link", "LINK",
         "tcp:HOST:PORT, a serial device server's raw TCP port; serial:DEVICE[,BAUD], a local "
         "serial port, 8N1, 9600 baud unless BAUD (1 to 4000000) says otherwise; or "
         "plugin:PATH[,CONFIG] with --ip, a camera plugin run in its host, the frame going out on "
         "the camera's pass-through serial port."},
        {"ip", "IP", "the camera's address, which a plugin link connects to."},
        SiteOption,
        {"lane", "NAME",
         "the lane of the --site file, by name. A build form must suit the lane's system "
         "(controller frames for a standard car park, direct frames for a simple one); a "
         "controller form's ADDRESS - is the lane's controller address."},
        PluginTimeoutOption,
        {"wait", "MS",
         "how long to listen for replies, 0 to 3600000 ms (default 500). When nothing comes back, "
         "a last line says \"nothing received within MS ms\"."},
    },
};

} // namespace parklane::lanectl
