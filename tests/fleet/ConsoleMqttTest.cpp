// A lane console and lanectl mqtt-tail as processes around a real mosquitto on a loopback port:
// plates made by the virtual camera reach a persistent subscriber although the broker goes away
// and the console is killed in between.
#include "MqttBroker.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace parklane {
namespace {

using test::MosquittoBroker;
using test::TempFolder;
using test::WaitUntil;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ids of the plate messages in text, each once.
std::set<std::string> PlateIds(const std::string& text, const std::string& topicPart) {
    std::set<std::string> ids;
    static const std::regex Id("\"id\":\"([0-9a-f-]{36})\"");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (line.find(topicPart) != std::string::npos && std::regex_search(line, match, Id)) {
            ids.insert(match[1]);
        }
    }
    return ids;
}

// One number that a query of the outbox file gives; -1 when it cannot be read now.
std::int64_t QueryNumber(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            value = sqlite3_column_int64(stmt, 0);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

// The plate messages that wait in the outbox, as lines of their payloads.
std::string WaitingPlates(const std::string& path) {
    sqlite3* db = nullptr;
    std::string lines;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT payload FROM mqtt_outbox WHERE topic LIKE '%/plate' "
                               "ORDER BY id",
                               -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                lines += "plate ";
                lines += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                lines += '\n';
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return lines;
}

class ConsoleProcess {
public:
    ConsoleProcess(const TempFolder& folder, const std::string& url, const char* carInterval) {
        pid_ = test::Spawn({"/bin/sh", "-c",
                            std::string("QT_QPA_PLATFORM=offscreen exec " PLATE_CONSOLE_PATH " ") +
                                url + " north 'gate 1' " + folder.File("outbox.sqlite") + " " +
                                carInterval + " " + folder.path() + " >> " +
                                folder.File("plates.txt")});
    }
    ~ConsoleProcess() {
        if (pid_ > 0) {
            test::StopProcess(pid_, SIGKILL);
        }
    }
    int Stop(int signal) {
        const int status = test::StopProcess(pid_, signal);
        pid_ = -1;
        return status;
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

TEST(ConsoleMqtt, EveryPlateReachesAPersistentSubscriberAcrossABrokerOutageAndAKill) {
    TempFolder folder;
    const std::string outbox = folder.File("outbox.sqlite");
    // How many plates the console made: a line each, written as each arrived.
    const auto made = [&] {
        const std::string text = ReadAll(folder.File("plates.txt"));
        return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
    };
    const std::string tailOut = folder.File("tail.jsonl");
    MosquittoBroker broker(folder.path(), test::FreeLoopbackPort());
    ASSERT_TRUE(broker.Start());

    // The subscriber's session (clean session off) is kept by the broker while either is away.
    const pid_t tail = test::Spawn({"/bin/sh", "-c",
                                    std::string("exec " LANECTL_PATH " mqtt-tail ") + broker.url() +
                                        " --site north --client-id office-1 --json > " + tailOut +
                                        " 2> " + folder.File("tail.err")});
    ASSERT_GT(tail, 0);
    const auto tailed = [&] { return PlateIds(ReadAll(tailOut), "/plate\""); };

    auto console = std::make_unique<ConsoleProcess>(folder, broker.url(), "1");
    ASSERT_TRUE(console->started());
    ASSERT_TRUE(WaitUntil([&] { return tailed().size() >= 3; }, std::chrono::seconds(90)))
        << ReadAll(tailOut) << ReadAll(folder.File("tail.err"));

    // The broker goes away; two more plates wait in the console's outbox.
    ASSERT_EQ(broker.Stop(), 0);
    const std::int64_t madeBefore = made();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return made() >= madeBefore + 2 && PlateIds(WaitingPlates(outbox), "plate").size() >= 2;
        },
        std::chrono::seconds(90)));
    EXPECT_EQ(console->Stop(SIGKILL), 128 + SIGKILL);
    const std::int64_t plates = made();
    const std::set<std::string> waiting = PlateIds(WaitingPlates(outbox), "plate");
    ASSERT_GE(waiting.size(), 2U);
    ASSERT_GE(plates, 5);

    // The console starts again (no more cars) and the broker comes back: the outbox drains.
    console = std::make_unique<ConsoleProcess>(folder, broker.url(), "0");
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(WaitUntil([&] { return tailed().size() >= static_cast<std::size_t>(plates); },
                          std::chrono::seconds(90)))
        << "made " << plates << ", received " << tailed().size() << "\n"
        << ReadAll(folder.File("tail.err"));
    // Each plate the console made reached the subscriber at least once: as many ids as plates,
    // those that waited in the outbox among them.
    const std::set<std::string> received = tailed();
    EXPECT_EQ(received.size(), static_cast<std::size_t>(plates));
    EXPECT_EQ(made(), plates); // the console started again made none
    for (const std::string& id : waiting) {
        EXPECT_TRUE(received.count(id) == 1) << id;
    }
    EXPECT_TRUE(
        WaitUntil([&] { return QueryNumber(outbox, "SELECT count(*) FROM mqtt_outbox") == 0; }));
    EXPECT_EQ(console->Stop(SIGTERM), 0);
    EXPECT_EQ(test::StopProcess(tail), 128 + SIGTERM);
    EXPECT_EQ(broker.Stop(), 0);
}

} // namespace
} // namespace parklane
