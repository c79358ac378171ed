// The handover report as HTML and as an A4 PDF whose rows are measured and drawn on the pages
// directly, so that no row is ever split across two pages.
#include "checks/report/HandoverReport.h"

#include "camera/QtBytes.h"
#include "protocol/LogLines.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <optional>

namespace parklane {

namespace {

// The texts of this file, in the translation's context "parklane::HandoverReport".
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(parklane::HandoverReport)
};

// At most this many frames of a step are shown: a chatty line must not make a report of
// thousands of pages.
constexpr std::size_t MaxTrafficShown = 24;
// Dots per inch of the PDF; every distance in PdfPages is in these device units, e.g. the 15 mm
// margin is 15 / 25.4 * 150, about 88.6.
constexpr int PdfResolution = 150;

QString TimeText(const QDateTime& t) {
    // An invalid time gives an empty text instead of a malformed one.
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// e.g. started at 10:00:01.200 and ended at 10:00:02.450 gives "10:00:01 (1250 ms)"; a step that
// never started gives empty.
QString StepTimes(const StepRecord& s) {
    if (!s.started.isValid()) {
        return {};
    }
    QString text = s.started.toString(QStringLiteral("HH:mm:ss"));
    if (s.ended.isValid()) {
        text += QStringLiteral(" (%1 ms)").arg(s.started.msecsTo(s.ended));
    }
    return text;
}

// The evidence of a step as lines of text: why, the reply's latency, the frames, the answer. In
// short: without the question and the frames.
QStringList EvidenceLines(const StepRecord& s, bool inShort = false) {
    QStringList lines;
    if (!s.question.isEmpty() && !inShort) {
        lines << Texts::tr("问题:%1").arg(s.question);
    }
    if (!s.reason.isEmpty()) {
        lines << s.reason;
    }
    if (s.latencyMs) {
        lines << Texts::tr("应答时间 %1 ms").arg(*s.latencyMs);
    }
    // With 30 frames, 24 lines are listed and the line after the loop counts the 6 left out; the
    // short form lists none.
    for (std::size_t i = 0; i < s.traffic.size() && i < MaxTrafficShown && !inShort; ++i) {
        const TrafficEntry& t = s.traffic[i];
        // Each frame line is its direction, its time to the millisecond, and its bytes in hex with
        // surrounding blanks trimmed.
        lines << QStringLiteral("%1 %2 %3")
                     .arg(t.sent ? Texts::tr("发送") : Texts::tr("接收"),
                          t.at.toString(QStringLiteral("HH:mm:ss.zzz")),
                          QString::fromStdString(HexLogLine(AsByteView(t.bytes))).trimmed());
    }
    if (s.traffic.size() > MaxTrafficShown && !inShort) {
        lines << Texts::tr("另有 %1 帧未列出").arg(s.traffic.size() - MaxTrafficShown);
    }
    if (!s.plates.isEmpty()) {
        lines << Texts::tr("车牌:%1").arg(s.plates.join(QStringLiteral(", ")));
    }
    if (!s.note.isEmpty()) {
        lines << Texts::tr("备注:%1").arg(s.note);
    }
    return lines;
}

struct Counts {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    int notRun = 0;
};

// Any outcome other than passed, failed or skipped counts as not run.
Counts CountOf(const std::vector<StepRecord>& steps) {
    Counts c;
    for (const StepRecord& s : steps) {
        switch (s.outcome) {
        case StepOutcome::Passed:
            ++c.passed;
            break;
        case StepOutcome::Failed:
            ++c.failed;
            break;
        case StepOutcome::Skipped:
            ++c.skipped;
            break;
        default:
            ++c.notRun;
            break;
        }
    }
    return c;
}

QString CountsText(const Counts& c) {
    return Texts::tr("通过 %1,不通过 %2,跳过 %3,未运行 %4")
        .arg(c.passed)
        .arg(c.failed)
        .arg(c.skipped)
        .arg(c.notRun);
}

// The plate reads of a run's camera steps.
QString PlateStatsText(const std::vector<StepRecord>& steps) {
    // Only recognition and plates steps are counted, and the average uses only the steps that
    // report a latency.
    int reads = 0;
    qint64 latency = 0;
    int timed = 0;
    for (const StepRecord& s : steps) {
        if (s.kind != StepKind::Recognition && s.kind != StepKind::Plates) {
            continue;
        }
        reads += static_cast<int>(s.plates.size());
        if (s.latencyMs) {
            latency += *s.latencyMs;
            ++timed;
        }
    }
    if (reads == 0) {
        return Texts::tr("没有读到车牌");
    }
    return Texts::tr("读到 %1 个车牌,首个车牌平均 %2 ms 到达")
        .arg(reads)
        .arg(timed > 0 ? latency / timed : 0);
}

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// The outcome classes here must match the names OutcomeClass returns.
const QString StyleSheet = QStringLiteral(
    "body{font-family:sans-serif;font-size:10pt}"
    "table{border-collapse:collapse;width:100%}"
    "td,th{border:1px solid #999;padding:3px;vertical-align:top;text-align:left}"
    "th{background:#e8eef6}"
    ".failed{color:#b00020;font-weight:bold}.passed{color:#1b5e20}.skipped{color:#555}"
    ".sign{margin-top:40px}");

// Anything other than passed or failed, not run included, is styled as skipped.
QString OutcomeClass(StepOutcome outcome) {
    switch (outcome) {
    case StepOutcome::Passed:
        return QStringLiteral("passed");
    case StepOutcome::Failed:
        return QStringLiteral("failed");
    default:
        return QStringLiteral("skipped");
    }
}

// The two signature lines are joined by a newline; the PDF draws them as they are, and the HTML
// splits them at it.
QString SignatureLines() {
    return Texts::tr("安装人员签字:________________ 日期:__________") + QLatin1Char('\n') +
           Texts::tr("客户签字:________________ 日期:__________");
}

// ---- PDF -------------------------------------------------------------------------------------

class PdfPages {
public:
    // The page size and resolution are read here, so they must be set on the writer before the
    // constructor runs, as WriteHandoverReport does.
    explicit PdfPages(QPdfWriter& writer) : writer_(writer) {
        if (!painter_.begin(&writer_)) {
            throw HandoverReportError("cannot draw the PDF");
        }
        margin_ = 15 / 25.4 * PdfResolution;
        width_ = writer_.width() - 2 * margin_;
        bottom_ = writer_.height() - margin_;
        body_ = QFont(QStringLiteral("sans-serif"));
        body_.setPointSizeF(9);
        // Opens page 1 without a page break and draws its footer.
        NewPage();
    }

    void Heading(const QString& text, qreal points) {
        QFont font = body_;
        font.setPointSizeF(points);
        font.setBold(true);
        Text(text, font, Qt::black);
    }

    // Lines of plain text, kept together on one page.
    void Text(const QString& text, const QFont& font, const QColor& ink) {
        // Measures the wrapped height at the full text width first, so that a block that would
        // cross the bottom starts a new page instead.
        const QFontMetricsF metrics(font, &writer_);
        const QRectF box =
            metrics.boundingRect(QRectF(0, 0, width_, 1e6), Qt::TextWrapAnywhere, text);
        if (y_ + box.height() > bottom_) {
            NewPage();
        }
        painter_.setFont(font);
        painter_.setPen(ink);
        painter_.drawText(QRectF(margin_, y_, width_, box.height()), Qt::TextWrapAnywhere, text);
        // Adds a gap of 0.4 of a line after each block.
        y_ += box.height() + metrics.height() * 0.4;
    }
    void Text(const QString& text) { Text(text, body_, Qt::black); }

    void Space(qreal lines) { y_ += QFontMetricsF(body_, &writer_).height() * lines; }

    // Keeps the shares and the header so that Row can size cells and repeat the header on each new
    // page; the shares used below add up to 1.
    void Header(const QStringList& cells, std::vector<qreal> shares) {
        shares_ = std::move(shares);
        header_ = cells;
        Row(header_, Qt::black, QColor(0xe8, 0xee, 0xf6));
    }

    // A row is never split: one that does not fit goes whole to the next page, under the
    // header again (only a row taller than a page is cut at its foot).
    void Row(const QStringList& cells, const QColor& ink, const QColor& fill = QColor()) {
        const QFontMetricsF metrics(body_, &writer_);
        // A cell's inner padding: 2 * 150 / 96 + 2 = 5.125 units on each side.
        const qreal padding = 2 * PdfResolution / 96.0 + 2;
        qreal height = metrics.height();
        for (int i = 0; i < cells.size(); ++i) {
            // shares_ is indexed by cell position, so a row must not have more cells than the
            // header has shares.
            const qreal room = width_ * shares_[static_cast<std::size_t>(i)] - 2 * padding;
            height = std::max(
                height,
                metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWrapAnywhere, cells[i])
                    .height());
        }
        // Capped at a page's body less three lines, so a capped row still fits below the repeated
        // header on a fresh page.
        height = std::min(height + 2 * padding, bottom_ - margin_ - metrics.height() * 3);
        if (y_ + height > bottom_) {
            NewPage();
            // Header passes header_ itself, so this address test stops the header row from being
            // drawn twice.
            if (&cells != &header_) {
                Row(header_, Qt::black, QColor(0xe8, 0xee, 0xf6));
            }
        }
        painter_.setFont(body_);
        qreal left = margin_;
        for (int i = 0; i < cells.size(); ++i) {
            const QRectF box(left, y_, width_ * shares_[static_cast<std::size_t>(i)], height);
            if (fill.isValid()) {
                painter_.fillRect(box, fill);
            }
            painter_.setPen(QColor(0x99, 0x99, 0x99));
            painter_.drawRect(box);
            // Only the result column takes the outcome's colour.
            painter_.setPen(i == 2 ? ink : Qt::black);
            painter_.save();
            // Clipping keeps the text of a capped row inside its box.
            painter_.setClipRect(box);
            painter_.drawText(box.adjusted(padding, padding, -padding, -padding),
                              Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, cells[i]);
            painter_.restore();
            left += box.width();
        }
        y_ += height;
    }

    void NewPage() {
        // newPage is called only after the first page, which the writer already provides.
        if (started_) {
            writer_.newPage();
        }
        started_ = true;
        ++number_;
        QFont small = body_;
        small.setPointSizeF(8);
        painter_.setFont(small);
        painter_.setPen(QColor(0x55, 0x55, 0x55));
        // The page number is centred across the full page width, inside the bottom margin.
        painter_.drawText(
            QRectF(0, writer_.height() - margin_ * 0.75, writer_.width(), margin_ / 2),
            Qt::AlignCenter, Texts::tr("第 %1 页").arg(number_));
        y_ = margin_;
    }

    void Finish() {
        // Ending the painter completes the PDF; a failure becomes an exception, so the file is not
        // committed.
        if (!painter_.end()) {
            throw HandoverReportError("cannot finish the PDF");
        }
    }

private:
    QPdfWriter& writer_;
    QPainter painter_;
    QFont body_;
    qreal margin_ = 0;
    qreal width_ = 0;
    qreal bottom_ = 0;
    qreal y_ = 0;
    bool started_ = false;
    int number_ = 0;
    std::vector<qreal> shares_;
    QStringList header_;
};

// The same colours as the stylesheet's classes, so both reports look alike.
QColor InkOf(StepOutcome outcome) {
    switch (outcome) {
    case StepOutcome::Failed:
        return QColor(0xb0, 0x00, 0x20);
    case StepOutcome::Passed:
        return QColor(0x1b, 0x5e, 0x20);
    default:
        return QColor(0x55, 0x55, 0x55);
    }
}

void DrawPdf(PdfPages& pages, const HandoverDetails& details, const std::vector<LaneRun>& runs) {
    pages.Heading(Texts::tr("车道调试交接报告"), 16);
    pages.Text(Texts::tr("车场:%1").arg(details.site) + QLatin1Char('\n') +
               Texts::tr("日期:%1").arg(TimeText(details.made)) + QLatin1Char('\n') +
               Texts::tr("安装人员:%1").arg(details.installer));
    for (const LaneRun& run : runs) {
        pages.Space(0.5);
        pages.Heading(Texts::tr("车道:%1").arg(run.lane), 13);
        pages.Text(Texts::tr("链路:%1").arg(run.link) + QLatin1Char('\n') +
                   Texts::tr("调试清单:%1 版本 %2").arg(run.checklist, run.version) +
                   QLatin1Char('\n') +
                   Texts::tr("开始 %1,结束 %2").arg(TimeText(run.started), TimeText(run.ended)) +
                   QLatin1Char('\n') + CountsText(CountOf(run.steps)) + QLatin1Char('\n') +
                   Texts::tr("车牌识别:%1").arg(PlateStatsText(run.steps)));
        // The shares add up to 1.00, and the evidence column gets over half the width.
        pages.Header({Texts::tr("序号"), Texts::tr("步骤"), Texts::tr("结果"), Texts::tr("证据"),
                      Texts::tr("时间")},
                     {0.07, 0.15, 0.08, 0.54, 0.16});
        for (const StepRecord* s : ReportOrder(run.steps)) {
            // The PDF row carries no picture; only the HTML embeds it.
            pages.Row({s->label, s->name, CheckRunner::OutcomeText(s->outcome),
                       EvidenceLines(*s).join(QLatin1Char('\n')), StepTimes(*s)},
                      InkOf(s->outcome));
        }
    }
    pages.Space(2);
    pages.Text(SignatureLines());
}

} // namespace

