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

// The sender's settings for remote monitoring: the broker of --mqtt, the site's name, and the
// outbox in the journal's file when there is one, else a file of its own.
parklane::fleet::SenderSettings MqttSettings(const parklane::ConsoleOptions& options,
                                             const std::string& password, const QString& site) {
    parklane::fleet::SenderSettings mqttSettings;
    mqttSettings.address = parklane::fleet::ParseMqttAddress(options.mqttUrl.toStdString());
    mqttSettings.password = password;
    mqttSettings.clientId = options.mqttClientId.toStdString();
    mqttSettings.caFile = QFile::encodeName(options.mqttCaFile).toStdString();
    mqttSettings.pictures = options.mqttPictures;
    mqttSettings.site = site.toStdString();
    if (!options.journalPath.isEmpty()) {
        mqttSettings.outboxPath = QFile::encodeName(options.journalPath).toStdString();
        mqttSettings.outboxInJournal = true;
    } else {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/parklane");
        QDir().mkpath(folder);
        mqttSettings.outboxPath =
            QFile::encodeName(folder + QStringLiteral("/mqtt-outbox.sqlite")).toStdString();
    }
    return mqttSettings;
}

// Starts remote monitoring when --mqtt asks for it, once the broker's password is known: from
// its file at once, or from the secret store, which answers later. False when the password file
// cannot be read (said on stderr).
bool StartMqtt(const parklane::ConsoleOptions& options,
               std::function<void(const std::string& password)> start) {
    if (options.mqttUrl.isEmpty()) {
        return true;
    }
    const auto address = parklane::fleet::ParseMqttAddress(options.mqttUrl.toStdString());
    if (!options.mqttPasswordFile.isEmpty()) {
        try {
            start(parklane::fleet::ReadPasswordFile(
                QFile::encodeName(options.mqttPasswordFile).toStdString()));
        } catch (const parklane::fleet::AddressError& error) {
            std::fprintf(stderr, "parklane: %s\n", error.what());
            return false;
        }
    } else if (!address.user.empty()) {
        parklane::ReadMqttPassword(
            QString::fromStdString(parklane::fleet::DescribeMqttAddress(address)),
            [start = std::move(start)](const QString& password, const QString&) {
                // Without a kept password the broker says whether it wants one.
                start(password.toStdString());
            });
    } else {
        start({});
    }
    return true;
}

// The read-only monitor of every lane that publishes to the broker: no lane of its own.
int RunMonitor(const parklane::ConsoleOptions& options) {
    parklane::MonitorWindow window({});
    parklane::MonitorSubscriber::Settings settings;
    settings.address = parklane::fleet::ParseMqttAddress(options.monitorUrl.toStdString());
    settings.caFile = QFile::encodeName(options.mqttCaFile).toStdString();
    std::unique_ptr<parklane::MonitorSubscriber> subscriber;
    const auto start = [&](std::string password) {
        settings.password = std::move(password);
        subscriber = std::make_unique<parklane::MonitorSubscriber>(settings);
        QObject::connect(subscriber.get(), &parklane::MonitorSubscriber::Received, &window,
                         &parklane::MonitorWindow::Take);
        QObject::connect(subscriber.get(), &parklane::MonitorSubscriber::Dropped, &window,
                         &parklane::MonitorWindow::NoteDropped);
        QObject::connect(subscriber.get(), &parklane::MonitorSubscriber::StatusChanged, &window,
                         &parklane::MonitorWindow::ShowStatus);
        if (QString why; !subscriber->Start(why)) {
            window.ShowStatus(why, true);
        }
    };
    try {
        if (!options.mqttPasswordFile.isEmpty()) {
            start(parklane::fleet::ReadPasswordFile(
                QFile::encodeName(options.mqttPasswordFile).toStdString()));
        } else if (!settings.address.user.empty()) {
            parklane::ReadMqttPassword(
                QString::fromStdString(parklane::fleet::DescribeMqttAddress(settings.address)),
                [&start](const QString& password, const QString&) {
                    start(password.toStdString());
                });
        } else {
            start({});
        }
    } catch (const parklane::fleet::AddressError& error) {
        std::fprintf(stderr, "parklane: %s\n", parklane::EscapedForMessage(error.what()).c_str());
        return 2;
    }
    // SIGTERM, SIGINT and SIGHUP end the monitor as closing its window does.
    parklane::StopSignals stopSignals;
    QObject::connect(&stopSignals, &parklane::StopSignals::StopRequested, &window,
                     [] { QCoreApplication::exit(0); });
    window.show();
    const int status = QApplication::exec();
    subscriber.reset();
    return status;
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
    // One publisher for the whole site, named as the site file names it.
    std::unique_ptr<parklane::MqttPublisher> mqtt;
    QString mqttSite = options.mqttSite;
    if (mqttSite.isEmpty()) {
        mqttSite = QString::fromStdString(window.site().name);
    }
    if (mqttSite.isEmpty()) {
        mqttSite = QSysInfo::machineHostName();
    }
    if (!StartMqtt(options, [&](const std::string& password) {
            mqtt = std::make_unique<parklane::MqttPublisher>(
                MqttSettings(options, password, mqttSite));
            parklane::ShowMqttStatus(window, *mqtt);
            parklane::PublishSite(window, *mqtt);
        })) {
        return 2;
    }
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
    // What the broker has not acknowledged stays in the outbox for the next start.
    mqtt.reset();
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
        return RunMonitor(options);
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
    parklane::InstallSiteEntry(window, {.linkOptions = linkOptions,
                                        .verbose = options.verbose,
                                        .pictureDir = pictureDir,
                                        .recordPath = options.recordPath,
                                        .settings = &settings});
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
    parklane::ChecklistPanel* checklist = parklane::InstallChecklistPanel(
        window, session,
        {.settings = [&window] { return window.Settings(); },
         .showMessage = [&window](const QString& text) { window.ShowMessage(text); }});
    // Remote monitoring, once the broker's password is known (from its file, or from the secret
    // store, which answers later).
    std::unique_ptr<parklane::MqttPublisher> mqtt;
    const QString mqttSite =
        options.mqttSite.isEmpty() ? QSysInfo::machineHostName() : options.mqttSite;
    if (!StartMqtt(options, [&](const std::string& password) {
            mqtt = std::make_unique<parklane::MqttPublisher>(
                MqttSettings(options, password, mqttSite));
            parklane::ShowMqttStatus(window, *mqtt);
            const QString lane =
                options.mqttLane.isEmpty() ? QStringLiteral("lane") : options.mqttLane;
            mqtt->AddLane(session, lane);
            parklane::PublishChecks(*checklist, *mqtt, lane);
        })) {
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
    // What the broker has not acknowledged stays in the outbox for the next start.
    mqtt.reset();
    // Every plate already queued for the journal is written before the console ends.
    return FinishJournal(journal, status);
}
