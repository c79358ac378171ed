// Work run off the owner's thread: one piece at a time, finished in the order posted, a newer
// frame in place of one still waiting, and nothing handed back once the owner has gone.
#include "camera/virtual/OrderedWork.h"

#include "LinkTestSupport.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace parklane {
namespace {

using namespace std::chrono_literals;
using parklane::test::WaitFor;

// A piece that runs for the given time, counting how many pieces run at once.
OrderedWork::Work Piece(std::chrono::milliseconds takes, std::atomic<int>& running,
                        std::atomic<int>& most, std::vector<std::string>& finished,
                        std::string name) {
    return [takes, &running, &most, &finished, name = std::move(name)]() -> OrderedWork::Finish {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(takes);
        --running;
        return [&finished, name] { finished.push_back(name); };
    };
}

TEST(OrderedWork, PiecesRunOneAtATimeAndFinishInTheOrderPosted) {
    OrderedWork work;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::vector<std::string> finished;
    // The slow ones first: run side by side, the quick ones would finish before them.
    const std::vector<std::pair<std::chrono::milliseconds, std::string>> pieces = {
        {40ms, "a"}, {0ms, "b"}, {20ms, "c"}, {0ms, "d"}, {10ms, "e"}};
    for (const auto& [takes, name] : pieces) {
        work.Post(Piece(takes, running, most, finished, name));
    }
    EXPECT_EQ(work.pending(), 5);
    ASSERT_TRUE(WaitFor([&] { return finished.size() == pieces.size(); }, 5000));
    EXPECT_EQ(finished, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(work.pending(), 0);
}

TEST(OrderedWork, ANewerLatestPieceDropsTheOneWaitingAndOthersKeepTheirPlace) {
    OrderedWork work;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::vector<std::string> finished;
    const auto named = [&finished](std::string name) {
        return [&finished, name]() -> OrderedWork::Finish {
            return [&finished, name] { finished.push_back(name); };
        };
    };
    work.Post([gate, &finished]() -> OrderedWork::Finish {
        gate.wait();
        return [&finished] { finished.push_back("running"); };
    });
    work.PostLatest(named("frame 1"));
    work.Post(named("plate"));
    work.PostLatest(named("frame 2")); // frame 1 has not started: it is dropped
    work.PostLatest(named("frame 3"));
    EXPECT_EQ(work.pending(), 3);
    release.set_value();
    ASSERT_TRUE(WaitFor([&] { return finished.size() == 3; }, 5000));
    EXPECT_EQ(finished, (std::vector<std::string>{"running", "plate", "frame 3"}));

    // A latest piece that has started is not taken back: the next one follows it.
    std::promise<void> second;
    std::shared_future<void> gate2 = second.get_future().share();
    work.PostLatest([gate2, &finished]() -> OrderedWork::Finish {
        gate2.wait();
        return [&finished] { finished.push_back("frame 4"); };
    });
    ASSERT_TRUE(WaitFor([&] { return work.pending() == 1; }, 5000));
    work.PostLatest(named("frame 5"));
    second.set_value();
    ASSERT_TRUE(WaitFor([&] { return finished.size() == 5; }, 5000));
    EXPECT_EQ(finished.at(3), "frame 4");
    EXPECT_EQ(finished.at(4), "frame 5");
}

TEST(OrderedWork, APieceStillRunningWhenItsOwnerGoesHandsNothingBack) {
    auto work = std::make_unique<OrderedWork>();
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> ran{false};
    bool finished = false;
    // What the piece made belongs to it alone; the finish would write into the owner.
    work->Post([gate, &ran, &finished]() -> OrderedWork::Finish {
        gate.wait();
        auto made = std::make_shared<std::vector<int>>(1000, 7);
        ran = true;
        return [made, &finished] { finished = !made->empty(); };
    });
    work->Post([&finished]() -> OrderedWork::Finish { return [&finished] { finished = true; }; });
    work.reset(); // nothing waits for the piece
    release.set_value();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(finished);
}

} // namespace
} // namespace parklane
