// The site window over real lines: three lanes on three loopback TCP peers, each lane's frames on
// its own line, a lane whose peer vanishes shown lost and back by itself, the overview's keys and
// figures, the site file's menu and the remembered site.
#include "console/site/SiteWindow.h"
#include "MqttBroker.h"
#include "camera/virtual/VirtualCamera.h"
#include "checks/ui/ChecklistPanel.h"
#include "console/MessageLog.h"
#include "console/custom/CustomPanel.h"
#include "console/site/LaneTile.h"
#include "console/site/SiteDialog.h"
#include "console/site/SitePublishing.h"
#include "console/utVideoStream.h"
#include "fleet/MqttPublisher.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace parklane::test {
namespace {

// A lane's serial device server on a loopback port: it keeps what it receives and, when told,
// sends every frame back, which the lane takes as the controller's answer.
class Peer : public QObject {
public:
    // Listening on port 0 lets the system choose a free loopback port. It is kept so Return can
    // listen on the same port again.
    explicit Peer(bool echo) : echo_(echo) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        port_ = server_.serverPort();
        // All pending connections are taken in one pass, counted, and kept for Vanish. Bytes from
        // any of them are appended to received and, with echo on, written back unchanged.
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections_;
                sockets_.push_back(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    const QByteArray bytes = socket->readAll();
                    received += bytes;
                    if (echo_) {
                        socket->write(bytes);
                    }
                });
            }
        });
    }
    // The peer goes away: its connections and its port are closed.
    void Vanish() {
        // abort closes each connection at once, discarding pending data, and deleteLater leaves
        // the freeing to the event loop.
        for (QTcpSocket* socket : sockets_) {
            socket->abort();
            socket->deleteLater();
        }
        sockets_.clear();
        // Closing the server too frees the port, so the lane's attempts to reconnect fail until
        // Return listens again.
        server_.close();
    }
    // The bool tells whether listening on the old port succeeded; the port could be taken in the
    // meantime.
    bool Return() { return server_.listen(QHostAddress::LocalHost, port_); }
    quint16 port() const { return port_; }
    int connections() const { return connections_; }

    QByteArray received;

private:
    QTcpServer server_;
    std::vector<QTcpSocket*> sockets_;
    quint16 port_ = 0;
    int connections_ = 0;
    bool echo_;
};

Site ThreeLanes(const std::vector<quint16>& ports) {
    Site site{.name = "测试停车场"};
    for (std::size_t i = 0; i < ports.size(); ++i) {
        SiteLane lane{.name = std::to_string(i + 1) + "号入口",
                      .camera = "127.0.0.1",
                      .system = SystemType::Standard,
                      .address = static_cast<std::uint8_t>(i + 1)};
        lane.link.kind = LinkAddress::Kind::Tcp;
        lane.link.port = ports[i];
        site.lanes.push_back(lane);
    }
    return site;
}

// Truncate makes the new text replace a longer earlier one completely. The path is returned so the
// call can sit inside another call's arguments.
QString WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return path;
}

