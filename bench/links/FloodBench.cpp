// A lane line flooding the console: 11,520 bytes a second (115,200 baud at full speed) arrive
// over a loopback TCP connection for a minute while the window runs. Reports the bytes logged
// per second, the longest the window's event loop was blocked, the slowest click and the
// process's memory afterwards, and checks that every byte was logged exactly once, in order.
#include "ConsoleSeams.h"
#include "DeviceLink.h"
#include "MessageLog.h"
#include "utVideoStream.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int BytesPerSecond = 11'520;
constexpr auto Tick = 10ms;

double FloodSeconds() {
    const QByteArray value = qgetenv("PARKLANE_FLOOD_SECONDS");
    const double seconds = value.isEmpty() ? 60.0 : value.toDouble();
    return seconds > 0 ? seconds : 60.0;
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

// Listens on a loopback port and, once the console connects, writes the noise at the line's
// pace from its own thread, as a serial device server would pass a busy line on.
class Flooder {
public:
    explicit Flooder(QByteArray noise) : noise_(std::move(noise)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~Flooder() {
        thread_.join();
        ::close(listener_);
    }
    quint16 port() const { return port_; }
    bool done() const { return done_; }

private:
    void Run() {
        const int peer = ::accept(listener_, nullptr, nullptr);
        const auto start = Clock::now();
        qsizetype sent = 0;
        for (int tick = 1; sent < noise_.size(); ++tick) {
            std::this_thread::sleep_until(start + tick * Tick);
            const auto due =
                static_cast<qsizetype>(static_cast<double>(BytesPerSecond) *
                                       std::chrono::duration<double>(tick * Tick).count());
            const qsizetype n = std::min(due, noise_.size()) - sent;
            if (n > 0 && ::write(peer, noise_.constData() + sent, static_cast<size_t>(n)) != n) {
                break;
            }
            sent += std::max<qsizetype>(n, 0);
        }
        ::close(peer);
        done_ = true;
    }

    QByteArray noise_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

void BM_FloodedWindow(benchmark::State& state) {
    const double seconds = FloodSeconds();
    QByteArray noise(static_cast<qsizetype>(BytesPerSecond * seconds), '\0');
    std::mt19937 random(11);
    for (char& c : noise) {
        c = static_cast<char>(random() & 0xFF);
    }

    for (auto _ : state) {
        Flooder flooder(noise);
        auto link = parklane::MakeTcpLink(flooder.port());
        parklane::ConsoleSeams seams;
        seams.sdk = link.get();
        int messages = 0;
        seams.showMessage = [&](QWidget*, const QString&) { ++messages; };
        seams.pause = [](std::chrono::milliseconds) {};
        seams.pictureDir = QDir::tempPath();
        parklane::TfmVideoStream window(std::move(seams));
        window.show();
        window.findChild<QLineEdit*>("edtCameraIP")->setText("127.0.0.1");
        window.findChild<QAbstractButton*>("rgpSystemType_0")->click();
        window.findChild<QAbstractButton*>("BitBtn1")->click();
        auto* log = window.findChild<parklane::MessageLog*>("memMessage");
        auto* closeGate = window.findChild<QAbstractButton*>("Button3");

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
        int clicks = 0;
        QTimer operatorTimer;
        QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
            const qint64 asked = clock.nsecsElapsed();
            QTimer::singleShot(0, closeGate, [&, asked] {
                closeGate->click();
                ++clicks;
                slowestClick = std::max(slowestClick, clock.nsecsElapsed() - asked);
            });
        });
        operatorTimer.start(500ms);

        // The window's own event loop runs until the flood is over; the benchmark only looks in
        // every 20 ms, so the CPU time counted is the window's.
        QEventLoop loop;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (flooder.done() && log->lineCount() > 0) {
                loop.quit();
            }
        });
        watch.start(20ms);
        loop.exec();
        const double floodSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        // Let the last blocks in, then count what was logged.
        QTimer::singleShot(500ms, &loop, &QEventLoop::quit);
        loop.exec();
        watch.stop();
        heartbeat.stop();
        operatorTimer.stop();

        QByteArray logged;
        int blocks = 0;
        for (const QString& line : log->lines()) {
            if (line.startsWith(QStringLiteral("接收 "))) {
                logged += QByteArray::fromHex(line.section(QStringLiteral(": "), 1).toLatin1());
                ++blocks;
            }
        }
        if (logged != noise) {
            state.SkipWithError("the log does not hold every byte exactly once, in order");
        }
        state.counters["bytes"] = static_cast<double>(logged.size());
        state.counters["blocks_logged"] = blocks;
        state.counters["bytes_logged_per_s"] = static_cast<double>(logged.size()) / floodSeconds;
        state.counters["longest_block_ms"] = static_cast<double>(longestBlock) / 1e6;
        state.counters["clicks"] = clicks;
        state.counters["slowest_click_ms"] = static_cast<double>(slowestClick) / 1e6;
        state.counters["rss_MB_after"] = RssMegabytes();
        state.counters["messages"] = messages;
    }
}
BENCHMARK(BM_FloodedWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
