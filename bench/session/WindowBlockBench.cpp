// The longest time the window's thread is held up, measured as the longest gap between the ticks
// of a 1 ms timer on that thread: while a plate with two real pictures is shown, and while a
// camera takes 3 s to answer "手动补拍".
#include "camera/LaneLink.h"
#include "camera/jpeg/JpegImage.h"
#include "console/ConsoleSeams.h"
#include "console/utVideoStream.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace parklane {
namespace {

using namespace std::chrono_literals;

// A lane whose camera takes 3 s to answer a recognition request; everything else answers at once.
class SlowCamera : public Camera {
public:
    // Configure and OpenGate succeed through Answer(0, …), so their callback runs on a later pass
    // of the event loop and never inside the call itself.
    void Configure(int, int, Done done) override { Answer(0, std::move(done)); }
    // The 3000 ms answer is the pending camera call: the 3500 ms span of
    // BM_LongestBlockDuringPendingCameraCall covers it with 500 ms to spare.
    void RequestRecognition(Done done) override { Answer(3000, std::move(done)); }
    void OpenGate(Done done) override { Answer(0, std::move(done)); }
    void Snapshot(SnapshotDone done) override {
        // Snapshot succeeds with an empty second argument, on the next pass of the event loop.
        QTimer::singleShot(0, this, [done = std::move(done)] { done(Outcome::Done(), {}); });
    }
    // Lets the benchmark emit a plate event as though the camera had recognised one.
    void RaisePlate(const PlateEvent& event) { emit Plate(event); }

private:
    void Answer(int ms, Done done) {
        // The timer's context is this camera, so Qt drops the pending answer if the camera is
        // destroyed before it fires.
        QTimer::singleShot(ms, this, [done = std::move(done)] { done(Outcome::Done()); });
    }
};

// Every open, close and send succeeds on the next pass of the event loop, and the line's camera is
// the SlowCamera it owns.
class SlowLine : public ByteLine {
public:
    void Open(const QString&, Done done) override { Answer(std::move(done)); }
    void Close(Done done) override { Answer(std::move(done)); }
    void Send(const QByteArray&, Done done) override { Answer(std::move(done)); }
    LinkStatus status() const override { return {}; }
    Camera* camera() override { return &camera_; }
    // The benchmarks need the concrete type to call RaisePlate; camera() hands out only the base
    // type.
    SlowCamera& slowCamera() { return camera_; }

private:
    void Answer(Done done) {
        QTimer::singleShot(0, this, [done = std::move(done)] { done(Outcome::Done()); });
    }
    SlowCamera camera_;
};

// A solid fill with every eighth row overwritten by a pattern drawn from the coordinates, encoded
// at quality 90.
QByteArray Picture(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = 0; y < size.height(); y += 8) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x * y) & 0xFF));
        }
    }
    return EncodeJpeg(image, 90);
}

// Runs the window's event loop for the time given and returns the longest gap between two ticks
// of a 1 ms timer, in milliseconds.
double LongestBlock(std::chrono::milliseconds span, const std::function<void()>& start) {
    QTimer probe;
    // Each tick records the time since the previous one, so any time the thread spends elsewhere
    // shows up as a longer gap.
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start();
    clock.start();
    // The start action runs only once the loop below is running, so its work falls inside the
    // measured span.
    QTimer::singleShot(0, start);
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
    // Counts the gap from the last tick to the loop's end, so a block that lasts until quit is not
    // missed.
    longest = std::max(longest, clock.nsecsElapsed() - last);
    // Nanoseconds to milliseconds: 2,500,000 ns gives 2.5.
    return static_cast<double>(longest) / 1e6;
}

struct Console {
    QTemporaryDir pictures;
    // Set by makeLine to the last line the session made; the session owns it, and it stays null
    // until a line is made.
    SlowLine* line = nullptr;
    std::unique_ptr<LaneSession> session;
    std::unique_ptr<TfmVideoStream> window;
    Console() {
        session = std::make_unique<LaneSession>(
            LaneSession::Setup{.makeLine = [this](const LinkAddress&) -> std::unique_ptr<ByteLine> {
                                   auto made = std::make_unique<SlowLine>();
                                   line = made.get();
                                   return made;
                               },
                               .pictureDir = pictures.path()});
        ConsoleSeams seams = ProductSeams(session.get());
        // Closes every message at once, so no modal box waits for an operator.
        seams.showMessage = [](QWidget*, const QString&, std::function<void()> closed) {
            closed();
        };
        window = std::make_unique<TfmVideoStream>(std::move(seams));
        window->show();
        window->BitBtn1Click();
    }
};

void BM_LongestBlockDuringPlateEvent(benchmark::State& state) {
    Console console;
    PlateEvent event;
    event.number = QStringLiteral("粤B12345");
    event.picture = Picture({1920, 1080}, Qt::darkGray);
    event.closeUp = Picture({320, 100}, Qt::blue);
    double longest = 0;
    for (auto _ : state) {
        // The worst gap over all five 1.2 s runs is kept.
        longest = std::max(
            longest, LongestBlock(1200ms, [&] { console.line->slowCamera().RaisePlate(event); }));
    }
    state.counters["longest_block_ms"] = longest;
}
BENCHMARK(BM_LongestBlockDuringPlateEvent)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LongestBlockDuringPendingCameraCall(benchmark::State& state) {
    Console console;
    auto* trigger = console.window->findChild<QAbstractButton*>(QStringLiteral("BitBtn2"));
    double longest = 0;
    for (auto _ : state) {
        longest = std::max(longest, LongestBlock(3500ms, [trigger] { trigger->click(); }));
    }
    state.counters["longest_block_ms"] = longest;
}
// One iteration, since each one lasts 3.5 s.
BENCHMARK(BM_LongestBlockDuringPendingCameraCall)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace parklane

int main(int argc, char* argv[]) {
    // Uses the offscreen platform unless another one is set, so the window can be shown without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