class SiteWindowTest : public ::testing::Test {
protected:
    // Settings go to an INI file inside the temporary folder, so each test starts with nothing
    // remembered.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("parklane.ini")),
                                               QSettings::IniFormat);
        window = MakeWindow();
    }
    std::unique_ptr<SiteWindow> MakeWindow() {
        SiteWindow::Setup setup;
        setup.pictureDir = folder.path();
        setup.settings = settings.get();
        setup.buttonsPath = folder.filePath(QStringLiteral("frame-buttons.json"));
        // The window's dialogs are replaced so nothing blocks on a modal window. Messages and
        // questions are recorded, and closed callbacks run at once. confirm answers immediately
        // with confirmAnswer. choosePath answers only when chosenPath is set.
        setup.showMessage = [this](QWidget*, const QString& text, std::function<void()> closed) {
            messages << text;
            if (closed) {
                closed();
            }
        };
        setup.confirm = [this](QWidget*, const QString& question,
                               std::function<void(bool)> answer) {
            questions << question;
            answer(confirmAnswer);
        };
        setup.choosePath = [this](QWidget*, bool, std::function<void(const QString&)> chosen) {
            if (!chosenPath.isEmpty()) {
                chosen(chosenPath);
            }
        };
        auto made = std::make_unique<SiteWindow>(std::move(setup));
        made->show();
        // The lanes' keys are the active window's.
        QApplication::setActiveWindow(made.get());
        // The test waits until the window is actually active before sending any keys, since the
        // Ctrl+digit keys go to the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(made.get()));
        return made;
    }
    QString SitePath() const { return folder.filePath(QStringLiteral("park.json")); }
    // OpenSite returns an empty string when it opens the site and the refusal text otherwise.
    void OpenThreeLanes(const std::vector<quint16>& ports) {
        WriteText(SitePath(), QByteArray::fromStdString(FormatSite(ThreeLanes(ports))));
        ASSERT_EQ(window->OpenSite(SitePath()), QString());
        ASSERT_EQ(window->laneCount(), 3);
    }
    static QAbstractButton* Button(QWidget* in, const char* name) {
        auto* button = in->findChild<QAbstractButton*>(QString::fromLatin1(name));
        EXPECT_NE(button, nullptr) << name;
        return button;
    }
    LinkState StateOf(int lane) const { return window->session(lane)->linkStatus().state; }
    // Ctrl+0 shows the overview and Ctrl+N lane N's tab, which shownLane reports as N-1.
    void Key(int key) {
        QTest::keyClick(window.get(), Qt::Key(Qt::Key_0 + key), Qt::ControlModifier);
    }

    QTemporaryDir folder;
    std::unique_ptr<QSettings> settings;
    QStringList messages;
    QStringList questions;
    bool confirmAnswer = false;
    QString chosenPath;
    std::unique_ptr<SiteWindow> window;
};

