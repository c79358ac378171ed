// What the plugin host adds: the same camera run in the console's process and as a plugin in its
// host, through the real window. Two measures, each the median of 100:
//   BM_CommandRoundTrip: a click on "开闸" until the handler has returned, by which time the frame
//     has reached the virtual lane (in the process, or in the reference plugin behind the host).
//   BM_PlateToPicturesShown: a plate event with two pictures of 300 KB, from the moment the camera
//     raises it (the plugin's callback) until the window has shown both pictures.
// Arg 0 is the camera in the process, arg 1 the same through the host. The window's pauses (250
// and 500 ms in the plate handler) are left out: they would hide what is measured.
//   BM_PlateBurst/N/KB: one trigger answered by N plate events, each with two pictures of KB
//     kilobytes, all sent before the trigger's reply, through the host, with the window's real
//     pauses. Counters: click_ms, how long a click on "开闸" posted as the window starts on the
//     first plate waits before it runs; stop_ms, the same for a SIGTERM; shown_s, until the last
//     plate of the burst is on screen; peak_MB, how far the console's resident memory rose above
//     where it stood (run it alone, with
//     --benchmark_filter, for a peak of its own).
#include "JpegImage.h"
#include "LaneSession.h"
#include "PictureBox.h"
#include "PluginCamera.h"
#include "SdkLine.h"
#include "StopSignals.h"
#include "VirtualCamera.h"
#include "utVideoStream.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace parklane {
namespace {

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

// A window on a camera, with a temporary picture folder and no pauses (or the pauses of the
// running program).
class Console {
public:
    explicit Console(CameraSdk* sdk, bool productPauses = false) {
        LaneSession::Setup setup;
        setup.makeLine = [sdk](const LinkAddress&) -> std::unique_ptr<ByteLine> {
            return std::make_unique<SdkLine>(sdk, nullptr);
        };
        setup.pictureDir = pictures.path();
        if (!productPauses) {
            setup.clock = [](std::chrono::milliseconds, std::function<void()> then) {
                QTimer::singleShot(0, std::move(then));
            };
        }
        session = std::make_unique<LaneSession>(std::move(setup));
        ConsoleSeams seams;
        seams.session = session.get();
        seams.showMessage = [this](QWidget*, const QString& text, std::function<void()> closed) {
            messages << text;
            closed();
        };
        window = std::make_unique<TfmVideoStream>(std::move(seams));
        window->show();
    }
    void Click(const char* name) {
        QTest::mouseClick(window->findChild<QAbstractButton*>(QString::fromLatin1(name)),
                          Qt::LeftButton);
        while (session->busy()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    // Lets the window take what is waiting (serial replies, log lines).
    static void Settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    QTemporaryDir pictures;
    QStringList messages;
    std::unique_ptr<LaneSession> session;
    std::unique_ptr<TfmVideoStream> window;
};

std::unique_ptr<CameraSdk> LaneCamera(bool throughHost) {
    if (throughHost) {
        return std::make_unique<PluginCamera>(PluginSettings{QStringLiteral(PLUGIN_HOST_PATH),
                                                             QStringLiteral(VIRTUAL_PLUGIN_PATH),
                                                             QStringLiteral("car-interval=0")});
    }
    auto camera = std::make_unique<VirtualCamera>();
    camera->setCarInterval(std::chrono::milliseconds(0));
    return camera;
}

void BM_CommandRoundTrip(benchmark::State& state) {
    const std::unique_ptr<CameraSdk> camera = LaneCamera(state.range(0) == 1);
    Console console(camera.get());
    console.Click("BitBtn1");
    if (!console.session->connected()) {
        state.SkipWithError("not connected");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < Samples; ++i) {
            const double start = MonotonicMs();
            console.Click(i % 2 == 0 ? "BitBtn3" : "Button3"); // open, then close the gate
            samples.push_back(MonotonicMs() - start);
            Console::Settle();
        }
        Report(state, samples);
    }
    if (!console.messages.isEmpty()) {
        state.SkipWithError(console.messages.first().toStdString().c_str());
    }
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

// The camera of the plate benchmark in the process: a trigger raises, from the window's thread
// as the virtual camera does, the event with the same pictures as the plugin's, stamped when it
// is raised.
class FixedPlateCamera : public CameraSdk {
public:
    FixedPlateCamera(QByteArray scene, QByteArray closeUp) {
        event_.ip = QStringLiteral("192.0.2.1");
        event_.number = QStringLiteral("粤B12345");
        event_.color = QStringLiteral("蓝");
        event_.picture = std::move(scene);
        event_.pictureLength = static_cast<std::int32_t>(event_.picture.size());
        event_.closeUp = std::move(closeUp);
        event_.closeUpLength = static_cast<std::int32_t>(event_.closeUp.size());
    }
    std::int32_t Connect(const QString&, std::int32_t) override { return 1; }
    void Disconnect(std::int32_t) override {}
    std::uint8_t Trigger(std::int32_t, QString&, QString&, QByteArray&, std::int32_t,
                         std::int32_t& length) override {
        length = 0;
        QTimer::singleShot(0, this, [this] {
            PlateEvent event = event_;
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            event.reserved1 = static_cast<std::int32_t>(now.tv_sec);
            event.reserved2 = static_cast<std::int32_t>(now.tv_nsec / 1000);
            emit Plate(event);
        });
        return 1;
    }
    void OpenGate(std::int32_t) override {}
    void Configure(std::int32_t, std::int32_t, std::int32_t) override {}
    std::uint8_t Capture(std::int32_t, QByteArray&, std::int32_t, std::int32_t& length) override {
        length = 0;
        return 0;
    }
    void SerialSend(std::int32_t, const std::uint8_t*, std::int32_t) override {}

private:
    PlateEvent event_;
};

void BM_PlateToPicturesShown(benchmark::State& state) {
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
    std::unique_ptr<CameraSdk> camera;
    if (state.range(0) == 1) {
        camera = std::make_unique<PluginCamera>(
            PluginSettings{QStringLiteral(PLUGIN_HOST_PATH), QStringLiteral(BENCH_PLUGIN_PATH),
                           QStringLiteral("scene=%1,closeup=%2").arg(scenePath, closeUpPath)});
    } else {
        camera = std::make_unique<FixedPlateCamera>(scene, closeUp);
    }
    Console console(camera.get());
    console.Click("BitBtn1");
    // Queued after the window's own handler: it runs once the pictures are shown.
    double latency = -1;
    QObject probe;
    QObject::connect(
        camera.get(), &CameraSdk::Plate, &probe,
        [&](const PlateEvent& event) {
            latency = MonotonicMs() - (static_cast<double>(event.reserved1) * 1e3 +
                                       static_cast<double>(event.reserved2) / 1e3);
        },
        Qt::QueuedConnection);
    std::vector<double> samples;
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < Samples; ++i) {
            latency = -1;
            console.Click("BitBtn2");
            const double deadline = MonotonicMs() + 5000;
            while (latency < 0 && MonotonicMs() < deadline) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
            if (latency < 0) {
                state.SkipWithError("no plate event");
                return;
            }
            samples.push_back(latency);
        }
        Report(state, samples);
    }
    const auto* shown = console.window->findChild<PictureBox*>(QStringLiteral("imgAll"));
    if (!console.messages.isEmpty() || shown == nullptr || shown->picture().isNull()) {
        state.SkipWithError("the pictures were not shown");
    }
    state.counters["picture_KB"] = static_cast<double>(scene.size()) / 1024;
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

// A press and a release posted to the button, as the window system delivers a click.
void PostClick(QWidget* button) {
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(at);
    QCoreApplication::postEvent(button,
                                new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button,
                                new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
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
    PluginCamera camera(
        PluginSettings{QStringLiteral(PLUGIN_HOST_PATH), QStringLiteral(BENCH_PLUGIN_PATH),
                       QStringLiteral("scene=%1,closeup=%1,burst=%2").arg(path).arg(events),
                       std::chrono::seconds(120)});
    Console console(&camera, true); // the pauses of the running program
    console.Click("BitBtn1");
    auto* gate = console.window->findChild<QAbstractButton*>(QStringLiteral("BitBtn3"));
    auto* plate = console.window->findChild<QLineEdit*>(QStringLiteral("edtPlate"));
    const QString last = QStringLiteral("粤B%1").arg(events - 1, 5, 10, QLatin1Char('0'));
    StopSignals stop;
    double clicked = -1;
    double stopped = -1;
    QObject::connect(gate, &QAbstractButton::clicked, gate, [&] { clicked = MonotonicMs(); });
    QObject::connect(&stop, &StopSignals::StopRequested, &stop, [&] { stopped = MonotonicMs(); });
    // The click and the signal come as the window starts on the burst's first plate.
    double start = -1;
    QObject::connect(plate, &QLineEdit::textChanged, gate, [&] {
        if (start < 0) {
            start = MonotonicMs();
            PostClick(gate);
            std::raise(SIGTERM);
        }
    });
    for (auto _ : state) {
        Console::Settle();
        const double before = StatusMiB("VmRSS");
        const double trigger = MonotonicMs();
        console.Click("BitBtn2");
        double shown = -1;
        const double deadline = trigger + 600000;
        while ((shown < 0 || clicked < 0 || stopped < 0) && MonotonicMs() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (shown < 0 && plate->text() == last) {
                shown = MonotonicMs();
            }
        }
        if (shown < 0 || clicked < 0 || stopped < 0) {
            state.SkipWithError("the burst was not shown, or the click or the signal never ran");
            return;
        }
        state.SetIterationTime((shown - trigger) / 1e3);
        state.counters["click_ms"] = clicked - start;
        state.counters["stop_ms"] = stopped - start;
        state.counters["shown_s"] = (shown - trigger) / 1e3;
        state.counters["peak_MB"] = StatusMiB("VmHWM") - before;
    }
}

BENCHMARK(BM_CommandRoundTrip)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlateToPicturesShown)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
