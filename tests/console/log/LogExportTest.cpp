// The log saved as text and CSV, copy with times, and the capture recorder's errors.
#include "console/log/LogExport.h"

#include "console/log/CaptureRecorder.h"
#include "protocol/LogLines.h"

#include "TempFolder.h"
#include "console/log/Pcapng.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace parklane {
namespace {

// Wall time in milliseconds of the first line; SmallLog gives each line the monotonic time 100
// plus the same offset.
constexpr std::int64_t Wall = 1'800'000'000'000;

// Three lines: sent at 0 ms, a notice at 5 ms and received at 7 ms. All are on the link "cam,1",
// whose comma forces CSV to quote it.
struct SmallLog {
    SmallLog() {
        Add(LineDirection::Sent, Bytes{0x55, 0xD5}, HexLogLine(Bytes{0x55, 0xD5}), 0);
        Add(LineDirection::Notice, {}, std::string(SimpleSystemNotice), 5);
        Add(LineDirection::Received, Bytes{0x01}, ReceiveLine("cam,1", Bytes{0x01}), 7);
    }
    // Keeps text and bytes at the same index as the line the timeline appends, so the accessors
    // can look them up by line index.
    void Add(LineDirection d, const Bytes& bytes, std::string text, std::int64_t ms) {
        timeline.Append(d, "cam,1", bytes, Wall + ms, 100 + ms);
        texts.push_back(std::move(text));
        bytesOf.push_back(bytes);
    }
    // The accessors capture this, so a LogSource made here works only while this SmallLog lives.
    // The summary is just "summary" and the line index.
    LogSource Source() const {
        return {&timeline, [this](std::size_t i) { return std::string_view(texts[i]); },
                [this](std::size_t i) { return ByteView(bytesOf[i]); },
                [](std::size_t i) { return "summary " + std::to_string(i); }};
    }
    LogTimeline timeline;
    std::vector<std::string> texts;
    std::vector<Bytes> bytesOf;
};

// Collects everything WriteLog hands to the sink, which always reports success; first and last are
// line indices, both included.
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
    // Each row holds date-time, tab, direction, tab and the line's own text; the link appears only
    // inside the receive line's text.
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
    // The file opens with the UTF-8 byte order mark. monotonic_ms counts from the first line's
    // monotonic time of 100, so 105 and 107 give 5 and 7. " 55 D5" is quoted for its leading blank
    // and the receive line for its comma, while the bytes column 55 D5 stays bare; latency_ms is
    // empty.
    const std::string csv = Write(SaveFormat::Csv, log.Source(), 0, 2);
    EXPECT_EQ(csv, "\xEF\xBB\xBF"
                   "time,monotonic_ms,direction,link,bytes,line,summary,latency_ms\r\n" +
                       DateTimeText(Wall) + ",0,sent,\"cam,1\",55 D5,\" 55 D5\",summary 0,\r\n" +
                       DateTimeText(Wall + 5) + ",5,notice,\"cam,1\",," +
                       std::string(SimpleSystemNotice) + ",summary 1,\r\n" +
                       DateTimeText(Wall + 7) +
                       ",7,received,\"cam,1\",01,\"接收 cam,1: 01 \",summary 2,\r\n");
    // Quotes inside a field are doubled and the whole field quoted; a newline also forces quotes.
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("a\nb"), "\"a\nb\"");
    EXPECT_EQ(CsvField("plain"), "plain");
}

