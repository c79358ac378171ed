// The site window with 16 lanes on the virtual camera, each with a car every 5 s (and with no
// cars), the overview shown: the longest time the window's thread is held up (the longest gap
// between the ticks of a 1 ms timer on it) and the process's CPU time as a share of the time that
// passed. On a loaded machine a gap also holds the time the thread waited for a core, so the
// window thread's own CPU time is given too: the most it spent between two ticks, and its share.
#include "console/site/SiteWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace parklane {
namespace {

using namespace std::chrono_literals;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU time of the calling thread.
qint64 ThreadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void BM_SiteOf16VirtualLanes(benchmark::State& state) {
    QTemporaryDir pictures;
    SiteWindow::Setup setup;
    setup.linkOptions.carIntervalSeconds = static_cast<double>(state.range(1));
    setup.pictureDir = pictures.path();
    setup.showMessage = [](QWidget*, const QString&, std::function<void()> closed) {
        if (closed) {
            closed();
        }
    };
    SiteWindow window(std::move(setup));
    Site site{.name = "bench"};
    for (int i = 1; i <= state.range(2); ++i) {
        site.lanes.push_back(SiteLane{.name = std::to_string(i) + "号车道", .camera = "127.0.0.1"});
    }
    if (!window.UseSite(site, QString()).isEmpty()) {
        state.SkipWithError("the site was refused");
        return;
    }
    window.resize(1280, 900);
    window.show();
    window.ConnectAll();
    // The lanes connect and their video starts before the measure.
    QEventLoop settle;
    QTimer::singleShot(2s, &settle, &QEventLoop::quit);
    settle.exec();

    const std::chrono::milliseconds span =
        std::chrono::milliseconds(static_cast<int>(state.range(0) * 1000));
    double longest = 0;
    double longestBusy = 0;
    double share = 0;
    double windowShare = 0;
    for (auto _ : state) {
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 gap = 0;
        const qint64 windowCpuBefore = ThreadCpuNanoseconds();
        qint64 lastCpu = windowCpuBefore;
        qint64 busy = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, now - last);
            last = now;
            const qint64 cpu = ThreadCpuNanoseconds();
            busy = std::max(busy, cpu - lastCpu);
            lastCpu = cpu;
        });
        const double cpuBefore = CpuSeconds();
        clock.start();
        probe.start();
        QEventLoop loop;
        QTimer::singleShot(span, &loop, &QEventLoop::quit);
        loop.exec();
        const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        longest = std::max(longest, static_cast<double>(gap) / 1e6);
        longestBusy = std::max(longestBusy, static_cast<double>(busy) / 1e6);
        share = (CpuSeconds() - cpuBefore) / wall * 100.0;
        windowShare =
            static_cast<double>(ThreadCpuNanoseconds() - windowCpuBefore) / 1e9 / wall * 100.0;
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["window_thread_longest_busy_ms"] = longestBusy;
    state.counters["cpu_percent_of_one_core"] = share;
    state.counters["window_thread_cpu_percent"] = windowShare;
    window.DisconnectAll();
}
// The span in seconds, long enough for every lane to see several cars, the seconds between cars
// (0: none, for what the video and the overview cost alone) and the lanes; one lane is the
// measure's floor on the machine as loaded at the time.
BENCHMARK(BM_SiteOf16VirtualLanes)
    ->Args({20, 5, 16})
    ->Args({20, 0, 16})
    ->Args({20, 5, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace parklane

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
