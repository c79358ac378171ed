// A lane line flooding the console: random bytes arrive at a set rate over a loopback TCP
// connection or a pseudo-terminal pair while the window runs, once at the rate asked for and
// once at ten times it. A separate process sends, so that the CPU time counted is the console's
// alone. Reports the console's CPU (share of a core, and per megabyte received), the longest the
// window's event loop was blocked, the slowest click, how long the log took to catch up after
// the sender stopped, and memory afterwards; fails unless every byte sent was logged exactly
// once, in order.
//
//   bench_flood [--rate=BYTES_PER_S] [--link=tcp|serial] [--seconds=S] [benchmark options]
#include "camera/links/DeviceLink.h"
#include "console/ConsoleSeams.h"
#include "console/MessageLog.h"
#include "console/utVideoStream.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto Tick = 10ms;

struct Options {
    double rate = 11'520;
    QString link = QStringLiteral("tcp");
    double seconds = 60;
};
Options options;

QByteArray Noise(qsizetype size) {
    QByteArray noise(size, '\0');
    std::mt19937 random(11);
    for (char& c : noise) {
        c = static_cast<char>(random() & 0xFF);
    }
    return noise;
}

double RssMegabytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The sending process: writes the noise at the line's pace in 10 ms ticks, as a serial device
// server or an adapter passes a busy line on. tcp: listens on a loopback port (printed on
// standard output) for the console; serial:PATH writes into the lane end of a pseudo-terminal
// pair. Prints the bytes sent when done.
int Feed(const std::string& target, double rate, qsizetype size) {
    int peer = -1;
    if (target == "tcp") {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("feed: listen");
            return 1;
        }
        std::printf("%u\n", ntohs(address.sin_port));
        std::fflush(stdout);
        peer = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    } else if (target.rfind("serial:", 0) == 0) {
        peer = ::open(target.c_str() + 7, O_WRONLY | O_NOCTTY);
    }
    if (peer < 0) {
        std::perror("feed: open");
        return 1;
    }
    const QByteArray noise = Noise(size);
    const auto start = Clock::now();
    qsizetype sent = 0;
    for (int tick = 1; sent < noise.size(); ++tick) {
        std::this_thread::sleep_until(start + tick * Tick);
        const auto due =
            static_cast<qsizetype>(rate * std::chrono::duration<double>(tick * Tick).count());
        const qsizetype n = std::min(due, noise.size()) - sent;
        if (n > 0) {
            const ssize_t written = ::write(peer, noise.constData() + sent, static_cast<size_t>(n));
            if (written <= 0) {
                break;
            }
            sent += written;
        }
    }
    ::close(peer);
    std::printf("%lld\n", static_cast<long long>(sent));
    return 0;
}

