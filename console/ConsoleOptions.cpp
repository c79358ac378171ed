// The console's option table and its one parser, over Qt's command-line parser, whose error
// texts ("Unknown option 'x'.") the console has always given.
#include "console/ConsoleOptions.h"

#include "camera/stream/StreamAddress.h"
#include "fleet/MqttAddress.h"
#include "options/NumberRules.h"
#include "version/Version.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <exception>
#include <string_view>

#ifndef PARKLANE_WIRESHARK_PLUGIN_DIR
// The folder named in the help text of --record, unless the build defines its own.
#define PARKLANE_WIRESHARK_PLUGIN_DIR "/usr/lib/wireshark/plugins"
#endif

namespace parklane {

namespace {

// The console's options in help order. Each row holds the name, the value's name (null for a
// flag), the help text, the short name and whether it is hidden. --help-man is hidden from --help
// but is still known to the parser.
constexpr OptionInfo ConsoleOptionList[] = {
    {"help", nullptr, "Prints these options.", "h"},
    {"help-all", nullptr, "Prints these options and Qt's own."},
    {"version", nullptr, "Prints the version.", "v"},
    {"link", "LINK",
     "The camera to work with: virtual (a built-in camera and lane), tcp[:PORT] (a serial device "
     "server at the typed IP, port 4001 by default), serial:DEVICE[,BAUD[,8N1]] (a local serial "
     "port, 9600 baud 8N1 by default) or plugin:PATH[,CONFIG] (a camera plugin library, run in a "
     "host process of its own; CONFIG is handed to it). Overrides, for this run, the link chosen "
     "in the window (\"连接方式\"), which is remembered; virtual when none is."},
    {"picture-dir", "DIR", "Folder for the picture files (default: your home folder)."},
    {"car-interval", "SECONDS",
     "Seconds between cars arriving at the virtual camera; 0 turns them off."},
    {"video", "TEMPLATE",
     "Play this stream in the video box: rtsp://… (TCP; add ?transport=udp for UDP), http://… "
     "(MJPEG) or a local file; {ip} stands for the typed camera IP, e.g. "
     "rtsp://{ip}:554/stream1."},
    {"verbose", nullptr, "Report the video stream's state on stderr."},
    {"record", "PATH",
     "Record every log line, as it is appended, to a pcapng capture file at PATH (Wireshark shows "
     "it through the lane dissector, installed as " PARKLANE_WIRESHARK_PLUGIN_DIR
     "/parklane.lua)."},
    {"journal", "PATH",
     "Keep every plate event, with its pictures, in the plate journal at PATH (created when "
     "missing; the pictures go to PATH.pictures). Also in the window: \"车牌记录…\"."},
    {"mqtt", "URL",
     "Publish every plate and the lane's state to an MQTT broker for remote monitoring: "
     "mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (TLS, the broker's certificate checked; ports "
     "1883 and 8883 by default), with the broker's user name and an at sign before HOST when it "
     "asks for a login. Each message waits in a durable outbox (the "
     "journal's file with --journal, else parklane/mqtt-outbox.sqlite in your data folder) until "
     "the broker has acknowledged it, and is sent after a restart when it had not been."},
    {"monitor", "URL",
     "Open a read-only monitor instead of a lane: every site and lane that publishes to the "
     "MQTT broker at URL (the same forms as --mqtt, with --mqtt-password-file and --mqtt-ca), "
     "as tiles grouped by site. It sends nothing to any lane."},
    {"monitor-quiet", "MINUTES",
     "How long the monitor waits for word of a lane before its tile turns red as gone quiet, "
     "0.01 to 10080 minutes (default: the time chosen in the window's \"远程监控\" settings, else "
     "10). For --monitor and for the monitor opened from the window's menu."},
    {"mqtt-site", "NAME",
     "The site's name in the topics parklane/SITE/LANE/... (default: the site file's name, "
     "else this computer's name)."},
    {"mqtt-lane", "NAME", "The lane's name in the topics (default: lane)."},
    {"mqtt-client-id", "ID",
     "The console's client identifier at the broker (default: one made "
     "at each start)."},
    {"mqtt-password-file", "F",
     "The file whose first line is the broker's password for the user of --mqtt; without it "
     "the password is taken from the system's secret store (\"远程监控\" in the window keeps it "
     "there). Never give it on the command line."},
    {"mqtt-ca", "FILE",
     "The CA certificate (PEM) that signed the broker's certificate, for mqtts:// (default: the "
     "system's CAs)."},
    {"mqtt-pictures", nullptr,
     "Publish each plate's pictures too, as messages of their own (.../picture/SHA256)."},
    {"misread-rate", "R",
     "The share of plates, 0 to 1, that the virtual camera reads wrong, for rehearsing the "
     "journal's accuracy figures (default 0)."},
    {"plugin-timeout", "SECONDS",
     "Seconds a camera plugin may take over one call before its host is ended and the window "
     "says so, 0.1 to 3600 (default 5)."},
    {"connect", nullptr,
     "Connect to the camera at the window's IP as soon as the window opens, as \"连接\" does; "
     "with a site, every lane connects."},
    {"language", "LANG",
     "The window's language: zh_CN (Chinese, its own) or en (English, for integrators who read "
     "no Chinese), remembered for later runs (language= in ~/.config/parklane/parklane.ini); "
     "Chinese until another is given. The frames and the texts sent to the lane's devices are "
     "the same in every language."},
    {"site", "FILE",
     "Open the car park's site file (JSON: the site's name and its lanes, each with its camera, "
     "link, video, system and controller address): an overview of every lane and each lane's "
     "console in a tab of its own. The same as giving FILE alone. Without it, the site open last "
     "time is opened again, if any; else the console is one lane."},
    // The manual page's list of options is made from these tables at build time.
    {"help-man", nullptr, "Prints the manual page's OPTIONS section (roff).", nullptr, true},
};

// Qt's own options. The parser knows them but hides them; only --help-all lists them, through
// QtOptionsHelp, and the manual page writes them with one dash.
constexpr OptionInfo QtOptionList[] = {
    {"platform", "NAME[:OPTIONS]",
     "The window system plugin: xcb, wayland, offscreen, vnc, minimal, ..."},
    {"platformpluginpath", "PATH", "A folder to look for window system plugins in."},
    {"platformtheme", "THEME", "The platform theme to use."},
    {"plugin", "PLUGIN", "An extra plugin to load, such as an input device's."},
    {"display", "DISPLAY", "The X display to open (xcb)."},
    {"geometry", "GEOMETRY", "The window's size and place, as WIDTHxHEIGHT+X+Y (xcb)."},
    {"qwindowgeometry", "GEOMETRY", "The window's size and place, as WIDTHxHEIGHT+X+Y."},
    {"qwindowicon", "ICON", "An icon file for the window."},
    {"qwindowtitle", "TITLE", "A title for the window."},
    {"style", "STYLE", "The widget style, such as Fusion."},
    {"stylesheet", "FILE", "A style sheet file for the widgets."},
    {"reverse", nullptr, "Lays the window out from right to left."},
    {"session", "SESSION", "Restores the given session."},
    {"widgetcount", nullptr, "Prints at exit how many widgets were left undestroyed."},
    {"nograb", nullptr, "Never grabs the mouse or the keyboard."},
    {"dograb", nullptr, "Grabs the mouse and the keyboard even when running under a debugger."},
    {"qmljsdebugger", "ARGUMENTS", "Turns on the QML debugger (given as -qmljsdebugger=...)."},
};

// The short name, when there is one, goes first in the list of names.
QCommandLineOption ParserOption(const OptionInfo& info, bool hidden) {
    QStringList names;
    if (info.shortName != nullptr) {
        names << QString::fromLatin1(info.shortName);
    }
    names << QString::fromLatin1(info.name);
    QCommandLineOption option(names, QString::fromUtf8(info.help));
    // Without a value name the option is a flag; with one, the parser expects a value after it.
    if (info.value != nullptr) {
        option.setValueName(QString::fromLatin1(info.value));
    }
    if (hidden) {
        option.setFlags(QCommandLineOption::HiddenFromHelp);
    }
    return option;
}

QString QtOptionsHelp() {
    QString help = QStringLiteral("\nQt's own options (one dash or two):\n");
    for (const OptionInfo& option : QtOptionList) {
        QString name = QStringLiteral("  -") + QString::fromLatin1(option.name);
        if (option.value != nullptr) {
            name += QStringLiteral(" <%1>").arg(QString::fromLatin1(option.value));
        }
        // The name column is padded to 36 characters so the help texts line up. leftJustified does
        // not cut a longer name; it just pushes that help to the right.
        help += name.leftJustified(36) + QStringLiteral(" ") + QString::fromUtf8(option.help) +
                QStringLiteral("\n");
    }
    return help;
}

// A result that ends the run with this status and output; its options stay at their defaults.
ConsoleCommandLine Exit(int status, std::string output) {
    ConsoleCommandLine line;
    line.exitStatus = status;
    line.output = std::move(output);
    return line;
}

// Every command-line error ends with status 2.
ConsoleCommandLine Fail(const QString& text) {
    ConsoleCommandLine line;
    line.exitStatus = 2;
    // The text may echo what was typed: shown escaped, it cannot drive the terminal.
    line.error = EscapedForMessage(text.toStdString());
    return line;
}

// A number option read by its rule; the error names the option and the rule's range.
template <typename Rule>
std::optional<double> ReadNumber(const QCommandLineParser& parser, const char* name,
                                 const Rule& rule, QString& error) {
    const QString option = QString::fromLatin1(name);
    // Once a number option has failed, the later ones are not read, so the first error is the one
    // reported.
    if (!parser.isSet(option) || !error.isEmpty()) {
        return std::nullopt;
    }
    try {
        // The rule checks the text's form and range. The option is named "--car-interval" and so
        // on in the error text.
        return ParseNumber(parser.value(option).toStdString(), rule, std::string("--") + name);
    } catch (const NumberError& e) {
        error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

// The remote monitoring options, checked: an error's text, or empty.
QString ReadMqttOptions(const QCommandLineParser& parser, ConsoleOptions& options) {
    // --monitor opens a monitor instead of a lane, so it cannot be combined with --mqtt.
    const bool monitor = parser.isSet(QStringLiteral("monitor"));
    if (monitor && parser.isSet(QStringLiteral("mqtt"))) {
        return QStringLiteral("--monitor and --mqtt cannot go together");
    }
    const QString url = parser.value(QString::fromLatin1(monitor ? "monitor" : "mqtt"));
    // Without --mqtt the other mqtt options are refused, except that --monitor accepts
    // --mqtt-password-file and --mqtt-ca. So "--monitor URL --mqtt-ca ca.pem" is accepted, but
    // "--monitor URL --mqtt-site x" is not.
    if (!parser.isSet(QStringLiteral("mqtt"))) {
        for (const char* name : {"mqtt-site", "mqtt-lane", "mqtt-client-id", "mqtt-password-file",
                                 "mqtt-ca", "mqtt-pictures"}) {
            const bool monitorTakes = monitor && (std::string_view(name) == "mqtt-password-file" ||
                                                  std::string_view(name) == "mqtt-ca");
            if (parser.isSet(QString::fromLatin1(name)) && !monitorTakes) {
                return QStringLiteral("--%1 needs --mqtt").arg(QString::fromLatin1(name));
            }
        }
        // Neither --mqtt nor --monitor was given: there is nothing to read and no error.
        if (!monitor) {
            return {};
        }
    }
    try {
        // The address is only checked here; the parsed result is dropped and the URL text is kept.
        fleet::ParseMqttAddress(url.toStdString());
    } catch (const fleet::AddressError& error) {
        return QString::fromUtf8(error.what());
    }
    (monitor ? options.monitorUrl : options.mqttUrl) = url;
    // An option that was not given yields an empty text.
    options.mqttSite = parser.value(QStringLiteral("mqtt-site"));
    options.mqttLane = parser.value(QStringLiteral("mqtt-lane"));
    options.mqttClientId = parser.value(QStringLiteral("mqtt-client-id"));
    options.mqttPictures = parser.isSet(QStringLiteral("mqtt-pictures"));
    for (const auto& [name, path] : {std::pair{"mqtt-password-file", &options.mqttPasswordFile},
                                     std::pair{"mqtt-ca", &options.mqttCaFile}}) {
        if (!parser.isSet(QString::fromLatin1(name))) {
            continue;
        }
        const QFileInfo file(parser.value(QString::fromLatin1(name)));
        // Each file must exist and be readable when the options are parsed. It is stored as an
        // absolute path.
        if (!file.isFile() || !file.isReadable()) {
            return QStringLiteral("--%1 %2: no readable file")
                .arg(QString::fromLatin1(name), file.filePath());
        }
        *path = file.absoluteFilePath();
    }
    return {};
}

} // namespace

std::span<const OptionInfo> ConsoleOptionTable() {
    return ConsoleOptionList;
}

std::span<const OptionInfo> QtOptionTable() {
    return QtOptionList;
}

ConsoleCommandLine ParseConsoleCommandLine(const QStringList& givenArguments) {
    QStringList arguments = givenArguments;
    if (arguments.isEmpty()) {
        // An empty list gets a program name, because the parser takes the first argument as the
        // program.
        arguments << QStringLiteral("parklane");
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Console for commissioning and debugging a car-park lane with a "
                       "plate-recognition camera."));
    // Qt's options are written with one dash, like -platform: one-dash words are long options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionInfo& option : ConsoleOptionList) {
        // Only --help-man is hidden among the console options: it is parsed but left out of
        // --help.
        parser.addOption(ParserOption(option, option.hidden));
    }
    // Qt's options are known to the parser so that the arguments can be checked before the
    // application object exists; --help-all lists them.
    for (const OptionInfo& option : QtOptionList) {
        parser.addOption(ParserOption(option, true));
    }

