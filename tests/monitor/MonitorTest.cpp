// The monitor's tiles: what the console's plate, state and presence messages make of them, what
// hostile messages and floods of unknown lanes do (refused or capped), and the window fed by a
// real broker.
#include "MqttBroker.h"
#include "ShellRun.h"
#include "TempFolder.h"

#include "console/monitor/MonitorWindow.h"
#include "console/site/LaneTile.h"
#include "fleet/FleetMessages.h"
#include "tools/MqttTailCommand.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <cmath>

namespace parklane {
namespace {

using fleet::Message;

// The same instant as the default timeMs of 1797393600000 used below, so a plate time can be
// compared with Start directly.
const QDateTime Start =
    QDateTime::fromString(QStringLiteral("2026-12-16T04:00:00.000Z"), Qt::ISODateWithMs);

Message Plate(const std::string& site, const std::string& lane, const std::string& plate,
              std::int64_t timeMs = 1797393600000) {
    fleet::PlateReport report;
    report.id = fleet::NewMessageId();
    report.timeMs = timeMs;
    report.site = site;
    report.lane = lane;
    report.camera = "127.0.0.1";
    report.plate = plate;
    report.colour = "蓝";
    report.confidence = 97.5;
    // PlateMessages returns a sequence; only its first message is used here.
    return fleet::PlateMessages(report, false).front();
}

Message State(const std::string& site, const std::string& lane, const std::string& state,
              std::int64_t linkLost = 0) {
    // The reason is filled only for a lost link, and the link counts as connected unless the state
    // is closed. linkLost is the figure later found as the tile's lostLine.
    return fleet::StateMessage({.timeMs = 1797393600000,
                                .site = site,
                                .lane = lane,
                                .link = "TCP 127.0.0.1:8131",
                                .state = state,
                                .reason = state == "lost" ? "peer closed" : "",
                                .connected = state != "closed",
                                .faults = {{"linkLost", linkLost}, {"skippedPlates", 2}}});
}

// Every message is stamped as received at Start unless a test passes another time, which the quiet
// tests rely on.
MonitorBoard::Outcome Take(MonitorBoard& board, const Message& message,
                           const QDateTime& at = Start) {
    return board.Take(message.topic, message.payload, at);
}

// Returns null for an unknown site or lane, so tests assert on the result before dereferencing it.
const MonitorBoard::Lane* LaneOf(const MonitorBoard& board, const char* site, const char* lane) {
    const auto siteAt = board.sites().find(QString::fromUtf8(site));
    if (siteAt == board.sites().end()) {
        return nullptr;
    }
    const auto laneAt = siteAt->second.lanes.find(QString::fromUtf8(lane));
    return laneAt == siteAt->second.lanes.end() ? nullptr : &laneAt->second;
}

TEST(MonitorBoard, PlatesStatesAndPresenceMakeTheTiles) {
    MonitorBoard board;
    ASSERT_EQ(Take(board, State("北门", "入口", "open", 3)), MonitorBoard::Outcome::Changed);
    ASSERT_EQ(Take(board, Plate("北门", "入口", "京A12345")), MonitorBoard::Outcome::Changed);
    ASSERT_EQ(Take(board, State("北门", "出口", "lost", 1)), MonitorBoard::Outcome::Changed);
    ASSERT_EQ(Take(board, State("南门", "入口", "open")), MonitorBoard::Outcome::Changed);

    const auto* entry = LaneOf(board, "北门", "入口");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->tile.name, QStringLiteral("入口"));
    EXPECT_EQ(entry->tile.plate, QStringLiteral("京A12345"));
    EXPECT_EQ(entry->tile.plateTime.toUTC(), Start);
    // The state message's linkLost of 3 shows as the tile's lostLine.
    EXPECT_EQ(entry->tile.faults.lostLine, 3);
    // The link text carries the state word.
    EXPECT_TRUE(entry->tile.linkText.contains(QStringLiteral("open")));
    EXPECT_FALSE(entry->tile.lost);
    const auto* exit = LaneOf(board, "北门", "出口");
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit->tile.lost) << "a lane whose line is lost is red";
    EXPECT_TRUE(exit->tile.linkText.contains(QStringLiteral("peer closed")));
    // There are three tiles: two north lanes and one south lane. The plate updated an existing
    // lane rather than adding one.
    EXPECT_EQ(board.tileCount(), 3u);

