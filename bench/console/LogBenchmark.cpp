// The message log under load: appending, getting lines on screen, scrolling and copying, and the
// memory of the whole process, beside a QPlainTextEdit in its best configuration (no undo, no
// block limit, lines appended in batches where the row allows) fed the same lines. Rows that
// compare the two put both under the same repaint policy: a repaint after every line, or one a
// frame for a frame's worth of lines. Runs offscreen unless QT_QPA_PLATFORM says otherwise
// (QT_QPA_PLATFORM=xcb under Xvfb draws on a real X server).
#include "console/MessageLog.h"
#include "protocol/LogLines.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using parklane::MessageLog;

// A 16-byte card-read request, numbered.
parklane::Bytes SampleFrame(std::size_t i) {
    parklane::Bytes frame = {0x55, 0xD5, 0x44, 0x00, 0x00, 0x00, 0x01, 0x00,
                             0x05, 0x87, 0xBB, 0xA2, 0x00, 0x64, 0x7E, 0xA6};
    frame[12] = static_cast<std::uint8_t>(i >> 8);
    frame[13] = static_cast<std::uint8_t>(i);
    return frame;
}

// A 48-character log line: the hex line of the sample frame.
std::string SampleLine(std::size_t i) {
    return parklane::HexLogLine(SampleFrame(i));
}

long ResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

// The two logs behind one interface, so that both run the same measurements.
class LogUnderTest {
public:
    virtual ~LogUnderTest() = default;
    virtual QWidget* widget() = 0;
    virtual QWidget* viewport() = 0;
    virtual void append(const std::string& line) = 0;
    // Fills the log quickly to a count of lines, as if appended one by one.
    virtual void fill(std::size_t count) = 0;
    // Appends a frame's worth of lines the quickest way the widget has, ready to be painted.
    virtual void appendBatch(const std::vector<std::string>& lines) = 0;
    virtual void selectAllAndCopy() = 0;
    virtual QScrollBar* scrollBar() = 0;
};

class OurLog : public LogUnderTest {
public:
    // A log filled with frames kept as their bytes, as the console keeps them, or with texts.
    explicit OurLog(bool asBytes = false) : asBytes_(asBytes) {}
    QWidget* widget() override { return &log_; }
    QWidget* viewport() override { return log_.viewport(); }
    void append(const std::string& line) override { log_.appendLine(line); }
    void fill(std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) {
            if (asBytes_) {
                log_.appendLine(parklane::HexEntry(SampleFrame(i)), {});
            } else {
                log_.appendLine(SampleLine(i));
            }
        }
    }
    void appendBatch(const std::vector<std::string>& lines) override {
        for (const std::string& line : lines) {
            log_.appendLine(line);
        }
        log_.flushPendingLines();
    }
    void selectAllAndCopy() override {
        log_.selectAll();
        log_.copy();
    }
    QScrollBar* scrollBar() override { return log_.verticalScrollBar(); }
    MessageLog& log() { return log_; }

private:
    bool asBytes_;
    MessageLog log_;
};

class PlainLog : public LogUnderTest {
public:
    PlainLog() {
        edit_.setReadOnly(true);
        edit_.setLineWrapMode(QPlainTextEdit::NoWrap);
        // Its best configuration for a log: no undo history, no block limit.
        edit_.setUndoRedoEnabled(false);
        edit_.setMaximumBlockCount(0);
    }
    void appendBatch(const std::vector<std::string>& lines) override {
        QString text;
        for (const std::string& line : lines) {
            if (!text.isEmpty()) {
                text += QLatin1Char('\n');
            }
            text += QString::fromStdString(line);
        }
        edit_.appendPlainText(text);
    }
    void selectAllAndCopy() override {
        edit_.selectAll();
        edit_.copy();
    }
    QWidget* widget() override { return &edit_; }
    QWidget* viewport() override { return edit_.viewport(); }
    void append(const std::string& line) override {
        edit_.appendPlainText(QString::fromStdString(line));
    }
    void fill(std::size_t count) override {
        // Appended in batches of lines: the same document, in a fraction of the time.
        constexpr std::size_t Batch = 2000;
        for (std::size_t first = 0; first < count; first += Batch) {
            QString text;
            for (std::size_t i = first; i < std::min(count, first + Batch); ++i) {
                if (i != first) {
                    text += QLatin1Char('\n');
                }
                text += QString::fromStdString(SampleLine(i));
            }
            edit_.appendPlainText(text);
        }
    }
    QScrollBar* scrollBar() override { return edit_.verticalScrollBar(); }

private:
    QPlainTextEdit edit_;
};

