// The journal's reading side under load: the history window opening a journal of 100,000
// plates (model ready and the first screen of rows drawn with their text), the longest time
// the window's thread is busy while scrolling through it, and the handover report of 1,000
// reads with their pictures. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include "camera/jpeg/JpegImage.h"
#include "journal/JournalSchema.h"
#include "journal/ui/HistoryModel.h"
#include "journal/ui/HistoryWindow.h"
#include "journal/ui/JournalReport.h"
#include "journal/ui/StatisticsDialog.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace parklane;
using namespace parklane::journal;

constexpr int Provinces = 20;
const char* const ProvinceNames[Provinces] = {"京", "津", "沪", "渝", "冀", "豫", "云",
                                              "辽", "黑", "湘", "皖", "鲁", "新", "苏",
                                              "浙", "赣", "鄂", "桂", "甘", "晋"};

// A lane scene as a camera sends it: a 1280x720 picture of about 300 KB, each one different.
QByteArray ScenePicture(int seed) {
    QImage image(1280, 720, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int base = (x / 8 + y / 6 + seed * 13) % 160 + 40;
            const int grain = static_cast<int>(random.bounded(48));
            line[x] = qRgb(base + grain, base + grain / 2, 90 + grain);
        }
    }
    QPainter painter(&image);
    painter.fillRect(500, 400, 280, 90, QColor(20, 60, 200));
    painter.end();
    return EncodeJpeg(image, 85);
}

QByteArray PlatePicture(int seed) {
    QImage image(240, 80, QImage::Format_RGB32);
    image.fill(QColor(20, 60, 180 + seed % 60));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawRect(6, 6, 228, 68);
    painter.end();
    return EncodeJpeg(image, 90);
}

std::string StorePicture(const std::string& journal, const QByteArray& jpeg) {
    const std::string name =
        QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256).toHex().toStdString() + ".jpg";
    QFile file(QString::fromStdString(PicturesFolderOf(journal) + "/" + name));
    file.open(QIODevice::WriteOnly);
    file.write(jpeg);
    return name;
}

// A journal of `count` reads, 7 s apart, every tenth misread against its known plate, every
// tenth an answer to a re-trigger; pictures cycle through `pictures` distinct scenes.
std::string MakeJournal(const QTemporaryDir& dir, int count, int pictures) {
    const std::string path = dir.filePath(QStringLiteral("lane.journal")).toStdString();
    JournalDb db = OpenJournal(path, JournalAccess::Create);
    std::filesystem::create_directory(PicturesFolderOf(path));
    std::vector<std::pair<std::string, std::string>> names;
    for (int i = 0; i < pictures; ++i) {
        names.emplace_back(StorePicture(path, ScenePicture(i)),
                           StorePicture(path, PlatePicture(i)));
    }
    Statement begin(db.get(), "BEGIN", path);
    begin.Step();
    Statement insert(db.get(),
                     "INSERT INTO plates(time_ms, camera, plate, plate_color, confidence, "
                     "vehicle_color, plate_type, direction, speed, cap_time, alarm_type, "
                     "retrigger_ms, scene_picture, plate_picture, true_plate) "
                     "VALUES(?, '192.168.1.100', ?, ?, ?, 1, 1, 0, 20, 0, 0, ?, ?, ?, ?)",
                     path);
    const char* const colors[] = {"蓝", "蓝", "蓝", "黄", "绿"};
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(10000 + (i * 7919) % 90000);
        const std::string plate =
            std::string(ProvinceNames[i % Provinces]) + char('A' + i % 7) + number;
        insert.Bind(1, std::int64_t{1'765'785'600'000} + i * std::int64_t{7000});
        insert.Bind(2, std::string_view(plate));
        insert.Bind(3, std::string_view(colors[i % 5]));
        insert.Bind(4, 0.6 + (i * 37 % 400) / 1000.0);
        if (i % 10 == 0) {
            insert.Bind(5, 150 + i % 450);
        } else {
            insert.BindNull(5);
        }
        const auto& [scene, close] = names[static_cast<std::size_t>(i % pictures)];
        insert.Bind(6, std::string_view(scene));
        insert.Bind(7, std::string_view(close));
        const std::string truth = i % 10 == 3 ? plate.substr(0, plate.size() - 1) + "9" : plate;
        insert.Bind(8, std::string_view(truth));
        insert.Step();
        insert.Reset();
    }
    Statement commit(db.get(), "COMMIT", path);
    commit.Step();
    return path;
}

struct BenchJournal {
    QTemporaryDir dir;
    std::string path;
};

// Journals are made once per size and kept for every benchmark that reads them.
const std::string& JournalOf(int count, int pictures) {
    static std::map<std::pair<int, int>, std::unique_ptr<BenchJournal>> made;
    auto& journal = made[{count, pictures}];
    if (!journal) {
        journal = std::make_unique<BenchJournal>();
        journal->path = MakeJournal(journal->dir, count, pictures);
    }
    return journal->path;
}

