// The message log under load: appending, getting lines on screen, scrolling and copying, and the
// memory of the whole process, beside a plain QPlainTextEdit fed the same lines.
#include "LogLines.h"
#include "MessageLog.h"

#include <QApplication>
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

// A 48-character log line: the hex line of a 16-byte card-read request, numbered.
std::string SampleLine(std::size_t i) {
    std::vector<std::uint8_t> frame = {0x55, 0xD5, 0x44, 0x00, 0x00, 0x00, 0x01, 0x00,
                                       0x05, 0x87, 0xBB, 0xA2, 0x00, 0x64, 0x7E, 0xA6};
    frame[12] = static_cast<std::uint8_t>(i >> 8);
    frame[13] = static_cast<std::uint8_t>(i);
    return parklane::HexLogLine(frame);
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
    virtual QScrollBar* scrollBar() = 0;
};

class OurLog : public LogUnderTest {
public:
    QWidget* widget() override { return &log_; }
    QWidget* viewport() override { return log_.viewport(); }
    void append(const std::string& line) override { log_.appendLine(line); }
    void fill(std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) {
            log_.appendLine(SampleLine(i));
        }
    }
    QScrollBar* scrollBar() override { return log_.verticalScrollBar(); }
    MessageLog& log() { return log_; }

private:
    MessageLog log_;
};

class PlainLog : public LogUnderTest {
public:
    PlainLog() {
        edit_.setReadOnly(true);
        edit_.setLineWrapMode(QPlainTextEdit::NoWrap);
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

enum class Kind { Ours, Plain };

std::unique_ptr<LogUnderTest> Make(Kind kind) {
    if (kind == Kind::Ours) {
        return std::make_unique<OurLog>();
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
    const QString probe =
        QStringLiteral("--rss-probe=%1:%2")
            .arg(kind == Kind::Ours ? QStringLiteral("ours") : QStringLiteral("plain"))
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
    auto log = Make(parts.value(0) == QLatin1String("ours") ? Kind::Ours : Kind::Plain);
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
        if (kind == Kind::Ours) {
            benchmark::RegisterBenchmark("BM_ScrollSelectCopy/MessageLog", BM_ScrollSelectCopy)
                ->Arg(1'000'000)
                ->Iterations(50)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark((std::string("BM_ProcessMemory/") + name).c_str(),
                                     BM_ProcessMemory, kind)
            ->Arg(0)
            ->Arg(1'000'000)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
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
