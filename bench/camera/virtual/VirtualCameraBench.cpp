// What the virtual camera's pictures cost: one live video frame, the pictures of a plate event,
// a snapshot, and the share of one core that the running video takes at its frame rate.
#include "camera/jpeg/JpegImage.h"
#include "camera/virtual/LaneScene.h"
#include "camera/virtual/VirtualCamera.h"

#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using namespace parklane;

const SceneCaption Caption{QStringLiteral("192.168.1.100"), QDateTime::currentDateTime()};

// A lane with every device showing something and a car at the barrier.
void FillLane(VirtualLane& lane, LaneTraffic& traffic) {
    lane.Receive(BuildOneLineControllerFrame(1, 254, ToGbk("第一行 一行屏")));
    lane.Receive(BuildOneLineControllerFrame(1, 250, ToGbk("158")));
    lane.Receive(BuildThreeLineControllerFrame(1, ToGbk("粤B12345"), ToGbk("无需取卡 车牌自动识别"),
                                               ToGbk("一车一杆 冲杆后果自负")));
    lane.Receive(BuildSpeechControllerFrame(1, 1, ToGbk("[n1]粤B98X58 欢迎光临")));
    traffic.SetCarInterval(1.0);
    traffic.BringCarToBarrier();
}

// One frame of the live video as the camera's clock makes it: the lane moves on by one frame
// interval, then the scene is drawn at the video size. The gate opens and shuts now and then,
// so that cars come, wait and leave while it runs. core_at_camera_fps is the share of one core
// that these frames take at the camera's own frame rate (one frame every FrameInterval).
void BM_VideoFrame(benchmark::State& state) {
    VirtualLane lane;
    LaneTraffic traffic(lane);
    FillLane(lane, traffic);
    const double step = std::chrono::duration<double>(VirtualCamera::FrameInterval).count();
    int frame = 0;
    const std::clock_t cpu = std::clock();
    for (auto _ : state) {
        if (++frame % 50 == 0) {
            if (lane.model().gateOpen) {
                lane.CloseGate("bench");
            } else {
                lane.OpenGate("bench");
            }
        }
        traffic.Advance(step);
        QImage image = RenderLaneScene(traffic, VideoFrameSize, Caption);
        benchmark::DoNotOptimize(image.constBits());
    }
    const double cpuPerFrame = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC /
                               static_cast<double>(state.iterations());
    const double framesPerSecond = 1.0 / step;
    state.counters["core_at_camera_fps"] = framesPerSecond * cpuPerFrame;
}
BENCHMARK(BM_VideoFrame)->Unit(benchmark::kMillisecond);

// The two pictures of a plate event: the scene at full size and the plate close-up, as JPEGs.
void BM_PlatePictures(benchmark::State& state) {
    VirtualLane lane;
    LaneTraffic traffic(lane);
    FillLane(lane, traffic);
    const Car car = *traffic.carAtBarrier();
    for (auto _ : state) {
        const QByteArray scene = EncodeJpeg(RenderLaneScene(traffic, ScenePictureSize, Caption));
        const QByteArray closeUp = EncodeJpeg(RenderPlateCloseUp(car));
        benchmark::DoNotOptimize(scene.size() + closeUp.size());
    }
}
BENCHMARK(BM_PlatePictures)->Unit(benchmark::kMillisecond);

// A snapshot as the camera makes it, of at most one mebibyte.
void BM_Capture(benchmark::State& state) {
    VirtualCamera camera;
    camera.setCarInterval(std::chrono::milliseconds(0));
    camera.Open(Caption.ip, [](const Outcome&) {});
    qsizetype length = 0;
    for (auto _ : state) {
        const QByteArray jpeg = camera.SnapshotJpeg();
        length = jpeg.size();
        benchmark::DoNotOptimize(length);
    }
    state.counters["jpeg_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMillisecond);

// The running camera with its video playing, measured as a whole: the process's CPU time over
// the wall time while the event loop runs the camera's clock for two seconds. core_share is
// that share of one core; fps the frames delivered a second.
void BM_LiveVideoCoreShare(benchmark::State& state) {
    VirtualCamera camera;
    camera.setCarInterval(std::chrono::milliseconds(1000));
    camera.Open(Caption.ip, [](const Outcome&) {});
    // Cars drive straight through, so the picture keeps changing.
    camera.camera()->OpenGate([](const Outcome&) {});
    VideoFeed* feed = camera.videoFeed();
    int frames = 0;
    QObject::connect(feed, &VideoFeed::FrameReady, [&frames](const QImage&) { ++frames; });
    feed->SetVideoSource(Caption.ip);
    double share = 0;
    double fps = 0;
    for (auto _ : state) {
        frames = 0;
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        QElapsedTimer wall;
        wall.start();
        const std::clock_t cpu = std::clock();
        loop.exec();
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        share = (static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC) / seconds;
        fps = frames / seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["core_share"] = share;
    state.counters["fps"] = fps;
}
BENCHMARK(BM_LiveVideoCoreShare)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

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
