// The console's command line: the table of its options (and of Qt's own, which it accepts), the
// options as one value, and the one parser that reads and checks them. Qt Core only, so that help,
// the version and option errors answer before any window system is opened.
#pragma once

#include "camera/links/LinkAddress.h"
#include "console/Translations.h"
#include "options/OptionTable.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace parklane {

// The console's own options, in the order --help lists them.
std::span<const OptionInfo> ConsoleOptionTable();
// Qt's own options (written with one dash, like -platform), which the application object takes
// out of the arguments; --help-all lists them.
std::span<const OptionInfo> QtOptionTable();

// Everything the command line asks of the console, each checked. Left out, an option keeps the
// value that stands for "not given": the window's own default, or the remembered choice.
struct ConsoleOptions {
    // --link; none: the link chosen in the window last time, else virtual.
    std::optional<LinkAddress> link;
    // --picture-dir as an absolute path; empty: the default picture folder.
    QString pictureDir;
    std::optional<double> carIntervalSeconds;                   // --car-interval
    std::optional<double> misreadRate;                          // --misread-rate
    std::optional<std::chrono::milliseconds> pluginCallTimeout; // --plugin-timeout
    QString videoTemplate;                                      // --video; empty: none
    bool verbose = false;                                       // --verbose
    QString recordPath;                                         // --record; empty: none
    QString journalPath;                                        // --journal, absolute; empty: none
    bool connect = false;                                       // --connect
    // --language; none: the language remembered in the settings, else Chinese.
    std::optional<ConsoleLanguage> language;
    QString sitePath; // --site FILE or FILE alone, absolute; empty: none given
    // Remote monitoring: --mqtt and the options that go with it; empty: none.
    QString mqttUrl;
    QString monitorUrl; // --monitor: the broker a read-only monitor watches; empty: none
    // --monitor-quiet: the monitor's quiet time; none: the remembered one, else 10 minutes.
    std::optional<double> monitorQuietMinutes;
    QString mqttSite;
    QString mqttLane;
    QString mqttClientId;
    QString mqttPasswordFile; // absolute
    QString mqttCaFile;       // absolute
    bool mqttPictures = false;
    // Qt's -platform and whether -display was given, for telling whether a window can open.
    QString platform;
    bool display = false;
};

// What the command line comes to: the console to run with its options, or a text to print and
// the status to exit with at once (help, the version, the manual page's options, an error).
struct ConsoleCommandLine {
    std::optional<ConsoleOptions> options; // set: run the console
    int exitStatus = 0;
    std::string output; // for standard output
    std::string error;  // one line for standard error, without "parklane: " and the newline;
                        // what was typed in it is shown escaped
};

// Reads the arguments as main receives them (the program's name first). Help (-h, --help, -?,
// --help-all) answers even when other arguments are wrong; an option that is wrong, unknown or
// missing its value is an error with exit status 2.
ConsoleCommandLine ParseConsoleCommandLine(const QStringList& arguments);

// The roff of the manual page's OPTIONS section, made from the two tables (--help-man).
std::string ConsoleManPageOptions();

// Whether the window system that Qt will pick can open a window: the one named by -platform or
// QT_QPA_PLATFORM (a list separated by ';' is tried in order), or else X11 or Wayland. X11 and
// Wayland need their display; the others (offscreen, vnc, eglfs, ...) need none.
bool HasDisplay(const ConsoleOptions& options);

} // namespace parklane