TEST_F(SiteWindowTest, ThreeLanesOnThreeLinesStayApartAndALostLaneComesBackByItself) {
    // Peers 1 and 3 echo and peer 2 stays silent, so lane 1's requests are answered and lane 2's
    // go unanswered.
    Peer peer1(true);
    Peer peer2(false);
    Peer peer3(true);
    OpenThreeLanes({peer1.port(), peer2.port(), peer3.port()});
    // Each lane's form holds its own camera, system and controller address.
    for (int lane = 0; lane < 3; ++lane) {
        TfmVideoStream* console = window->console(lane);
        EXPECT_EQ(console->findChild<QLineEdit*>(QStringLiteral("edtCameraIP"))->text(),
                  QStringLiteral("127.0.0.1"));
        EXPECT_TRUE(Button(console, "rgpSystemType_1")->isChecked());
        EXPECT_EQ(console->findChild<QComboBox*>(QStringLiteral("cmbxControl"))->currentText(),
                  QString::number(lane + 1));
    }
    // Tab 0 is the overview, so lane N's tab sits at index N.
    EXPECT_EQ(window->tabs()->tabText(0), QStringLiteral("站点总览"));
    EXPECT_EQ(window->tabs()->tabText(2), QStringLiteral("2号入口"));

    // Each peer must count exactly one connection, so connecting all opens each lane's line once.
    QTest::mouseClick(Button(window.get(), "btnConnectAll"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return StateOf(0) == LinkState::Open && StateOf(1) == LinkState::Open &&
                   StateOf(2) == LinkState::Open && peer1.connections() == 1 &&
                   peer2.connections() == 1 && peer3.connections() == 1;
        },
        10000));

    // 开闸 in lane 2's tab goes to lane 2's peer alone, addressed to lane 2's controller.
    Key(2);
    // Ctrl+2 shows the second lane, whose index is 1.
    ASSERT_EQ(window->shownLane(), 1);
    QTest::mouseClick(Button(window->console(1), "BitBtn3"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !peer2.received.isEmpty(); }, 5000));
    // The log must hold exactly one line, and peer 2 must have received exactly its bytes, so
    // nothing else was sent on that line.
    const QStringList log2 = window->console(1)->findChild<MessageLog*>("memMessage")->lines();
    ASSERT_EQ(log2.size(), 1);
    EXPECT_EQ(peer2.received, QByteArray::fromHex(log2[0].toLatin1()));
    // ThreeLanes gave lane 2 controller address 2, and byte 6 of the frame must carry it.
    EXPECT_EQ(static_cast<unsigned char>(peer2.received.at(6)), 2U) << "lane 2's address";
    // The same in lane 1, whose peer answers: its tile shows the latency. A card read in lane 2
    // gets no answer: its tile shows the request that went unanswered, in red.
    QTest::mouseClick(Button(window->console(0), "BitBtn3"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !peer1.received.isEmpty(); }, 5000));
    // BitBtn8 in lane 2 sends a card read, which the silent peer 2 never answers.
    QTest::mouseClick(Button(window->console(1), "BitBtn8"), Qt::LeftButton);
    // Peer 3 has received nothing from the other lanes' clicks.
    EXPECT_TRUE(peer3.received.isEmpty());
    Key(0);
    ASSERT_EQ(window->shownLane(), -1);
    // The unanswered count appears only after the reply waits out, hence the wait. Lane 1's echoed
    // frame gives its tile a latency, and no faults.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window->tile(0)->state().latencyMs.has_value() &&
                   window->tile(1)->state().faults.unanswered == 1;
        },
        5000));
    EXPECT_EQ(window->tile(0)->state().faults.total(), 0);
    EXPECT_FALSE(window->tile(1)->state().latencyMs.has_value());
    // A tile with faults shows its fault label in red.
    EXPECT_EQ(window->tile(1)->findChild<QWidget*>("lblFaults")->styleSheet(),
              QStringLiteral("color: red;"));

    // Peer 3 vanishes: tile 3 is lost within a second; lanes 1 and 2 stay open.
    peer3.Vanish();
    // After the loss, lane 3's tile shows it lost with exactly one lostLine fault.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->tile(2)->state().lost; }, 1000));
    EXPECT_EQ(window->tile(2)->state().faults.lostLine, 1);
    EXPECT_EQ(StateOf(0), LinkState::Open);
    EXPECT_EQ(StateOf(1), LinkState::Open);
    EXPECT_FALSE(window->tile(0)->state().lost);
    // ... and comes back by itself once the peer returns.
    ASSERT_TRUE(peer3.Return());
    // The lane reconnects on its own once the port listens again. Peer 3's second connection,
    // while peers 1 and 2 still count one each, shows that only lane 3 reconnected. The long wait
    // leaves room for the lane's own retries.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return StateOf(2) == LinkState::Open && !window->tile(2)->state().lost &&
                   peer3.connections() == 2;
        },
        15000))
        << window->tile(2)->state().linkText.toStdString();
    EXPECT_EQ(peer1.connections(), 1);
    EXPECT_EQ(peer2.connections(), 1);
    // No message was shown through the loss and return; they appear only on the tile.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    QTest::mouseClick(Button(window.get(), "btnDisconnectAll"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !window->session(0)->connected() && !window->session(1)->connected() &&
                   !window->session(2)->connected();
        },
        5000));
}