QString StepEvidenceInShort(const StepRecord& step) {
    // The short form joins its lines with " · " so that they fit on one line.
    return EvidenceLines(step, true).join(QStringLiteral(" · "));
}

LaneRun LaneRunOf(const CheckRunner& runner, const QString& lane, const QString& link) {
    LaneRun run;
    run.lane = lane;
    run.link = link;
    run.checklist = QString::fromStdString(runner.checklist().name);
    run.version = QString::fromStdString(runner.checklist().version);
    // Copies the records, so the LaneRun does not depend on the runner afterwards.
    run.steps = runner.records();
    for (const StepRecord& s : run.steps) {
        // Takes the earliest start and the latest end over the steps; if no step started, both
        // stay invalid and TimeText shows them empty.
        if (s.started.isValid() && (!run.started.isValid() || s.started < run.started)) {
            run.started = s.started;
        }
        if (s.ended.isValid() && (!run.ended.isValid() || s.ended > run.ended)) {
            run.ended = s.ended;
        }
    }
    return run;
}

std::vector<const StepRecord*> ReportOrder(const std::vector<StepRecord>& steps) {
    std::vector<const StepRecord*> order;
    for (const StepRecord& s : steps) {
        order.push_back(&s);
    }
    // Failed steps come first, and stable_partition keeps each group's order: outcomes P F S F
    // become F2, F4, P1, S3.
    std::stable_partition(order.begin(), order.end(),
                          [](const StepRecord* s) { return s->outcome == StepOutcome::Failed; });
    // The pointers are into steps and are valid only while that vector lives unchanged.
    return order;
}

