// The charts of the journal's statistics, through Qt Charts: for the statistics view, and as a
// picture for the report.
#pragma once

#include "JournalStats.h"

#include <QImage>
#include <QSize>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace parklane::journal {

// A bar chart of the confidence distribution: one bar per range, reads on the value axis. The
// caller owns it (a QChartView takes it over).
QChart* MakeConfidenceChart(const JournalStatistics& stats);

// A bar chart of reads per plate colour.
QChart* MakeColorChart(const JournalStatistics& stats);

// A chart drawn into a picture of the given size (on the window's thread: charts are widgets of
// a graphics scene). Takes the chart over.
QImage RenderChart(QChart* chart, QSize size);

} // namespace parklane::journal
