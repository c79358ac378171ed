// Loading a 1920x1080 scene JPEG into a 313x209 picture box: decoding scaled against decoding
// full size, each followed by the smooth scaling to the box, and Qt's own scaled JPEG reading.
#include "camera/jpeg/JpegImage.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <benchmark/benchmark.h>

#include <random>

namespace {

const QSize PictureBox(313, 209);
constexpr int CameraNoise = 6;

// A lane seen from a camera post: sky, buildings, road in perspective with markings, a barrier
// and a car, drawn clean as the virtual camera draws it, or with a real camera's sensor noise of
// up to +-noise levels, which makes the JPEG larger and its decoding costlier.
QImage LaneScene(int noise) {
    QImage scene(1920, 1080, QImage::Format_RGB32);
    QPainter p(&scene);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, 500);
    sky.setColorAt(0, QColor(70, 110, 170));
    sky.setColorAt(1, QColor(200, 215, 230));
    p.fillRect(0, 0, 1920, 500, sky);
    for (int i = 0; i < 12; ++i) {
        QLinearGradient wall(i * 160, 0, i * 160 + 150, 0);
        wall.setColorAt(0, QColor(120 + i * 7, 110, 100));
        wall.setColorAt(1, QColor(60, 60 + i * 5, 70));
        p.fillRect(i * 160, 220 + (i * 53) % 140, 150, 400, wall);
    }

    QPainterPath road;
    road.moveTo(700, 420);
    road.lineTo(1220, 420);
    road.lineTo(1920, 1080);
    road.lineTo(0, 1080);
    road.closeSubpath();
    QLinearGradient asphalt(0, 420, 0, 1080);
    asphalt.setColorAt(0, QColor(95, 95, 100));
    asphalt.setColorAt(1, QColor(50, 50, 55));
    p.fillRect(0, 420, 1920, 660, QColor(90, 120, 70));
    p.fillPath(road, asphalt);
    p.setPen(QPen(QColor(235, 235, 210), 10, Qt::DashLine));
    p.drawLine(960, 430, 960, 1080);

    p.setPen(QPen(Qt::black, 4));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(1260, 560, 60, 260);
    p.setBrush(QColor(220, 40, 40));
    p.drawRect(600, 600, 700, 24);

    QLinearGradient body(0, 640, 0, 980);
    body.setColorAt(0, QColor(40, 90, 160));
    body.setColorAt(1, QColor(10, 30, 70));
    p.setBrush(body);
    p.drawRoundedRect(620, 660, 620, 320, 60, 60);
    QRadialGradient lamp(700, 900, 50);
    lamp.setColorAt(0, Qt::white);
    lamp.setColorAt(1, QColor(255, 200, 60, 0));
    p.setBrush(lamp);
    p.drawEllipse(QPoint(700, 900), 50, 50);
    p.drawEllipse(QPoint(1160, 900), 50, 50);
    p.setBrush(QColor(20, 60, 180));
    p.drawRect(850, 900, 160, 50);
    p.end();

    std::mt19937 random(1);
    std::uniform_int_distribution<int> grain(-noise, noise);
    for (int y = 0; y < scene.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(scene.scanLine(y));
        for (int x = 0; x < scene.width(); ++x) {
            const int n = grain(random);
            row[x] = qRgb(qBound(0, qRed(row[x]) + n, 255), qBound(0, qGreen(row[x]) + n, 255),
                          qBound(0, qBlue(row[x]) + n, 255));
        }
    }
    return scene;
}

const QByteArray& SceneJpeg(int noise) {
    static const QByteArray clean = parklane::EncodeJpeg(LaneScene(0), 85);
    static const QByteArray grainy = parklane::EncodeJpeg(LaneScene(CameraNoise), 85);
    return noise == 0 ? clean : grainy;
}

void Load(benchmark::State& state, QSize decodeTarget) {
    const QByteArray& jpeg = SceneJpeg(int(state.range(0)));
    for (auto _ : state) {
        const parklane::JpegResult result = parklane::DecodeJpeg(jpeg, decodeTarget);
        if (!result.ok()) {
            state.SkipWithError(result.error.toStdString().c_str());
            return;
        }
        QImage shown =
            result.image.scaled(PictureBox, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.counters["jpeg_bytes"] = double(jpeg.size());
}

void Decode(benchmark::State& state, QSize decodeTarget) {
    const QByteArray& jpeg = SceneJpeg(int(state.range(0)));
    for (auto _ : state) {
        parklane::JpegResult result = parklane::DecodeJpeg(jpeg, decodeTarget);
        benchmark::DoNotOptimize(result.image.constBits());
    }
}

// What the picture box does: decode at 1/4 (480x270) and smooth-scale that to the box.
void BM_LoadForBoxDecodedScaled(benchmark::State& state) {
    Load(state, PictureBox);
}
// The plain way: decode all 1920x1080 pixels and smooth-scale them to the box.
void BM_LoadForBoxDecodedFullSize(benchmark::State& state) {
    Load(state, {});
}
// Qt's own way: QImageReader asked for the box size reads the JPEG scaled down by its plugin.
void BM_LoadForBoxQImageReaderScaled(benchmark::State& state) {
    QByteArray jpeg = SceneJpeg(int(state.range(0)));
    for (auto _ : state) {
        QBuffer buffer(&jpeg);
        QImageReader reader(&buffer, "jpeg");
        reader.setScaledSize(PictureBox);
        const QImage shown = reader.read();
        if (shown.isNull()) {
            state.SkipWithError(reader.errorString().toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(shown.constBits());
    }
}
// The decoding alone, to show where the time goes.
void BM_DecodeScaled(benchmark::State& state) {
    Decode(state, PictureBox);
}
void BM_DecodeFullSize(benchmark::State& state) {
    Decode(state, {});
}

void SceneArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("noise")->Arg(0)->Arg(CameraNoise)->Unit(benchmark::kMillisecond);
}

// Qt smooth-scales a large picture on its thread pool: the CPU column counts every thread.
BENCHMARK(BM_LoadForBoxDecodedScaled)->Apply(SceneArgs)->MeasureProcessCPUTime();
BENCHMARK(BM_LoadForBoxDecodedFullSize)->Apply(SceneArgs)->MeasureProcessCPUTime();
BENCHMARK(BM_LoadForBoxQImageReaderScaled)->Apply(SceneArgs)->MeasureProcessCPUTime();
BENCHMARK(BM_DecodeScaled)->Apply(SceneArgs);
BENCHMARK(BM_DecodeFullSize)->Apply(SceneArgs);

} // namespace

int main(int argc, char** argv) {
    // Qt's image plugins are found through the application object.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