void BM_FloodedWindow(benchmark::State& state, double rate) {
    const auto size = static_cast<qsizetype>(rate * options.seconds);
    const QByteArray noise = Noise(size);
    const bool serial = options.link == QLatin1String("serial");

    for (auto _ : state) {
        QTemporaryDir folder;
        QProcess socat;
        QString consoleEnd;
        QString feedTarget = QStringLiteral("tcp");
        if (serial) {
            // A pseudo-terminal pair: the sender writes into one end, the console reads the other.
            const QString laneEnd = folder.filePath(QStringLiteral("lane"));
            consoleEnd = folder.filePath(QStringLiteral("console"));
            socat.start(QStringLiteral("socat"),
                        {QStringLiteral("pty,raw,echo=0,link=") + laneEnd,
                         QStringLiteral("pty,raw,echo=0,link=") + consoleEnd});
            QElapsedTimer wait;
            wait.start();
            while (!(QFileInfo::exists(laneEnd) && QFileInfo::exists(consoleEnd)) &&
                   wait.elapsed() < 5000) {
                QThread::msleep(20);
            }
            if (!QFileInfo::exists(consoleEnd)) {
                state.SkipWithError("socat made no pseudo-terminal pair");
                return;
            }
            feedTarget = QStringLiteral("serial:") + laneEnd;
        }

        QProcess feeder;
        const QStringList feedArguments = {QStringLiteral("--feed=") + feedTarget,
                                           QStringLiteral("--rate=%1").arg(rate),
                                           QStringLiteral("--size=%1").arg(size)};
        std::string link;
        if (serial) {
            link = "serial:" + consoleEnd.toStdString() + ",115200";
        } else {
            feeder.start(QCoreApplication::applicationFilePath(), feedArguments);
            if (!feeder.waitForReadyRead(5000)) {
                state.SkipWithError("the sender did not start");
                return;
            }
            link = "tcp:" + std::to_string(feeder.readLine().trimmed().toUInt());
        }

        parklane::LaneSession session(
            {.link = parklane::ParseLinkAddress(link), .pictureDir = QDir::tempPath()});
        parklane::ConsoleSeams seams;
        seams.session = &session;
        int messages = 0;
        seams.showMessage = [&](QWidget*, const QString&, std::function<void()> closed) {
            ++messages;
            closed();
        };
        parklane::TfmVideoStream window(std::move(seams));
        window.show();
        window.findChild<QLineEdit*>("edtCameraIP")->setText("127.0.0.1");
        window.findChild<QAbstractButton*>("rgpSystemType_0")->click();
        window.findChild<QAbstractButton*>("BitBtn1")->click();
        auto* log = window.findChild<parklane::MessageLog*>("memMessage");
        auto* closeGate = window.findChild<QAbstractButton*>("Button3");
        if (serial) {
            feeder.start(QCoreApplication::applicationFilePath(), feedArguments);
        }

        // A 5 ms heartbeat: how late it comes is how long the event loop was blocked.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longestBlock = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last != 0) {
                longestBlock = std::max(longestBlock, now - last);
            }
            last = now;
        });
        heartbeat.start(5ms);
        // A click every half second, as an operator would: how long until it has run.
        qint64 slowestClick = 0;
        QTimer operatorTimer;
        QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
            const qint64 asked = clock.nsecsElapsed();
            QTimer::singleShot(0, closeGate, [&, asked] {
                closeGate->click();
                slowestClick = std::max(slowestClick, clock.nsecsElapsed() - asked);
            });
        });
        operatorTimer.start(500ms);

        // The window's own event loop runs until the sender is done and the log has stopped
        // growing for half a second.
        const double cpuBefore = CpuSeconds();
        QEventLoop loop;
        QTimer watch;
        qsizetype lines = -1;
        qint64 lastGrowth = 0;
        qint64 senderDone = -1;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (log->lineCount() != lines) {
                lines = log->lineCount();
                lastGrowth = now;
            }
            if (senderDone < 0 && feeder.state() == QProcess::NotRunning) {
                // The operator stops too: the log grows only by what is still arriving.
                senderDone = now;
                operatorTimer.stop();
            }
            if ((senderDone >= 0 && now - lastGrowth > 500) || now > 600'000) {
                loop.quit();
            }
        });
        watch.start(20ms);
        loop.exec();
        // Counted up to the last line logged, not the quiet half second after it.
        const double cpu = CpuSeconds() - cpuBefore;
        const double wall = static_cast<double>(lastGrowth) / 1e3;
        watch.stop();
        heartbeat.stop();
        operatorTimer.stop();
        feeder.waitForFinished(5000);
        const qsizetype sent =
            feeder.readAllStandardOutput().trimmed().split('\n').last().toLongLong();

        QByteArray logged;
        int blocks = 0;
        for (const QString& line : log->lines()) {
            if (line.startsWith(QStringLiteral("接收 "))) {
                logged += QByteArray::fromHex(line.section(QStringLiteral(": "), 1).toLatin1());
                ++blocks;
            }
        }
        if (sent <= 0 || logged != noise.left(sent)) {
            state.SkipWithError("the log does not hold every byte sent exactly once, in order");
        }
        const double megabytes = static_cast<double>(logged.size()) / 1e6;
        state.counters["logged_of_sent"] =
            sent > 0 ? static_cast<double>(logged.size()) / static_cast<double>(sent) : 0;
        state.counters["blocks_logged"] = blocks;
        state.counters["cpu_pct_core"] = 100.0 * cpu / wall;
        state.counters["cpu_s_per_MB"] = megabytes > 0 ? cpu / megabytes : 0;
        state.counters["catch_up_ms"] =
            std::max<double>(0, static_cast<double>(lastGrowth - senderDone));
        state.counters["longest_block_ms"] = static_cast<double>(longestBlock) / 1e6;
        state.counters["slowest_click_ms"] = static_cast<double>(slowestClick) / 1e6;
        state.counters["rss_MB_after"] = RssMegabytes();
        state.counters["messages"] = messages;
        if (serial) {
            socat.terminate();
            socat.waitForFinished(3000);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // The options of this benchmark are taken out; the rest go to Google Benchmark.
    std::string feed;
    qsizetype feedSize = 0;
    if (const QByteArray seconds = qgetenv("PARKLANE_FLOOD_SECONDS"); !seconds.isEmpty()) {
        options.seconds = seconds.toDouble();
    }
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&](const char* name) -> const char* {
            const std::size_t length = std::strlen(name);
            return argument.compare(0, length, name) == 0 ? argv[i] + length : nullptr;
        };
        if (const char* v = value("--rate=")) {
            options.rate = std::atof(v);
        } else if (const char* v = value("--link=")) {
            options.link = QString::fromLocal8Bit(v);
        } else if (const char* v = value("--seconds=")) {
            options.seconds = std::atof(v);
        } else if (const char* v = value("--feed=")) {
            feed = v;
        } else if (const char* v = value("--size=")) {
            feedSize = std::atoll(v);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (!feed.empty()) {
        return Feed(feed, options.rate, feedSize);
    }
    if (!(options.rate > 0 && options.seconds > 0) ||
        (options.link != QLatin1String("tcp") && options.link != QLatin1String("serial"))) {
        std::fprintf(stderr, "bench_flood: --rate and --seconds must be positive, --link tcp or "
                             "serial\n");
        return 2;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    for (const double rate : {options.rate, 10 * options.rate}) {
        const std::string name = "BM_FloodedWindow/" + options.link.toStdString() +
                                 "/rate:" + std::to_string(static_cast<long long>(rate));
        benchmark::RegisterBenchmark(name.c_str(), BM_FloodedWindow, rate)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
