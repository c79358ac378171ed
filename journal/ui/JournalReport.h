// The handover report of a journal or of a filter: lane, camera, period, statistics and charts
// (for a site's journal, each lane's beside the site's), the wrong reads with their pictures and
// corrections, and a table of every read; as one self-contained HTML file and as a PDF.
#pragma once

#include "journal/JournalQuery.h"
#include "journal/JournalStats.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace parklane::journal {

// What the operator says of the lane before a report is made; an empty lane keeps the
// journal's own name for it.
struct ReportDetails {
    QString lane;
    QString installer;
};

// What the report says, gathered from the journal. Gathering touches no widget, so that it
// can run off the window's thread. The pictures of the wrong reads are not held here: they are
// read from the journal's pictures folder while the report is written, a few at a time, so
// that a report of any size fits in memory.
struct ReportContent {
    QString journalPath;
    std::string picturesFolder; // where the wrong reads' pictures are read from
    QString lane;               // the lane's name: as the operator gave it, else the journal's
    QString installer;          // who commissioned the lane, as the operator gave it
    QStringList cameras;
    QString filterText;           // empty: the whole journal
    JournalStatistics stats;      // of every read the report covers: the whole site's
    LaneStatistics lanes;         // each lane's
    bool namedLanes = false;      // some read names its lane: a site's journal, reported per lane
    std::vector<JournalRow> rows; // oldest first
    std::vector<JournalRow> wrongReads; // oldest first
};

struct ReportCharts {
    QImage confidence;
    QImage colors;
};

// Where a report went.
struct ReportFiles {
    QString html;
    QString pdf;
};

// A report that could not be written, with the reason.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A report given up on by the operator before it was written; no file of it is left.
class ReportCancelled : public std::runtime_error {
public:
    ReportCancelled() : std::runtime_error("report cancelled") {}
};

// Told of each read gathered, with the count so far; false stops the report (ReportCancelled).
using ReportProgress = std::function<bool(std::int64_t reads)>;
// Asked often while the files are written (between pages and between groups of rows); true
// stops the report (ReportCancelled).
using ReportStop = std::function<bool()>;

// The words a filter stands for, as the report states them: "时间 … 至 …，车牌含 "京A"".
QString DescribeFilter(const JournalFilter& filter);

// Reads what the report shows. Throws JournalError, or ReportCancelled when `progress` says so.
ReportContent GatherReport(JournalReader& reader, const JournalFilter& filter,
                           const ReportProgress& progress = {}, const ReportDetails& details = {});

// Draws the report's charts (on the window's thread).
ReportCharts RenderReportCharts(const JournalStatistics& stats);

// The files of a report named `base`: base.html and base.pdf (".html" or ".pdf" at the end of
// base is dropped first).
ReportFiles ReportFileNames(const QString& base);

// Writes both files, each whole or not at all. Runs on any thread. The HTML file is written
// piece by piece and the PDF page by page, so time and memory grow with the reads in step.
// Throws ReportError, or ReportCancelled when `stop` says so before the files are in place
// (then neither is written).
ReportFiles WriteReport(const ReportContent& content, const ReportCharts& charts,
                        const QString& base, const ReportStop& stop = {});

} // namespace parklane::journal