// Each lane's custom panel sends the frame typed in it on that lane's line alone, and each lane
// has a checklist panel of its own.
TEST_F(SiteWindowTest, EachLanesCustomPanelSendsOnItsOwnLine) {
    // Both peers stay silent; only where each frame lands is checked.
    Peer peer1(false);
    Peer peer2(false);
    WriteText(SitePath(),
              QByteArray::fromStdString(FormatSite(ThreeLanes({peer1.port(), peer2.port()}))));
    ASSERT_EQ(window->OpenSite(SitePath()), QString());
    ASSERT_EQ(window->laneCount(), 2);
    window->ConnectAll();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return StateOf(0) == LinkState::Open && StateOf(1) == LinkState::Open &&
                   peer1.connections() == 1 && peer2.connections() == 1;
        },
        10000));
    // Each lane's console must hold its own CustomPanel and its own ChecklistPanel, so the two
    // lookups must give different objects.
    const auto panelOf = [&](int lane) { return window->console(lane)->findChild<CustomPanel*>(); };
    ASSERT_NE(panelOf(0), nullptr);
    ASSERT_NE(panelOf(1), nullptr);
    EXPECT_NE(panelOf(0), panelOf(1));
    ChecklistPanel* checklist1 = window->console(0)->findChild<ChecklistPanel*>();
    ChecklistPanel* checklist2 = window->console(1)->findChild<ChecklistPanel*>();
    ASSERT_NE(checklist1, nullptr);
    ASSERT_NE(checklist2, nullptr);
    EXPECT_NE(checklist1, checklist2);
    // An ASSERT in this lambda returns only from the lambda, so a disabled button stops that send
    // but not the test.
    const auto send = [&](int lane, const QString& hex) {
        CustomPanel* panel = panelOf(lane);
        auto* builder = panel->findChild<QComboBox*>(QStringLiteral("cmbBuilder"));
        // The entry whose data is an empty QString is chosen before typing. The received bytes
        // below must then equal the typed hex.
        builder->setCurrentIndex(builder->findData(QString()));
        panel->findChild<QLineEdit*>(QStringLiteral("edtHex"))->setText(hex);
        auto* button = panel->findChild<QAbstractButton*>(QStringLiteral("btnSend"));
        ASSERT_TRUE(button->isEnabled());
        button->click();
    };
    // Lane 2 first: a panel bound to the first lane's session would put it on peer 1.
    send(1, QStringLiteral("FE 00 32 0D"));
    // The wait is for the full four bytes, not just any byte, so the comparisons below see whole
    // frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer2.received.size() == 4; }, 5000));
    send(0, QStringLiteral("FE 00 31 0D"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer1.received.size() == 4; }, 5000));
    // One more pass of the event loop lets any stray bytes arrive before comparing, so a frame
    // sent on both lines would show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(peer1.received, QByteArray::fromHex("FE00310D"));
    EXPECT_EQ(peer2.received, QByteArray::fromHex("FE00320D"));
    window->DisconnectAll();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !window->session(0)->connected() && !window->session(1)->connected(); },
        5000));
}

// The site's publisher against a real mosquitto on a loopback port, and a subscriber to it.
class SiteMqttTest : public SiteWindowTest {
protected:
    // The broker gets its own temporary folder and a free loopback port. The subscriber covers
    // everything under parklane/ and is subscribed before any test publishes.
    void SetUp() override {
        SiteWindowTest::SetUp();
        ASSERT_TRUE(brokerFolder.isValid());
        broker = std::make_unique<test::MosquittoBroker>(brokerFolder.path().toStdString(),
                                                         test::FreeLoopbackPort());
        ASSERT_TRUE(broker->Start());
        subscriber = std::make_unique<test::TestSubscriber>(broker->port(), "parklane/#");
        ASSERT_TRUE(subscriber->WaitSubscribed());
    }
    // The publisher and the subscriber are reset while the broker still runs. Stop is then
    // expected to return 0.
    void TearDown() override {
        publisher.reset();
        subscriber.reset();
        if (broker) {
            EXPECT_EQ(broker->Stop(), 0);
        }
    }
    // Publishes the window's site as the console does, under the site's name.
    void Publish(const std::string& site) {
        fleet::SenderSettings settings;
        settings.address = fleet::ParseMqttAddress(broker->url());
        // The publisher's outbox file lives in the broker's temporary folder.
        settings.outboxPath = brokerFolder.filePath(QStringLiteral("outbox.sqlite")).toStdString();
        settings.site = site;
        publisher = std::make_unique<MqttPublisher>(std::move(settings));
        PublishSite(*window, *publisher);
    }
    // The lanes' state messages received so far, in order.
    std::vector<QJsonObject> LaneStates() {
        std::vector<QJsonObject> states;
        for (const auto& message : subscriber->On("/state")) {
            // Messages whose topic ends in /_console/state are the console's own, not a lane's, so
            // they are left out.
            if (!message.topic.ends_with("/_console/state")) {
                states.push_back(
                    QJsonDocument::fromJson(QByteArray::fromStdString(message.payload)).object());
            }
        }
        return states;
    }