// OursAsBytes is measured for its memory only.
enum class Kind { Ours, Plain, OursAsBytes };

std::unique_ptr<LogUnderTest> Make(Kind kind) {
    if (kind == Kind::Ours || kind == Kind::OursAsBytes) {
        return std::make_unique<OurLog>(kind == Kind::OursAsBytes);
    }
    return std::make_unique<PlainLog>();
}

// One filled log per kind, kept between the measurements of the same size.
struct Cached {
    std::unique_ptr<LogUnderTest> log;
    std::size_t count = 0;
};
Cached FilledLogs[2];

LogUnderTest& Filled(Kind kind, std::size_t count) {
    Cached& cached = FilledLogs[static_cast<int>(kind)];
    if (!cached.log || cached.count != count) {
        cached.log.reset();
        cached.log = Make(kind);
        cached.log->widget()->resize(741, 152);
        cached.log->widget()->show();
        cached.log->fill(count);
        cached.count = count;
        QCoreApplication::processEvents();
        cached.log->scrollBar()->setValue(cached.log->scrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    return *cached.log;
}

// Counts paint events of a viewport.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* viewport) : viewport_(viewport) {
        viewport_->installEventFilter(this);
    }
    ~PaintWatch() override { viewport_->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }

private:
    QWidget* viewport_;
};

double Median(std::vector<double> samples) {
    if (samples.empty()) {
        return 0;
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// Appending one line while the window's events keep running: the median and the worst single
// append, each with whatever event handling (a repaint) it triggered.
void BM_AppendLine(benchmark::State& state, Kind kind) {
    LogUnderTest& log = Filled(kind, static_cast<std::size_t>(state.range(0)));
    std::vector<double> micros;
    std::size_t next = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        const std::string line = SampleLine(next++);
        clock.start();
        log.append(line);
        QCoreApplication::processEvents();
        micros.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);
    }
    state.counters["median_us"] = Median(micros);
    state.counters["max_ms"] = *std::max_element(micros.begin(), micros.end()) / 1000.0;
}

// Time from appending a line until the log has been repainted with it, and the longest time the
// window's event handling was blocked meanwhile.
void BM_LineOnScreen(benchmark::State& state, Kind kind) {
    LogUnderTest& log = Filled(kind, static_cast<std::size_t>(state.range(0)));
    PaintWatch watch(log.viewport());
    std::vector<double> latencies;
    double longestBlockMs = 0;
    std::size_t next = 0;
    QElapsedTimer clock;
    QElapsedTimer step;
    for (auto _ : state) {
        const int paintsBefore = watch.paints;
        const std::string line = SampleLine(next++);
        clock.start();
        step.start();
        log.append(line);
        longestBlockMs = std::max(longestBlockMs, static_cast<double>(step.nsecsElapsed()) / 1e6);
        while (watch.paints == paintsBefore && clock.elapsed() < 2000) {
            step.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestBlockMs =
                std::max(longestBlockMs, static_cast<double>(step.nsecsElapsed()) / 1e6);
        }
        latencies.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        // The line is on screen: the view shows the bottom of the log.
        if (log.scrollBar()->value() != log.scrollBar()->maximum()) {
            state.SkipWithError("the view does not show the newest line");
            break;
        }
    }
    if (!latencies.empty()) {
        state.counters["median_ms"] = Median(latencies);
        state.counters["max_ms"] = *std::max_element(latencies.begin(), latencies.end());
        state.counters["max_block_ms"] = longestBlockMs;
    }
}

// Both widgets under one repaint policy: each line appended is painted at once.
void BM_AppendPerLineRepaint(benchmark::State& state, Kind kind) {
    LogUnderTest& log = Filled(kind, static_cast<std::size_t>(state.range(0)));
    std::size_t next = 0;
    for (auto _ : state) {
        log.appendBatch({SampleLine(next++)});
        log.viewport()->repaint();
    }
    state.SetItemsProcessed(state.iterations());
}

// Both widgets under the other policy: a frame's worth of lines (20, a line every 0.8 ms at
// 60 frames a second) appended, then one paint.
void BM_AppendCoalescedPerFrame(benchmark::State& state, Kind kind) {
    LogUnderTest& log = Filled(kind, static_cast<std::size_t>(state.range(0)));
    constexpr std::size_t LinesPerFrame = 20;
    std::size_t next = 0;
    std::vector<std::string> lines(LinesPerFrame);
    for (auto _ : state) {
        for (std::string& line : lines) {
            line = SampleLine(next++);
        }
        log.appendBatch(lines);
        log.viewport()->repaint();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(LinesPerFrame));
}

