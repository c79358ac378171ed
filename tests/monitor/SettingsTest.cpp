// The console's settings dialog and what it drives: its checks said next to each field, the
// settings kept in parklane.ini (never a password), publishing turned on, moved to another broker
// and off from the page against real mosquitto brokers on loopback ports with nothing that waited
// in the outbox lost, and the monitor opened from the menu with the quiet time of the command
// line.
#include "MqttBroker.h"
#include "TempFolder.h"

#include "console/ConsoleOptions.h"
#include "console/RemotePublishing.h"
#include "console/RemoteSettings.h"
#include "console/SettingsDialog.h"
#include "console/monitor/MonitorWindow.h"
#include "console/site/LaneTile.h"
#include "console/site/SitePublishing.h"
#include "console/site/SiteWindow.h"
#include "fleet/MqttPublisher.h"
#include "session/LaneSession.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>
#include <set>

namespace parklane {
namespace {

constexpr int WaitMs = 30000;

QLineEdit* Edit(QWidget* dialog, const char* name) {
    return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}

QLabel* Error(QWidget* dialog, const char* name) {
    return dialog->findChild<QLabel*>(QString::fromLatin1(name));
}

void ClickOk(SettingsDialog* dialog) {
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// The plate ids in the payloads of the outbox's plate messages.
std::set<std::string> WaitingPlateIds(const QString& outbox) {
    std::set<std::string> ids;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(outbox).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT payload FROM mqtt_outbox WHERE topic LIKE '%/plate'", -1,
                               &stmt, nullptr) == SQLITE_OK) {
            static const std::regex Id("\"id\":\"([0-9a-f-]{36})\"");
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const std::string payload =
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                if (std::smatch match; std::regex_search(payload, match, Id)) {
                    ids.insert(match[1]);
                }
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return ids;
}

std::set<std::string> ReceivedPlateIds(test::TestSubscriber& subscriber) {
    std::set<std::string> ids;
    static const std::regex Id("\"id\":\"([0-9a-f-]{36})\"");
    for (const auto& message : subscriber.On("/plate")) {
        if (std::smatch match; std::regex_search(message.payload, match, Id)) {
            ids.insert(match[1]);
        }
    }
    return ids;
}

// A lane's console as the settings see it: a window, the virtual camera's lane session (plates
// only when asked), remote monitoring of that lane with its outbox in a scratch folder, and the
// status bar's "设置" button over a scratch parklane.ini. Passwords given to the secret store
// are recorded, and the store says it cannot keep them.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        session.Connect(QStringLiteral("127.0.0.1"));
        publishing.SetTarget({.window = &window,
                              .attach =
                                  [this](MqttPublisher& publisher, const RemoteSettings& remote) {
                                      publisher.AddLane(session, remote.lane.isEmpty()
                                                                     ? QStringLiteral("lane")
                                                                     : remote.lane);
                                  },
                              .detach =
                                  [this](MqttPublisher& publisher) {
                                      QObject::disconnect(&session, nullptr, &publisher, nullptr);
                                  },
                              .defaultSite = [] { return QStringLiteral("booth"); }});
        InstallSettingsButton(window, entry());
    }

    SettingsEntry entry() {
        return {.settings = &ini,
                .publishing = &publishing,
                .laneName = true,
                .defaultSite = [] { return QStringLiteral("booth"); },
                .openMonitor = OpenMonitorFor,
                .writePassword =
                    [this](const QString& broker, const QString& password,
                           std::function<void(const QString&)> done) {
                        kept.append({broker, password});
                        done(QStringLiteral("no secret service"));
                    }};
    }