    QTemporaryDir brokerFolder;
    std::unique_ptr<test::MosquittoBroker> broker;
    std::unique_ptr<test::TestSubscriber> subscriber;
    std::unique_ptr<MqttPublisher> publisher;
};

// One publisher for the site, through a real broker on loopback: each lane's retained state
// carries its name and the faults its tile counts, and a fault counted publishes the state again.
TEST_F(SiteMqttTest, TheSitesStateMessagesCarryEachLanesNameAndFaults) {

    Peer peer1(true);
    Peer peer2(false);
    WriteText(SitePath(),
              QByteArray::fromStdString(FormatSite(ThreeLanes({peer1.port(), peer2.port()}))));
    ASSERT_EQ(window->OpenSite(SitePath()), QString());
    Publish(window->site().name);

    // The last state message of a lane, by its name in the payload.
    const auto lastState = [&](const QString& lane) {
        QJsonObject last;
        // A later message replaces an earlier one, so the result is the lane's latest state, or an
        // empty object if none has come.
        for (const QJsonObject& json : LaneStates()) {
            if (json.value(QStringLiteral("lane")).toString() == lane) {
                last = json;
            }
        }
        return last;
    };
    // toInt(-1) makes a missing field read as -1, so a check for zero fails on absence instead of
    // passing.
    const auto fault = [&](const QString& lane, const char* name) {
        return lastState(lane)
            .value(QStringLiteral("faults"))
            .toObject()
            .value(QString::fromLatin1(name))
            .toInt(-1);
    };
    const QString lane1 = QStringLiteral("1号入口");
    const QString lane2 = QStringLiteral("2号入口");
    // State messages come before any connection, and every fault in them is zero.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !lastState(lane1).isEmpty() && !lastState(lane2).isEmpty(); }, 10000));
    for (const QString& lane : {lane1, lane2}) {
        EXPECT_EQ(lastState(lane).value(QStringLiteral("site")).toString(),
                  QStringLiteral("测试停车场"));
        for (const char* name : {"lostLine", "unanswered", "pictureWrite", "pluginExit", "linkLost",
                                 "skippedPlates"}) {
            EXPECT_EQ(fault(lane, name), 0) << name;
        }
    }

    // The lines are connected only after the first states, so the faults below are counted live
    // and published again.
    window->ConnectAll();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return StateOf(0) == LinkState::Open && StateOf(1) == LinkState::Open; }, 10000));
    // A card read in lane 2 gets no answer; lane 1's peer goes away.
    QTest::mouseClick(Button(window->console(1), "BitBtn8"), Qt::LeftButton);
    // The card read's fault reaches the broker as lane 2's unanswered count of 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fault(lane2, "unanswered") == 1; }, 10000));
    peer1.Vanish();
    // Losing peer 1 raises lostLine and linkLost for lane 1 alone. Lane 2 keeps its unanswered
    // count and no lost line, so faults are published lane by lane.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fault(lane1, "lostLine") == 1; }, 10000));
    EXPECT_EQ(fault(lane1, "linkLost"), 1);
    EXPECT_EQ(fault(lane1, "unanswered"), 0);
    EXPECT_EQ(fault(lane2, "lostLine"), 0);
    EXPECT_EQ(fault(lane2, "unanswered"), 1);

    window->DisconnectAll();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !window->session(0)->connected() && !window->session(1)->connected(); },
        5000));
}

