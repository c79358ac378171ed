// Starts the console: reads and checks the options (ConsoleOptions), makes sure there is a
// display to open the window on, builds the camera link and opens the window. Everything up to
// the display check happens before the application object exists, so that help, the version and
// option errors answer on any terminal, and a missing display is one line instead of an abort.
#include "camera/links/CameraLinks.h"
#include "checks/ui/CheckPublishing.h"
#include "checks/ui/ChecklistPanel.h"
#include "console/ConsoleOptions.h"
#include "console/ConsoleSeams.h"
#include "console/FormScaling.h"
#include "console/JournalControls.h"
#include "console/LinkControls.h"
#include "console/MqttControls.h"
#include "console/RemotePublishing.h"
#include "console/RemoteSettings.h"
#include "console/SettingsDialog.h"
#include "console/StopSignals.h"
#include "console/StreamVideoLink.h"
#include "console/Translations.h"
#include "console/custom/CustomPanel.h"
#include "console/monitor/MonitorWindow.h"
#include "console/site/SitePublishing.h"
#include "console/site/SiteWindow.h"
#include "console/utVideoStream.h"
#include "fleet/MqttPublisher.h"
#include "journal/ui/JournalMenu.h"
#include "options/NumberRules.h"
#include "session/LaneSession.h"
#include "version/Version.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace {

// SIGTERM, SIGINT and SIGHUP end the console as closing its window does, but always: a
// disconnect that fails is said on stderr rather than in a box, and the event loop is left with
// exit once the connection has answered; quit would ask each window again.
template <class Window> void EndOnStopSignal(parklane::StopSignals& stopSignals, Window& window) {
    QObject::connect(&stopSignals, &parklane::StopSignals::StopRequested, &window, [&window] {
        window.CloseForStop([](const QString& failure) {
            if (!failure.isEmpty()) {
                std::fprintf(stderr, "parklane: %s\n",
                             parklane::EscapedForMessage(failure.toStdString()).c_str());
            }
            QCoreApplication::exit(0);
        });
    });
}