    // Help answers even when other arguments are wrong, as before any check.
    const bool wantsHelpAll = arguments.contains(QStringLiteral("--help-all"));
    // Help is found by a plain search before parsing, so "--help --bogus" still prints help and
    // exits 0. --help-all also appends Qt's list.
    if (wantsHelpAll || arguments.contains(QStringLiteral("-h")) ||
        arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-?"))) {
        QString help = parser.helpText();
        // The placeholder becomes the name the program was run by, without its folder.
        help.replace(QStringLiteral("<executable_name>"), QFileInfo(arguments.first()).fileName());
        if (wantsHelpAll) {
            help += QtOptionsHelp();
        }
        return Exit(0, help.toStdString());
    }
    // --help-man is also found before parsing and prints the manual page's options section.
    if (arguments.contains(QStringLiteral("--help-man"))) {
        return Exit(0, ConsoleManPageOptions());
    }
    if (!parser.parse(arguments)) {
        return Fail(parser.errorText());
    }
    // --version is read only after a successful parse, so a bad argument beside it still fails.
    if (parser.isSet(QStringLiteral("version"))) {
        return Exit(0, std::string("parklane ") + VersionText() + "\n");
    }
    ConsoleOptions options;
    // The site file, given with --site or alone; one at most.
    QStringList sites = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("site"))) {
        // The value of --site goes in front of the positional arguments, so "--site a.json b.json"
        // fails on b.json.
        sites.prepend(parser.value(QStringLiteral("site")));
    }
    if (sites.size() > 1) {
        return Fail(QStringLiteral("unexpected argument %1").arg(sites[1]));
    }
    if (!sites.isEmpty()) {
        const QFileInfo site(sites.first());
        // isFile is false both for a folder and for a missing path, and both get this message.
        if (!site.isFile()) {
            return Fail(QStringLiteral("site file %1 does not exist").arg(site.filePath()));
        }
        // A site names each lane's link and video itself.
        for (const char* lane : {"link", "video"}) {
            if (parser.isSet(QString::fromLatin1(lane))) {
                return Fail(QStringLiteral("--%1 cannot go with a site file, which names each "
                                           "lane's own")
                                .arg(QString::fromLatin1(lane)));
            }
        }
        options.sitePath = site.absoluteFilePath();
    }
    if (parser.isSet(QStringLiteral("picture-dir"))) {
        const QFileInfo folder(parser.value(QStringLiteral("picture-dir")));
        // A missing path and a path that is not a folder get separate messages.
        if (!folder.exists()) {
            return Fail(QStringLiteral("picture folder %1 does not exist").arg(folder.filePath()));
        }
        if (!folder.isDir()) {
            return Fail(QStringLiteral("picture folder %1 is not a folder").arg(folder.filePath()));
        }
        options.pictureDir = folder.absoluteFilePath();
    }
    // One error text is shared by the four number options; after the first failure, the rest are
    // skipped.
    QString numberError;
    options.carIntervalSeconds =
        ReadNumber(parser, "car-interval", rules::CarIntervalSeconds, numberError);
    options.misreadRate = ReadNumber(parser, "misread-rate", rules::MisreadRate, numberError);
    options.monitorQuietMinutes =
        ReadNumber(parser, "monitor-quiet", rules::QuietMinutes, numberError);
    if (const auto seconds =
            ReadNumber(parser, "plugin-timeout", rules::PluginCallSeconds, numberError)) {
        // Seconds become whole milliseconds: 0.1 gives 100 ms.
        options.pluginCallTimeout = std::chrono::milliseconds(std::llround(1000.0 * *seconds));
    }
    if (!numberError.isEmpty()) {
        return Fail(numberError);
    }
    // What the journal holds is said in the window (opening it can wait on another program's
    // lock); only a path that can never be a journal is refused here.
    if (parser.isSet(QStringLiteral("journal"))) {
        const QFileInfo journal(parser.value(QStringLiteral("journal")));
        // An empty file name means the path ends in a slash, so "logs/" fails here, as does an
        // existing folder.
        if (journal.fileName().isEmpty() || journal.isDir()) {
            return Fail(QStringLiteral("journal %1 is a folder").arg(journal.filePath()));
        }
        // The journal's folder must exist; the journal file itself need not.
        if (!journal.absoluteDir().exists()) {
            return Fail(
                QStringLiteral("journal folder %1 does not exist").arg(journal.absolutePath()));
        }
        options.journalPath = journal.absoluteFilePath();
    }
    if (const QString problem = ReadMqttOptions(parser, options); !problem.isEmpty()) {
        return Fail(problem);
    }
    if (parser.isSet(QStringLiteral("link"))) {
        try {
            // The text of any std::exception from ParseLinkAddress becomes the error.
            options.link = ParseLinkAddress(parser.value(QStringLiteral("link")).toStdString());
        } catch (const std::exception& error) {
            return Fail(QString::fromUtf8(error.what()));
        }
    }
    if (parser.isSet(QStringLiteral("video"))) {
        const QString video = parser.value(QStringLiteral("video"));
        const std::string problem = CheckVideoTemplate(video.toStdString());
        // An empty problem text means the template is accepted.
        if (!problem.empty()) {
            return Fail(QStringLiteral("video %1: %2").arg(video, QString::fromStdString(problem)));
        }
        options.videoTemplate = video;
    }
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    // Without --record the path is empty.
    options.recordPath = parser.value(QStringLiteral("record"));
    options.connect = parser.isSet(QStringLiteral("connect"));
    if (parser.isSet(QStringLiteral("language"))) {
        const QString name = parser.value(QStringLiteral("language"));
        // An unknown name gives nothing and is refused just below.
        options.language = ParseConsoleLanguage(name);
        if (!options.language) {
            return Fail(QStringLiteral("language %1 is not known; give zh_CN or en").arg(name));
        }
    }
    // Kept for HasDisplay: the -platform value and whether -display was given.
    options.platform = parser.value(QStringLiteral("platform"));
    options.display = parser.isSet(QStringLiteral("display"));

    ConsoleCommandLine line;
    line.options = std::move(options);
    return line;
}

std::string ConsoleManPageOptions() {
    // The console's options come first, then Qt's, written with one dash.
    return ".SH OPTIONS\n" + ManPageOptionList(ConsoleOptionList) +
           ".SS Qt's own options\n"
           "Qt's options for the window system are accepted as well, written with one dash or "
           "two:\n" +
           ManPageOptionList(QtOptionList, "-");
}

bool HasDisplay(const ConsoleOptions& options) {
    // The platform list comes from -platform, or else from QT_QPA_PLATFORM. With no list, an X11
    // or Wayland display is enough. Otherwise xcb needs an X11 display, a name starting with
    // wayland needs a Wayland one, and any other name (offscreen, vnc, …) passes at once.
    const bool x11 = options.display || !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QString platforms =
        options.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : options.platform;
    if (platforms.trimmed().isEmpty()) {
        return x11 || wayland;
    }
    // Entries are separated by semicolons, each with options after a colon. The first entry that
    // can run decides: "wayland;xcb" with only DISPLAY set passes on xcb.
    for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("xcb")) {
            if (x11) {
                return true;
            }
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (wayland) {
                return true;
            }
        } else {
            return true;
        }
    }
    // Every entry needed a display that is absent.
    return false;
}

} // namespace parklane
