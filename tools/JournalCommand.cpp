// "lanectl journal PATH stats|export-csv|report": a plate journal read without a window.
#include "tools/JournalCommand.h"

#include "journal/JournalCsv.h"
#include "journal/JournalQuery.h"
#include "journal/JournalStats.h"
#include "journal/ui/JournalReport.h"
#include "options/NumberRules.h"
#include "tools/Arguments.h"

#include <QApplication>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace parklane::lanectl {

namespace {

using journal::JournalFilter;
using journal::JournalReader;

// A time on the command line: local "YYYY-MM-DD HH:MM[:SS]" or ISO 8601, with or without an
// offset.
std::int64_t ParseTimeArgument(const std::string& text, const std::string& option) {
    // A space at index 10, right after "YYYY-MM-DD", becomes the T that ISO 8601 wants, so
    // "YYYY-MM-DD HH:MM" and "YYYY-MM-DDTHH:MM" parse the same. Without an offset, Qt reads the
    // time as local time. The size check keeps the index in range.
    QString value = QString::fromStdString(text).trimmed();
    if (value.size() > 10 && value[10] == QLatin1Char(' ')) {
        value[10] = QLatin1Char('T');
    }
    const QDateTime time = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!time.isValid()) {
        throw UsageError(option + " takes a time such as \"2026-12-15 08:00\", not " +
                         Quoted(text));
    }
    // The result is in milliseconds since the epoch, the unit of the filter's fromMs and toMs.
    return time.toMSecsSinceEpoch();
}

// out is filled only for export-csv and report. filter starts from JournalFilter's defaults and
// takes each option given.
struct JournalOptions {
    std::string path;
    std::string action;
    std::string out;
    JournalFilter filter;
};

JournalOptions ParseJournalOptions(Args args) {
    JournalOptions o;
    std::vector<std::string> positional;
    // Options may stand anywhere among the positional arguments. Each option takes the next
    // argument as its value, even if that value starts with --, and a repeated option keeps its
    // last value. For example, "j.db report out --lane A" gives path j.db, action report, out
    // "out" and lane A.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) == 0) {
            RequireOption(JournalSubcommand, a);
            if (i + 1 >= args.size()) {
                throw UsageError(a + " needs a value");
            }
            const std::string& v = args[++i];
            if (a == "--from") {
                o.filter.fromMs = ParseTimeArgument(v, a);
            } else if (a == "--to") {
                o.filter.toMs = ParseTimeArgument(v, a);
            } else if (a == "--plate") {
                o.filter.plateText = v;
            } else if (a == "--lane") {
                o.filter.lane = v;
            } else {
                // This is reached when a name passes RequireOption yet no branch here reads it. A
                // new entry in the option table of JournalSubcommand needs its own branch here.
                throw std::logic_error(a + " is in the option table but not read");
            }
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() < 2) {
        throw UsageError("give the journal's PATH and stats, export-csv OUT or report OUT");
    }
    o.path = positional[0];
    o.action = positional[1];
    const bool needsOut = o.action == "export-csv" || o.action == "report";
    // The action is checked before the count of OUT, so an unknown action is reported as such even
    // when OUT is also missing.
    if (!needsOut && o.action != "stats") {
        throw UsageError("unknown action " + Quoted(o.action) +
                         "; give stats, export-csv OUT or report OUT");
    }
    if (needsOut && positional.size() < 3) {
        throw UsageError(o.action + " needs OUT");
    }
    // Any argument past OUT, or past the action for stats, is refused, and the last positional
    // argument is quoted in the error.
    if (positional.size() > (needsOut ? 3U : 2U)) {
        throw UsageError("unexpected argument " + Quoted(positional.back()));
    }
    if (needsOut) {
        o.out = positional[2];
    }
    return o;
}

