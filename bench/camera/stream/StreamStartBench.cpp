// bench_stream_start: how soon the video moves after "连接". The test stream server serves, on
// 127.0.0.1, MJPEG over HTTP (10 frames a second) and H.264 over RTSP (25 frames a second, a key
// frame every 2 s, already running for another viewer, as a camera on a lane is). Each round
// starts the console's stream client and ffmpeg (-fflags nobuffer -flags low_delay, the first
// decoded frame written to a pipe) at the same moment, so that both meet the same place in the
// stream, and takes for each the time to its first frame: for the console, the frame handed to
// the video box; for ffmpeg, the first byte of its first decoded frame (its own start-up
// included, as an operator who runs it sees it). The benchmark's time is the console's; the
// counters give the medians and the worst of both and how much later the console was than
// ffmpeg (positive: later).
//
//   bench_stream_start [--benchmark_filter=Rtsp] ; PARKLANE_STREAM_ROUNDS sets the rounds (12).
#include "camera/stream/StreamVideoFeed.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr int RoundTimeoutMs = 20000;

// Runs events until the condition holds or the time is up. The times themselves are taken in
// the handlers of the events, so the condition's check every millisecond adds nothing to them;
// the loop sleeps between events rather than take a core from the players.
template <typename Condition> bool RunUntil(Condition condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition() || timer.elapsed() >= ms) {
            loop.quit();
        }
    });
    check.start(1);
    if (!condition()) {
        loop.exec();
    }
    return condition();
}

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The test stream server, started once for every benchmark and stopped by its process id.
class Server {
public:
    bool Start() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(STREAM_SERVER_PATH), QStringLiteral("--rtsp-port"),
                        QString::number(FreePort()), QStringLiteral("--mjpeg-port"),
                        QString::number(FreePort()), QStringLiteral("--fps"), QStringLiteral("25"),
                        QStringLiteral("--key-interval"), QStringLiteral("2")});
        const QRegularExpression line(QStringLiteral("^(rtsp|mjpeg) (\\S+)$"),
                                      QRegularExpression::MultilineOption);
        RunUntil(
            [&] {
                output_ += QString::fromUtf8(process_.readAllStandardOutput());
                for (auto it = line.globalMatch(output_); it.hasNext();) {
                    const auto match = it.next();
                    (match.captured(1) == QLatin1String("rtsp") ? rtsp : mjpeg) = match.captured(2);
                }
                return (!rtsp.isEmpty() && !mjpeg.isEmpty()) ||
                       process_.state() == QProcess::NotRunning;
            },
            20000);
        return !rtsp.isEmpty() && !mjpeg.isEmpty();
    }
    // True when the server was running and ended cleanly on SIGTERM.
    bool Stop() {
        if (process_.state() == QProcess::NotRunning) {
            return false;
        }
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
            return false;
        }
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

    QString rtsp;
    QString mjpeg;

private:
    QProcess process_;
    QString output_;
};

Server* server = nullptr;

struct Round {
    std::optional<double> oursMs;
    std::optional<double> ffmpegMs;
};

