// What the plugin host adds, and what a camera call keeps waiting: the same camera run in this
// process and as a plugin in its host, through the lane link's contract, on a thread that runs an
// event loop as the window's does. Each measure is the median of 100:
//   BM_CommandRoundTrip: "开闸" as a request until its answer, by which time the gate output has
//     reached the virtual lane (in the process, or in the reference plugin behind the host);
//     block_us is how long the request itself kept the thread, the rest the thread was free.
//   BM_PlateToEvent: a plate event with two pictures of 300 KB, from the moment the camera
//     raises it (the plugin's callback) until the camera's thread has it.
// Arg 0 is the camera in the process, arg 1 the same through the host.
//   BM_PendingCall: a recognition the reference plugin takes 3 s over: the longest the thread was
//     blocked while it was pending (block_ms, against a 1 ms heartbeat), and the time to its
//     answer.
//   BM_PlateBurst/N/KB: one trigger answered by N plate events, each with two pictures of KB
//     kilobytes, all sent before the trigger's reply, through the host. Counters: block_ms, the
//     longest the thread was blocked meanwhile; delivered_s, until the last plate of the burst has
//     come; peak_MB, how far the resident memory rose above where it stood (run it alone, with
//     --benchmark_filter, for a peak of its own).
#include "camera/LaneLink.h"
#include "camera/jpeg/JpegImage.h"
#include "camera/plugin/PluginCamera.h"
#include "camera/virtual/VirtualCamera.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace parklane {
namespace {

using namespace std::chrono_literals;

constexpr int Samples = 100;

double MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Report(benchmark::State& state, const std::vector<double>& samples) {
    const double median = Median(samples);
    state.SetIterationTime(median / 1e3);
    state.counters["median_ms"] = median;
    state.counters["p90_ms"] = [&] {
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() * 9 / 10];
    }();
}

// The longest the thread's event loop went without running a 1 ms heartbeat, in milliseconds.
class BlockWatch {
public:
    BlockWatch() {
        QObject::connect(&heartbeat_, &QTimer::timeout, [this] {
            const double now = MonotonicMs();
            if (last_ > 0) {
                longest_ = std::max(longest_, now - last_);
            }
            last_ = now;
        });
        heartbeat_.setTimerType(Qt::PreciseTimer);
        heartbeat_.start(1ms);
    }
    double longest() const { return longest_; }

private:
    QTimer heartbeat_;
    double last_ = 0;
    double longest_ = 0;
};

// The loop RunUntil runs, for the callbacks that may have made its condition hold to wake.
QEventLoop* waiting = nullptr;

void Wake() {
    if (waiting != nullptr) {
        waiting->quit();
    }
}

// Runs the event loop until the condition holds or the time is up; false when it is up. The
// loop sleeps between events, as the window's does, and looks again when woken.
bool RunUntil(const std::function<bool()>& condition, double ms) {
    const double deadline = MonotonicMs() + ms;
    QEventLoop loop;
    QEventLoop* outer = std::exchange(waiting, &loop);
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    while (!condition() && MonotonicMs() < deadline) {
        loop.exec();
    }
    waiting = outer;
    return condition();
}

// Makes a request and runs the event loop until its answer; the outcome, or none in time.
std::optional<Outcome> Await(const std::function<void(Done)>& request, double ms = 10000) {
    auto answer = std::make_shared<std::optional<Outcome>>();
    request([answer](const Outcome& outcome) {
        *answer = outcome;
        Wake();
    });
    RunUntil([&] { return answer->has_value(); }, ms);
    return *answer;
}

std::unique_ptr<ByteLine> LaneCamera(bool throughHost, const QString& config = "car-interval=0") {
    if (throughHost) {
        return std::make_unique<PluginCamera>(PluginSettings{
            QStringLiteral(PLUGIN_HOST_PATH), QStringLiteral(VIRTUAL_PLUGIN_PATH), config});
    }
    auto camera = std::make_unique<VirtualCamera>();
    camera->setCarInterval(std::chrono::milliseconds(0));
    return camera;
}

bool Connect(benchmark::State& state, ByteLine& line) {
    const std::optional<Outcome> opened =
        Await([&](Done done) { line.Open(QStringLiteral("192.0.2.1"), std::move(done)); });
    if (!opened || !opened->ok()) {
        state.SkipWithError(opened ? opened->failure().toStdString().c_str() : "no answer");
        return false;
    }
    return true;
}