// Local time, to the second.
std::string TimeText(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

// For example, Fixed(95.666, 1) gives "95.7", and with 0 decimals a median of 412.6 ms becomes
// "413".
std::string Fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

// Texts of the journal (the lane's name, the colours a camera sent) and its path are shown, not
// obeyed: control characters and bytes that are not UTF-8 are written as escapes.
// A lane's name as shown: "(none)" for the reads of a console of one lane.
std::string LaneText(const std::string& lane) {
    return lane.empty() ? "(none)" : EscapedForMessage(lane);
}

std::string AccuracyText(const journal::JournalStatistics& s) {
    // accuracy is a fraction, so 0.957 prints as "95.7 %". An absent value prints "-".
    return s.accuracy ? Fixed(*s.accuracy * 100, 1) + " %" : "-";
}

std::string RateText(const journal::JournalStatistics& s) {
    return s.readsPerHour ? Fixed(*s.readsPerHour, 1) : "-";
}

void PrintStats(JournalReader& reader, const JournalFilter& filter, std::ostream& out) {
    // site holds the figures of the whole journal, and lanes holds the same figures for each lane,
    // paired with the lane's name.
    const journal::SiteStatistics site = journal::ComputeSiteStatistics(reader, filter);
    const journal::JournalStatistics& s = site.site;
    out << "journal: " << EscapedForMessage(reader.path()) << "\n";
    out << "lane: " << EscapedForMessage(reader.Meta("lane")) << "\n";
    // The period line appears only when the statistics have a first read time.
    if (s.firstMs) {
        out << "period: " << TimeText(*s.firstMs) << " to " << TimeText(*s.lastMs) << "\n";
    }
    out << "reads: " << s.reads << "\n";
    out << "reads per hour: " << RateText(s) << "\n";
    out << "wrong reads: " << s.wrongReads << "\n";
    out << "read accuracy: " << AccuracyText(s) << "\n";
    out << "re-trigger answers: " << s.retriggers;
    // The median and the 95th percentile are printed only when there was at least one re-trigger
    // answer.
    if (s.retriggers > 0) {
        out << ", median " << Fixed(*s.retriggerMedianMs, 0) << " ms, 95th percentile "
            << Fixed(*s.retriggerP95Ms, 0) << " ms";
    }
    out << "\nconfidence:";
    // ConfidenceBins equal bins span 0 to confidenceScale. With a scale of 100 and 4 bins, for
    // example, the second bin prints "25.0-50.0" and its count.
    for (int bin = 0; bin < journal::ConfidenceBins; ++bin) {
        out << (bin == 0 ? " " : ", ")
            << Fixed(s.confidenceScale * bin / journal::ConfidenceBins, 1) << "-"
            << Fixed(s.confidenceScale * (bin + 1) / journal::ConfidenceBins, 1) << " "
            << s.confidenceHistogram[static_cast<std::size_t>(bin)];
    }
    out << "\nplate colours:";
    // Each entry pairs a colour with its count of reads. Reads with an empty colour are shown
    // under "(none)".
    for (std::size_t i = 0; i < s.readsPerColor.size(); ++i) {
        out << (i == 0 ? " " : ", ")
            << (s.readsPerColor[i].first.empty() ? "(none)"
                                                 : EscapedForMessage(s.readsPerColor[i].first))
            << " " << s.readsPerColor[i].second;
    }
    out << "\n";
    // A site's journal: each lane on a line of its own. A journal of one unnamed lane has
    // nothing more to say than the lines above.
    const bool named = std::any_of(site.lanes.begin(), site.lanes.end(),
                                   [](const auto& lane) { return !lane.first.empty(); });
    if (named) {
        out << "lanes:\n";
        for (const auto& [lane, stats] : site.lanes) {
            out << "  " << LaneText(lane) << ": reads " << stats.reads << ", wrong reads "
                << stats.wrongReads << ", read accuracy " << AccuracyText(stats)
                << ", reads per hour " << RateText(stats) << "\n";
        }
    }
}

void ExportCsv(JournalReader& reader, const JournalFilter& filter, const std::string& path,
               std::ostream& out) {
    // OUT - writes the CSV alone to the stream, with no "wrote" line after it to mix into the
    // data.
    if (path == "-") {
        journal::WriteCsv(reader, filter, out);
        return;
    }
    // Written beside its place and renamed over it, so that a failed export leaves no half file.
    const std::string partial = path + ".partial";
    // Binary mode keeps the CSV's bytes and line ends exactly as WriteCsv writes them.
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
    const std::int64_t reads = journal::WriteCsv(reader, filter, file);
    file.close();
    // close flushes the stream, so a failed write shows in the stream's state here. A failed write
    // or a failed rename removes the partial file before the error is thrown.
    if (!file || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw std::runtime_error("cannot write " + path);
    }
    out << "wrote " << reads << " reads to " << EscapedForMessage(path) << "\n";
}

void Report(JournalReader& reader, const JournalFilter& filter, const std::string& base,
            std::ostream& out) {
    // The charts are drawn by Qt Gui with no display at all.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QT_QPA_PLATFORM is set above before QApplication is built, because the platform is chosen at
    // that moment. argc and argv live in this scope as long as app does, as QApplication requires.
    // name is a writable array because argv takes char*.
    int argc = 1;
    char name[] = "lanectl";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The charts are drawn from the gathered statistics while app exists. WriteReport then writes
    // base.html and base.pdf and returns their paths.
    const journal::ReportContent content = journal::GatherReport(reader, filter);
    const journal::ReportCharts charts = journal::RenderReportCharts(content.stats);
    const journal::ReportFiles files =
        journal::WriteReport(content, charts, QString::fromStdString(base));
    out << "wrote " << content.rows.size() << " reads to "
        << EscapedForMessage(files.html.toStdString()) << " and "
        << EscapedForMessage(files.pdf.toStdString()) << "\n";
}

int RunJournal(Args args, std::ostream& out) {
    // Options are checked before the journal is opened, so a usage error never touches the file.
    // After parsing, the action is one of the three, so the last branch is report.
    const JournalOptions o = ParseJournalOptions(args);
    JournalReader reader(o.path);
    if (o.action == "stats") {
        PrintStats(reader, o.filter, out);
    } else if (o.action == "export-csv") {
        ExportCsv(reader, o.filter, o.out, out);
    } else {
        Report(reader, o.filter, o.out, out);
    }
    return ExitDone;
}

} // namespace