// Ends the journal of a window as the console ends: what was queued is written, or said.
int FinishJournal(parklane::JournalControls* journal, int status) {
    if (journal == nullptr) {
        return status;
    }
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

// Where remote monitoring keeps its outbox for the whole run: the journal's file when there is
// one, else a file of its own.
parklane::RemotePublishing::Setup OutboxSetup(const parklane::ConsoleOptions& options) {
    if (!options.journalPath.isEmpty()) {
        return {.outboxPath = options.journalPath, .outboxInJournal = true};
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/parklane");
    QDir().mkpath(folder);
    return {.outboxPath = folder + QStringLiteral("/mqtt-outbox.sqlite")};
}

// Starts remote monitoring as the command line, else the settings, ask. False when the broker
// given on the command line cannot be used (its password file cannot be read; said on stderr);
// a remembered one that cannot is said in the status bar.
bool StartPublishing(parklane::RemotePublishing& publishing,
                     const parklane::ConsoleOptions& options, const QSettings& settings) {
    const QString problem = publishing.Apply(parklane::RemoteSettingsForRun(settings, options));
    if (!problem.isEmpty() && !options.mqttUrl.isEmpty()) {
        std::fprintf(stderr, "parklane: %s\n",
                     parklane::EscapedForMessage(problem.toStdString()).c_str());
        return false;
    }
    return true;
}

// The read-only monitor of every lane that publishes to the broker: no lane of its own.
int RunMonitor(const parklane::ConsoleOptions& options, const QSettings& settings) {
    QString why;
    QPointer<parklane::MonitorWindow> window = parklane::OpenMonitor(
        {.url = options.monitorUrl,
         .caFile = options.mqttCaFile,
         .passwordFile = options.mqttPasswordFile,
         .quietAfterMs = parklane::RemoteSettingsForRun(settings, options).quietAfterMs()},
        why);
    if (window == nullptr) {
        std::fprintf(stderr, "parklane: %s\n",
                     parklane::EscapedForMessage(why.toStdString()).c_str());
        return 2;
    }
    // SIGTERM, SIGINT and SIGHUP end the monitor as closing its window does.
    parklane::StopSignals stopSignals;
    QObject::connect(&stopSignals, &parklane::StopSignals::StopRequested, window.data(),
                     [] { QCoreApplication::exit(0); });
    const int status = QApplication::exec();
    delete window.data();
    return status;
}

// The site's name in the topics unless the settings give one: the site file's, else this
// computer's.
std::function<QString()> SiteName(const parklane::SiteWindow& window) {
    const QPointer<const parklane::SiteWindow> site = &window;
    return [site] {
        const QString name = site ? QString::fromStdString(site->site().name) : QString();
        return name.isEmpty() ? QSysInfo::machineHostName() : name;
    };
}

// The console of a whole site: the overview and a tab per lane.
int RunSite(const parklane::ConsoleOptions& options, const QString& sitePath, bool restore,
            const parklane::LinkOptions& linkOptions, const QString& pictureDir,
            QSettings& settings) {
    parklane::SiteWindow window({.linkOptions = linkOptions,
                                 .verbose = options.verbose,
                                 .pictureDir = pictureDir,
                                 .recordPath = options.recordPath,
                                 .buttonsPath = parklane::DefaultButtonsPath(),
                                 .settings = &settings});
    if (restore ? !window.Restore() : !window.OpenSite(sitePath).isEmpty()) {
        return 2;
    }
    // One publisher for the whole site, named as the site file names it unless the settings or
    // the command line name it.
    parklane::RemotePublishing publishing(OutboxSetup(options));
    publishing.SetTarget(parklane::SitePublishingTarget(window));
    if (!StartPublishing(publishing, options, settings)) {
        return 2;
    }
    parklane::InstallSettingsMenu(window, {.settings = &settings,
                                           .publishing = &publishing,
                                           .laneName = false,
                                           .defaultSite = SiteName(window),
                                           .openMonitor = parklane::OpenMonitorFor});
    parklane::JournalControls* journal = window.journal();
    if (journal != nullptr) {
        parklane::journal::AddJournalReaderActions(journal->journalMenu(), &window,
                                                   [journal] { return journal->path(); });
        if (!options.journalPath.isEmpty()) {
            journal->Open(options.journalPath);
        }
    }
    parklane::StopSignals stopSignals;
    EndOnStopSignal(stopSignals, window);
    window.resize(1024, 768);
    window.show();
    if (options.connect) {
        QTimer::singleShot(0, &window, &parklane::SiteWindow::ConnectAll);
    }
    const int status = QApplication::exec();
    publishing.Finish();
    return FinishJournal(window.journal(), status);
}

} // namespace

int main(int argc, char* argv[]) {
    // A pipe or socket whose reader has gone makes a write fail with EPIPE, which the writer
    // reports, instead of ending the console.
    std::signal(SIGPIPE, SIG_IGN);
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const parklane::ConsoleCommandLine commandLine = parklane::ParseConsoleCommandLine(arguments);
    if (!commandLine.options) {
        std::fputs(commandLine.output.c_str(), stdout);
        if (!commandLine.error.empty()) {
            std::fprintf(stderr, "parklane: %s\n", commandLine.error.c_str());
        }
        return commandLine.exitStatus;
    }
    const parklane::ConsoleOptions& options = *commandLine.options;

    const QString pictureDir =
        options.pictureDir.isEmpty() ? parklane::DefaultPictureDir() : options.pictureDir;
    parklane::LinkOptions linkOptions;
    linkOptions.carIntervalSeconds = options.carIntervalSeconds;
    linkOptions.misreadRate = options.misreadRate;
    linkOptions.pluginCallTimeout = options.pluginCallTimeout;
    const QString journalPath = options.journalPath;

    // The link given on the command line, else the one chosen in the window last time.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("parklane"),
                       QStringLiteral("parklane"));
    const parklane::LinkAddress address =
        options.link ? *options.link
                     : parklane::LoadLinkChoice(settings).value_or(parklane::LinkAddress{});
    parklane::LaneSession::LineMaker makeLine;
    if (!options.videoTemplate.isEmpty()) {
        // Whichever link is chosen, now or later in the window, gets the stream in its box.
        const parklane::StreamSettings streamSettings{.videoTemplate = options.videoTemplate,
                                                      .verbose = options.verbose};
        makeLine = parklane::StreamVideoLines(linkOptions, streamSettings);
    }

    if (!parklane::HasDisplay(options)) {
        std::fputs("parklane: no display to open the window on; run it under a virtual display: "
                   "xvfb-run -a parklane\n",
                   stderr);
        return 1;
    }
    // The application takes its own options (-platform, -style, ...) out of the arguments.
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromUtf8(parklane::VersionText()));
    // Qt's own buttons and dialogs in the console's language, and our texts in English when
    // asked; the window's texts are Chinese as they are otherwise. A language given is kept for
    // the runs that follow.
    if (options.language) {
        parklane::SaveConsoleLanguage(settings, *options.language);
    }
    const QString untranslated =
        parklane::InstallTranslations(app, parklane::LoadConsoleLanguage(settings));
    if (!untranslated.isEmpty()) {
        std::fprintf(stderr, "parklane: %s\n", qUtf8Printable(untranslated));
    }
    // The installed theme's icon where there is one, else the copy built into the program.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("org.parklane.Parklane"),
                         QIcon(QStringLiteral(":/org.parklane.Parklane.svg"))));

    if (!options.monitorUrl.isEmpty()) {
        return RunMonitor(options, settings);
    }
    // A site: every lane of the car park in one window. Given on the command line, or else the
    // one open when the console last ended.
    QString sitePath = options.sitePath;
    bool restore = false;
    if (sitePath.isEmpty()) {
        sitePath = settings.value(QStringLiteral("site/path")).toString();
        restore = !sitePath.isEmpty();
    }
    if (!sitePath.isEmpty()) {
        // A site that cannot be used is said here, before any window: one named on the command
        // line ends the console; the one of the last run is forgotten, and the console is one
        // lane.
        try {
            (void)parklane::ReadSiteFile(QFile::encodeName(sitePath).toStdString());
        } catch (const parklane::SiteFileError& error) {
            std::fprintf(stderr, "parklane: site file %s: %s\n",
                         qUtf8Printable(QDir::toNativeSeparators(sitePath)),
                         parklane::EscapedForMessage(error.what()).c_str());
            if (!restore) {
                return 2;
            }
            settings.remove(QStringLiteral("site"));
            sitePath.clear();
        }
    }
    if (!sitePath.isEmpty()) {
        return RunSite(options, sitePath, restore, linkOptions, pictureDir, settings);
    }

    parklane::LaneSession session({.link = address,
                                   .makeLine = makeLine,
                                   .linkOptions = linkOptions,
                                   .pictureDir = pictureDir});
    parklane::ConsoleSeams seams = parklane::ProductSeams(&session);
    seams.recordPath = options.recordPath;
    parklane::TfmVideoStream window(std::move(seams));
    parklane::InstallLinkControls(window, session, &settings);
    // Remote monitoring: this lane, until a site opened from the console takes its place.
    parklane::RemotePublishing publishing(OutboxSetup(options));
    publishing.SetTarget({.window = &window,
                          .attach =
                              [&session, &window](parklane::MqttPublisher& publisher,
                                                  const parklane::RemoteSettings& remote) {
                                  const QString lane =
                                      remote.lane.isEmpty() ? QStringLiteral("lane") : remote.lane;
                                  publisher.AddLane(session, lane);
                                  // The lane's checklist runs, under the same name.
                                  if (auto* panel = window.findChild<parklane::ChecklistPanel*>()) {
                                      parklane::PublishChecks(*panel, publisher, lane);
                                  }
                              },
                          .detach =
                              [&session, &window](parklane::MqttPublisher& publisher) {
                                  QObject::disconnect(&session, nullptr, &publisher, nullptr);
                                  if (auto* panel = window.findChild<parklane::ChecklistPanel*>()) {
                                      QObject::disconnect(panel, nullptr, &publisher, nullptr);
                                  }
                              },
                          .defaultSite = [] { return QSysInfo::machineHostName(); }});
    const parklane::SettingsEntry settingsEntry{
        .settings = &settings,
        .publishing = &publishing,
        .laneName = true,
        .defaultSite = [] { return QSysInfo::machineHostName(); },
        .openMonitor = parklane::OpenMonitorFor};
    parklane::InstallSiteEntry(
        window, {.linkOptions = linkOptions,
                 .verbose = options.verbose,
                 .pictureDir = pictureDir,
                 .recordPath = options.recordPath,
                 .settings = &settings,
                 .prepare = [&publishing, settingsEntry](parklane::SiteWindow& site) {
                     parklane::SettingsEntry siteEntry = settingsEntry;
                     siteEntry.laneName = false;
                     siteEntry.defaultSite = SiteName(site);
                     parklane::InstallSettingsMenu(site, siteEntry);
                     // The site's lanes are published in place of this one once it is up.
                     parklane::PublishSiteOnceOpened(site, publishing);
                 }});
    parklane::InstallSettingsButton(window, settingsEntry);
    parklane::JournalControls::Seams journalSeams;
    journalSeams.showMessage = [&window](const QString& text) { window.ShowMessage(text); };
    auto* journal = new parklane::JournalControls(window, session, std::move(journalSeams));
    parklane::journal::AddJournalReaderActions(journal->journalMenu(), &window,
                                               [journal] { return journal->path(); });
    if (!journalPath.isEmpty()) {
        journal->Open(journalPath);
    }
    // The installer's own frames and texts, in a panel that the status bar's "自定义" shows.
    parklane::InstallCustomPanel(window, session,
                                 {.settings = [&window] { return window.Settings(); },
                                  .buttonsPath = parklane::DefaultButtonsPath()});
    parklane::InstallChecklistPanel(
        window, session,
        {.settings = [&window] { return window.Settings(); },
         .showMessage = [&window](const QString& text) { window.ShowMessage(text); }});
    if (!StartPublishing(publishing, options, settings)) {
        return 2;
    }
    parklane::StopSignals stopSignals;
    EndOnStopSignal(stopSignals, window);
    window.show();
    // On a small screen or at a large scale the window opens fitted to the screen.
    parklane::FitWindowToScreen(window);
    if (options.connect) {
        QTimer::singleShot(0, &window, &parklane::TfmVideoStream::BitBtn1Click);
    }
    const int status = app.exec();
    publishing.Finish();
    // Every plate already queued for the journal is written before the console ends.
    return FinishJournal(journal, status);
}