    // Opens the dialog as "设置…" does.
    SettingsDialog* OpenDialog() {
        window.findChild<QAction*>(QStringLiteral("actSettings"))->trigger();
        for (SettingsDialog* dialog : window.findChildren<SettingsDialog*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        ADD_FAILURE() << "no settings dialog";
        return nullptr;
    }

    // Sets the page to publish to url (or stop), and closes it with "确定".
    void Publish(bool on, const std::string& url) {
        SettingsDialog* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QCheckBox*>(QStringLiteral("chkPublish"))->setChecked(on);
        Edit(dialog, "edtBroker")->setText(QString::fromStdString(url));
        Edit(dialog, "edtSite")->setText(QStringLiteral("north"));
        Edit(dialog, "edtLane")->setText(QStringLiteral("gate 1"));
        ClickOk(dialog);
        ASSERT_FALSE(dialog->isVisible()) << Error(dialog, "lblBrokerError")->text().toStdString();
    }

    // Asks the virtual camera for a plate and waits until the session has it.
    void MakePlate() {
        const int before = plates;
        session.RequestRecognition();
        ASSERT_TRUE(QTest::qWaitFor([&] { return plates > before && !session.busy(); }, WaitMs));
    }

    QString outbox() const { return folder.filePath(QStringLiteral("outbox.sqlite")); }

    QTemporaryDir folder;
    QSettings ini{folder.filePath(QStringLiteral("parklane.ini")), QSettings::IniFormat};
    QMainWindow window;
    static LinkOptions NoCars() {
        LinkOptions options;
        options.carIntervalSeconds = 0.0; // plates only when asked
        return options;
    }
    LaneSession session{{.link = LinkAddress{},
                         .linkOptions = NoCars(),
                         .pictureDir = folder.path(),
                         .clock = [](std::chrono::milliseconds, std::function<void()> then) {
                             QTimer::singleShot(0, std::move(then));
                         }}};
    int plates = 0;
    QMetaObject::Connection counting =
        QObject::connect(&session, &LaneSession::Plate, [this] { ++plates; });
    RemotePublishing publishing{{.outboxPath = outbox()}};
    QList<std::pair<QString, QString>> kept;
};

TEST_F(SettingsTest, EachFaultIsSaidNextToItsFieldAndNothingIsKept) {
    const QString readable = folder.filePath(QStringLiteral("ca.pem"));
    QFile(readable).open(QIODevice::WriteOnly);
    struct Case {
        const char* what;
        bool publish;
        const char* broker;
        const char* user;
        const char* password;
        QString passwordFile;
        QString caFile;
        const char* errorLabel;
        const char* said; // part of the fault's text
    };
    const QString missing = folder.filePath(QStringLiteral("missing"));
    const Case cases[] = {
        {"no address while publishing", true, "", "", "", {}, {}, "lblBrokerError", "请填写"},
        {"another scheme",
         true,
         "http://127.0.0.1",
         "",
         "",
         {},
         {},
         "lblBrokerError",
         "use mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"},
        {"a password in the address",
         false,
         "mqtt://office:hunter2@127.0.0.1",
         "",
         "",
         {},
         {},
         "lblBrokerError",
         "a password does not go in the address"},
        {"port out of range",
         true,
         "mqtts://127.0.0.1:65536",
         "",
         "",
         {},
         {},
         "lblBrokerError",
         "port must be 1 to 65535"},
        {"a password after the user",
         true,
         "mqtt://127.0.0.1",
         "office:hunter2",
         "",
         {},
         {},
         "lblUserError",
         "用户名不能含有"},
        {"two users",
         true,
         "mqtt://office@127.0.0.1",
         "booth",
         "",
         {},
         {},
         "lblUserError",
         "office"},
        {"a password without a user",
         true,
         "mqtt://127.0.0.1",
         "",
         "hunter2",
         {},
         {},
         "lblPasswordError",
         "用户名"},
        {"a password and a password file",
         true,
         "mqtt://127.0.0.1",
         "office",
         "hunter2",
         readable,
         {},
         "lblPasswordError",
         "密码文件"},
        {"no password file",
         true,
         "mqtt://127.0.0.1",
         "office",
         "",
         missing,
         {},
         "lblPasswordFileError",
         "missing"},
        {"no CA file", true, "mqtts://127.0.0.1", "", "", {}, missing, "lblCaFileError", "missing"},
    };
    for (const Case& c : cases) {
        SettingsDialog* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr) << c.what;
        int chosen = 0;
        QObject::connect(dialog, &SettingsDialog::Chosen, [&chosen] { ++chosen; });
        dialog->findChild<QCheckBox*>(QStringLiteral("chkPublish"))->setChecked(c.publish);
        Edit(dialog, "edtBroker")->setText(QString::fromUtf8(c.broker));
        Edit(dialog, "edtUser")->setText(QString::fromUtf8(c.user));
        Edit(dialog, "edtPassword")->setText(QString::fromUtf8(c.password));
        Edit(dialog, "edtPasswordFile")->setText(c.passwordFile);
        Edit(dialog, "edtCaFile")->setText(c.caFile);
        ClickOk(dialog);
        EXPECT_TRUE(dialog->isVisible()) << c.what << ": the dialog stays open";
        EXPECT_EQ(chosen, 0) << c.what;
        const QLabel* error = Error(dialog, c.errorLabel);
        EXPECT_TRUE(error->isVisible()) << c.what;
        EXPECT_TRUE(error->text().contains(QString::fromUtf8(c.said)))
            << c.what << ": " << error->text().toStdString();
        EXPECT_FALSE(error->text().contains(QStringLiteral("hunter2"))) << c.what;
        dialog->reject();
    }
    // Nothing was remembered, and nothing publishes.
    ini.sync();
    EXPECT_TRUE(ini.allKeys().isEmpty()) << ini.allKeys().join(',').toStdString();
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(publishing.publisher(), nullptr);
}