// Two lanes of one name in the site file are both published: the second under its number.
TEST_F(SiteMqttTest, TwoLanesOfOneNameAreBothPublished) {
    // Ports 4001 and 4002 are never connected; only the published names matter here.
    Site site = ThreeLanes({4001, 4002}); // never connected
    site.lanes[1].name = site.lanes[0].name;
    ASSERT_EQ(window->UseSite(site, QString()), QString());
    Publish("north");
    const auto lanes = [&] {
        std::set<std::string> names;
        for (const QJsonObject& json : LaneStates()) {
            names.insert(json.value(QStringLiteral("lane")).toString().toStdString());
        }
        return names;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The second lane of a repeated name is published as "1号入口 #2", so neither lane's
            // state hides the other's.
            return lanes() == std::set<std::string>{"1号入口", "1号入口 #2"};
        },
        10000));
}

// A lane's checklist run that ends is published under the lane's name at the publisher.
TEST_F(SiteMqttTest, ALanesChecklistRunIsPublishedUnderItsName) {
    Site site = ThreeLanes({4001, 4002}); // never connected
    site.lanes[1].name = site.lanes[0].name;
    ASSERT_EQ(window->UseSite(site, QString()), QString());
    Publish("north");
    auto* panel = window->console(1)->findChild<ChecklistPanel*>();
    ASSERT_NE(panel, nullptr);
    // The checklist has one step that waits 0 ms, so running it ends at once and passes.
    panel->UseChecklistFile(WriteText(folder.filePath(QStringLiteral("wait.toml")),
                                      "name = \"稍等\"\n[[step]]\nname = \"等\"\n"
                                      "kind = \"wait\"\nms = 0\n"));
    Button(panel, "btnRunAll")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !subscriber->On("/check").empty(); }, 10000));
    const auto checks = subscriber->On("/check");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].topic, "parklane/north/1号入口 _2/check"); // '#' is no topic's
    const QJsonObject run =
        QJsonDocument::fromJson(QByteArray::fromStdString(checks[0].payload)).object();
    // The payload keeps the published lane name, '#' included; only the topic replaces it.
    EXPECT_EQ(run.value(QStringLiteral("lane")).toString(), QStringLiteral("1号入口 #2"));
    EXPECT_EQ(run.value(QStringLiteral("result")).toString(), QStringLiteral("passed"));
}

TEST_F(SiteWindowTest, KeysAndTilesOpenTheLanes) {
    OpenThreeLanes({4001, 4002, 4003}); // never connected
    Key(3);
    EXPECT_EQ(window->shownLane(), 2);
    // Ctrl+9 with three lanes leaves the shown lane as it was.
    Key(9); // a lane the site does not have
    EXPECT_EQ(window->shownLane(), 2);
    Key(0);
    EXPECT_EQ(window->shownLane(), -1);
    // Return on a focused tile, or a double click on a tile, opens that tile's lane.
    window->tile(1)->setFocus();
    QTest::keyClick(window->tile(1), Qt::Key_Return);
    EXPECT_EQ(window->shownLane(), 1);
    Key(0);
    QTest::mouseDClick(window->tile(2), Qt::LeftButton);
    EXPECT_EQ(window->shownLane(), 2);
}

TEST_F(SiteWindowTest, ABadSiteFileIsRefusedWithItsPlaceAndNothingChanges) {
    OpenThreeLanes({4001, 4002, 4003});
    const QString bad = WriteText(folder.filePath(QStringLiteral("bad.json")),
                                  "{\"name\": \"x\",\n \"lanes\": [\n  {\"name\": 1}]}");
    const QString refused = window->OpenSite(bad);
    EXPECT_TRUE(refused.contains(QStringLiteral("第 3 行第"))) << refused.toStdString();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], refused);
    EXPECT_EQ(window->laneCount(), 3);
    EXPECT_EQ(window->path(), SitePath());
    EXPECT_EQ(window->tabs()->count(), 4);
}