// A line appended to a quiet log: the time until the widget has painted, each widget with its
// own policy (the log shows a line at once when quiet; QPlainTextEdit repaints on every change).
void BM_LineToScreenIdle(benchmark::State& state, Kind kind) {
    LogUnderTest& log = Filled(kind, static_cast<std::size_t>(state.range(0)));
    PaintWatch watch(log.viewport());
    std::vector<double> latencies;
    std::size_t next = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        // Quiet for longer than any frame.
        clock.start();
        while (clock.elapsed() < 40) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const int paintsBefore = watch.paints;
        const std::string line = SampleLine(next++);
        state.ResumeTiming();
        clock.start();
        log.append(line);
        while (watch.paints == paintsBefore && clock.elapsed() < 2000) {
            QCoreApplication::processEvents();
        }
        latencies.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["median_ms"] = Median(latencies);
    state.counters["max_ms"] = *std::max_element(latencies.begin(), latencies.end());
}

// Lines arriving every 2 ms, faster than the screen refreshes: for each paint, how long the
// oldest line it shows for the first time had waited, and how many paints a second there were.
void BM_LineToScreenUnderLoad(benchmark::State& state, Kind kind) {
    LogUnderTest& log = Filled(kind, static_cast<std::size_t>(state.range(0)));
    PaintWatch watch(log.viewport());
    std::vector<double> waits;
    double paintsPerSecond = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 oldestUnpainted = -1;
        int paints = watch.paints;
        const int paintsAtStart = paints;
        qint64 nextLine = 0;
        while (clock.elapsed() < 1000) {
            const qint64 now = clock.nsecsElapsed();
            if (now >= nextLine) {
                log.append(SampleLine(next++));
                if (oldestUnpainted < 0) {
                    oldestUnpainted = now;
                }
                nextLine += 2'000'000;
            }
            QCoreApplication::processEvents();
            if (watch.paints != paints) {
                paints = watch.paints;
                if (oldestUnpainted >= 0) {
                    waits.push_back(static_cast<double>(clock.nsecsElapsed() - oldestUnpainted) /
                                    1e6);
                    oldestUnpainted = -1;
                }
            }
        }
        paintsPerSecond =
            (watch.paints - paintsAtStart) / (static_cast<double>(clock.elapsed()) / 1e3);
    }
    if (!waits.empty()) {
        state.counters["median_wait_ms"] = Median(waits);
        state.counters["max_wait_ms"] = *std::max_element(waits.begin(), waits.end());
    }
    state.counters["paints_per_s"] = paintsPerSecond;
}

// Select all and copy to the clipboard, the operator's way.
void BM_SelectAllCopy(benchmark::State& state, Kind kind) {
    LogUnderTest& log = Filled(kind, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        log.selectAllAndCopy();
    }
    state.counters["copied_MB"] =
        static_cast<double>(QGuiApplication::clipboard()->text().size()) * 2 / 1e6;
    QGuiApplication::clipboard()->clear();
}

// The floor for a copy: handing the clipboard a text of the same size that is already made.
void BM_ClipboardSetTextPrepared(benchmark::State& state) {
    QString text;
    for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(0)); ++i) {
        if (i != 0) {
            text += QLatin1Char('\n');
        }
        text += QString::fromStdString(SampleLine(i));
    }
    for (auto _ : state) {
        QString copy = text;
        copy.detach(); // the clipboard gets a text of its own, as a copy would give it
        QGuiApplication::clipboard()->setText(copy);
    }
    QGuiApplication::clipboard()->clear();
}

// The operator at work in a full log: scroll somewhere, select a thousand lines, copy them,
// and see the view repainted.
void BM_ScrollSelectCopy(benchmark::State& state) {
    auto& log = static_cast<OurLog&>(Filled(Kind::Ours, static_cast<std::size_t>(state.range(0))));
    PaintWatch watch(log.viewport());
    std::size_t round = 0;
    for (auto _ : state) {
        const int paintsBefore = watch.paints;
        const int top = static_cast<int>((round++ * 7919) %
                                         static_cast<std::size_t>(log.scrollBar()->maximum() + 1));
        log.scrollBar()->setValue(top);
        log.log().selectLines(top, top + 999);
        log.log().copy();
        while (watch.paints == paintsBefore) {
            QCoreApplication::processEvents();
        }
    }
    log.log().clearSelection();
    log.scrollBar()->setValue(log.scrollBar()->maximum());
}

