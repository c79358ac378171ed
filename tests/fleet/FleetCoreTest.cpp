// Broker addresses, topic names, the messages against their JSON Schema (checklist runs, bounded
// whatever their file holds, among them), and the outbox.
#include "fleet/FleetMessages.h"
#include "fleet/MqttAddress.h"
#include "fleet/Outbox.h"

#include "ShellRun.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>

namespace parklane::fleet {
namespace {

using test::TempFolder;

TEST(MqttAddress, ReadsHostPortUserAndScheme) {
    struct Case {
        const char* text;
        bool tls;
        const char* host;
        int port;
        const char* user;
    };
    const Case cases[] = {
        {"mqtt://broker.example", false, "broker.example", 1883, ""},
        {"mqtts://broker.example", true, "broker.example", 8883, ""},
        {"mqtt://127.0.0.1:18830/", false, "127.0.0.1", 18830, ""},
        {"mqtts://lane-office@10.0.0.2:1", true, "10.0.0.2", 1, "lane-office"},
        {"mqtt://[::1]:65535", false, "::1", 65535, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MqttAddress address = ParseMqttAddress(c.text);
        EXPECT_EQ(address.tls, c.tls);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.user, c.user);
    }
    EXPECT_EQ(DescribeMqttAddress(ParseMqttAddress("mqtt://[::1]:7")), "mqtt://[::1]:7");
}

TEST(MqttAddress, RefusesWhatCannotBeDialledAndNeverEchoesAPassword) {
    for (const char* text :
         {"tcp://host", "mqtt://", "mqtt://:1883", "mqtt://host:0", "mqtt://host:65536",
          "mqtt://host:", "mqtt://host:12x", "mqtt://host/topic", "mqtt://[::1", "host:1883"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseMqttAddress(text), AddressError);
    }
    try {
        ParseMqttAddress("mqtt://office:s3cret-word@host");
        FAIL() << "a password in the address was taken";
    } catch (const AddressError& error) {
        EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos) << error.what();
    }
}

TEST(TopicLevel, NamesCanNeitherAddLevelsNorMatchWildcardsNorTakeTheConsolesLevel) {
    const std::pair<const char*, const char*> cases[] = {
        {"north-gate", "north-gate"},
        {"a/b", "a_b"},
        {"+", "_"},
        {"#", "_"},
        {"", "_"},
        {"_console", "__console"},
        {"line\nfeed", "line_feed"},
        {"东门 1", "东门 1"},
    };
    for (const auto& [name, level] : cases) {
        EXPECT_EQ(TopicLevel(name), level) << name;
    }
    EXPECT_EQ(LaneTopic("a/b", "#", "plate"), "parklane/a_b/_/plate");
}

TEST(FleetMessages, UtcTimeKeepsMillisecondsOnBothSidesOfTheEpoch) {
    EXPECT_EQ(UtcTimeText(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(UtcTimeText(1797129000123), "2026-12-13T02:30:00.123Z");
    EXPECT_EQ(UtcTimeText(-1), "1969-12-31T23:59:59.999Z");
}

PlateReport SamplePlate() {
    PlateReport plate;
    plate.id = NewMessageId();
    plate.timeMs = 1797129000123;
    plate.site = "北站";
    plate.lane = "入口 1";
    plate.camera = "192.168.1.100";
    plate.plate = "京A12345";
    plate.colour = "蓝";
    plate.confidence = 93.5;
    plate.scene = std::vector<unsigned char>{0xFF, 0xD8, 0x01, 0xFF, 0xD9};
    plate.closeUp = std::vector<unsigned char>{0xFF, 0xD8, 0x02, 0xFF, 0xD9};
    return plate;
}

// Each message, checked by a JSON Schema validator against the schema file the repository
// documents it with.
void ExpectValid(const std::string& schema, const std::vector<std::string>& payloads) {
    TempFolder folder;
    const std::string lines = folder.File("messages.jsonl");
    {
        std::ofstream out(lines);
        for (const std::string& payload : payloads) {
            out << payload << '\n';
        }
    }
    const std::string script =
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "v = jsonschema.Draft202012Validator(schema, format_checker=jsonschema.FormatChecker())\n"
        "bad = 0\n"
        "for n, line in enumerate(open(sys.argv[2], encoding='utf-8')):\n"
        "    for e in v.iter_errors(json.loads(line)):\n"
        "        print(n, e.message); bad += 1\n"
        "print('checked', n + 1)\n"
        "sys.exit(1 if bad else 0)\n";
    const std::string scriptFile = folder.File("check.py");
    std::ofstream(scriptFile) << script;
    const test::ShellRun run = test::RunShell("python3 " + scriptFile + " " FLEET_SCHEMA_DIR "/" +
                                              schema + " " + lines + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("checked " + std::to_string(payloads.size())), std::string::npos)
        << run.out;
}

TEST(FleetMessages, PlateStateAndPresenceKeepToTheirSchema) {
    PlateReport full = SamplePlate();
    full.truePlate = "京A12346";
    PlateReport bare = SamplePlate();
    bare.plate.clear();
    bare.confidence = std::numeric_limits<double>::quiet_NaN();
    bare.scene = {};
    bare.closeUp = {};
    PlateReport garbled = SamplePlate();
    garbled.plate = std::string("\xB9\xFA\xFF") + "\x01"; // bytes that are not UTF-8
    std::vector<std::string> plates;
    for (const PlateReport* report : {&full, &bare, &garbled}) {
        plates.push_back(PlateMessages(*report, false).front().payload);
    }
    ExpectValid("plate.schema.json", plates);

    LaneState state;
    state.timeMs = 1797129000123;
    state.site = "北站";
    state.lane = "入口 1";
    state.link = "TCP 127.0.0.1:4001";
    state.state = "reconnecting";
    state.reason = "Connection refused";
    state.faults = {{"linkLost", 3}, {"skippedPlates", 0}};
    // A lane of a site adds its overview's counters to the same object.
    LaneState siteLane = state;
    siteLane.faults = {{"linkLost", 1},   {"skippedPlates", 0}, {"lostLine", 1},
                       {"unanswered", 2}, {"pictureWrite", 0},  {"pluginExit", 0}};
    ExpectValid("state.schema.json", {StateMessage(state).payload, StateMessage(siteLane).payload});
    ExpectValid("presence.schema.json", {PresenceMessage("北站", "c1", true, 0).payload,
                                         PresenceMessage("北站", "c1", false, 0).payload});
}

TEST(FleetMessages, PicturesGoAsTheirOwnBytesOnlyWhenAskedAndNamedByTheirHash) {
    const PlateReport plate = SamplePlate();
    const std::vector<Message> without = PlateMessages(plate, false);
    ASSERT_EQ(without.size(), 1U);
    EXPECT_EQ(without[0].topic, "parklane/北站/入口 1/plate");
    EXPECT_FALSE(without[0].retained);

    const std::vector<Message> with = PlateMessages(plate, true);
    ASSERT_EQ(with.size(), 3U);
    const std::string sceneSha = PictureSha256(plate.scene);
    EXPECT_EQ(with[1].topic, "parklane/北站/入口 1/picture/" + sceneSha);
    EXPECT_EQ(with[1].payload, std::string("\xFF\xD8\x01\xFF\xD9", 5));
    EXPECT_TRUE(with[1].picture);
    EXPECT_NE(with[0].payload.find(sceneSha), std::string::npos);
    // SHA-256 of "abc", a known answer.
    EXPECT_EQ(PictureSha256(std::vector<unsigned char>{'a', 'b', 'c'}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        ids.insert(NewMessageId());
    }
    EXPECT_EQ(ids.size(), 1000U);
}

CheckReport SampleCheck(std::vector<std::string> outcomes) {
    CheckReport check;
    check.id = NewMessageId();
    check.startedMs = 1797129000123;
    check.endedMs = 1797129065000;
    check.site = "北站";
    check.lane = "入口 1";
    check.checklist = "标准车场验收";
    check.version = "1";
    check.system = "standard";
    check.link = "TCP 127.0.0.1:4001";
    check.end = "completed";
    int n = 0;
    for (std::string& outcome : outcomes) {
        ++n;
        check.steps.push_back({.id = std::to_string(n),
                               .title = "读卡 " + std::to_string(n),
                               .kind = "send",
                               .outcome = std::move(outcome),
                               .evidence = "word reply 0x0000 from controller 1 · 应答时间 12 ms",
                               .latencyMs = 12});
    }
    return check;
}

TEST(FleetMessages, CheckRunsKeepToTheirSchemaWithTheirResult) {
    struct Case {
        const char* what;
        CheckReport check;
        const char* result;
    };
    std::vector<Case> cases = {
        {"all passed", SampleCheck({"passed", "passed", "passed"}), "passed"},
        {"one failed", SampleCheck({"passed", "failed", "passed"}), "failed"},
        {"skipped steps", SampleCheck({"passed", "skipped", "skipped"}), "passed"},
        {"stopped", SampleCheck({"passed", "notRun", "notRun"}), "incomplete"},
        {"failed and stopped", SampleCheck({"failed", "notRun"}), "failed"},
        {"no steps", SampleCheck({}), "passed"},
    };
    cases[3].check.end = "stopped";
    cases[4].check.end = "stoppedOnFailure";
    cases[4].check.lineLost = true;
    // An ask step with the operator's Chinese note and no latency; no system, an installer; and
    // texts from a checklist file that are not UTF-8 or carry control characters.
    CheckStepReport& ask = cases[1].check.steps[1];
    ask.kind = "ask";
    ask.title = "屏幕显示'第一行 一行屏'了吗?";
    ask.evidence = "备注:屏幕不亮\n\"左下角\"";
    ask.latencyMs.reset();
    cases[1].check.installer = "李工";
    cases[1].check.system.clear();
    cases[2].check.checklist = std::string("\xB9\xFA\xFF") + "\x01\x1b[2J";
    cases[2].check.steps[0].title = std::string("\xE8\xAF", 2); // a character cut short
    std::vector<std::string> payloads;
    for (const Case& c : cases) {
        const Message message = CheckMessage(c.check);
        EXPECT_EQ(message.topic, "parklane/北站/入口 1/check") << c.what;
        EXPECT_FALSE(message.retained) << c.what;
        EXPECT_FALSE(message.picture) << c.what;
        const auto json = nlohmann::json::parse(message.payload);
        EXPECT_EQ(json["result"], c.result) << c.what;
        EXPECT_EQ(json["totals"]["steps"], c.check.steps.size()) << c.what;
        payloads.push_back(message.payload);
    }
    ExpectValid("check.schema.json", payloads);
    const auto failed = nlohmann::json::parse(payloads[1]);
    EXPECT_EQ(failed["totals"],
              (nlohmann::json{
                  {"steps", 3}, {"passed", 2}, {"failed", 1}, {"skipped", 0}, {"notRun", 0}}));
    EXPECT_EQ(failed["steps"][1]["evidence"], "备注:屏幕不亮\n\"左下角\"");
    EXPECT_EQ(failed["started"], "2026-12-13T02:30:00.123Z");
    EXPECT_EQ(failed["installer"], "李工");
    EXPECT_TRUE(failed["checklist"]["system"].is_null());
    EXPECT_EQ(nlohmann::json::parse(payloads[4])["lineLost"], true);
}

TEST(FleetMessages, AHugeCheckRunStaysBoundedAndListsItsFailures) {
    // A checklist file may repeat a group ten thousand times with titles of any length: the
    // message stays below what the monitor and mqtt-tail take, and the failures near the end are
    // among the steps listed.
    std::vector<std::string> outcomes(20000, "passed");
    for (std::size_t i = 19990; i < outcomes.size(); ++i) {
        outcomes[i] = "failed";
    }
    CheckReport check = SampleCheck(outcomes);
    const std::string chinese = [] {
        std::string text;
        for (int i = 0; i < 3000; ++i) {
            text += "验";
        }
        return text;
    }();
    for (CheckStepReport& step : check.steps) {
        step.title = chinese;
        step.evidence = std::string(10000, '\x01');
    }
    check.checklist = chinese;
    check.installer = chinese;
    const Message message = CheckMessage(check);
    EXPECT_LT(message.payload.size(), std::size_t{1} << 20);
    ExpectValid("check.schema.json", {message.payload});

    const auto json = nlohmann::json::parse(message.payload);
    EXPECT_EQ(json["totals"]["steps"], 20000);
    EXPECT_EQ(json["totals"]["failed"], 10);
    ASSERT_EQ(json["steps"].size(), MaxCheckStepsListed);
    EXPECT_EQ(json["stepsOmitted"], 20000 - MaxCheckStepsListed);
    // The failures first chosen, then the others from the start, all in the run's order.
    EXPECT_EQ(json["steps"][0]["id"], "1");
    EXPECT_EQ(json["steps"][MaxCheckStepsListed - 11]["id"],
              std::to_string(MaxCheckStepsListed - 10));
    EXPECT_EQ(json["steps"][MaxCheckStepsListed - 10]["id"], "19991");
    EXPECT_EQ(json["steps"][MaxCheckStepsListed - 1]["outcome"], "failed");
    // A text is cut between two characters, with an ellipsis.
    const std::string title = json["steps"][0]["title"];
    EXPECT_LE(title.size(), 160u);
    EXPECT_TRUE(title.ends_with("验…")) << title;
    EXPECT_TRUE(json["checklist"]["name"].get<std::string>().ends_with("验…"));
}

Message Sized(const std::string& topic, std::size_t bytes, bool picture = false,
              bool retained = false) {
    return {topic, std::string(bytes - topic.size(), 'x'), retained, picture};
}

std::vector<std::string> Topics(Outbox& outbox) {
    std::vector<std::string> topics;
    for (const Outbox::Row& row : outbox.After(0, 1000)) {
        topics.push_back(row.topic);
    }
    return topics;
}

TEST(Outbox, KeepsMessagesInOrderAcrossReopeningUntilRemoved) {
    TempFolder folder;
    const std::string path = folder.File("outbox.sqlite");
    std::vector<std::int64_t> ids;
    {
        Outbox outbox(path, false);
        outbox.Add({{"t/1", std::string("a\0b", 3), false, false}, {"t/2", "two", false, false}});
        outbox.Add({{"t/3", "three", false, false}});
        for (const Outbox::Row& row : outbox.After(0, 10)) {
            ids.push_back(row.id);
        }
    }
    Outbox reopened(path, false);
    const std::vector<Outbox::Row> rows = reopened.After(0, 10);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].payload, std::string("a\0b", 3)); // bytes, not text
    EXPECT_EQ(reopened.bytes(), 3U + 3 + 3 + 3 + 3 + 5);
    EXPECT_EQ(reopened.After(ids[0], 1).front().topic, "t/2");
    reopened.Remove({ids[0], ids[2], 999});
    EXPECT_EQ(Topics(reopened), std::vector<std::string>{"t/2"});
    EXPECT_EQ(reopened.bytes(), 6U);
}

TEST(Outbox, ANewerRetainedStateReplacesTheOneStillWaiting) {
    TempFolder folder;
    Outbox outbox(folder.File("outbox.sqlite"), false);
    outbox.Add({{"s/state", "old", true, false}, {"s/plate", "p", false, false}});
    outbox.Add({{"s/state", "new", true, false}});
    const std::vector<Outbox::Row> rows = outbox.After(0, 10);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].topic, "s/plate");
    EXPECT_EQ(rows[1].payload, "new");
    EXPECT_TRUE(rows[1].retained);
}