QString HandoverHtml(const HandoverDetails& details, const std::vector<LaneRun>& runs) {
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/><title>") +
                   Escaped(Texts::tr("车道调试交接报告")) + QStringLiteral("</title><style>") +
                   StyleSheet + QStringLiteral("</style></head><body>\n");
    html += QStringLiteral("<h1>%1</h1>\n<p>%2<br/>%3<br/>%4</p>\n")
                .arg(Escaped(Texts::tr("车道调试交接报告")),
                     Escaped(Texts::tr("车场:%1").arg(details.site)),
                     Escaped(Texts::tr("日期:%1").arg(TimeText(details.made))),
                     Escaped(Texts::tr("安装人员:%1").arg(details.installer)));
    for (const LaneRun& run : runs) {
        html += QStringLiteral("<h2>%1</h2>\n<p>%2<br/>%3<br/>%4<br/>%5<br/>%6</p>\n")
                    .arg(Escaped(Texts::tr("车道:%1").arg(run.lane)),
                         Escaped(Texts::tr("链路:%1").arg(run.link)),
                         Escaped(Texts::tr("调试清单:%1 版本 %2").arg(run.checklist, run.version)),
                         Escaped(Texts::tr("开始 %1,结束 %2")
                                     .arg(TimeText(run.started), TimeText(run.ended))),
                         Escaped(CountsText(CountOf(run.steps))),
                         Escaped(Texts::tr("车牌识别:%1").arg(PlateStatsText(run.steps))));
        html += QStringLiteral("<table class=\"steps\">\n<tr><th>%1</th><th>%2</th><th>%3</th>"
                               "<th>%4</th><th>%5</th></tr>\n")
                    .arg(Escaped(Texts::tr("序号")), Escaped(Texts::tr("步骤")),
                         Escaped(Texts::tr("结果")), Escaped(Texts::tr("证据")),
                         Escaped(Texts::tr("时间")));
        for (const StepRecord* s : ReportOrder(run.steps)) {
            QStringList evidence;
            for (const QString& line : EvidenceLines(*s)) {
                evidence << Escaped(line);
            }
            // The lines are already escaped one by one, so the joined cell is not escaped again;
            // that keeps the <br/> and the image as markup.
            QString cell = evidence.join(QStringLiteral("<br/>"));
            if (!s->picture.isEmpty()) {
                // The picture is embedded as a base64 JPEG data URI, so the HTML needs no file
                // beside it.
                cell += QStringLiteral("<br/><img alt=\"\" style=\"max-height:120px\" "
                                       "src=\"data:image/jpeg;base64,%1\"/>")
                            .arg(QString::fromLatin1(s->picture.toBase64()));
            }
            html += QStringLiteral("<tr class=\"%1\"><td>%2</td><td>%3</td><td>%4</td><td>%5</td>"
                                   "<td>%6</td></tr>\n")
                        .arg(OutcomeClass(s->outcome), Escaped(s->label), Escaped(s->name),
                             Escaped(CheckRunner::OutcomeText(s->outcome)), cell,
                             Escaped(StepTimes(*s)));
        }
        html += QStringLiteral("</table>\n");
    }
    QStringList signature;
    // The signature lines are separated by a blank line.
    for (const QString& line : SignatureLines().split(QLatin1Char('\n'))) {
        signature << Escaped(line);
    }
    html += QStringLiteral("<p class=\"sign\">%1</p>\n</body></html>\n")
                .arg(signature.join(QStringLiteral("<br/><br/>")));
    return html;
}

