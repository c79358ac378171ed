// The window's event loop while its link connects and loses its line: for each case the longest
// time the loop was blocked (a 1 ms heartbeat's worst lateness), and how long the outcome took to
// show in the link state. Cases: a loopback port that answers, one that refuses, a silent one
// that needs the whole connect time-out (a listener whose backlog is full), a peer that vanishes,
// and a serial adapter pulled out (a socat pseudo-terminal pair that ends).
#include "PtyPair.h"
#include "camera/links/CameraLinks.h"
#include "camera/links/DeviceLink.h"
#include "console/ConsoleSeams.h"
#include "console/utVideoStream.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using parklane::LinkState;

// A loopback listener that never accepts, with its backlog filled: a new connection is never
// answered.
class SilentListener {
public:
    SilentListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 0);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(s);
        }
    }
    ~SilentListener() {
        for (const int s : fillers_) {
            ::close(s);
        }
        ::close(listener_);
    }
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::vector<int> fillers_;
};

// Runs the window on a link, presses "连接", does what `act` does once the link is open (if it
// is to be), and waits until `done` holds. Reports the longest event-loop block and the time
// from the click (or from `act`) to `done`.
void Measure(benchmark::State& state, const parklane::LinkAddress& address, const QString& ip,
             const std::function<void()>& act, const std::function<bool(LinkState)>& done) {
    for (auto _ : state) {
        parklane::LaneSession session({.link = address, .pictureDir = QDir::tempPath()});
        parklane::ConsoleSeams seams;
        seams.session = &session;
        seams.showMessage = [](QWidget*, const QString&, std::function<void()> closed) {
            closed();
        };
        parklane::TfmVideoStream window(std::move(seams));
        window.show();
        window.findChild<QLineEdit*>("edtCameraIP")->setText(ip);

        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last != 0) {
                longest = std::max(longest, now - last);
            }
            last = now;
        });
        heartbeat.start(1ms);
        QEventLoop loop;
        QTimer::singleShot(5ms, [&] { window.findChild<QAbstractButton*>("BitBtn1")->click(); });
        qint64 from = 0;
        bool acted = !act;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const LinkState now = session.linkStatus().state;
            if (!acted && now == LinkState::Open) {
                acted = true;
                from = clock.nsecsElapsed();
                act();
            } else if (acted && done(now)) {
                loop.quit();
            }
        });
        watch.start(1ms);
        QTimer::singleShot(15s, &loop, &QEventLoop::quit);
        loop.exec();
        const double outcome = static_cast<double>(clock.nsecsElapsed() - from) / 1e6;
        heartbeat.stop();
        watch.stop();
        if (!done(session.linkStatus().state)) {
            state.SkipWithError("the expected state never came");
        }
        state.counters["longest_block_ms"] = static_cast<double>(longest) / 1e6;
        state.counters["outcome_ms"] = outcome;
    }
}

parklane::LinkAddress Tcp(quint16 port) {
    parklane::LinkAddress a;
    a.kind = parklane::LinkAddress::Kind::Tcp;
    a.port = port;
    return a;
}

bool IsDown(LinkState s) {
    return s == LinkState::Lost || s == LinkState::Reconnecting;
}

void BM_ConnectAnswers(benchmark::State& state) {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    Measure(state, Tcp(server.serverPort()), "127.0.0.1", {},
            [](LinkState s) { return s == LinkState::Open; });
}

void BM_ConnectRefused(benchmark::State& state) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    Measure(state, Tcp(port), "127.0.0.1", {}, IsDown);
}

void BM_ConnectSilentTimesOut(benchmark::State& state) {
    SilentListener silent;
    Measure(state, Tcp(silent.port()), "127.0.0.1", {}, IsDown);
}

void BM_PeerVanishes(benchmark::State& state) {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QTcpSocket* peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection,
                     [&] { peer = server.nextPendingConnection(); });
    Measure(
        state, Tcp(server.serverPort()), "127.0.0.1",
        [&] {
            if (peer != nullptr) {
                peer->abort(); // a reset, as a device server that restarts
            }
        },
        IsDown);
}

void BM_SerialAdapterPulled(benchmark::State& state) {
    // A socat that ends other than asked spoils the figure.
    parklane::test::PtyPair pty(
        [&](const std::string& what) { state.SkipWithError(what.c_str()); });
    if (!pty.ready()) {
        state.SkipWithError("socat is needed");
        return;
    }
    parklane::LinkAddress a;
    a.kind = parklane::LinkAddress::Kind::Serial;
    a.device = pty.a().toStdString();
    a.baud = 115200;
    Measure(
        state, a, "192.0.2.7", [&] { pty.Close(); }, IsDown);
}

constexpr int Runs = 5;
BENCHMARK(BM_ConnectAnswers)
    ->Iterations(1)
    ->Repetitions(Runs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectRefused)
    ->Iterations(1)
    ->Repetitions(Runs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectSilentTimesOut)
    ->Iterations(1)
    ->Repetitions(Runs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerVanishes)
    ->Iterations(1)
    ->Repetitions(Runs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialAdapterPulled)
    ->Iterations(1)
    ->Repetitions(Runs)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
