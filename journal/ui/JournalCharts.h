// The charts of the journal's statistics, through Qt Charts: for the statistics view, and as a
// picture for the report.
#pragma once

#include "JournalStats.h"

#include <QImage>
#include <QSize>
#include <QString>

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

// A bar chart of reads per plate colour: the ColorsShown most read, and the rest together.
QChart* MakeColorChart(const JournalStatistics& stats);

// A chart drawn into a picture of the given size (on the window's thread: charts are widgets of
// a graphics scene). Takes the chart over.
QImage RenderChart(QChart* chart, QSize size);

} // namespace parklane::journal