TEST_F(SettingsTest, SettingsSurviveARestartButThePasswordOnlyReachesTheSecretStore) {
    const QString ca = folder.filePath(QStringLiteral("ca.pem"));
    QFile(ca).open(QIODevice::WriteOnly);
    const int port = test::FreeLoopbackPort(); // nothing listens: the publisher waits
    SettingsDialog* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QCheckBox*>(QStringLiteral("chkPublish"))->setChecked(true);
    Edit(dialog, "edtBroker")->setText(QStringLiteral("mqtt://127.0.0.1:%1").arg(port));
    Edit(dialog, "edtUser")->setText(QStringLiteral("office"));
    Edit(dialog, "edtPassword")->setText(QStringLiteral("s3cret-word"));
    Edit(dialog, "edtCaFile")->setText(ca);
    Edit(dialog, "edtClientId")->setText(QStringLiteral("booth-1"));
    dialog->findChild<QCheckBox*>(QStringLiteral("chkPictures"))->setChecked(true);
    Edit(dialog, "edtSite")->setText(QStringLiteral("北门"));
    Edit(dialog, "edtLane")->setText(QStringLiteral("入口"));
    dialog->findChild<QDoubleSpinBox*>(QStringLiteral("spnQuiet"))->setValue(2.5);
    dialog->findChild<QRadioButton*>(QStringLiteral("rbEnglish"))->setChecked(true);
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("lblLanguageNote"))
                    ->text()
                    .contains(QStringLiteral("下次启动")));
    ClickOk(dialog);
    ASSERT_FALSE(dialog->isVisible());

    // The password went to the secret store under the broker's address; the store's refusal is
    // said, and the password still serves this run.
    const QString broker = QStringLiteral("mqtt://office@127.0.0.1:%1").arg(port);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0], std::make_pair(broker, QStringLiteral("s3cret-word")));
    EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("no secret service")));
    ASSERT_NE(publishing.publisher(), nullptr);
    EXPECT_EQ(publishing.publisher()->settings().password, "s3cret-word");
    EXPECT_EQ(publishing.publisher()->settings().site, "北门");
    EXPECT_TRUE(publishing.publisher()->settings().pictures);

    ini.sync();
    QFile file(ini.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_FALSE(written.contains("s3cret-word")) << written.toStdString();
    EXPECT_TRUE(written.contains("booth-1")) << written.toStdString();

    // The console starts again: the settings read back are those chosen, and the page shows
    // them, with no password.
    const QSettings again(ini.fileName(), QSettings::IniFormat);
    const RemoteSettings remote = LoadRemoteSettings(again);
    EXPECT_EQ(remote, (RemoteSettings{.publish = true,
                                      .url = broker,
                                      .clientId = QStringLiteral("booth-1"),
                                      .passwordFile = {},
                                      .caFile = ca,
                                      .pictures = true,
                                      .site = QStringLiteral("北门"),
                                      .lane = QStringLiteral("入口"),
                                      .quietMinutes = 2.5}));
    EXPECT_EQ(LoadConsoleLanguage(again), ConsoleLanguage::English);
    SettingsDialog shown(remote, LoadConsoleLanguage(again), true, QStringLiteral("booth"));
    EXPECT_EQ(Edit(&shown, "edtBroker")->text(), QStringLiteral("mqtt://127.0.0.1:%1").arg(port));
    EXPECT_EQ(Edit(&shown, "edtUser")->text(), QStringLiteral("office"));
    EXPECT_TRUE(Edit(&shown, "edtPassword")->text().isEmpty());
    EXPECT_TRUE(shown.findChild<QRadioButton*>(QStringLiteral("rbEnglish"))->isChecked());
    // Read back unchanged, the page gives the same settings.
    const auto choice = shown.Check();
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->remote, remote);
    EXPECT_FALSE(choice->password.has_value());
}