    // A site's lane sends the overview's counters, which the tile shows in place of the losses
    // since the console started.
    Message site = State("北门", "出口", "lost", 5);
    // A replace with length zero inserts the four counters just before "linkLost", which keeps the
    // JSON valid.
    site.payload.replace(site.payload.find("\"linkLost\""), 0,
                         "\"lostLine\":1,\"unanswered\":2,\"pictureWrite\":3,\"pluginExit\":4,");
    ASSERT_EQ(Take(board, site), MonitorBoard::Outcome::Changed);
    // Once the site's own counters are present they set the tile's figures: lostLine is 1 from the
    // counters, not the 5 from linkLost.
    EXPECT_EQ(LaneOf(board, "北门", "出口")->tile.faults,
              (LaneFaults{.lostLine = 1, .unanswered = 2, .pictureWrite = 3, .pluginExit = 4}));

    // The north console goes away (its last will): each of its lanes is red, the south's not;
    // when it comes back, only the lane whose own line is lost stays red.
    ASSERT_EQ(Take(board, fleet::PresenceMessage("北门", "c1", false, 1797393600000)),
              MonitorBoard::Outcome::Changed);
    EXPECT_TRUE(LaneOf(board, "北门", "入口")->tile.lost);
    EXPECT_TRUE(
        LaneOf(board, "北门", "入口")->tile.linkText.contains(QStringLiteral("控制台已离开")));
    // Presence is per site: the south lane keeps its colour.
    EXPECT_FALSE(LaneOf(board, "南门", "入口")->tile.lost);
    ASSERT_EQ(Take(board, fleet::PresenceMessage("北门", "c1", true, 1797393600000)),
              MonitorBoard::Outcome::Changed);
    EXPECT_FALSE(LaneOf(board, "北门", "入口")->tile.lost);
    EXPECT_FALSE(LaneOf(board, "北门", "入口")->tile.linkText.contains(QStringLiteral("控制台")));
    // The exit's own state is still lost, so it stays red after the console returns.
    EXPECT_TRUE(LaneOf(board, "北门", "出口")->tile.lost);
}

// Makes one step per outcome, all sharing an id and a title. The end text names how the run
// stopped.
Message Check(const std::string& lane, const std::vector<std::string>& outcomes,
              const std::string& end = "completed") {
    fleet::CheckReport check;
    check.id = fleet::NewMessageId();
    check.startedMs = 1797393600000;
    check.endedMs = 1797393660000;
    check.site = "北门";
    check.lane = lane;
    check.checklist = "标准车场验收";
    check.end = end;
    for (const std::string& outcome : outcomes) {
        check.steps.push_back({.id = "1", .title = "读卡", .kind = "send", .outcome = outcome});
    }
    return fleet::CheckMessage(check);
}

