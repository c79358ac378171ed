// "lanectl discover": a WS-Discovery Probe (multicast, or directed to an address or a range),
// then each camera that answered is asked for its device, profiles, stream addresses and clock.
#include "tools/DiscoverCommand.h"
#include "camera/discovery/CameraDiscovery.h"
#include "camera/discovery/CameraQuery.h"
#include "options/NumberRules.h"
#include "tools/Arguments.h"

#include <QCoreApplication>
#include <QFile>

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <ostream>

namespace parklane::lanectl {

namespace {

using namespace parklane::discovery;
using Json = nlohmann::ordered_json;

// QCoreApplication keeps references to argc and argv for its whole life, so these live at
// namespace scope; the one-entry list keeps the subcommand's own arguments away from Qt.
int AppArgc = 1;
char AppName[] = "lanectl";
char* AppArgv[] = {AppName, nullptr};

// What ReadOptions gathers: the Probe's settings, the credentials every camera query is given, and
// whether each camera is printed as JSON.
struct DiscoverOptions {
    DiscoverySettings settings;
    Credentials credentials;
    bool json = false;
};

// Text from a camera or the network is escaped before it goes into a printed line or an error
// message.
std::string Shown(const QString& text) {
    return EscapedForMessage(text.toStdString());
}

// A file that cannot be opened is a usage error naming the path and the system's reason; at most
// 4096 bytes are read, so a longer first line is cut there.
QString ReadPasswordFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw UsageError("--password-file " + Quoted(path) + ": " +
                         file.errorString().toStdString());
    }
    // The first line, without its line end: the file may be written by an editor or echo.
    QByteArray line = file.read(4096);
    // With no '\n' in what was read, everything read is kept; a CR LF ending also loses its CR
    // just below.
    if (const qsizetype end = line.indexOf('\n'); end >= 0) {
        line.truncate(end);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return QString::fromUtf8(line);
}

// Every option but --json takes the next argument as its value; the final else takes any other
// option RequireOption let through as --password-file, so new options need their own branch here.
DiscoverOptions ReadOptions(Args args) {
    DiscoverOptions o;
    std::optional<std::string> passwordFile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        RequireOption(DiscoverSubcommand, option);
        if (option == "--json") {
            o.json = true;
            continue;
        }
        // The value is consumed by advancing i, so it is never checked as an option itself.
        if (i + 1 >= args.size()) {
            throw UsageError(option + " needs a value");
        }
        const std::string& value = args[++i];
        if (option == "--to") {
            QString error;
            // ParseTargets gives an empty result on failure and puts the reason in error, which
            // follows "--to " in the message.
            o.settings.direct = ParseTargets(QString::fromStdString(value), &error);
            if (!o.settings.direct) {
                throw UsageError("--to " + error.toStdString());
            }
        } else if (option == "--interface") {
            o.settings.interfaceName = QString::fromStdString(value);
        } else if (option == "--seconds") {
            bool ok = false;
            const double seconds = QString::fromStdString(value).toDouble(&ok);
            // The negated range test also rejects NaN, since every comparison with NaN is false.
            if (!ok || !(seconds >= 0.1 && seconds <= 60)) {
                throw UsageError("--seconds " + Quoted(value) + ": use 0.1 to 60");
            }
            // Seconds become whole milliseconds, truncated toward zero: "2.5" gives 2500 ms.
            o.settings.duration = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        } else if (option == "--user") {
            o.credentials.user = QString::fromStdString(value);
        } else {
            passwordFile = value;
        }
    }
    // Checked after the loop, so the clash is caught whichever of the two options comes first.
    if (o.settings.direct && !o.settings.interfaceName.isEmpty()) {
        throw UsageError("--interface is for the multicast Probe, not with --to");
    }
    // The file is read only after every option is seen, so --user may follow --password-file; a
    // password with no user is refused.
    if (passwordFile) {
        if (o.credentials.user.isEmpty()) {
            throw UsageError("--password-file needs --user");
        }
        o.credentials.password = ReadPasswordFile(*passwordFile);
    }
    return o;
}