std::pair<QString, QString> WriteHandoverReport(const HandoverDetails& details,
                                                const std::vector<LaneRun>& runs,
                                                const QString& base) {
    QString stem = base;
    // Drops a trailing .html or .pdf, case-insensitively, so "lane.PDF" gives "lane.html" and
    // "lane.pdf".
    for (const QString& end : {QStringLiteral(".html"), QStringLiteral(".pdf")}) {
        if (stem.endsWith(end, Qt::CaseInsensitive)) {
            stem.chop(end.size());
        }
    }
    const QString htmlPath = stem + QStringLiteral(".html");
    const QString pdfPath = stem + QStringLiteral(".pdf");
    // An uncommitted QSaveFile leaves nothing behind.
    QSaveFile html(htmlPath);
    QSaveFile pdf(pdfPath);
    if (!html.open(QIODevice::WriteOnly)) {
        throw HandoverReportError("cannot write " + htmlPath.toStdString() + ": " +
                                  html.errorString().toStdString());
    }
    // Both files are opened before anything is written, so failing to open either one leaves
    // neither file on disk.
    if (!pdf.open(QIODevice::WriteOnly)) {
        throw HandoverReportError("cannot write " + pdfPath.toStdString() + ": " +
                                  pdf.errorString().toStdString());
    }
    html.write(HandoverHtml(details, runs).toUtf8());
    {
        QPdfWriter writer(&pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(PdfResolution);
        writer.setTitle(Texts::tr("车道调试交接报告"));
        writer.setCreator(QStringLiteral("Parklane"));
        PdfPages pages(writer);
        DrawPdf(pages, details, runs);
        pages.Finish();
    }
    // The commits run in order, so a failing PDF commit comes after the HTML is already in place.
    if (!html.commit()) {
        throw HandoverReportError("cannot write " + htmlPath.toStdString());
    }
    if (!pdf.commit()) {
        throw HandoverReportError("cannot write " + pdfPath.toStdString());
    }
    return {htmlPath, pdfPath};
}

} // namespace parklane