TEST(MonitorBoard, ALanesLastCheckShowsOnItsTileRedWhenAStepFailed) {
    MonitorBoard board;
    ASSERT_EQ(Take(board, Check("入口", {"passed", "passed", "skipped"})),
              MonitorBoard::Outcome::Changed);
    const auto* entry = LaneOf(board, "北门", "入口");
    ASSERT_NE(entry, nullptr) << "a check is a sign of the lane too";
    ASSERT_TRUE(entry->tile.check.has_value());
    // A skipped step does not count as passed, which gives two of three.
    EXPECT_EQ(LaneTile::CheckText(*entry->tile.check), QStringLiteral("检查 2/3 通过"));
    EXPECT_FALSE(entry->tile.check->failed);
    EXPECT_EQ(entry->tile.check->checklist, QStringLiteral("标准车场验收"));
    // endedMs is 60 000 ms after startedMs, so the end is Start plus 60 seconds.
    EXPECT_EQ(entry->tile.check->ended.toUTC(), Start.addSecs(60));

    // The next run replaces it; a plate or state in between leaves it.
    Take(board, State("北门", "入口", "open"));
    // A failed step marks the check failed. entry is still the pointer taken above, so these Takes
    // must leave the lane where it was.
    Take(board, Check("入口", {"passed", "failed", "notRun"}, "stoppedOnFailure"));
    EXPECT_EQ(LaneTile::CheckText(*entry->tile.check), QStringLiteral("检查 1/3 通过"));
    EXPECT_TRUE(entry->tile.check->failed);
    // A plate between checks leaves the last check as it was.
    Take(board, Plate("北门", "入口", "京A12345"));
    EXPECT_TRUE(entry->tile.check->failed);
    // With no failed step the flag clears even though the run was stopped. The unfinished run adds
    // a note to the text.
    Take(board, Check("入口", {"passed", "notRun"}, "stopped"));
    EXPECT_FALSE(entry->tile.check->failed);
    EXPECT_EQ(LaneTile::CheckText(*entry->tile.check), QStringLiteral("检查 1/2 通过，未完成"));

    // The tile shows it, in red after a failure.
    LaneTile tile;
    // A copy, so the test can change the failed flag without touching the board.
    LaneTileState state = entry->tile;
    tile.SetState(state);
    // The tile's check label is found by its object name.
    auto* label = tile.findChild<QLabel*>(QStringLiteral("lblCheck"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("检查 1/2 通过，未完成"));
    EXPECT_FALSE(label->styleSheet().contains(QStringLiteral("red")));
    state.check->failed = true;
    tile.SetState(state);
    // The failed flag turns the label red through its style sheet.
    EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("red")));
    state.check.reset();
    tile.SetState(state);
    // Without a check the label is hidden rather than left empty.
    EXPECT_TRUE(label->isHidden());
}

