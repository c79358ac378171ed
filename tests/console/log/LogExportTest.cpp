// The log saved as text and CSV, copy with times, and the capture recorder's errors.
#include "LogExport.h"

#include "CaptureRecorder.h"
#include "LogLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parklane {
namespace {

constexpr std::int64_t Wall = 1'800'000'000'000;

struct SmallLog {
    SmallLog() {
        Add(LineDirection::Sent, Bytes{0x55, 0xD5}, HexLogLine(Bytes{0x55, 0xD5}), 0);
        Add(LineDirection::Notice, {}, std::string(SimpleSystemNotice), 5);
        Add(LineDirection::Received, Bytes{0x01}, ReceiveLine("cam,1", Bytes{0x01}), 7);
    }
    void Add(LineDirection d, const Bytes& bytes, std::string text, std::int64_t ms) {
        timeline.Append(d, "cam,1", bytes, Wall + ms, 100 + ms);
        texts.push_back(std::move(text));
    }
    LogSource Source() const {
        return {&timeline, [this](std::size_t i) { return std::string_view(texts[i]); },
                [](std::size_t i) { return "summary " + std::to_string(i); }};
    }
    LogTimeline timeline;
    std::vector<std::string> texts;
};

std::string Write(SaveFormat format, const LogSource& source, std::size_t first, std::size_t last) {
    std::string out;
    EXPECT_TRUE(WriteLog(format, source, first, last, [&](std::string_view s) {
        out += s;
        return true;
    }));
    return out;
}

TEST(LogExport, TextHasOneRowPerLineWithTimeDirectionAndTheLineAsShown) {
    const SmallLog log;
    const std::string text = Write(SaveFormat::Text, log.Source(), 0, 2);
    const std::string t0 = DateTimeText(Wall);
    EXPECT_EQ(text, t0 + "\tsent\t 55 D5\n" + DateTimeText(Wall + 5) + "\tnotice\t" +
                        std::string(SimpleSystemNotice) + "\n" + DateTimeText(Wall + 7) +
                        "\treceived\t接收 cam,1: 01 \n");
    EXPECT_EQ(Write(SaveFormat::Text, log.Source(), 1, 1),
              DateTimeText(Wall + 5) + "\tnotice\t" + std::string(SimpleSystemNotice) + "\n");
}

TEST(LogExport, CsvQuotesWhatNeedsIt) {
    const SmallLog log;
    const std::string csv = Write(SaveFormat::Csv, log.Source(), 0, 2);
    EXPECT_EQ(csv, "\xEF\xBB\xBF"
                   "time,monotonic_ms,direction,link,bytes,line,summary,latency_ms\r\n" +
                       DateTimeText(Wall) + ",0,sent,\"cam,1\",55 D5,\" 55 D5\",summary 0,\r\n" +
                       DateTimeText(Wall + 5) + ",5,notice,\"cam,1\",," +
                       std::string(SimpleSystemNotice) + ",summary 1,\r\n" +
                       DateTimeText(Wall + 7) +
                       ",7,received,\"cam,1\",01,\"接收 cam,1: 01 \",summary 2,\r\n");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("a\nb"), "\"a\nb\"");
    EXPECT_EQ(CsvField("plain"), "plain");
}

TEST(LogExport, WriteFailureStopsAndIsReported) {
    const SmallLog log;
    int calls = 0;
    EXPECT_FALSE(WriteLog(SaveFormat::Text, log.Source(), 0, 2, [&](std::string_view) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
}

TEST(LogExport, CopyWithTimesIsClockTabAndLine) {
    EXPECT_EQ(LineWithTime(Wall + 123, " 55 D5"), ClockText(Wall + 123) + "\t 55 D5");
    EXPECT_EQ(ClockText(Wall + 123).size(), 12u);
    EXPECT_EQ(ClockText(Wall + 123).substr(8), ".123");
}

TEST(CaptureRecorder, FileThatCannotBeCreatedSaysWhichAndWhy) {
    CaptureRecorder recorder;
    const std::string error = recorder.Open("/nonexistent-folder/session.pcapng");
    EXPECT_NE(error.find("/nonexistent-folder/session.pcapng"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(recorder.isOpen());
    EXPECT_EQ(recorder.Record(Wall, {}, LineDirection::Notice, "x", "y"), "");
}

} // namespace
} // namespace parklane
