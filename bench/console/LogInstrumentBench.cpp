// The log's instrument at a million lines: appending with times, pairing and the gutter, finding
// hex bytes and text, and saving the whole log as text and as CSV.
#include "console/MessageLog.h"
#include "console/log/LogInstrument.h"

#include "protocol/ControllerFrame.h"
#include "protocol/LaneFrames.h"
#include "protocol/LogLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace parklane;

// Size of the shared log that Full() fills once, on which every find and save row runs.
constexpr std::size_t Lines = 1'000'000;
constexpr char Camera[] = "192.168.1.100";

// A card-polling session: a card read, its card reply, now and then a notice.
struct Session {
    // Builds the request and reply frames once, so every appended line reuses the same bytes. The
    // window is sized as LogBenchmark sizes its filled logs.
    Session() {
        instrument = std::make_unique<LogInstrument>(&log, &pane, LogInstrument::Dialogs{});
        log.resize(741, 152);
        const Bytes request = BuildCardReadControllerFrame(1, 100);
        request_ = CardReadSendLine(Camera, request);
        requestBytes_ = request;
        reply_ = BuildControllerFrame(
            1, CmdCardRead,
            Bytes{0x22, 0x04, 0x1C, 0x5E, 0xAB, 0x00, 0x64, 0x05, 1, 2, 3, 0, 0, 0});
        replyLine_ = ReceiveLine(Camera, reply_);
    }
    void Append(std::size_t i) {
        if (asBytes) {
            AppendBytes(i);
            return;
        }
        // The line kind cycles over five lines: 0 and 2 a sent request, 1 and 3 a received reply,
        // 4 a notice. For example, i = 7 gives 7 % 5 = 2, a request. So each five lines hold two
        // requests, two replies and one notice.
        switch (i % 5) {
        case 0:
        case 2:
            instrument->Append(request_, LineDirection::Sent, Camera, requestBytes_);
            break;
        case 1:
        case 3:
            instrument->Append(replyLine_, LineDirection::Received, Camera, reply_);
            break;
        default:
            instrument->Append(SimpleSystemNotice, LineDirection::Notice, Camera);
            break;
        }
    }
    // The same lines through the entry points that take the bytes alone.
    void AppendBytes(std::size_t i) {
        switch (i % 5) {
        case 0:
        case 2:
            instrument->AppendCardRead(Camera, requestBytes_, Camera);
            break;
        case 1:
        case 3:
            instrument->AppendReceived(Camera, reply_, Camera);
            break;
        default:
            instrument->AppendNotice(SimpleSystemNotice, Camera);
            break;
        }
    }
    // Uses the current line count as the next index, so a later Fill continues the cycle where the
    // last one stopped. The loop ends only because each Append raises lineCount() by a line.
    void Fill(std::size_t count) {
        while (static_cast<std::size_t>(log.lineCount()) < count) {
            Append(static_cast<std::size_t>(log.lineCount()));
        }
    }

    MessageLog log;
    QPlainTextEdit pane;
    std::unique_ptr<LogInstrument> instrument;
    bool asBytes = false;
    std::string request_;
    Bytes requestBytes_;
    Bytes reply_;
    std::string replyLine_;
};

Session& Full() {
    // Created on the first call and kept for the whole run, so the million-line fill is done once,
    // outside any timed loop, and shared by the find and save rows.
    static Session* session = [] {
        auto* s = new Session;
        s->Fill(Lines);
        return s;
    }();
    return *session;
}

// As BM_AppendLine/MessageLog, with the log's times, pairing and gutter on: appending one line
// while the window's events keep running, on a shown log that already holds the lines. The
// lines come as texts with their bytes, or (asBytes) as the bytes alone.
void BM_AppendLineWithTimes(benchmark::State& state, bool asBytes) {
    // A session of its own, filled here before timing starts, so the shared full log keeps exactly
    // its million lines for Find and Save.
    Session session;
    session.asBytes = asBytes;
    session.log.show();
    session.Fill(static_cast<std::size_t>(state.range(0)));
    QCoreApplication::processEvents();
    std::vector<double> micros;
    QElapsedTimer clock;
    std::size_t i = 0;
    for (auto _ : state) {
        clock.start();
        session.Append(i++);
        QCoreApplication::processEvents();
        micros.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);
    }
    // Median by partial sort. The vector is never empty, since the row runs a fixed 20000
    // iterations.
    std::nth_element(micros.begin(),
                     micros.begin() + static_cast<std::ptrdiff_t>(micros.size() / 2), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
}
BENCHMARK_CAPTURE(BM_AppendLineWithTimes, text_and_bytes, false)
    ->Arg(1'000'000)
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AppendLineWithTimes, bytes, true)
    ->Arg(1'000'000)
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

void BM_Find(benchmark::State& state, const char* typed) {
    Session& session = Full();
    qsizetype count = 0;
    for (auto _ : state) {
        // Keeps the match count of the last search only; each iteration runs the same query over
        // the whole log.
        count = session.instrument->Find(QString::fromUtf8(typed));
    }
    state.counters["matches"] = static_cast<double>(count);
    session.instrument->Find(QString());
}
// One timed search per repetition, five repetitions, with only their mean, median and spread
// reported.
BENCHMARK_CAPTURE(BM_Find, hex_87_BB, "87 BB")
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Find, text_not_found, "没有这段文字")
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state, SaveFormat format) {
    Session& session = Full();
    QTemporaryDir dir;
    // Every iteration writes the same file. The folder and the file are removed when dir goes out
    // of scope, after the size is read.
    const QString path = dir.filePath(QStringLiteral("log"));
    for (auto _ : state) {
        const QString error = session.instrument->SaveTo(path, format, false);
        // An empty error text means the save succeeded; any other text stops the row and is
        // reported.
        if (!error.isEmpty()) {
            state.SkipWithError(qUtf8Printable(error));
            break;
        }
    }
    // Size of the file from the last save, in decimal megabytes.
    state.counters["MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK_CAPTURE(BM_Save, text, SaveFormat::Text)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, csv, SaveFormat::Csv)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
