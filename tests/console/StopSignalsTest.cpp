// The stop signals: each reaches the window's thread as StopRequested once, after which the same
// signal ends the process as it would have; only one catcher lives at a time.
#include "console/StopSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

#include <stdexcept>

namespace parklane {
namespace {

bool IsDefault(int signal) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

TEST(StopSignals, EachStopSignalReachesTheEventLoopOnceThenActsAsBefore) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        StopSignals stop;
        QSignalSpy requested(&stop, &StopSignals::StopRequested);
        EXPECT_FALSE(IsDefault(signal));
        ASSERT_EQ(::raise(signal), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return requested.size() == 1; }, 10000));
        EXPECT_EQ(requested.first().first().toInt(), signal);
        // A second one of the same signal is no longer caught: it ends the process.
        EXPECT_TRUE(IsDefault(signal));
    }
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_TRUE(IsDefault(signal)) << signal;
    }
}

TEST(StopSignals, OnlyOneCatcherAtATime) {
    StopSignals first;
    EXPECT_THROW(StopSignals second, std::runtime_error);
    EXPECT_FALSE(IsDefault(SIGTERM)); // the first still catches
}

} // namespace
} // namespace parklane