TEST_F(SiteWindowTest, SavingAFileChangedOnDiskAsksFirst) {
    OpenThreeLanes({4001, 4002, 4003});
    const QByteArray theirs = "{\"edited\": \"elsewhere\"}";
    // The file is changed on disk after it was opened, so the next save must ask before
    // overwriting it.
    WriteText(SitePath(), theirs);
    int saved = 0;
    confirmAnswer = false;
    // With the answer no, the other text is kept and the callback never runs.
    window->SaveSite([&](const QString&) { ++saved; });
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(saved, 0);
    QFile file(SitePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), theirs) << "kept, as the operator said";
    file.close();

    confirmAnswer = true;
    // With the answer yes, the file is overwritten, the callback gets an empty failure text, and
    // the file reads back as the window's site.
    window->SaveSite([&](const QString& failure) {
        EXPECT_EQ(failure, QString());
        ++saved;
    });
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(ReadSiteFile(SitePath().toStdString()), window->site());
    // Unchanged since it was written: saved without a question.
    window->SaveSite([&](const QString&) { ++saved; });
    // Saving again without a change on disk asks nothing.
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(saved, 2);
}

TEST_F(SiteWindowTest, TheSiteAndItsOpenTabAreRememberedForTheNextStart) {
    OpenThreeLanes({4001, 4002, 4003});
    Key(2);
    // The window is destroyed with lane 2's tab shown. MakeWindow reuses the same settings file,
    // so Restore reopens that site and tab.
    window.reset();
    window = MakeWindow();
    ASSERT_TRUE(window->Restore());
    EXPECT_EQ(window->path(), SitePath());
    EXPECT_EQ(window->laneCount(), 3);
    EXPECT_EQ(window->shownLane(), 1);
}

TEST_F(SiteWindowTest, EachLaneHasACaptureFileAndAPictureFolderOfItsOwn) {
    OpenThreeLanes({4001, 4002, 4003});
    // Each lane gets a folder under pictureDir named lane-N, numbered from 1.
    for (const char* lane : {"lane-1", "lane-2", "lane-3"}) {
        EXPECT_TRUE(QFileInfo(folder.filePath(QString::fromLatin1(lane))).isDir()) << lane;
    }
    // LaneRecordPath puts -N, numbered from 1, before the extension, or at the end when there is
    // none. An empty path stays empty.
    EXPECT_EQ(SiteWindow::LaneRecordPath(QStringLiteral("/tmp/lane.pcapng"), 1),
              QStringLiteral("/tmp/lane-2.pcapng"));
    EXPECT_EQ(SiteWindow::LaneRecordPath(QStringLiteral("/tmp/capture"), 0),
              QStringLiteral("/tmp/capture-1"));
    EXPECT_EQ(SiteWindow::LaneRecordPath(QString(), 0), QString());
}

// The virtual lanes draw their video off the window's thread: the frames reach the tiles, and the
// window going while pictures are being made is clean (the sanitizers see any late use).
TEST_F(SiteWindowTest, TheWindowGoesCleanlyWhileItsVirtualLanesPicturesAreMade) {
    Site site{.name = "virtual"};
    // Lanes with only a name and a camera get a VirtualCamera as their line, as the casts below
    // require.
    for (const char* name : {"1号入口", "1号出口"}) {
        site.lanes.push_back(SiteLane{.name = name, .camera = "127.0.0.1"});
    }
    ASSERT_EQ(window->UseSite(site, QString()), QString());
    window->ConnectAll();
    const auto camera = [&](int lane) {
        return qobject_cast<VirtualCamera*>(window->session(lane)->line());
    };
    ASSERT_NE(camera(0), nullptr);
    ASSERT_NE(camera(1), nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !window->tile(0)->state().video.isNull() &&
                   !window->tile(1)->state().video.isNull();
        },
        5000));
    // Waiting until both cameras have pictures pending means the window is destroyed while work is
    // still queued off its thread.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return camera(0)->picturesPending() > 0 && camera(1)->picturesPending() > 0; },
        5000));
    window.reset();
    // Waiting for the global thread pool and then running the event loop lets the pending pictures
    // finish and deliver after the window is gone.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

