// The plate journal's cost: the time the window's thread spends handing a plate event with two
// 300 KB pictures to the journal, and the writer thread's own time to make that plate durable
// (both pictures written and synced, the row committed).
#include "camera/CameraTypes.h"
#include "camera/virtual/VirtualCamera.h"
#include "console/JournalControls.h"
#include "console/utVideoStream.h"
#include "journal/JournalWriter.h"
#include "session/LaneSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace parklane;

constexpr int PictureBytes = 300 * 1024;

QByteArray Picture(char seed) {
    QByteArray bytes(PictureBytes, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 131 + seed * 7) ^ (i >> 9));
    }
    return bytes;
}

// Makes every plate's pictures new to the journal, as every car's are: the first bytes carry
// the plate's number.
void Stamp(QByteArray& picture, std::int64_t number) {
    std::memcpy(picture.data(), &number, sizeof number);
}

void Report(benchmark::State& state, std::vector<double>& micros, const char* prefix = "") {
    std::sort(micros.begin(), micros.end());
    const std::string name(prefix);
    state.counters[name + "median_us"] = micros[micros.size() / 2];
    state.counters[name + "p95_us"] = micros[micros.size() * 95 / 100];
    state.counters[name + "max_us"] = micros.back();
}

// The calling thread's own CPU time, in microseconds: on a busy machine the wall time of a
// step also holds the time the thread waited for a core.
double ThreadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The window's thread: JournalControls::Journal as the camera's plate signal runs it, on a real
// window with a journal open. The writer is let finish each plate before the next comes, as
// cars come seconds apart; that wait is not counted.
void BM_WindowTimePerPlate(benchmark::State& state) {
    QTemporaryDir folder;
    LaneSession session({.pictureDir = folder.path()});
    ConsoleSeams seams;
    seams.session = &session;
    seams.showMessage = [](QWidget*, const QString& text, std::function<void()>) {
        qFatal("%s", qUtf8Printable(text));
    };
    TfmVideoStream window(std::move(seams));
    JournalControls journal(window, session, {});
    journal.Open(folder.filePath(QStringLiteral("bench.journal")));
    PlateEvent event;
    event.ip = QStringLiteral("192.168.1.100");
    event.number = QStringLiteral("粤B12345");
    event.color = QStringLiteral("蓝");
    event.picture = Picture('s');
    event.closeUp = Picture('c');
    event.plateConfidence = 0.93F;
    std::vector<double> micros;
    std::vector<double> cpuMicros;
    std::int64_t number = 0;
    for (auto _ : state) {
        ++number;
        Stamp(event.picture, number);
        Stamp(event.closeUp, -number);
        QElapsedTimer timer;
        const double cpuBefore = ThreadCpuMicros();
        timer.start();
        journal.Journal(event);
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1000.0;
        cpuMicros.push_back(ThreadCpuMicros() - cpuBefore);
        state.SetIterationTime(elapsed / 1e6);
        micros.push_back(elapsed);
        journal.WaitIdle();
    }
    Report(state, micros);
    Report(state, cpuMicros, "cpu_");
}
BENCHMARK(BM_WindowTimePerPlate)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The writer's thread: from the queue to the plate's row committed, both pictures synced.
void BM_WriterTimePerPlate(benchmark::State& state) {
    QTemporaryDir folder;
    journal::JournalWriter writer(
        QFile::encodeName(folder.filePath(QStringLiteral("bench.journal"))).toStdString(), {});
    writer.WaitIdle();
    const QByteArray scene = Picture('s');
    const QByteArray closeUp = Picture('c');
    std::vector<double> micros;
    std::int64_t number = 0;
    for (auto _ : state) {
        ++number;
        journal::JournalEntry entry;
        entry.camera = "192.168.1.100";
        entry.plate = "粤B12345";
        entry.plateColor = "蓝";
        std::vector<unsigned char> scenePicture(scene.begin(), scene.end());
        std::vector<unsigned char> platePicture(closeUp.begin(), closeUp.end());
        std::memcpy(scenePicture.data(), &number, sizeof number);
        std::memcpy(platePicture.data() + 8, &number, sizeof number);
        entry.scenePicture = std::move(scenePicture);
        entry.platePicture = std::move(platePicture);
        QElapsedTimer timer;
        timer.start();
        writer.Submit(std::move(entry));
        writer.WaitIdle();
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1000.0;
        state.SetIterationTime(elapsed / 1e6);
        micros.push_back(elapsed);
    }
    Report(state, micros);
}
BENCHMARK(BM_WriterTimePerPlate)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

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