// Opening the history: reader, count, the first page, the window shown and its first screen
// drawn with the text of every visible row (thumbnails follow off the window's thread).
void BM_HistoryOpen(benchmark::State& state) {
    const QString path = QString::fromStdString(JournalOf(static_cast<int>(state.range(0)), 16));
    for (auto _ : state) {
        auto window = std::make_unique<HistoryWindow>(path);
        window->show();
        const QPixmap screen = window->grab();
        benchmark::DoNotOptimize(screen.cacheKey());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_HistoryOpen)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The statistics of 100,000 reads: the window's time to open the dialog (made, shown, first
// drawn in its busy state) as the benchmark's time, and the time until the worker's figures are
// shown as a counter.
void BM_StatisticsDialog(benchmark::State& state) {
    const QString path = QString::fromStdString(JournalOf(static_cast<int>(state.range(0)), 16));
    std::vector<double> computed;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto dialog =
            std::make_unique<StatisticsDialog>(path, JournalFilter{}, QStringLiteral("全部记录"));
        dialog->show();
        const QPixmap screen = dialog->grab();
        benchmark::DoNotOptimize(screen.cacheKey());
        state.PauseTiming();
        while (dialog->isComputing()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        computed.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        dialog.reset();
        state.ResumeTiming();
    }
    std::sort(computed.begin(), computed.end());
    state.counters["computed_ms"] = computed[computed.size() / 2];
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StatisticsDialog)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolling through the whole history a screen at a time, then dragging to the end until every
// row is loaded: each step is one change of the scroll bar, the repaint it causes and the events
// that came with it (rows fetched, thumbnails arrived). Reports the longest and the median step.
void BM_HistoryScroll(benchmark::State& state) {
    const QString path = QString::fromStdString(JournalOf(100'000, 16));
    std::vector<double> steps;
    for (auto _ : state) {
        HistoryWindow window(path);
        window.show();
        QTableView* view = window.view();
        QScrollBar* bar = view->verticalScrollBar();
        const auto step = [&](auto move) {
            QElapsedTimer timer;
            timer.start();
            move();
            view->viewport()->repaint();
            QCoreApplication::processEvents();
            steps.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            // PARKLANE_BENCH_TRACE names every step over 40 ms, to find what stalls.
            if (qEnvironmentVariableIsSet("PARKLANE_BENCH_TRACE") && steps.back() > 40) {
                std::fprintf(stderr, "step %zu rows %d: %.1f ms\n", steps.size(),
                             window.model()->rowCount(), steps.back());
            }
        };
        for (int screen = 0; screen < 300; ++screen) {
            step([&] { bar->setValue(bar->value() + bar->pageStep()); });
        }
        while (window.model()->canFetchMore({})) {
            step([&] { bar->setValue(bar->maximum()); });
        }
        state.counters["rows_loaded"] = window.model()->rowCount();
    }
    std::sort(steps.begin(), steps.end());
    state.counters["steps"] = static_cast<double>(steps.size());
    state.counters["step_median_ms"] = steps[steps.size() / 2];
    state.counters["step_p99_ms"] = steps[steps.size() * 99 / 100];
    state.counters["step_max_ms"] = steps.back();
}
BENCHMARK(BM_HistoryScroll)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The process's peak resident memory so far, in MB. It only grows: run one report size per
// process (--benchmark_filter=BM_Report/100000) to read a size's own peak.
double PeakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The handover report of 1,000, 10,000 and 100,000 reads, a tenth of them wrong with both
// pictures (100 distinct scenes), as HTML, PDF and CSV; the time is the whole report, from
// opening the journal to the files in place.
void BM_Report(benchmark::State& state) {
    const std::string path = JournalOf(static_cast<int>(state.range(0)), 100);
    QTemporaryDir out;
    qint64 html = 0;
    qint64 pdf = 0;
    for (auto _ : state) {
        JournalReader reader(path);
        const ReportContent content = GatherReport(reader, {});
        const ReportCharts charts = RenderReportCharts(content.stats);
        const ReportFiles files =
            WriteReport(content, charts, out.filePath(QStringLiteral("report")));
        html = QFileInfo(files.html).size();
        pdf = QFileInfo(files.pdf).size();
    }
    state.counters["peak_rss_MB"] = PeakResidentMb();
    state.counters["html_MB"] = static_cast<double>(html) / 1e6;
    state.counters["pdf_MB"] = static_cast<double>(pdf) / 1e6;
    state.counters["scene_KB"] =
        static_cast<double>(ScenePicture(0).size()) / 1e3; // one camera picture, for scale
}
BENCHMARK(BM_Report)->Arg(1000)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Report)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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
