// Statistics of known reads, and the journal as CSV.
#include "journal/JournalStats.h"
#include "JournalFixture.h"
#include "journal/JournalCsv.h"
#include "protocol/GbkText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <sstream>
#include <tuple>

namespace parklane::journal {
namespace {

using test::TempJournal;

// A read with only its time, confidence and plate color set, on one fixed plate.
JournalRow Read(std::int64_t timeMs, double confidence, const std::string& color = "蓝") {
    JournalRow row;
    row.timeMs = timeMs;
    row.plate = "京A00001";
    row.plateColor = color;
    row.confidence = confidence;
    return row;
}

// The rank is p/100 × (n − 1), and the value is interpolated between the two neighbouring values.
// Four values at 50 give rank 1.5, halfway from 20 to 30.
TEST(PercentileTest, InterpolatesBetweenTheNearestRanks) {
    const std::vector<double> one = {7};
    const std::vector<double> four = {10, 20, 30, 40};
    std::vector<double> twenty;
    for (int i = 1; i <= 20; ++i) {
        twenty.push_back(i * 10);
    }
    // No values give no percentile.
    EXPECT_FALSE(Percentile({}, 50));
    EXPECT_EQ(Percentile(one, 50), 7);
    EXPECT_EQ(Percentile(one, 95), 7);
    EXPECT_EQ(Percentile(four, 50), 25); // the mean of the middle two
    EXPECT_EQ(Percentile(four, 0), 10);
    EXPECT_EQ(Percentile(four, 100), 40);
    // 0.95 × 19 = 18.05, so the value is 190 + 0.05 × (200 − 190) = 190.5.
    EXPECT_DOUBLE_EQ(*Percentile(twenty, 95), 190.5); // rank 18.05 of 0..19
}

TEST(StatisticsTest, AccuracyCountsMarkedAndKnownWrongReads) {
    std::vector<JournalRow> rows;
    for (int i = 0; i < 20; ++i) {
        rows.push_back(Read(i * 1000, 0.9));
    }
    rows[0].markedWrong = true;          // the operator said so
    rows[1].truePlate = "京A00002";      // the rehearsal's truth differs
    rows[2].truePlate = rows[2].plate;   // the truth agrees: right
    rows[3].correctedPlate = "京A00003"; // a correction alone does not mark it wrong
    rows[4].markedWrong = true;          // marked and known wrong: counted once
    rows[4].truePlate = "京A99999";
    const JournalStatistics stats = ComputeStatistics(rows);
    EXPECT_EQ(stats.reads, 20);
    // Rows 0, 1 and 4 are wrong, so 17 of 20 are right, which is 0.85.
    EXPECT_EQ(stats.wrongReads, 3);
    ASSERT_TRUE(stats.accuracy);
    EXPECT_DOUBLE_EQ(*stats.accuracy, 0.85);
    // With no reads there is no accuracy, rather than an accuracy of zero.
    EXPECT_FALSE(ComputeStatistics({}).accuracy);
}

TEST(StatisticsTest, RatesHistogramRetriggersAndColours) {
    std::vector<JournalRow> rows = {Read(0, 0.05, "蓝"), Read(1'800'000, 0.95, "黄"),
                                    Read(3'600'000, 1.0, "蓝"), Read(5'400'000, 0.55, "绿"),
                                    Read(7'200'000, 0.951, "黄")};
    rows[1].retriggerMs = 400;
    rows[2].retriggerMs = 100;
    rows[3].retriggerMs = 200;
    const JournalStatistics stats = ComputeStatistics(rows);
    ASSERT_TRUE(stats.readsPerHour);
    // Five reads over a span of 7,200,000 ms, which is two hours.
    EXPECT_DOUBLE_EQ(*stats.readsPerHour, 2.5); // five reads over two hours
    EXPECT_EQ(stats.firstMs, 0);
    EXPECT_EQ(stats.lastMs, 7'200'000);
    // Every confidence here is at most 1, so the scale is 1.
    EXPECT_EQ(stats.confidenceScale, 1);
    // Ten bars of 0.1 each: 0.05 falls in the first bar and 0.55 in the sixth. 0.95, 0.951 and 1.0
    // fall in the last bar, with 1.0 kept there rather than in an eleventh.
    EXPECT_EQ(stats.confidenceHistogram,
              (std::vector<std::int64_t>{1, 0, 0, 0, 0, 1, 0, 0, 0, 3})); // 1.0 in the last bar
    // Only reads with a retrigger time count: 100, 200 and 400, whose median is 200.
    EXPECT_EQ(stats.retriggers, 3);
    EXPECT_EQ(stats.retriggerMedianMs, 200);
    // The rank is 0.95 × 2 = 1.9, which gives 200 + 0.9 × 200 = 380.
    EXPECT_DOUBLE_EQ(*stats.retriggerP95Ms, 380);
    // Colors are listed by count, and equal counts are ordered by text.
    EXPECT_EQ(stats.readsPerColor,
              (std::vector<std::pair<std::string, std::int64_t>>{{"蓝", 2}, {"黄", 2}, {"绿", 1}}));
    // One read spans no time, so there is no rate.
    EXPECT_FALSE(ComputeStatistics(std::vector<JournalRow>{Read(5, 0.5)}).readsPerHour);
}

TEST(StatisticsTest, PercentConfidenceUsesAHundredAsItsScale) {
    const std::vector<JournalRow> rows = {Read(0, 96), Read(1, 45), Read(2, 100), Read(3, -3)};
    const JournalStatistics stats = ComputeStatistics(rows);
    // Confidences past 1 put the scale at 100. 45 falls in the fifth bar, 96 and 100 in the last,
    // and −3, below the range, in the first.
    EXPECT_EQ(stats.confidenceScale, 100);
    EXPECT_EQ(stats.confidenceHistogram, (std::vector<std::int64_t>{1, 0, 0, 0, 1, 0, 0, 0, 0, 2}));
}

TEST(StatisticsTest, AReadWithNoConfidenceIsCountedButInNoBar) {
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    const std::vector<JournalRow> rows = {Read(0, unknown), Read(1, 0.95), Read(2, unknown)};
    const JournalStatistics stats = ComputeStatistics(rows);
    // Every row is counted as a read, NaN included, but the histogram holds only 0.95.
    EXPECT_EQ(stats.reads, 3);
    EXPECT_EQ(stats.confidenceScale, 1);
    EXPECT_EQ(stats.confidenceHistogram, (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(StatisticsTest, TimesAtEitherEndOfTheClockGiveARateWithoutOverflow) {
    constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    // Max − Min would overflow a 64-bit integer, yet the rate must come out positive and tiny.
    const JournalStatistics wide =
        ComputeStatistics(std::vector<JournalRow>{Read(Max, 0.9), Read(0, 0.9), Read(Min, 0.9)});
    EXPECT_EQ(wide.firstMs, Min);
    EXPECT_EQ(wide.lastMs, Max);
    ASSERT_TRUE(wide.readsPerHour);
    EXPECT_GT(*wide.readsPerHour, 0);
    EXPECT_LT(*wide.readsPerHour, 1e-12);
    // Apart by one millisecond at the end of the range: too close for a double to tell.
    const JournalStatistics close =
        ComputeStatistics(std::vector<JournalRow>{Read(Max - 1, 0.9), Read(Max, 0.9)});
    // The rate may be absent, but when it is present it must be finite.
    EXPECT_FALSE(close.readsPerHour && !std::isfinite(*close.readsPerHour));
}

TEST(StatisticsTest, ManyDistinctColoursAreEachCountedOnce) {
    std::vector<JournalRow> rows;
    for (int i = 0; i < 3000; ++i) {
        rows.push_back(Read(i, 0.9, "色" + std::to_string(i % 1000)));
    }
    const JournalStatistics stats = ComputeStatistics(rows);
    // 3000 reads over 1000 colors, three reads each.
    ASSERT_EQ(stats.readsPerColor.size(), 1000U);
    for (const auto& [color, reads] : stats.readsPerColor) {
        EXPECT_EQ(reads, 3) << color;
    }
    // Equal counts are ordered by text, so "色0" comes first.
    EXPECT_EQ(stats.readsPerColor.front().first, "色0"); // ties by text
}

TEST(StatisticsTest, FromTheJournalFollowsTheFilter) {
    TempJournal journal;
    for (int i = 0; i < 10; ++i) {
        JournalRow row = Read(i * 1000, 0.9);
        row.plate = i < 4 ? "京A1234" + std::to_string(i) : "沪B0000" + std::to_string(i);
        row.markedWrong = i == 0 || i == 5 || i == 6;
        journal.Add(row);
    }
    JournalReader reader(journal.path());
    // Reads 0, 5 and 6 are marked wrong, so 7 of 10 are right.
    EXPECT_DOUBLE_EQ(*ComputeStatistics(reader, {}).accuracy, 0.7);
    const JournalStatistics beijing = ComputeStatistics(reader, [] {
        JournalFilter filter;
        filter.plateText = "京A";
        return filter;
    }());
    EXPECT_EQ(beijing.reads, 4);
    // The plate text 京A keeps reads 0 to 3, one of them wrong, so 3 of 4 are right.
    EXPECT_DOUBLE_EQ(*beijing.accuracy, 0.75);
}

TEST(StatisticsTest, ASiteCountsEachLaneApartAndAllTogether) {
    TempJournal journal;
    // Lane 1: four reads over two hours, one wrong; lane 2: two reads in a minute, both right,
    // one answering a re-trigger; the unnamed lane: one read.
    const std::int64_t hour = 3'600'000;
    // The times are given out of order.
    for (const auto& [time, lane, wrong] :
         std::vector<std::tuple<std::int64_t, std::string, bool>>{{0, "1号入口", false},
                                                                  {hour, "1号入口", true},
                                                                  {30'000, "2号出口", false},
                                                                  {90'000, "2号出口", false},
                                                                  {hour + 1, "1号入口", false},
                                                                  {2 * hour, "1号入口", false},
                                                                  {5'000, "", false}}) {
        JournalRow row = Read(time, 0.9);
        row.lane = lane;
        row.markedWrong = wrong;
        if (time == 90'000) {
            row.retriggerMs = 250;
        }
        journal.Add(row);
    }
    JournalReader reader(journal.path());
    // The default filter takes every lane.
    const SiteStatistics stats = ComputeSiteStatistics(reader, {});
    EXPECT_EQ(stats.site.reads, 7);
    EXPECT_EQ(stats.site.wrongReads, 1);
    EXPECT_EQ(stats.site.retriggers, 1);
    ASSERT_EQ(stats.lanes.size(), 3U);
    // In the order of each lane's first read.
    EXPECT_EQ(stats.lanes[0].first, "1号入口");
    // The unnamed lane's read at 5,000 ms comes before lane 2's first read at 30,000, though it
    // was added later. Lanes therefore follow time, not insertion.
    EXPECT_EQ(stats.lanes[1].first, "");
    EXPECT_EQ(stats.lanes[2].first, "2号出口");
    const JournalStatistics& one = stats.lanes[0].second;
    EXPECT_EQ(one.reads, 4);
    EXPECT_DOUBLE_EQ(*one.accuracy, 0.75);
    // Four reads from 0 to two hours make 2 reads per hour.
    EXPECT_DOUBLE_EQ(*one.readsPerHour, 2.0);
    EXPECT_EQ(one.retriggers, 0);
    const JournalStatistics& two = stats.lanes[2].second;
    EXPECT_EQ(two.reads, 2);
    EXPECT_DOUBLE_EQ(*two.accuracy, 1.0);
    EXPECT_EQ(*two.firstMs, 30'000);
    EXPECT_EQ(*two.lastMs, 90'000);
    // Only the read at 90,000 ms has a retrigger time.
    EXPECT_EQ(two.retriggers, 1);
    EXPECT_EQ(stats.lanes[1].second.reads, 1);
    // A lane's filter gives that lane alone, as the site's list does.
    JournalFilter lane2;
    lane2.lane = "2号出口";
    // A lane filter gives one lane, and the site totals cover only that lane.
    const SiteStatistics only = ComputeSiteStatistics(reader, lane2);
    EXPECT_EQ(only.site.reads, 2);
    ASSERT_EQ(only.lanes.size(), 1U);
    EXPECT_EQ(only.lanes[0].second.reads, 2);
}

TEST(CsvTest, CellsAreQuotedAndGuardedAgainstFormulas) {
    // A leading =, +, -, @ or tab gets a single quote in front. A comma, a newline or a double
    // quote wraps the cell in double quotes, with the inner quotes doubled. An = that is not at
    // the start is left as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"京A12345", "京A12345"},
        {"", ""},
        {"=1+2", "'=1+2"},
        {"+86", "'+86"},
        {"-3", "'-3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"a,b", "\"a,b\""},
        {"two\nlines", "\"two\nlines\""},
        {"a=b", "a=b"},
        // What a terminal or a spreadsheet would obey is written out instead.
        {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"蓝\x1B[2J", "蓝\\x1B[2J"},
        {"a\x7F\xC2\x9B", "a\\x7F\\u{009B}"},
        {"\xE2\x80\xAE"
         "abc",
         "\\u{202E}abc"},
        // Bytes that are not UTF-8 each become U+FFFD; a character cut short is one of them.
        {"\xFF\xFE", "\uFFFD\uFFFD"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},           // an overlong '/'
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"}, // a surrogate
        {"京\xE4\xBA", "京\uFFFD\uFFFD"},
        {"\xF0\x9F\x9A\x97", "\xF0\x9F\x9A\x97"}, // a car, outside the BMP
    };
    for (const auto& [text, cell] : cases) {
        EXPECT_EQ(CsvCell(text), cell) << text;
    }
}

TEST(CsvTest, LocalTimeCarriesItsOffset) {
    // TZ is saved here and restored below, so the zone set in this test does not reach the other
    // tests.
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    // The milliseconds follow the seconds, and the zone's offset ends the value.
    EXPECT_EQ(IsoLocalTime(1'765'800'000'123), "2025-12-15T20:00:00.123+08:00");
    // −1 ms is the last millisecond of the second before the epoch: whole seconds are floored, not
    // cut toward zero.
    EXPECT_EQ(IsoLocalTime(-1), "1970-01-01T07:59:59.999+08:00");
    saved ? ::setenv("TZ", before.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
}

TEST(CsvTest, ChineseAndGbkPlatesSurviveByteForByte) {
    // Plates as a camera sends them, in GBK: 京A·12345 and a made-up plate with 警.
    const Bytes gbkPlate = {0xBE, 0xA9, 'A', 0xA1, 0xA4, '1', '2', '3', '4', '5'};
    // The bytes are turned into text with FromGbk and must come back unchanged through the journal
    // and the CSV.
    const Bytes gbkCorrection = {0xBE, 0xA9, 'A', '1', '2', '3', '4', 0xBE, 0xAF};
    TempJournal journal;
    JournalRow row = Read(1000, 0.9, "蓝");
    row.plate = FromGbk(gbkPlate);
    row.markedWrong = true;
    row.correctedPlate = FromGbk(gbkCorrection);
    // A camera field starting with =, so its cell must be guarded.
    row.camera = "=cmd|' /C calc'!A0";
    row.lane = "1号入口";
    journal.Add(row);
    JournalRow unknown = Read(2000, std::numeric_limits<double>::quiet_NaN(), "黄");
    journal.Add(unknown);
    JournalReader reader(journal.path());
    std::ostringstream out;
    // WriteCsv returns the number of rows it wrote: two.
    EXPECT_EQ(WriteCsv(reader, {}, out), 2);
    const std::string csv = out.str();
    // The CSV starts with a UTF-8 BOM, and every line, the last included, ends with CRLF.
    ASSERT_EQ(csv.substr(0, 3), Utf8Bom);
    std::vector<std::string> lines;
    for (std::size_t at = 3; at < csv.size();) {
        const std::size_t end = csv.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(csv.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 3U);
    // Splits at every comma and ignores quotes. None of the cells checked here holds a comma.
    const auto split = [](const std::string& line) {
        std::vector<std::string> cells(1);
        for (const char c : line) {
            if (c == ',') {
                cells.emplace_back();
            } else {
                cells.back().push_back(c);
            }
        }
        return cells;
    };
    const std::vector<std::string> cells = split(lines[1]);
    // Twenty columns, with the lane last at index 19.
    ASSERT_EQ(cells.size(), 20U) << lines[1];
    EXPECT_EQ(split(lines[0]).back(), "lane"); // last, after every column that was before it
    EXPECT_EQ(cells[19], "1号入口");
    EXPECT_EQ(ToGbk(cells[3]), gbkPlate);
    EXPECT_EQ(ToGbk(cells[16]), gbkCorrection);
    // The leading = gets the single quote, and the | and ' inside stay as they are.
    EXPECT_EQ(cells[2], "'=cmd|' /C calc'!A0");
    EXPECT_EQ(cells[4], "蓝");
    // The wrong mark is written as 1.
    EXPECT_EQ(cells[14], "1"); // wrong
    EXPECT_EQ(cells[5], "0.9");
    // A read whose camera gave no confidence has an empty cell, as any absent value.
    const std::vector<std::string> second = split(lines[2]);
    ASSERT_EQ(second.size(), 20U) << lines[2];
    EXPECT_EQ(second[19], "");
    // A read with no confidence gets an empty cell, and so does its empty lane.
    EXPECT_EQ(second[5], "");
}

} // namespace
} // namespace parklane::journal