TEST_F(SiteWindowTest, TheConsoleOfOneLaneOpensASiteInAWindowOfItsOwn) {
    WriteText(SitePath(), QByteArray::fromStdString(FormatSite(ThreeLanes({4001, 4002, 4003}))));
    QMainWindow single;
    SiteWindow::Setup setup;
    setup.pictureDir = folder.path();
    // choosePath must be asked for opening, not saving, and answers with the three-lane file.
    setup.choosePath = [this](QWidget*, bool save, std::function<void(const QString&)> chosen) {
        EXPECT_FALSE(save);
        chosen(SitePath());
    };
    InstallSiteEntry(single, std::move(setup));
    single.show();
    // InstallSiteEntry gave the single-lane window an open-site action. Triggering it must open a
    // new SiteWindow with the three lanes and hide the single window.
    single.findChild<QAction*>(QStringLiteral("actSiteOpen"))->trigger();
    SiteWindow* opened = nullptr;
    // The new window is found among the top-level widgets, skipping the fixture's own SiteWindow.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* site = qobject_cast<SiteWindow*>(top); site != nullptr && site != window.get()) {
            opened = site;
        }
    }
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->laneCount(), 3);
    EXPECT_FALSE(single.isVisible()) << "the one lane gives way to the site";
    opened->close();
}

TEST(SiteDialog, RowsAreCheckedByTheSiteReaderAndFaultsNameTheirRow) {
    Site site = ThreeLanes({4001, 4002, 4003});
    struct Case {
        int row;
        int column;
        const char* text;
        const char* fault; // empty: accepted
    };
    // Each case edits one cell of a fresh dialog over the three-lane site. Row 2 set to tcp:4002
    // collides with the second lane's link on the same camera, so the fault names both lanes. A
    // name holding a quote and a newline is accepted as plain text.
    const Case cases[] = {
        {1, SiteDialog::Address, "20", ""},
        {1, SiteDialog::Address, "256", "第 2 行车道：控制器地址应是 0 到 255 的整数"},
        {1, SiteDialog::Address, "-1", "第 2 行车道：控制器地址应是 0 到 255 的整数"},
        {2, SiteDialog::Link, "udp:1", "第 3 行车道：连接方式无效"},
        {0, SiteDialog::Name, "", "第 1 行车道：车道名称不能为空"},
        {0, SiteDialog::Camera, "", "第 1 行车道：连接方式 \"tcp:4001\" 需要摄像机地址"},
        {2, SiteDialog::Link, "tcp:4002", "\"2号入口\" 和 \"3号入口\""},
        {2, SiteDialog::Name, "1号入口\"\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SiteDialog dialog(site);
        dialog.table()->item(c.row, c.column)->setText(QString::fromUtf8(c.text));
        const QString fault = dialog.Check();
        // An empty fault means Check must accept, and the dialog's site keeps three lanes.
        // Otherwise the fault must contain the expected text, which names the row counted from 1.
        if (*c.fault == '\0') {
            EXPECT_EQ(fault, QString());
            EXPECT_EQ(dialog.site().lanes.size(), 3U);
        } else {
            EXPECT_TRUE(fault.contains(QString::fromUtf8(c.fault))) << fault.toStdString();
        }
    }
    // Without an edit, Check accepts and the dialog's site equals the one it was given.
    SiteDialog dialog(site);
    EXPECT_EQ(dialog.Check(), QString());
    EXPECT_EQ(dialog.site(), site) << "the table holds the site as it was given";
}

} // namespace
} // namespace parklane::test