// Missing values stay visible as JSON null: a clock offset the camera did not give, and the error
// of a camera that answered; a profile's error is always present, empty when its stream address
// was found.
Json ToJson(const DiscoveredCamera& camera, const CameraReport& report) {
    Json profiles = Json::array();
    for (const MediaProfile& p : report.profiles) {
        profiles.push_back({{"token", p.token.toStdString()},
                            {"name", p.name.toStdString()},
                            {"encoding", p.encoding.toStdString()},
                            {"width", p.width},
                            {"height", p.height},
                            {"frameRate", p.frameRate},
                            {"videoTemplate", p.streamUri.toStdString()},
                            {"error", p.streamError.toStdString()}});
    }
    Json xaddrs = Json::array();
    for (const QString& x : camera.match.xaddrs) {
        xaddrs.push_back(x.toStdString());
    }
    Json scopes = Json::array();
    for (const QString& s : camera.match.scopes) {
        scopes.push_back(s.toStdString());
    }
    Json refused = Json::array();
    for (const QString& r : report.refused) {
        refused.push_back(r.toStdString());
    }
    return {{"address", camera.address.toString().toStdString()},
            {"interface", camera.interfaceName.toStdString()},
            {"endpoint", camera.match.endpoint.toStdString()},
            {"name", camera.match.name.toStdString()},
            {"hardware", camera.match.hardware.toStdString()},
            {"location", camera.match.location.toStdString()},
            {"xaddrs", xaddrs},
            {"scopes", scopes},
            {"manufacturer", report.device.manufacturer.toStdString()},
            {"model", report.device.model.toStdString()},
            {"firmware", report.device.firmware.toStdString()},
            {"serial", report.device.serial.toStdString()},
            {"hardwareId", report.device.hardwareId.toStdString()},
            {"clockOffsetSeconds",
             report.clockOffsetSeconds ? Json(*report.clockOffsetSeconds) : Json(nullptr)},
            {"clockOff", report.clockOff()},
            {"profiles", profiles},
            {"error", report.answered() ? Json(nullptr) : Json(report.error.toStdString())},
            {"refused", refused}};
}

// Empty interface, name and location are left out; a camera whose query failed shows only what the
// Probe gave and its error.
std::string ToLine(const DiscoveredCamera& camera, const CameraReport& report) {
    std::string line = camera.address.toString().toStdString();
    if (!camera.interfaceName.isEmpty()) {
        line += " on " + Shown(camera.interfaceName);
    }
    if (!camera.match.name.isEmpty()) {
        line += " " + Quoted(Shown(camera.match.name));
    }
    if (!camera.match.location.isEmpty()) {
        line += " at " + Quoted(Shown(camera.match.location));
    }
    if (!report.answered()) {
        return line + ": " + Shown(report.error);
    }
    const DeviceInformation& d = report.device;
    line += ": " + Shown(d.manufacturer) + " " + Shown(d.model) + ", firmware " +
            Shown(d.firmware) + ", serial " + Shown(d.serial);
    // Positive offsets get an explicit "+", negative ones carry to_string's own "-", and zero has
    // no sign; "(off)" follows when clockOff() holds.
    if (report.clockOffsetSeconds) {
        line += ", clock " + std::string(*report.clockOffsetSeconds > 0 ? "+" : "") +
                std::to_string(*report.clockOffsetSeconds) + " s" +
                (report.clockOff() ? " (off)" : "");
    } else {
        line += ", clock unknown";
    }
    for (const MediaProfile& p : report.profiles) {
        // A profile without a stream address shows its error in parentheses where the address
        // would be.
        line += "; " + Shown(p.token) + " " + Shown(p.encoding) + " " + std::to_string(p.width) +
                "x" + std::to_string(p.height) + " " + std::to_string(p.frameRate) + " fps " +
                (p.streamUri.isEmpty() ? "(" + Shown(p.streamError) + ")" : Shown(p.streamUri));
    }
    return line;
}