TEST_F(SettingsTest, TheCommandLineWinsForItsRun) {
    RemoteSettings stored{.publish = false,
                          .url = QStringLiteral("mqtts://office@broker.invalid:8883"),
                          .clientId = QStringLiteral("stored-id"),
                          .passwordFile = QStringLiteral("/stored/password"),
                          .caFile = QStringLiteral("/stored/ca.pem"),
                          .pictures = true,
                          .site = QStringLiteral("北门"),
                          .lane = QStringLiteral("入口"),
                          .quietMinutes = 30};
    SaveRemoteSettings(ini, stored);
    EXPECT_EQ(RemoteSettingsForRun(ini, *ParseConsoleCommandLine({"parklane"}).options), stored);

    const ConsoleCommandLine line =
        ParseConsoleCommandLine({"parklane", "--mqtt", "mqtt://127.0.0.1:1999", "--mqtt-lane",
                                 "出口", "--monitor-quiet", "0.5"});
    ASSERT_TRUE(line.options) << line.error;
    const RemoteSettings run = RemoteSettingsForRun(ini, *line.options);
    // The broker of the command line comes without the stored broker's login and certificate.
    EXPECT_EQ(run, (RemoteSettings{.publish = true,
                                   .url = QStringLiteral("mqtt://127.0.0.1:1999"),
                                   .clientId = {},
                                   .passwordFile = {},
                                   .caFile = {},
                                   .pictures = false,
                                   .site = QStringLiteral("北门"),
                                   .lane = QStringLiteral("出口"),
                                   .quietMinutes = 0.5}));
    EXPECT_EQ(run.quietAfterMs(), 30000);
    // What the command line gave is not remembered.
    EXPECT_EQ(LoadRemoteSettings(ini), stored);
    for (const char* wrong : {"0", "-1", "nan", "10081", "ten"}) {
        const ConsoleCommandLine refused =
            ParseConsoleCommandLine({"parklane", "--monitor-quiet", wrong});
        EXPECT_FALSE(refused.options) << wrong;
        EXPECT_NE(refused.error.find("--monitor-quiet"), std::string::npos) << refused.error;
        EXPECT_NE(refused.error.find("from 0.01 to 10080"), std::string::npos) << refused.error;
    }
}

TEST_F(SettingsTest, PublishingFollowsThePageAndNothingThatWaitedIsLost) {
    test::TempFolder first;
    test::TempFolder second;
    test::MosquittoBroker brokerA(first.path(), test::FreeLoopbackPort());
    test::MosquittoBroker brokerB(second.path(), test::FreeLoopbackPort());
    ASSERT_TRUE(brokerA.Start());
    test::TestSubscriber officeA(brokerA.port(), "parklane/north/gate 1/#");
    ASSERT_TRUE(officeA.WaitSubscribed());

    // On from the page: plates reach the subscriber.
    Publish(true, brokerA.url());
    ASSERT_NE(publishing.publisher(), nullptr);
    MakePlate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReceivedPlateIds(officeA).size() == 1; }, WaitMs));

    // The broker goes away: two plates wait in the outbox.
    ASSERT_EQ(brokerA.Stop(), 0);
    MakePlate();
    MakePlate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return WaitingPlateIds(outbox()).size() == 2; }, WaitMs));
    const std::set<std::string> waiting = WaitingPlateIds(outbox());

    // Off from the page: the window does not wait for the publisher to stop, and the plates
    // stay in the outbox.
    Publish(false, brokerA.url());
    EXPECT_EQ(publishing.publisher(), nullptr);
    EXPECT_TRUE(publishing.stopping());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !publishing.stopping(); }, WaitMs));
    EXPECT_EQ(publishing.publisher(), nullptr);
    EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("lblMqtt"))->isVisible());
    EXPECT_EQ(WaitingPlateIds(outbox()), waiting);
    MakePlate(); // while off, nothing is kept for the broker

    // On again, to another broker: what waited reaches it.
    ASSERT_TRUE(brokerB.Start());
    test::TestSubscriber officeB(brokerB.port(), "parklane/north/gate 1/#");
    ASSERT_TRUE(officeB.WaitSubscribed());
    Publish(true, brokerB.url());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReceivedPlateIds(officeB) == waiting; }, WaitMs))
        << ReceivedPlateIds(officeB).size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return WaitingPlateIds(outbox()).empty(); }, WaitMs));

    // Moved to a third address while running (the first, away): the restart keeps what is
    // queued, and the next publisher starts only once the one before has stopped.
    MakePlate();
    Publish(true, brokerA.url());
    EXPECT_EQ(publishing.publisher(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return publishing.publisher() != nullptr; }, WaitMs));
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("lblMqtt"))
                    ->text()
                    .contains(QString::fromStdString(brokerA.url()).mid(7)));
    EXPECT_EQ(window.findChildren<QLabel*>(QStringLiteral("lblMqtt")).size(), 1);
    // The plate made just before the restart was sent, or is kept to be sent (or both: a message
    // sent and not yet acknowledged is sent again).
    std::set<std::string> all = ReceivedPlateIds(officeB);
    all.merge(WaitingPlateIds(outbox()));
    EXPECT_EQ(all.size(), 3U);
    publishing.Finish();
    EXPECT_EQ(brokerB.Stop(), 0);
}