void BM_CommandRoundTrip(benchmark::State& state) {
    const std::unique_ptr<ByteLine> line = LaneCamera(state.range(0) == 1);
    if (!Connect(state, *line)) {
        return;
    }
    std::vector<double> samples;
    std::vector<double> blocks;
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < Samples; ++i) {
            double given = 0;
            const double start = MonotonicMs();
            const std::optional<Outcome> outcome = Await([&](Done done) {
                line->camera()->OpenGate(std::move(done));
                given = MonotonicMs();
            });
            samples.push_back(MonotonicMs() - start);
            blocks.push_back((given - start) * 1e3);
            if (!outcome || !outcome->ok()) {
                state.SkipWithError("the gate request failed");
                return;
            }
        }
        Report(state, samples);
    }
    state.counters["block_us"] = Median(blocks);
}

// Two JPEGs of at least 300 KB, of noise, so that they do not compress.
QByteArray NoisePicture(std::uint32_t seed) {
    QRandomGenerator random(seed);
    for (int height = 256;; height += 32) {
        QImage image(640, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < 640; ++x) {
                line[x] = random.generate() | 0xFF000000u;
            }
        }
        const QByteArray jpeg = EncodeJpeg(image, 75);
        if (jpeg.size() >= 300 * 1024) {
            return jpeg;
        }
    }
}

// The camera of the plate benchmark in the process: a recognition raises, from the camera's
// thread as the virtual camera does, the event with the same pictures as the plugin's, stamped
// when it is raised.
class FixedPlateCamera : public ByteLine {
public:
    FixedPlateCamera(QByteArray scene, QByteArray closeUp) : lens_(*this) {
        event_.ip = QStringLiteral("192.0.2.1");
        event_.number = QStringLiteral("粤B12345");
        event_.color = QStringLiteral("蓝");
        event_.picture = std::move(scene);
        event_.closeUp = std::move(closeUp);
    }
    void Open(const QString&, Done done) override { AnswerLater(this, std::move(done), {}); }
    void Close(Done done) override { AnswerLater(this, std::move(done), {}); }
    void Send(const QByteArray&, Done done) override { AnswerLater(this, std::move(done), {}); }
    LinkStatus status() const override { return {}; }
    Camera* camera() override { return &lens_; }

private:
    class Lens : public Camera {
    public:
        explicit Lens(FixedPlateCamera& owner) : owner_(owner) {}
        void Configure(int, int, Done done) override { AnswerLater(this, std::move(done), {}); }
        void RequestRecognition(Done done) override {
            AnswerLater(this, std::move(done), {});
            QTimer::singleShot(0, this, [this] {
                PlateEvent event = owner_.event_;
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                event.reserved1 = static_cast<std::int32_t>(now.tv_sec);
                event.reserved2 = static_cast<std::int32_t>(now.tv_nsec / 1000);
                emit Plate(event);
            });
        }
        void OpenGate(Done done) override { AnswerLater(this, std::move(done), {}); }
        void Snapshot(SnapshotDone done) override { AnswerLater(this, std::move(done), {}, {}); }

    private:
        FixedPlateCamera& owner_;
    };

    PlateEvent event_;
    Lens lens_;
};