TEST(Outbox, AFullOutboxDropsTheOldestPicturesFirstThenTheOldestMessages) {
    TempFolder folder;
    Outbox outbox(folder.File("outbox.sqlite"), false, 1000);
    outbox.Add({Sized("plate/1", 100), Sized("pic/1", 300, true), Sized("plate/2", 100),
                Sized("pic/2", 300, true)});
    EXPECT_FALSE(outbox.Add({Sized("plate/3", 100)})); // 900: within the limit
    const Outbox::Dropped first = outbox.Add({Sized("pic/3", 300, true)});
    EXPECT_EQ(first.pictures, 1);
    EXPECT_EQ(first.others, 0);
    EXPECT_EQ(Topics(outbox),
              (std::vector<std::string>{"plate/1", "plate/2", "pic/2", "plate/3", "pic/3"}));
    // Plates alone over the limit: every picture goes, then the oldest plates.
    const Outbox::Dropped second = outbox.Add({Sized("plate/4", 800)});
    EXPECT_EQ(second.pictures, 2);
    EXPECT_EQ(second.others, 1);
    EXPECT_EQ(Topics(outbox), (std::vector<std::string>{"plate/2", "plate/3", "plate/4"}));
    EXPECT_LE(outbox.bytes(), 1000U);
}

TEST(Outbox, LivesInTheJournalsFileBesideItsPlates) {
    TempFolder folder;
    const std::string path = folder.File("lane.journal");
    {
        Outbox outbox(path, true);
        outbox.Add({{"t", "p", false, false}});
    }
    // Still a journal of this build's schema, with the plates table and the waiting message.
    journal::JournalDb db = journal::OpenJournal(path, journal::JournalAccess::ReadOnly);
    journal::Statement count(db.get(), "SELECT count(*) FROM mqtt_outbox", path);
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.Int(0), 1);
    journal::Statement plates(db.get(), "SELECT count(*) FROM plates", path);
    ASSERT_TRUE(plates.Step());
}

TEST(Outbox, AFileThatIsNotADatabaseIsRefusedWithItsPath) {
    TempFolder folder;
    const std::string path = folder.File("outbox.sqlite");
    std::ofstream(path) << std::string(4096, 'z');
    try {
        Outbox outbox(path, false);
        FAIL() << "a file of text was taken for an outbox";
    } catch (const OutboxError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace parklane::fleet