TEST_F(SettingsTest, TheMonitorFromTheMenuShowsThePublishedLaneAndItsQuietTime) {
    test::TempFolder scratch;
    test::MosquittoBroker broker(scratch.path(), test::FreeLoopbackPort());
    ASSERT_TRUE(broker.Start());
    // As the console starts with --mqtt and --monitor-quiet: the lane's state is published once,
    // and nothing more comes while no plate does.
    const ConsoleCommandLine line = ParseConsoleCommandLine(
        {"parklane", "--mqtt", QString::fromStdString(broker.url()), "--mqtt-site", "north",
         "--mqtt-lane", "gate 1", "--monitor-quiet", "0.01"});
    ASSERT_TRUE(line.options) << line.error;
    ASSERT_TRUE(publishing.Apply(RemoteSettingsForRun(ini, *line.options)).isEmpty());

    window.findChild<QAction*>(QStringLiteral("actMonitor"))->trigger();
    MonitorWindow* monitor = window.findChild<MonitorWindow*>();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_TRUE(monitor->isWindow());
    LaneTile* tile = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tile = monitor->tile(QStringLiteral("north"), QStringLiteral("gate 1"));
            return tile != nullptr;
        },
        WaitMs));
    EXPECT_EQ(tile->state().name, QStringLiteral("gate 1"));
    // Heard of no more for 0.6 s, the lane turns red as gone quiet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->state().lost; }, WaitMs));
    EXPECT_TRUE(tile->state().linkText.contains(QStringLiteral("无消息")));
    monitor->close();
    publishing.Finish();
    EXPECT_EQ(broker.Stop(), 0);
}

TEST_F(SettingsTest, ASiteOpenedFromTheLaneIsPublishedInItsPlace) {
    test::TempFolder scratch;
    test::MosquittoBroker broker(scratch.path(), test::FreeLoopbackPort());
    ASSERT_TRUE(broker.Start());
    test::TestSubscriber office(broker.port(), "parklane/north/#");
    ASSERT_TRUE(office.WaitSubscribed());
    const auto heard = [&office](const std::string& lane) {
        for (const auto& message : office.received()) {
            if (message.topic == "parklane/north/" + lane + "/state") {
                return true;
            }
        }
        return false;
    };
    const QString sitePath = folder.filePath(QStringLiteral("north.json"));
    Site site{.name = "北门"};
    site.lanes = {SiteLane{.name = "入口"}, SiteLane{.name = "出口"}}; // virtual cameras
    WriteSiteFile(QFile::encodeName(sitePath).toStdString(), site);
    QPointer<SiteWindow> opened;
    InstallSiteEntry(
        window, {.pictureDir = folder.path(),
                 .settings = &ini,
                 .showMessage = [](QWidget*, const QString& text,
                                   std::function<void()>) { ADD_FAILURE() << text.toStdString(); },
                 .choosePath =
                     [&sitePath](QWidget*, bool, std::function<void(const QString&)> chosen) {
                         chosen(sitePath);
                     },
                 .prepare =
                     [this, &opened](SiteWindow& made) {
                         opened = &made;
                         PublishSiteOnceOpened(made, publishing);
                     }});

    Publish(true, broker.url());
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard("gate 1"); }, WaitMs));
    window.findChild<QAction*>(QStringLiteral("actSiteOpen"))->trigger();
    ASSERT_NE(opened, nullptr);
    // The site's lanes, under the site name of the settings, by the one publisher.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard("入口") && heard("出口"); }, WaitMs));
    ASSERT_NE(publishing.publisher(), nullptr);
    // The lane's console no longer publishes: its plate goes nowhere, while the site's lane's
    // state, changed after it, arrives.
    const std::size_t before = office.received().size();
    MakePlate();
    opened->session(0)->Connect(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto received = office.received();
            for (std::size_t i = before; i < received.size(); ++i) {
                if (received[i].topic == "parklane/north/入口/state") {
                    return true;
                }
            }
            return false;
        },
        WaitMs));
    for (const auto& message : office.received()) {
        EXPECT_NE(message.topic, "parklane/north/gate 1/plate");
    }
    opened->session(0)->Disconnect();
    publishing.Finish();
    delete opened.data();
    EXPECT_EQ(broker.Stop(), 0);
}