TEST(LogExport, EventsStandBetweenTheLinesTheyCameBetween) {
    const SmallLog log;
    const std::vector<LaneEvent> events = {
        {Wall - 2, 98, 0, LaneEventKind::Link, "cam,1", "TCP 已连接"},
        {Wall + 6, 106, 2, LaneEventKind::Plate, "cam,1", "京A12345"},
        {Wall + 9, 109, 3, LaneEventKind::Operator, "cam,1", "手动补拍"},
    };
    LogSource source = log.Source();
    source.events = &events;
    // Splits CSV text into rows. Scanning starts at the first CRLF, so the byte order mark and
    // header are left out, and each row runs to the next CRLF.
    const auto rows = [](const std::string& csv) {
        std::vector<std::string> kinds;
        for (std::size_t at = csv.find("\r\n"); at != std::string::npos;) {
            const std::size_t next = csv.find("\r\n", at + 2);
            if (next == std::string::npos) {
                break;
            }
            kinds.push_back(csv.substr(at + 2, next - at - 2));
            at = next;
        }
        return kinds;
    };
    const std::vector<std::string> all = rows(Write(SaveFormat::Csv, source, 0, 2));
    ASSERT_EQ(all.size(), 6u);
    // An event row leaves bytes empty, puts its text in the line column and a word for its kind in
    // the summary column.
    EXPECT_EQ(all[0], DateTimeText(Wall - 2) + ",-2,event,\"cam,1\",,TCP 已连接,链路,");
    EXPECT_EQ(all[1].substr(0, all[1].find(',')), DateTimeText(Wall)); // the sent line
    EXPECT_NE(all[3].find(",event,\"cam,1\",,京A12345,车牌,"), std::string::npos) << all[3];
    EXPECT_NE(all[4].find(",received,"), std::string::npos) << all[4];
    EXPECT_NE(all[5].find(",手动补拍,操作,"), std::string::npos) << all[5];
    // The selected lines take the events among them, not those before or after.
    const std::vector<std::string> middle = rows(Write(SaveFormat::Csv, source, 1, 1));
    ASSERT_EQ(middle.size(), 1u);
    EXPECT_NE(middle[0].find(",notice,"), std::string::npos);
    const std::vector<std::string> tail = rows(Write(SaveFormat::Csv, source, 2, 2));
    // The last line takes both the event placed before it and the one after the log's end.
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_NE(tail[0].find("京A12345"), std::string::npos);
    // The text form is the log of lines alone.
    EXPECT_EQ(Write(SaveFormat::Text, source, 0, 2), Write(SaveFormat::Text, log.Source(), 0, 2));
}

