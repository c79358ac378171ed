// The charts of the journal's statistics, through Qt Charts: for the statistics view, and as a
// picture for the report.
#pragma once

#include "journal/JournalStats.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace parklane::journal {

// A bar chart of the confidence distribution: one bar per range, reads on the value axis. The
// caller owns it (a QChartView takes it over).
QChart* MakeConfidenceChart(const JournalStatistics& stats);

// The colours the colour chart and the summaries name one by one, most reads first; the rest
// are one bar, "其他（N 种）". A camera that sends a new colour text with every read would
// otherwise give a chart of as many bars as reads.
inline constexpr int ColorsShown = 12;

// Reads per plate colour as the summaries state them, HTML-escaped: "蓝 40，黄 3", the
// ColorsShown most read and then "其他 N 种 M".
QString ColorCountsHtml(const JournalStatistics& stats);

// Reads per hour are given only over reads that span at least an hour: fewer minutes scaled up
// to an hour say more about the scaling than about the lane.
inline constexpr std::int64_t MinimumRateSpanMs = 3'600'000;

// Reads per hour as the summaries state them: the rate with one decimal, or "样本不足" when the
// reads span less than MinimumRateSpanMs.
QString ReadsPerHourText(const JournalStatistics& stats);

// A lane's name as the window and the report show it: "（未命名车道）" for the reads of a console
// of one lane.
QString LaneName(const std::string& lane);

// True when some read names its lane: a site's journal, whose summaries give each lane.
bool HasNamedLanes(const LaneStatistics& lanes);

// Each lane's reads, wrong reads, read accuracy and reads per hour as an HTML table, one row per
// lane in the order of its first read and the whole site's last ("全站"); empty when no read
// names its lane (a console of one lane has nothing to add to its summary).
QString LaneStatisticsHtml(const JournalStatistics& site, const LaneStatistics& lanes);

// The colour a plate of the given colour text is drawn in: the plate colours cameras name, in
// Chinese ("蓝", "黄", "绿", "黄绿", "白", "黑", also with "色" or "牌" after them) or English; an
// invalid colour for any other text.
QColor PlateColorFill(std::string_view colorText);

// A bar chart of reads per plate colour: the ColorsShown most read, each bar in its plate's own
// colour (grey for a colour text of no known plate), and the rest together in grey.
QChart* MakeColorChart(const JournalStatistics& stats);

// A chart drawn into a picture of the given size (on the window's thread: charts are widgets of
// a graphics scene). Takes the chart over.
QImage RenderChart(QChart* chart, QSize size);

} // namespace parklane::journal