// Resident memory of a whole process that shows a log holding the given number of lines,
// measured in a fresh child process.
void BM_ProcessMemory(benchmark::State& state, Kind kind) {
    const QString probe = QStringLiteral("--rss-probe=%1:%2")
                              .arg(kind == Kind::Ours          ? QStringLiteral("ours")
                                   : kind == Kind::OursAsBytes ? QStringLiteral("bytes")
                                                               : QStringLiteral("plain"))
                              .arg(state.range(0));
    double megabytes = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {probe});
        child.waitForFinished(-1);
        megabytes = child.readAllStandardOutput().trimmed().toDouble() / 1024.0;
    }
    state.counters["rss_MB"] = megabytes;
}

int RssProbe(const QString& probe) {
    const QStringList parts = probe.split(QLatin1Char(':'));
    const QString kind = parts.value(0);
    auto log = Make(kind == QLatin1String("ours")    ? Kind::Ours
                    : kind == QLatin1String("bytes") ? Kind::OursAsBytes
                                                     : Kind::Plain);
    log->widget()->resize(741, 152);
    log->widget()->show();
    log->fill(parts.value(1).toULongLong());
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    std::printf("%ld\n", ResidentKb());
    return 0;
}

constexpr std::int64_t Sizes[] = {10'000, 100'000, 1'000'000};
constexpr std::int64_t Million = 1'000'000;

void Register() {
    for (const auto& [kind, name] :
         {std::pair{Kind::Ours, "MessageLog"}, std::pair{Kind::Plain, "QPlainTextEdit"}}) {
        for (const std::int64_t size : Sizes) {
            benchmark::RegisterBenchmark((std::string("BM_AppendLine/") + name).c_str(),
                                         BM_AppendLine, kind)
                ->Arg(size)
                ->Iterations(kind == Kind::Ours ? 20000 : 2000)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((std::string("BM_LineOnScreen/") + name).c_str(),
                                         BM_LineOnScreen, kind)
                ->Arg(size)
                ->Iterations(40)
                ->Unit(benchmark::kMillisecond);
        }
        const auto named = [&](const char* row) { return std::string(row) + "/" + name; };
        benchmark::RegisterBenchmark(named("BM_AppendPerLineRepaint").c_str(),
                                     BM_AppendPerLineRepaint, kind)
            ->Arg(Million)
            ->Iterations(2000)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(named("BM_AppendCoalescedPerFrame").c_str(),
                                     BM_AppendCoalescedPerFrame, kind)
            ->Arg(Million)
            ->Iterations(500)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(named("BM_LineToScreenIdle").c_str(), BM_LineToScreenIdle,
                                     kind)
            ->Arg(Million)
            ->Iterations(40)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(named("BM_LineToScreenUnderLoad").c_str(),
                                     BM_LineToScreenUnderLoad, kind)
            ->Arg(Million)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(named("BM_SelectAllCopy").c_str(), BM_SelectAllCopy, kind)
            ->Arg(Million)
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
        if (kind == Kind::Ours) {
            benchmark::RegisterBenchmark("BM_ClipboardSetTextPrepared", BM_ClipboardSetTextPrepared)
                ->Arg(Million)
                ->Iterations(5)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_ScrollSelectCopy/MessageLog", BM_ScrollSelectCopy)
                ->Arg(1'000'000)
                ->Iterations(50)
                ->Unit(benchmark::kMillisecond);
        }
        auto* memory = benchmark::RegisterBenchmark(
            (std::string("BM_ProcessMemory/") + name).c_str(), BM_ProcessMemory, kind);
        if (kind == Kind::Ours) {
            // Ten million lines: the log's text stays in its files, not in memory.
            memory->Arg(10 * Million);
        }
        memory->Arg(0)->Arg(Million)->Iterations(1)->Unit(benchmark::kSecond);
    }
    // The same frames kept as bytes, as the console's log keeps the lines it sends and receives.
    benchmark::RegisterBenchmark("BM_ProcessMemory/MessageLogAsBytes", BM_ProcessMemory,
                                 Kind::OursAsBytes)
        ->Arg(Million)
        ->Arg(10 * Million)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1String("--rss-probe="))) {
            return RssProbe(argument.mid(12));
        }
    }
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Widgets go before the application does.
    for (Cached& cached : FilledLogs) {
        cached.log.reset();
    }
    return 0;
}