// The sink refuses the first piece; WriteLog makes no further call and returns false.
TEST(LogExport, WriteFailureStopsAndIsReported) {
    const SmallLog log;
    int calls = 0;
    EXPECT_FALSE(WriteLog(SaveFormat::Text, log.Source(), 0, 2, [&](std::string_view) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
}

// A .csv, .pcapng, .txt or .log suffix decides the format in any letter case. With no suffix or
// another one, the chosen filter stands. A name that is only a suffix, or a suffix on a folder,
// counts as none.
TEST(LogExport, FormatFollowsTheFileNameAndElseTheChosenFilter) {
    struct Case {
        const char* path;
        SaveFormat chosen;
        SaveFormat saved;
    };
    const Case cases[] = {
        {"/home/a/log.csv", SaveFormat::Text, SaveFormat::Csv},
        {"/home/a/LOG.CSV", SaveFormat::Capture, SaveFormat::Csv},
        {"/home/a/session.pcapng", SaveFormat::Text, SaveFormat::Capture},
        {"/home/a/log.txt", SaveFormat::Csv, SaveFormat::Text},
        {"/home/a/lane.log", SaveFormat::Capture, SaveFormat::Text},
        {"/home/a/log", SaveFormat::Csv, SaveFormat::Csv},
        {"/home/a/log.backup", SaveFormat::Capture, SaveFormat::Capture},
        {"/home/a/.csv", SaveFormat::Text, SaveFormat::Text}, // a hidden file, no suffix
        {"/home/a.csv/log", SaveFormat::Text, SaveFormat::Text},
        {"log.csv", SaveFormat::Text, SaveFormat::Csv},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveFormatForFile(c.path, c.chosen), c.saved) << c.path;
    }
}

TEST(LogExport, CopyWithTimesIsClockTabAndLine) {
    // A copied line is clock text, a tab, then the line. The clock text is 12 characters with the
    // milliseconds .123 from its ninth character on.
    EXPECT_EQ(LineWithTime(Wall + 123, " 55 D5"), ClockText(Wall + 123) + "\t 55 D5");
    EXPECT_EQ(ClockText(Wall + 123).size(), 12u);
    EXPECT_EQ(ClockText(Wall + 123).substr(8), ".123");
}

TEST(CaptureRecorder, FileThatCannotBeCreatedSaysWhichAndWhy) {
    CaptureRecorder recorder;
    // The folder does not exist, so opening fails and the error holds both the path and the
    // system's reason.
    const std::string error = recorder.Open("/nonexistent-folder/session.pcapng");
    EXPECT_NE(error.find("/nonexistent-folder/session.pcapng"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(recorder.isOpen());
    // Recording while not open gives an empty error text.
    EXPECT_EQ(recorder.Record(Wall, {}, LineDirection::Notice, "x", "y"), "");
}

TEST(CaptureRecorder, RecordsOnlyToARegularFileAndNeverWaitsOnAReader) {
    test::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string target = folder.File("target.pcapng");
    { std::ofstream(target) << "keep"; }
    // The link points at the target holding "keep", so after every refused open the file can be
    // checked as untouched.
    ASSERT_EQ(::symlink(target.c_str(), folder.File("link.pcapng").c_str()), 0);
    // The dangling link points at new.pcapng; following it would create that file.
    ASSERT_EQ(::symlink(folder.File("new.pcapng").c_str(), folder.File("dangling.pcapng").c_str()),
              0);
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(folder.File("read-fifo").c_str(), 0600), 0);
    // Opening read-only with O_NONBLOCK returns at once without a writer. This gives this FIFO a
    // reader, so opening it for writing would not wait.
    const int reader = ::open(folder.File("read-fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::mkdir(folder.File("folder").c_str(), 0700), 0);
    struct Case {
        std::string path;
        std::string kind;
    };
    const Case cases[] = {
        {folder.File("link.pcapng"), "a symbolic link (links are not followed)"},
        {folder.File("dangling.pcapng"), "a symbolic link (links are not followed)"},
        // Opening a FIFO for writing waits for a reader; one with a reader would take the bytes.
        {folder.File("fifo"), "a FIFO"},
        {folder.File("read-fifo"), "a FIFO"},
        {folder.File("folder"), "a folder"},
        {"/dev/null", "a device"},
    };
    for (const Case& c : cases) {
        CaptureRecorder recorder;
        EXPECT_EQ(recorder.Open(c.path),
                  "cannot record to " + c.path + ": it is " + c.kind + ", not a regular file");
        EXPECT_FALSE(recorder.isOpen()) << c.path;
    }
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    EXPECT_FALSE(std::filesystem::exists(folder.File("new.pcapng")));
    char byte = 0;
    // A read on this FIFO returns 0 only because no writer ever opened it.
    EXPECT_EQ(::read(reader, &byte, 1), 0); // no writer ever came
    ::close(reader);

    // A regular file is emptied and recorded to.
    CaptureRecorder recorder;
    ASSERT_EQ(recorder.Open(target), "");
    // Opening empties the file: "keep" is gone and only the pcapng file header remains.
    EXPECT_EQ(std::filesystem::file_size(target), PcapngFileHeader().size());
    ASSERT_EQ(recorder.Record(Wall, Bytes{0x55}, LineDirection::Sent, "cam", ""), "");
    recorder.Close();
    // One record adds exactly one packet, sized as PcapngPacket makes it for the time in
    // microseconds, Wall times 1000.
    EXPECT_EQ(std::filesystem::file_size(target),
              PcapngFileHeader().size() +
                  PcapngPacket(Wall * 1000, Bytes{0x55}, LineDirection::Sent, "cam", "").size());
}

} // namespace
} // namespace parklane