// The option table below lists names without their dashes. An entry added there also needs its
// branch in ParseJournalOptions, or using the option throws logic_error.
const Subcommand JournalSubcommand = {
    "journal",
    {"journal PATH stats [--from TIME] [--to TIME] [--plate TEXT] [--lane NAME]",
     "journal PATH export-csv OUT [--from TIME] [--to TIME] [--plate TEXT] [--lane NAME]",
     "journal PATH report OUT [--from TIME] [--to TIME] [--plate TEXT] [--lane NAME]"},
    "reads a plate journal: its statistics (reads, reads per hour, read accuracy, re-trigger "
    "answer times, confidence, plate colours; and each lane's, for a site's journal), its reads "
    "as CSV, or the handover report as OUT.html and OUT.pdf",
    RunJournal,
    false,
    "export-csv OUT: UTF-8 with a byte order mark, one line per read, oldest first, its lane in\n"
    "  the last column; OUT - writes to standard output. Cells that a spreadsheet would run as a "
    "formula start with '.\n"
    "report OUT: a self-contained OUT.html (pictures embedded) and OUT.pdf.\n",
    nullptr,
    {
        {"from", "TIME",
         "only reads from TIME on; local time such as \"2026-12-15 08:00\" or ISO 8601."},
        {"to", "TIME", "only reads before TIME, written as for --from."},
        {"plate", "TEXT", "only reads whose plate, as read or as corrected, contains TEXT."},
        {"lane", "NAME",
         "only reads of the lane named NAME in a site's journal; \"\" for the reads of a "
         "console of one lane."},
    },
};

} // namespace parklane::lanectl
