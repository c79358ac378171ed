// Starts the console: reads and checks the options, makes sure there is a display to open the
// window on, builds the camera link and opens the window. Everything up to the display check
// happens before the application object exists, so that help, the version and option errors
// answer on any terminal, and a missing display is one line instead of an abort.
#include "CameraLinks.h"
#include "ConsoleSeams.h"
#include "JournalControls.h"
#include "JournalMenu.h"
#include "LaneSession.h"
#include "LinkControls.h"
#include "NumberRules.h"
#include "StopSignals.h"
#include "StreamVideoLink.h"
#include "Version.h"
#include "utVideoStream.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {

int Fail(const QString& text) {
    // The text may echo what was typed: shown escaped, it cannot drive the terminal.
    std::fprintf(stderr, "parklane: %s\n", parklane::EscapedForMessage(text.toStdString()).c_str());
    return 2;
}

// Qt's own options, which the application object takes out of the arguments. They are known to
// the parser so that the arguments can be checked before that object exists, and --help-all
// lists them.
struct QtOption {
    const char* name;
    const char* valueName; // null for a switch
    const char* description;
};
constexpr QtOption QtOptions[] = {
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

void AddQtOptions(QCommandLineParser& parser) {
    for (const QtOption& option : QtOptions) {
        QCommandLineOption known(QString::fromLatin1(option.name),
                                 QString::fromLatin1(option.description));
        if (option.valueName) {
            known.setValueName(QString::fromLatin1(option.valueName));
        }
        known.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(known);
    }
}

QString QtOptionsHelp() {
    QString help = QStringLiteral("\nQt's own options (one dash or two):\n");
    for (const QtOption& option : QtOptions) {
        QString name = QStringLiteral("  -") + QString::fromLatin1(option.name);
        if (option.valueName) {
            name += QStringLiteral(" <%1>").arg(QString::fromLatin1(option.valueName));
        }
        help += name.leftJustified(36) + QStringLiteral(" ") +
                QString::fromLatin1(option.description) + QStringLiteral("\n");
    }
    return help;
}

// Whether the window system that Qt will pick can open a window: the one named by -platform or
// QT_QPA_PLATFORM (a list separated by ';' is tried in order), or else X11 or Wayland. X11 and
// Wayland need their display; the others (offscreen, vnc, eglfs, ...) need none.
bool HasDisplay(const QString& platformOption, bool displayOption) {
    const bool x11 = displayOption || !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QString platforms =
        platformOption.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platformOption;
    if (platforms.trimmed().isEmpty()) {
        return x11 || wayland;
    }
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
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    // A pipe or socket whose reader has gone makes a write fail with EPIPE, which the writer
    // reports, instead of ending the console.
    std::signal(SIGPIPE, SIG_IGN);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Console for commissioning and debugging a car-park lane with a "
                       "plate-recognition camera."));
    // Qt's options are written with one dash, like -platform: one-dash words are long options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Prints these options."));
    const QCommandLineOption helpAllOption(QStringLiteral("help-all"),
                                           QStringLiteral("Prints these options and Qt's own."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Prints the version."));
    parser.addOptions({helpOption, helpAllOption, versionOption});
    const QCommandLineOption linkOption(
        QStringLiteral("link"),
        QStringLiteral("The camera to work with: virtual (a built-in camera and lane), "
                       "tcp[:PORT] (a serial device server at the typed IP, port 4001 by "
                       "default), serial:DEVICE[,BAUD[,8N1]] (a local serial port, 9600 baud "
                       "8N1 by default) or plugin:PATH[,CONFIG] (a camera plugin library, run in "
                       "a host process of its own; CONFIG is handed to it). Overrides, for this "
                       "run, the link chosen in the window "
                       "(\"连接方式\"), which is remembered; virtual when none is."),
        QStringLiteral("LINK"), QStringLiteral("virtual"));
    const QCommandLineOption pictureDirOption(
        QStringLiteral("picture-dir"),
        QStringLiteral("Folder for the picture files (default: your home folder)."),
        QStringLiteral("DIR"));
    const QCommandLineOption carIntervalOption(
        QStringLiteral("car-interval"),
        QStringLiteral("Seconds between cars arriving at the virtual camera; 0 turns them off."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption videoOption(
        QStringLiteral("video"),
        QStringLiteral("Play this stream in the video box: rtsp://… (TCP; add ?transport=udp "
                       "for UDP), http://… (MJPEG) or a local file; {ip} stands for the typed "
                       "camera IP, e.g. rtsp://{ip}:554/stream1."),
        QStringLiteral("TEMPLATE"));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"), QStringLiteral("Report the video stream's state on stderr."));
    const QCommandLineOption recordOption(
        QStringLiteral("record"),
        QStringLiteral("Record every log line, as it is appended, to a pcapng capture file at "
                       "PATH (tools/wireshark/lane.lua shows it in Wireshark)."),
        QStringLiteral("PATH"));
    const QCommandLineOption journalOption(
        QStringLiteral("journal"),
        QStringLiteral("Keep every plate event, with its pictures, in the plate journal at PATH "
                       "(created when missing; the pictures go to PATH.pictures). Also in the "
                       "window: \"车牌记录…\"."),
        QStringLiteral("PATH"));
    const QCommandLineOption misreadRateOption(
        QStringLiteral("misread-rate"),
        QStringLiteral("The share of plates, 0 to 1, that the virtual camera reads wrong, for "
                       "rehearsing the journal's accuracy figures (default 0)."),
        QStringLiteral("R"));
    const QCommandLineOption pluginTimeoutOption(
        QStringLiteral("plugin-timeout"),
        QStringLiteral("Seconds a camera plugin may take over one call before its host is ended "
                       "and the window says so, 0.1 to 3600 (default 5)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption connectOption(
        QStringLiteral("connect"),
        QStringLiteral("Connect to the camera at the window's IP as soon as the window opens, as "
                       "\"连接\" does."));
    parser.addOptions({linkOption, pictureDirOption, carIntervalOption, videoOption, verboseOption,
                       recordOption, journalOption, misreadRateOption, pluginTimeoutOption,
                       connectOption});

    AddQtOptions(parser);

    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // Help answers even when other arguments are wrong, as before any check.
    const bool wantsHelpAll = arguments.contains(QStringLiteral("--help-all"));
    if (wantsHelpAll || arguments.contains(QStringLiteral("-h")) ||
        arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-?"))) {
        QString help = parser.helpText();
        help.replace(QStringLiteral("<executable_name>"), QFileInfo(arguments.first()).fileName());
        if (wantsHelpAll) {
            help += QtOptionsHelp();
        }
        std::fputs(qUtf8Printable(help), stdout);
        return 0;
    }
    if (!parser.parse(arguments)) {
        return Fail(parser.errorText());
    }
    if (parser.isSet(versionOption)) {
        std::printf("parklane %s\n", parklane::VersionText());
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Fail(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    }

    QString pictureDir = parklane::DefaultPictureDir();
    if (parser.isSet(pictureDirOption)) {
        const QFileInfo folder(parser.value(pictureDirOption));
        if (!folder.exists()) {
            return Fail(QStringLiteral("picture folder %1 does not exist").arg(folder.filePath()));
        }
        if (!folder.isDir()) {
            return Fail(QStringLiteral("picture folder %1 is not a folder").arg(folder.filePath()));
        }
        pictureDir = folder.absoluteFilePath();
    }
    parklane::LinkOptions linkOptions;
    if (parser.isSet(carIntervalOption)) {
        try {
            linkOptions.carIntervalSeconds =
                parklane::ParseNumber(parser.value(carIntervalOption).toStdString(),
                                      parklane::rules::CarIntervalSeconds, "--car-interval");
        } catch (const parklane::NumberError& error) {
            return Fail(QString::fromUtf8(error.what()));
        }
    }
    if (parser.isSet(misreadRateOption)) {
        try {
            linkOptions.misreadRate =
                parklane::ParseNumber(parser.value(misreadRateOption).toStdString(),
                                      parklane::rules::MisreadRate, "--misread-rate");
        } catch (const parklane::NumberError& error) {
            return Fail(QString::fromUtf8(error.what()));
        }
    }
    if (parser.isSet(pluginTimeoutOption)) {
        try {
            linkOptions.pluginCallTimeout = std::chrono::milliseconds(std::llround(
                1000.0 * parklane::ParseNumber(parser.value(pluginTimeoutOption).toStdString(),
                                               parklane::rules::PluginCallSeconds,
                                               "--plugin-timeout")));
        } catch (const parklane::NumberError& error) {
            return Fail(QString::fromUtf8(error.what()));
        }
    }
    // What the journal holds is said in the window (opening it can wait on another program's
    // lock); only a path that can never be a journal is refused here.
    QString journalPath;
    if (parser.isSet(journalOption)) {
        const QFileInfo journal(parser.value(journalOption));
        if (journal.fileName().isEmpty() || journal.isDir()) {
            return Fail(QStringLiteral("journal %1 is a folder").arg(journal.filePath()));
        }
        if (!journal.absoluteDir().exists()) {
            return Fail(
                QStringLiteral("journal folder %1 does not exist").arg(journal.absolutePath()));
        }
        journalPath = journal.absoluteFilePath();
    }

    // The link given on the command line, else the one chosen in the window last time.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("parklane"),
                       QStringLiteral("parklane"));
    parklane::LinkAddress address;
    try {
        address = parser.isSet(linkOption)
                      ? parklane::ParseLinkAddress(parser.value(linkOption).toStdString())
                      : parklane::LoadLinkChoice(settings).value_or(parklane::LinkAddress{});
    } catch (const std::exception& error) {
        return Fail(QString::fromUtf8(error.what()));
    }
    if (parser.isSet(videoOption)) {
        const QString video = parser.value(videoOption);
        const std::string problem = parklane::CheckVideoTemplate(video.toStdString());
        if (!problem.empty()) {
            return Fail(QStringLiteral("video %1: %2").arg(video, QString::fromStdString(problem)));
        }
        // Whichever link is chosen, now or later in the window, gets the stream in its box.
        const parklane::StreamSettings streamSettings{.videoTemplate = video,
                                                      .verbose = parser.isSet(verboseOption)};
        linkOptions.wrap = [streamSettings](parklane::CameraLink link,
                                            const parklane::LinkAddress& chosen) {
            return parklane::AddStreamVideo(
                std::move(link), QString::fromStdString(parklane::FormatLinkAddress(chosen)),
                streamSettings);
        };
    }

    if (!HasDisplay(parser.value(QStringLiteral("platform")),
                    parser.isSet(QStringLiteral("display")))) {
        std::fputs("parklane: no display to open the window on; run it under a virtual display: "
                   "xvfb-run -a parklane\n",
                   stderr);
        return 1;
    }
    // The application takes its own options (-platform, -style, ...) out of the arguments.
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromUtf8(parklane::VersionText()));
    // The installed theme's icon where there is one, else the copy built into the program.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("org.parklane.Parklane"),
                         QIcon(QStringLiteral(":/org.parklane.Parklane.svg"))));

    parklane::LaneSession session(
        {.link = address, .linkOptions = linkOptions, .pictureDir = pictureDir});
    parklane::ConsoleSeams seams = parklane::ProductSeams(&session);
    seams.recordPath = parser.value(recordOption);
    parklane::TfmVideoStream window(std::move(seams));
    parklane::InstallLinkControls(window, session, &settings);
    parklane::JournalControls::Seams journalSeams;
    journalSeams.showMessage = [&window](const QString& text) { window.ShowMessage(text); };
    auto* journal = new parklane::JournalControls(window, session, std::move(journalSeams));
    parklane::journal::AddJournalReaderActions(journal->journalMenu(), &window,
                                               [journal] { return journal->path(); });
    if (!journalPath.isEmpty()) {
        journal->Open(journalPath);
    }
    // SIGTERM, SIGINT and SIGHUP end the console as closing its window does, but always: a
    // disconnect that fails is said on stderr rather than in a box, and the event loop is left
    // with exit once the connection has answered; quit would ask each window again.
    parklane::StopSignals stopSignals;
    QObject::connect(&stopSignals, &parklane::StopSignals::StopRequested, &window, [&window] {
        window.CloseForStop([](const QString& failure) {
            if (!failure.isEmpty()) {
                std::fprintf(stderr, "parklane: %s\n",
                             parklane::EscapedForMessage(failure.toStdString()).c_str());
            }
            QCoreApplication::exit(0);
        });
    });
    window.show();
    if (parser.isSet(connectOption)) {
        QTimer::singleShot(0, &window, &parklane::TfmVideoStream::BitBtn1Click);
    }
    const int status = app.exec();
    // Every plate already queued for the journal is written before the console ends.
    if (const auto closing = journal->Finish()) {
        if (closing->unwritten > 0) {
            std::fprintf(stderr, "parklane: %s\n",
                         qUtf8Printable(parklane::JournalUnwrittenText(*closing)));
            return status == 0 ? 1 : status;
        }
        std::fprintf(stderr,
                     "parklane: journal %s: %lld plate%s written since it was opened, none left "
                     "unwritten\n",
                     qUtf8Printable(QDir::toNativeSeparators(closing->path)),
                     static_cast<long long>(closing->accepted), closing->accepted == 1 ? "" : "s");
    }
    return status;
}