void BM_PlateToEvent(benchmark::State& state) {
    static const QByteArray scene = NoisePicture(1);
    static const QByteArray closeUp = NoisePicture(2);
    QTemporaryDir files;
    const QString scenePath = files.filePath(QStringLiteral("scene.jpg"));
    const QString closeUpPath = files.filePath(QStringLiteral("closeup.jpg"));
    for (const auto& [path, bytes] : {std::pair{scenePath, scene}, {closeUpPath, closeUp}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            state.SkipWithError("cannot write the pictures");
            return;
        }
    }
    std::unique_ptr<ByteLine> line;
    if (state.range(0) == 1) {
        line = std::make_unique<PluginCamera>(
            PluginSettings{QStringLiteral(PLUGIN_HOST_PATH), QStringLiteral(BENCH_PLUGIN_PATH),
                           QStringLiteral("scene=%1,closeup=%2").arg(scenePath, closeUpPath)});
    } else {
        line = std::make_unique<FixedPlateCamera>(scene, closeUp);
    }
    if (!Connect(state, *line)) {
        return;
    }
    double latency = -1;
    qsizetype pictureBytes = 0;
    QObject::connect(line->camera(), &Camera::Plate, [&](const PlateEvent& event) {
        latency = MonotonicMs() - (static_cast<double>(event.reserved1) * 1e3 +
                                   static_cast<double>(event.reserved2) / 1e3);
        pictureBytes = event.picture.size() + event.closeUp.size();
        Wake();
    });
    std::vector<double> samples;
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < Samples; ++i) {
            latency = -1;
            line->camera()->RequestRecognition([](const Outcome&) {});
            if (!RunUntil([&] { return latency >= 0; }, 5000)) {
                state.SkipWithError("no plate event");
                return;
            }
            samples.push_back(latency);
        }
        Report(state, samples);
    }
    if (pictureBytes != scene.size() + closeUp.size()) {
        state.SkipWithError("the pictures did not come whole");
    }
    state.counters["picture_KB"] = static_cast<double>(scene.size()) / 1024;
}

void BM_PendingCall(benchmark::State& state) {
    const std::unique_ptr<ByteLine> line =
        LaneCamera(true, QStringLiteral("car-interval=0,recognition-delay=3"));
    if (!Connect(state, *line)) {
        return;
    }
    for (auto _ : state) {
        BlockWatch watch;
        const double start = MonotonicMs();
        const std::optional<Outcome> outcome =
            Await([&](Done done) { line->camera()->RequestRecognition(std::move(done)); });
        if (!outcome || !outcome->ok()) {
            state.SkipWithError("the recognition failed");
            return;
        }
        state.SetIterationTime((MonotonicMs() - start) / 1e3);
        state.counters["block_ms"] = watch.longest();
    }
}

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double StatusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(std::string(field) + ":", 0) == 0) {
            return std::stod(line.substr(line.find(':') + 1)) / 1024;
        }
    }
    return -1;
}

void BM_PlateBurst(benchmark::State& state) {
    const auto events = static_cast<int>(state.range(0));
    const auto pictureBytes = static_cast<qsizetype>(state.range(1)) * 1024;
    // A real picture, padded with zeros after its end to the size asked for.
    QByteArray picture = NoisePicture(3).left(pictureBytes);
    picture.append(QByteArray(std::max<qsizetype>(0, pictureBytes - picture.size()), '\0'));
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("picture.jpg"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size()) {
            state.SkipWithError("cannot write the picture");
            return;
        }
    }
    picture.clear();
    PluginCamera line(
        PluginSettings{QStringLiteral(PLUGIN_HOST_PATH), QStringLiteral(BENCH_PLUGIN_PATH),
                       QStringLiteral("scene=%1,closeup=%1,burst=%2").arg(path).arg(events),
                       std::chrono::seconds(120)});
    if (!Connect(state, line)) {
        return;
    }
    const QString last = QStringLiteral("粤B%1").arg(events - 1, 5, 10, QLatin1Char('0'));
    bool lastCame = false;
    QObject::connect(line.camera(), &Camera::Plate, [&](const PlateEvent& event) {
        lastCame = lastCame || event.number == last;
        Wake();
    });
    for (auto _ : state) {
        RunUntil([] { return false; }, 20); // what the connection left is taken first
        const double before = StatusMiB("VmRSS");
        BlockWatch watch;
        const double trigger = MonotonicMs();
        lastCame = false;
        line.camera()->RequestRecognition([](const Outcome&) {});
        if (!RunUntil([&] { return lastCame; }, 600000)) {
            state.SkipWithError("the burst's last plate never came");
            return;
        }
        const double delivered = MonotonicMs() - trigger;
        state.SetIterationTime(delivered / 1e3);
        state.counters["block_ms"] = watch.longest();
        state.counters["delivered_s"] = delivered / 1e3;
        state.counters["peak_MB"] = StatusMiB("VmHWM") - before;
    }
}

BENCHMARK(BM_CommandRoundTrip)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlateToEvent)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PendingCall)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 20 events of pictures as a camera sends them; 24 of the largest pictures a plugin may send.
BENCHMARK(BM_PlateBurst)
    ->Args({20, 315})
    ->Args({24, 16 * 1024})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace parklane

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
