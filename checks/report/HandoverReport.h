// The handover report of a commissioning: site, lanes, date, installer, each lane's checklist
// and every step with its result, evidence and times (failed steps first), the plate reads, and
// the signature lines; as one self-contained HTML file and as an A4 PDF. It takes a list of lane
// runs, so that one report covers every lane of a site.
#pragma once

#include "checks/run/CheckRunner.h"

#include <QDateTime>
#include <QString>

#include <stdexcept>
#include <vector>

namespace parklane {

struct LaneRun {
    QString lane; // the lane's name ("入口 1")
    QString link; // the link it was run on ("virtual", "tcp:127.0.0.1:4001")
    QString checklist;
    QString version;
    QDateTime started;
    QDateTime ended;
    std::vector<StepRecord> steps;
};

struct HandoverDetails {
    QString site;
    QString installer;
    QDateTime made; // the report's date
};

// A report that could not be written, with the reason.
class HandoverReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What showed a step's outcome, in short, in the report's words: why it failed or was skipped
// (or what showed its pass), the reply's time, the plates read, the operator's note; one line.
QString StepEvidenceInShort(const StepRecord& step);

// The lane run a runner has made so far.
LaneRun LaneRunOf(const CheckRunner& runner, const QString& lane, const QString& link);

// The steps of a run in the report's order: failed first, then the others in their order.
std::vector<const StepRecord*> ReportOrder(const std::vector<StepRecord>& steps);

// The whole report as one HTML page (pictures embedded), well-formed as XML.
QString HandoverHtml(const HandoverDetails& details, const std::vector<LaneRun>& runs);

// Writes base.html and base.pdf (".html" or ".pdf" at the end of base is dropped first), each
// whole or not at all. Returns the two paths. Throws HandoverReportError.
std::pair<QString, QString> WriteHandoverReport(const HandoverDetails& details,
                                                const std::vector<LaneRun>& runs,
                                                const QString& base);

} // namespace parklane