TEST(MonitorBoard, ALaneGoneQuietIsRedUntilHeardAgain) {
    MonitorBoard board;
    Take(board, State("s", "a", "open"), Start);
    Take(board, State("s", "b", "open"), Start.addSecs(50));
    // Lane a has been silent exactly 60 s and is not yet quiet, so the call reports no change.
    EXPECT_FALSE(board.MarkQuiet(Start.addSecs(60), 60'000));
    // At 61 s, a's silence exceeds the 60 000 ms limit and it turns red. Lane b, silent for 11 s,
    // stays as it was.
    EXPECT_TRUE(board.MarkQuiet(Start.addSecs(61), 60'000));
    EXPECT_TRUE(LaneOf(board, "s", "a")->tile.lost);
    EXPECT_TRUE(LaneOf(board, "s", "a")->tile.linkText.contains(QStringLiteral("无消息")));
    EXPECT_FALSE(LaneOf(board, "s", "b")->tile.lost);
    // A plate is a sign of life too; the note goes with the red.
    Take(board, Plate("s", "a", "沪B1"), Start.addSecs(62));
    EXPECT_FALSE(LaneOf(board, "s", "a")->tile.lost);
    EXPECT_FALSE(LaneOf(board, "s", "a")->tile.linkText.contains(QStringLiteral("无消息")));
}

TEST(MonitorBoard, HostileMessagesAreRefusedAndLeaveNoTile) {
    // One byte over the cap that the tail command uses.
    const std::string huge(lanectl::MqttTailMaxPayload + 1, ' ');
    // 100 000 levels of nested arrays, which the board must refuse.
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    std::string nestedObjects;
    // 100 000 levels of nested objects. Unlike the arrays, this case is expected to be taken and
    // to make a tile.
    for (int i = 0; i < 100000; ++i) {
        nestedObjects += "{\"a\":";
    }
    nestedObjects += "1" + std::string(100000, '}');
    struct Case {
        const char* what;
        std::string topic;
        std::string payload;
        MonitorBoard::Outcome outcome;
    };
    // A topic must be parklane, site, lane and a known leaf, or it is refused. Picture topics are
    // ignored whatever their size. For a check, passed plus failed may not exceed the steps,
    // counts must be whole non-negative numbers, and the console level takes no check.
    const Case cases[] = {
        {"not JSON", "parklane/s/l/state", "{\"state\": ", MonitorBoard::Outcome::Refused},
        {"JSON but no object", "parklane/s/l/plate", "[1,2,3]", MonitorBoard::Outcome::Refused},
        {"deeply nested", "parklane/s/l/plate", nested, MonitorBoard::Outcome::Refused},
        {"deeply nested objects", "parklane/s/l/plate", nestedObjects,
         MonitorBoard::Outcome::Changed},
        {"over the size cap", "parklane/s/l/plate", huge, MonitorBoard::Outcome::Refused},
        {"binary", "parklane/s/l/state", std::string("\xff\xfe\0\x01", 4),
         MonitorBoard::Outcome::Refused},
        {"unknown leaf", "parklane/s/l/other", "{}", MonitorBoard::Outcome::Refused},
        {"extra level", "parklane/s/l/state/x", "{}", MonitorBoard::Outcome::Refused},
        {"too short", "parklane/s/state", "{}", MonitorBoard::Outcome::Refused},
        {"another prefix", "other/s/l/state", "{}", MonitorBoard::Outcome::Refused},
        {"presence without a state", "parklane/s/_console/state", "{\"console\": 7}",
         MonitorBoard::Outcome::Refused},
        {"a picture", "parklane/s/l/picture/ab", huge, MonitorBoard::Outcome::Ignored},
        {"check without result or totals", "parklane/s/l/check", "{}",
         MonitorBoard::Outcome::Refused},
        {"check of an unknown result", "parklane/s/l/check",
         R"({"result":"great","totals":{"steps":1,"passed":1,"failed":0}})",
         MonitorBoard::Outcome::Refused},
        {"check whose totals do not add up", "parklane/s/l/check",
         R"({"result":"passed","totals":{"steps":2,"passed":3,"failed":0}})",
         MonitorBoard::Outcome::Refused},
        {"check with more failed than not passed", "parklane/s/l/check",
         R"({"result":"failed","totals":{"steps":2,"passed":1,"failed":2}})",
         MonitorBoard::Outcome::Refused},
        {"check with counts that are no whole numbers", "parklane/s/l/check",
         R"({"result":"failed","totals":{"steps":-2,"passed":1.5,"failed":"1"}})",
         MonitorBoard::Outcome::Refused},
        {"check of the console's level", "parklane/s/_console/check",
         R"({"result":"passed","totals":{"steps":1,"passed":1,"failed":0}})",
         MonitorBoard::Outcome::Refused},
        {"check with a huge count", "parklane/s/l/check",
         R"({"result":"passed","totals":{"steps":18446744073709551615,"passed":1,"failed":0}})",
         MonitorBoard::Outcome::Changed},
    };
    for (const Case& c : cases) {
        // A fresh board per case, so a tile left by one case cannot count for another.
        MonitorBoard board;
        EXPECT_EQ(board.Take(c.topic, c.payload, Start), c.outcome) << c.what;
        // A tile appears only when the outcome is Changed.
        EXPECT_EQ(board.tileCount(), c.outcome == MonitorBoard::Outcome::Changed ? 1u : 0u)
            << c.what;
        // The board keeps a problem text when it refused the message, and none when it ignored or
        // took one.
        EXPECT_EQ(board.problem().isEmpty(), c.outcome != MonitorBoard::Outcome::Refused) << c.what;
    }
    // Wrong types in a message of the right shape are read as absent, and long texts are cut.
    MonitorBoard board;
    const std::string longPlate(5000, 'X');
    // A 3000-character lane name and a 5000-character plate must both be cut to MaxTextLength.
    ASSERT_EQ(board.Take("parklane/s/" + std::string(3000, 'L') + "/plate",
                         R"({"plate": ")" + longPlate + R"(", "time": 12})", Start),
              MonitorBoard::Outcome::Changed);
    // A state given as an array, a negative linkLost and a null link are each read as missing, and
    // the message still counts as Changed.
    ASSERT_EQ(board.Take("parklane/s/l/state",
                         R"({"state": ["lost"], "faults": {"linkLost": -4}, "link": null})", Start),
              MonitorBoard::Outcome::Changed);
    const auto& lanes = board.sites().at(QStringLiteral("s")).lanes;
    for (const auto& [name, lane] : lanes) {
        EXPECT_LE(name.size(), MonitorBoard::MaxTextLength);
        EXPECT_LE(lane.tile.plate.size(), MonitorBoard::MaxTextLength);
        // The negative count never reaches the tile.
        EXPECT_GE(lane.tile.faults.lostLine, 0);
    }
    EXPECT_EQ(lanes.begin()->second.tile.plateTime, Start) << "no usable time: when it came";
}

TEST(MonitorBoard, ThousandsOfUnknownLanesAndSitesAreCapped) {
    // The board is built with a cap of 50 tiles.
    MonitorBoard board(50);
    int tooMany = 0;
    for (int i = 0; i < 5000; ++i) {
        // 5000 different lanes spread over 70 sites. For the first 50 messages, i % 70 gives site0
        // to site49, one lane each.
        const auto outcome =
            Take(board, State("site" + std::to_string(i % 70), "lane" + std::to_string(i), "open"));
        tooMany += outcome == MonitorBoard::Outcome::TooMany;
    }
    EXPECT_EQ(board.tileCount(), 50u);
    // Past the cap every new lane is TooMany: 5000 − 50 = 4950.
    EXPECT_EQ(tooMany, 4950);
    for (int i = 0; i < 5000; ++i) {
        // Presence messages for 5000 unknown sites must not grow the site list past the cap
        // either.
        Take(board, fleet::PresenceMessage("other" + std::to_string(i), "c", false, 0));
    }
    EXPECT_LE(board.sites().size(), 50u);
    // The lanes already shown still take their messages.
    ASSERT_EQ(Take(board, Plate("site0", "lane0", "粤C7")), MonitorBoard::Outcome::Changed);
    EXPECT_EQ(LaneOf(board, "site0", "lane0")->tile.plate, QStringLiteral("粤C7"));
}

// Waits, running the window's events, until cond holds; false when it did not in time.
bool WaitForWindow(const std::function<bool()>& cond) {
    // A 30-second deadline. cond is tested before each round, so a condition that is already true
    // returns at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        // Runs queued events and timers for up to 20 ms per round, which lets the window's own
        // timers fire in the tests below.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(MonitorWindow, ALaneHeardOfNoMoreTurnsRedByItself) {
    // A 200 ms quiet limit, so the window has to turn the tile red by itself with no further
    // message.
    MonitorWindow window({.maxTiles = 10, .quietAfterMs = 200});
    const Message state = State("北门", "入口", "open");
    window.Take(QByteArray::fromStdString(state.topic), QByteArray::fromStdString(state.payload));
    LaneTile* tile = window.tile(QStringLiteral("北门"), QStringLiteral("入口"));
    ASSERT_NE(tile, nullptr);
    // Nothing more is fed: only time passing, driven by WaitForWindow, can make the tile lost.
    ASSERT_TRUE(WaitForWindow([tile] { return tile->state().lost; }));
    EXPECT_TRUE(tile->state().linkText.contains(QStringLiteral("无消息")));
}

TEST(MonitorWindow, TilesAreGroupedBySiteAndTheCapIsSaidOnce) {
    // A cap of three tiles and an hour's quiet limit, so no tile turns red from silence during the
    // test.
    MonitorWindow window({.maxTiles = 3, .quietAfterMs = 3'600'000});
    const auto take = [&window](const Message& m) {
        window.Take(QByteArray::fromStdString(m.topic), QByteArray::fromStdString(m.payload));
    };
    take(State("北门", "入口", "open"));
    // The plate goes to an existing lane and uses no further tile, so the four messages make three
    // tiles.
    take(Plate("北门", "入口", "京A12345"));
    take(State("南门", "出口", "lost"));
    take(State("南门", "入口", "open"));
    ASSERT_NE(window.siteBox(QStringLiteral("北门")), nullptr);
    ASSERT_NE(window.siteBox(QStringLiteral("南门")), nullptr);
    LaneTile* tile = window.tile(QStringLiteral("北门"), QStringLiteral("入口"));
    ASSERT_NE(tile, nullptr);
    // Each tile sits inside its site's group box.
    EXPECT_EQ(tile->parentWidget(), window.siteBox(QStringLiteral("北门")));
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("lblPlate"))->text(),
              QStringLiteral("京A12345"));
    EXPECT_TRUE(
        window.tile(QStringLiteral("南门"), QStringLiteral("出口"))->property("lost").toBool());

    take(State("西门", "入口", "open"));
    const QString told = window.statusBar()->currentMessage();
    // The fourth lane exceeds the cap. The status bar says so, and no box is made for its site.
    EXPECT_TRUE(told.contains(QStringLiteral("上限"))) << told.toStdString();
    EXPECT_EQ(window.siteBox(QStringLiteral("西门")), nullptr);
    window.statusBar()->clearMessage();
    take(State("东门", "入口", "open"));
    // A second lane past the cap shows no message once the first one was cleared.
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty()) << "the cap is said once";

    window.Take("parklane/x/y/state", "{not json");
    // Unparsable JSON counts as refused and makes no tile.
    EXPECT_EQ(window.refused(), 1);
    EXPECT_EQ(window.tile(QStringLiteral("x"), QStringLiteral("y")), nullptr);
}

// Publishes messages with QoS 1 and waits until the broker has acknowledged each.
void Publish(int port, const std::vector<Message>& messages) {
    // A null id with a clean session lets the library choose a random client id.
    mosquitto* mosq = mosquitto_new(nullptr, true, nullptr);
    ASSERT_NE(mosq, nullptr);
    // The last argument is the keepalive, in seconds.
    ASSERT_EQ(mosquitto_connect(mosq, "127.0.0.1", port, 30), MOSQ_ERR_SUCCESS);
    std::atomic<int> acknowledged{0};
    mosquitto_user_data_set(mosq, &acknowledged);
    // With QoS 1, the publish callback runs when the broker acknowledges a message. Each call adds
    // one to the counter stored as user data.
    mosquitto_publish_callback_set(
        mosq, [](mosquitto*, void* data, int) { ++*static_cast<std::atomic<int>*>(data); });
    for (const Message& m : messages) {
        // A fatal failure here returns from Publish only, and the calling test goes on.
        ASSERT_EQ(mosquitto_publish(mosq, nullptr, m.topic.c_str(),
                                    static_cast<int>(m.payload.size()), m.payload.data(), 1,
                                    m.retained),
                  MOSQ_ERR_SUCCESS);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (acknowledged.load() < static_cast<int>(messages.size()) &&
           std::chrono::steady_clock::now() < end) {
        // mosquitto_loop does the network work, up to 50 ms per call, that delivers the
        // acknowledgements to the callback.
        mosquitto_loop(mosq, 50, 1);
    }
    // If fewer acknowledgements than messages arrive within 30 s, the test fails here.
    EXPECT_EQ(acknowledged.load(), static_cast<int>(messages.size()));
    mosquitto_disconnect(mosq);
    mosquitto_destroy(mosq);
}

TEST(MonitorWindow, ShowsWhatTheBrokerCarriesAndSendsNothing) {
    test::TempFolder folder;
    test::MosquittoBroker broker(folder.path(), test::FreeLoopbackPort());
    ASSERT_TRUE(broker.Start());
    // A retained state from before the monitor started, as a console leaves it.
    Publish(broker.port(), {State("北门", "入口", "open", 2)});

    // The window is built after the retained state exists, so its tile can only come from the
    // broker keeping it.
    MonitorWindow window({.maxTiles = 100, .quietAfterMs = 3'600'000});
    MonitorSubscriber subscriber(
        {.address = fleet::ParseMqttAddress(broker.url()), .password = {}, .caFile = {}});
    // The subscriber's received messages feed Take, dropped ones go to NoteDropped, and status
    // changes go to ShowStatus.
    QObject::connect(&subscriber, &MonitorSubscriber::Received, &window, &MonitorWindow::Take);
    QObject::connect(&subscriber, &MonitorSubscriber::Dropped, &window,
                     &MonitorWindow::NoteDropped);
    QObject::connect(&subscriber, &MonitorSubscriber::StatusChanged, &window,
                     &MonitorWindow::ShowStatus);
    // Everything the monitor might send would land here.
    test::TestSubscriber everything(broker.port(), "#");
    // Waits until the catch-all subscription is in place, so nothing published after it is missed.
    ASSERT_TRUE(everything.WaitSubscribed());
    QString why;
    ASSERT_TRUE(subscriber.Start(why)) << why.toStdString();
    ASSERT_TRUE(WaitForWindow(
        [&] { return window.tile(QStringLiteral("北门"), QStringLiteral("入口")) != nullptr; }));
    // lostLine 2 is the linkLost of the retained state.
    EXPECT_EQ(window.tile(QStringLiteral("北门"), QStringLiteral("入口"))->state().faults.lostLine,
              2);

    // Five messages: a plate, a south state, broken JSON, a plate one byte over the cap, and the
    // south console leaving.
    Publish(broker.port(), {Plate("北门", "入口", "京A12345"),
                            State("南门", "出口", "open"),
                            {"parklane/南门/出口/state", "{broken", false, false},
                            {"parklane/南门/出口/plate",
                             std::string(lanectl::MqttTailMaxPayload + 1, '{'), false, false},
                            fleet::PresenceMessage("南门", "c2", false, 1797393600000)});
    ASSERT_TRUE(WaitForWindow([&] {
        const LaneTile* south = window.tile(QStringLiteral("南门"), QStringLiteral("出口"));
        // The south exit turns red because its console left, and the two malformed messages make
        // two refusals.
        return south != nullptr && south->state().lost && window.refused() == 2;
    }));
    EXPECT_EQ(window.tile(QStringLiteral("北门"), QStringLiteral("入口"))->state().plate,
              QStringLiteral("京A12345"));
    EXPECT_FALSE(window.tile(QStringLiteral("北门"), QStringLiteral("入口"))->state().lost);
    // The connection label reports that the monitor is connected.
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("lblMonitor"))
                    ->text()
                    .contains(QStringLiteral("已连接")));
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("lblRefused"))
                    ->text()
                    .contains(QStringLiteral("2")));
    // The retained state and the five published: nothing of the monitor's.
    EXPECT_TRUE(test::WaitUntil([&] { return everything.received().size() >= 6; }));
    // Exactly six arrivals: the retained state and the five published. A seventh would mean the
    // monitor published something.
    EXPECT_EQ(everything.received().size(), 6u);
    // The broker must stop with status 0.
    EXPECT_EQ(broker.Stop(), 0);
}