// Options are read before the QCoreApplication exists, so usage errors leave before any network
// work; the event loop runs until discovery has finished and every started query has reported.
int RunDiscover(Args args, std::ostream& out) {
    const DiscoverOptions o = ReadOptions(args);
    QCoreApplication app(AppArgc, AppArgv);
    CameraDiscovery discovery;
    int found = 0;
    int pending = 0;
    bool listening = true;
    std::string problem;
    // Both the discovery's Finished and each query's Finished call this, so whichever comes last
    // ends the loop; quitting early on only one of them would drop cameras still being asked.
    const auto maybeQuit = [&] {
        if (!listening && pending == 0) {
            app.quit();
        }
    };
    // found counts every camera the Probe reported, whether or not its query later succeeds; it
    // alone decides the exit status.
    QObject::connect(&discovery, &CameraDiscovery::Found, &app, [&](const DiscoveredCamera& c) {
        ++found;
        ++pending;
        // The first service address that passed the checks; each is the same device.
        auto* query = new CameraQuery(
            c.address, QUrl(c.match.xaddrs.front()),
            {.credentials = o.credentials, .timeout = std::chrono::milliseconds(5000)}, &app);
        // c is captured by value because the signal's reference is gone by the time the query
        // finishes; deleteLater is used because the query is still emitting this signal, and a
        // query left unfinished is deleted with app.
        QObject::connect(query, &CameraQuery::Finished, &app, [&, c, query](const CameraReport& r) {
            query->deleteLater();
            --pending;
            if (o.json) {
                out << ToJson(c, r).dump() << '\n';
            } else {
                out << ToLine(c, r) << '\n';
            }
            // Only the first write failure is kept; the loop is stopped at once and the failure is
            // thrown as an OutputError after exec returns.
            if (const std::string failure = FlushOutput(out); !failure.empty() && problem.empty()) {
                problem = failure;
                app.quit();
            }
            maybeQuit();
        });
        query->Start();
    });
    // Refused replies are only reported on standard error; they neither count as found nor change
    // the exit status.
    QObject::connect(&discovery, &CameraDiscovery::Refused, &app,
                     [](const QString& from, const QString& why) {
                         std::cerr << "lanectl: discover: refused a reply from " << Shown(from)
                                   << ": " << Shown(why) << '\n';
                     });
    // A discovery error is printed but not thrown; cameras already found are still queried and
    // printed before the loop ends.
    QObject::connect(&discovery, &CameraDiscovery::Finished, &app, [&](const QString& error) {
        listening = false;
        if (!error.isEmpty()) {
            std::cerr << "lanectl: discover: " << error.toStdString() << '\n';
        }
        maybeQuit();
    });
    // Every connection is made before Start, so signals emitted from Start onward already reach
    // the handlers.
    discovery.Start(o.settings);
    app.exec();
    if (!problem.empty()) {
        throw OutputError(problem);
    }
    // ExitNegative only when no camera answered the Probe; a camera whose queries all failed still
    // makes this ExitDone.
    return found > 0 ? ExitDone : ExitNegative;
}

} // namespace

// The help texts repeat limits enforced elsewhere: 0.1 to 60 seconds in ReadOptions, and the 5 s
// per-camera timeout given to each CameraQuery in RunDiscover.
const Subcommand DiscoverSubcommand = {
    "discover",
    {"discover [--to ADDRESS|RANGE] [--interface IF] [--seconds S] [--user U] "
     "[--password-file F] [--json]"},
    "finds the ONVIF cameras on the network and prints one line (or one JSON object) per camera "
    "as it answers: its address and interface, name, maker, model, firmware, serial, its clock's "
    "offset from this PC's UTC, and each profile's RTSP address as a --video template; exit 1 "
    "when no camera answered the Probe",
    RunDiscover,
    true,
    "Replies that are refused (too large, not XML, a document type declaration, a service "
    "address that is not http(s) or points elsewhere than the replying host) are said on "
    "standard error.\n",
    nullptr,
    {
        {"to", "ADDRESS|RANGE",
         "a directed Probe instead of multicast, for networks where multicast does not pass: "
         "192.168.1.64, 192.168.1.64:3702, 192.168.1.10-50, 192.168.1.10-192.168.2.20 or "
         "192.168.1.0/24 (at most 1024 addresses)."},
        {"interface", "IF",
         "the multicast Probe only on this interface (default every IPv4 interface that is up)."},
        {"seconds", "S",
         "how long to gather replies, 0.1 to 60 (default 2); each camera is then asked for at "
         "most 5 s more."},
        {"user", "U", "the camera's user name, for the WS-UsernameToken and HTTP digests."},
        {"password-file", "F",
         "the file whose first line is the camera's password; it is sent only as a digest, never "
         "as plain text over http."},
        {"json", nullptr, "one JSON object per camera instead of a line."},
    },
};

} // namespace parklane::lanectl
