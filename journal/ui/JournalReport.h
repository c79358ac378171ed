// The handover report of a journal or of a filter: lane, camera, period, statistics and charts,
// the wrong reads with their pictures and corrections, and a table of every read; as one
// self-contained HTML file and as a PDF.
#pragma once

#include "JournalQuery.h"
#include "JournalStats.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace parklane::journal {

// A picture as the report shows it: reduced to the report's size, and as JPEG bytes for the
// HTML file. Null when the read has no such picture or its file cannot be read.
struct ReportPicture {
    QImage image;
    QByteArray jpeg;
    QString missing; // why there is no picture, when there should be one
};

struct ReportWrongRead {
    JournalRow row;
    ReportPicture scene;
    ReportPicture plate;
};

// What the report says, gathered from the journal. Gathering touches no widget, so that it
// can run off the window's thread.
struct ReportContent {
    QString journalPath;
    QString lane;
    QStringList cameras;
    QString filterText; // empty: the whole journal
    JournalStatistics stats;
    std::vector<JournalRow> rows; // oldest first
    std::vector<ReportWrongRead> wrongReads;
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
// Asked between the steps of writing; true stops the report (ReportCancelled).
using ReportStop = std::function<bool()>;

// The words a filter stands for, as the report states them: "时间 … 至 …，车牌含 "京A"".
QString DescribeFilter(const JournalFilter& filter);

// Reads what the report shows. Throws JournalError, or ReportCancelled when `progress` says so.
ReportContent GatherReport(JournalReader& reader, const JournalFilter& filter,
                           const ReportProgress& progress = {});

// Draws the report's charts (on the window's thread).
ReportCharts RenderReportCharts(const JournalStatistics& stats);

// The report as HTML. With `embed`, pictures and charts are data: URIs (a file that stands
// alone); otherwise they are "pic:N" and "chart:NAME" resources for a QTextDocument.
QString ReportHtml(const ReportContent& content, const ReportCharts& charts, bool embed);

// The files of a report named `base`: base.html and base.pdf (".html" or ".pdf" at the end of
// base is dropped first).
ReportFiles ReportFileNames(const QString& base);

// Writes both files, each whole or not at all. Runs on any thread. Throws ReportError, or
// ReportCancelled when `stop` says so before the files are in place (then neither is written).
ReportFiles WriteReport(const ReportContent& content, const ReportCharts& charts,
                        const QString& base, const ReportStop& stop = {});

} // namespace parklane::journal