TEST(MonitorWindow, AWrongPasswordIsToldAndNothingIsShown) {
    test::TempFolder folder;
    const std::string passwords = folder.path() + "/passwords";
    // Builds a password file holding one user, office, whose password is not the one given below.
    ASSERT_EQ(test::RunShell("mosquitto_passwd -b -c " + passwords + " office right-word").status,
              0);
    test::MosquittoBroker broker(folder.path(), test::FreeLoopbackPort());
    ASSERT_TRUE(broker.Start({.passwordFile = passwords}));
    MonitorWindow window({.maxTiles = 10, .quietAfterMs = 3'600'000});
    {
        // The subscriber lives only in this block, so it is gone before the broker stops.
        MonitorSubscriber subscriber(
            {.address = fleet::ParseMqttAddress(broker.url("mqtt", "office")),
             .password = "wrong-word",
             .caFile = {}});
        QObject::connect(&subscriber, &MonitorSubscriber::StatusChanged, &window,
                         &MonitorWindow::ShowStatus);
        QString why;
        // Start succeeds even though the login will be refused; the refusal arrives later as a
        // status change.
        ASSERT_TRUE(subscriber.Start(why)) << why.toStdString();
        // The status bar must name both the refused login and the password.
        ASSERT_TRUE(WaitForWindow([&] {
            return window.statusBar()->currentMessage().contains(QStringLiteral("拒绝登录"));
        })) << window.statusBar()->currentMessage().toStdString();
        EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("密码")));
        // No message arrived, so the board holds no site.
        EXPECT_TRUE(window.board().sites().empty());
    }
    EXPECT_EQ(broker.Stop(), 0);
}

} // namespace
} // namespace parklane