// One round: the console's client and ffmpeg connect at the same moment.
Round Race(const QString& url) {
    Round round;
    parklane::StreamSettings settings;
    settings.videoTemplate = url;
    parklane::StreamVideoFeed feed(settings);
    feed.SetFrameSize(QSize(320, 240)); // the video box's first size
    QElapsedTimer clock;
    QObject::connect(&feed, &parklane::VideoFeed::FrameReady, &feed, [&] {
        if (!round.oursMs) {
            round.oursMs = clock.nsecsElapsed() / 1e6;
        }
    });
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&ffmpeg, &QProcess::readyReadStandardOutput, &ffmpeg, [&] {
        if (!round.ffmpegMs) {
            round.ffmpegMs = clock.nsecsElapsed() / 1e6;
        }
        ffmpeg.readAllStandardOutput();
    });
    QStringList arguments = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"),        QStringLiteral("-fflags"),
                             QStringLiteral("nobuffer"),     QStringLiteral("-flags"),
                             QStringLiteral("low_delay")};
    if (url.startsWith(QLatin1String("rtsp:"))) {
        arguments << QStringLiteral("-rtsp_transport") << QStringLiteral("tcp");
    }
    arguments << QStringLiteral("-i") << url << QStringLiteral("-frames:v") << QStringLiteral("1")
              << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt")
              << QStringLiteral("gray") << QStringLiteral("-");
    clock.start();
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    feed.SetVideoSource(QStringLiteral("127.0.0.1"));
    RunUntil([&] { return round.oursMs && round.ffmpegMs; }, RoundTimeoutMs);
    feed.SetVideoSource(QStringLiteral("0"));
    if (!ffmpeg.waitForFinished(10000)) {
        ffmpeg.kill();
        ffmpeg.waitForFinished(5000);
        round.ffmpegMs.reset();
    } else if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg ended with %d: %s\n", ffmpeg.exitCode(),
                     ffmpeg.readAllStandardError().constData());
        round.ffmpegMs.reset();
    }
    // The client's worker is let go of; the next round must not share the machine with it.
    RunUntil([&] { return feed.runningWorkers() == 0; }, 5000);
    return round;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void FirstFrame(benchmark::State& state, const QString& (*url)()) {
    std::vector<double> ours;
    std::vector<double> ffmpeg;
    std::vector<double> later;
    for (auto _ : state) {
        // A pause of 0 to 2 s first, so that the rounds meet the key frames at every point of
        // their interval rather than in step with ffmpeg's own wait for one.
        state.PauseTiming();
        const int pause = QRandomGenerator::global()->bounded(2000);
        QElapsedTimer paused;
        paused.start();
        RunUntil([&] { return paused.elapsed() >= pause; }, pause + 100);
        state.ResumeTiming();
        const Round round = Race(url());
        if (!round.oursMs || !round.ffmpegMs) {
            state.SkipWithError(round.oursMs ? "ffmpeg showed no frame"
                                             : "the console showed no frame");
            break;
        }
        state.SetIterationTime(*round.oursMs / 1000);
        ours.push_back(*round.oursMs);
        ffmpeg.push_back(*round.ffmpegMs);
        later.push_back(*round.oursMs - *round.ffmpegMs);
    }
    state.counters["ours_median_ms"] = Median(ours);
    state.counters["ours_worst_ms"] = Worst(ours);
    state.counters["ffmpeg_median_ms"] = Median(ffmpeg);
    state.counters["ffmpeg_worst_ms"] = Worst(ffmpeg);
    state.counters["later_median_ms"] = Median(later);
    state.counters["later_worst_ms"] = Worst(later);
}

const QString& MjpegUrl() {
    return server->mjpeg;
}
const QString& RtspUrl() {
    return server->rtsp;
}

int Rounds() {
    const char* text = std::getenv("PARKLANE_STREAM_ROUNDS");
    const int rounds = text != nullptr ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : 12;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Server started;
    if (!started.Start()) {
        std::fprintf(stderr, "the test stream server did not start\n");
        return 1;
    }
    server = &started;
    // The RTSP stream is kept playing by a viewer of its own, so that every round joins a
    // stream already under way, anywhere between two key frames, as at a real camera.
    bool keeperPlays = false;
    {
        parklane::StreamSettings settings;
        settings.videoTemplate = started.rtsp;
        parklane::StreamVideoFeed keeper(settings);
        keeper.SetFrameSize(QSize(32, 24));
        QObject::connect(&keeper, &parklane::VideoFeed::FrameReady, &keeper,
                         [&] { keeperPlays = true; });
        keeper.SetVideoSource(QStringLiteral("127.0.0.1"));
        if (RunUntil([&] { return keeperPlays; }, 20000)) {
            benchmark::RegisterBenchmark("FirstFrame/mjpeg", FirstFrame, &MjpegUrl)
                ->UseManualTime()
                ->Iterations(Rounds())
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("FirstFrame/rtsp_h264_gop2s", FirstFrame, &RtspUrl)
                ->UseManualTime()
                ->Iterations(Rounds())
                ->Unit(benchmark::kMillisecond);
            benchmark::RunSpecifiedBenchmarks();
        } else {
            std::fprintf(stderr, "the RTSP stream did not play\n");
        }
        keeper.SetVideoSource(QStringLiteral("0"));
        RunUntil([&] { return keeper.runningWorkers() == 0; }, 5000);
    }
    benchmark::Shutdown();
    const bool stopped = started.Stop();
    if (!stopped) {
        std::fprintf(stderr, "the test stream server did not end cleanly\n");
    }
    return keeperPlays && stopped ? 0 : 1;
}