TEST(SiteSettingsTest, TheSiteHasOnePublisherThatTheMenuRestartsForEveryLane) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSettings ini(folder.filePath(QStringLiteral("parklane.ini")), QSettings::IniFormat);
    test::TempFolder scratch;
    test::MosquittoBroker broker(scratch.path(), test::FreeLoopbackPort());
    ASSERT_TRUE(broker.Start());
    test::TestSubscriber office(broker.port(), "parklane/+/+/state");
    ASSERT_TRUE(office.WaitSubscribed());

    SiteWindow window({.pictureDir = folder.path(),
                       .showMessage = [](QWidget*, const QString& text, std::function<void()>) {
                           ADD_FAILURE() << text.toStdString();
                       }});
    Site site{.name = "北门"};
    site.lanes = {SiteLane{.name = "入口"}, SiteLane{.name = "出口"}}; // virtual cameras
    ASSERT_EQ(window.UseSite(site, QString()), QString());
    RemotePublishing publishing({.outboxPath = folder.filePath(QStringLiteral("outbox.sqlite"))});
    publishing.SetTarget(SitePublishingTarget(window));
    InstallSettingsMenu(window, {.settings = &ini,
                                 .publishing = &publishing,
                                 .laneName = false,
                                 .defaultSite = [] { return QStringLiteral("北门"); },
                                 .openMonitor = OpenMonitorFor});
    const auto states = [&office](const std::string& site) {
        std::set<std::string> topics;
        for (const auto& message : office.received()) {
            // The lanes' states; the console's own presence is beside them.
            if (message.topic.starts_with("parklane/" + site + "/") &&
                message.topic.find("/_console/") == std::string::npos) {
                topics.insert(message.topic);
            }
        }
        return topics;
    };
    const auto choose = [&](const QString& siteName) {
        QMenu* menu = window.findChild<QMenu*>(QStringLiteral("mnuSettings"));
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(window.menuBar()->actions().contains(menu->menuAction()));
        menu->findChild<QAction*>(QStringLiteral("actSettings"))->trigger();
        SettingsDialog* dialog = nullptr;
        for (SettingsDialog* open : window.findChildren<SettingsDialog*>()) {
            dialog = open->isVisible() ? open : dialog;
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Edit(dialog, "edtLane"), nullptr) << "a site's lanes keep their own names";
        dialog->findChild<QCheckBox*>(QStringLiteral("chkPublish"))->setChecked(true);
        Edit(dialog, "edtBroker")->setText(QString::fromStdString(broker.url()));
        Edit(dialog, "edtSite")->setText(siteName);
        ClickOk(dialog);
        ASSERT_FALSE(dialog->isVisible());
    };

    // Under the site file's name, each lane under its own.
    choose(QString());
    const std::set<std::string> north = {"parklane/北门/入口/state", "parklane/北门/出口/state"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return states("北门") == north; }, WaitMs));
    // Named on the page: the publisher starts again, and every lane moves with it.
    choose(QStringLiteral("north gate"));
    const std::set<std::string> renamed = {"parklane/north gate/入口/state",
                                           "parklane/north gate/出口/state"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return states("north gate") == renamed; }, WaitMs));
    // A lane's state after the restart reaches the broker through the new publisher only.
    const std::size_t before = office.received().size();
    window.session(1)->Connect(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return office.received().size() > before; }, WaitMs));
    const auto received = office.received();
    for (std::size_t i = before; i < received.size(); ++i) {
        if (received[i].topic.find("/_console/") == std::string::npos) {
            EXPECT_TRUE(received[i].topic.starts_with("parklane/north gate/")) << received[i].topic;
        }
    }
    window.session(1)->Disconnect();
    publishing.Finish();
    EXPECT_EQ(broker.Stop(), 0);
}

} // namespace
} // namespace parklane
