// The handover report as HTML and PDF, written piece by piece: the HTML file a group of rows at
// a time, the PDF a page at a time, so that a report of any size neither waits long for a
// cancel nor holds more than a page of layout.
#include "JournalReport.h"

#include "JournalCharts.h"
#include "JpegImage.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDateTime>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <set>

namespace parklane::journal {

namespace {

// Pictures of wrong reads are shown this large at most; the full pictures stay in the journal's
// pictures folder.
constexpr QSize ScenePictureSize(640, 360);
constexpr QSize PlatePictureSize(320, 100);
constexpr QSize ChartSize(600, 300);
constexpr int PictureQuality = 80;
// Wrong reads (with their pictures) and reads that make one piece of the report: one document
// of the PDF, one write to the HTML file, one look at whether the report was cancelled.
// A piece of wrong reads is about a page: eight with pictures, or thirty without.
constexpr std::size_t PicturedWrongReadsPerPiece = 8;
constexpr std::size_t WrongReadsPerPiece = 30;
constexpr std::size_t HtmlRowsPerPiece = 1000;
// Pictures kept decoded for the wrong reads that follow: a scene that comes again is read once.
constexpr std::size_t PicturesKept = 64;
// The PDF: A4 at 150 dots per inch, with 2 cm margins inside each document (in the HTML's
// 96-per-inch units; the layout scales them to the page).
constexpr int PdfResolution = 150;
constexpr qreal DocumentMargin = 2 / 2.54 * 96;

QString Text(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

QString TimeText(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString Number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// "—" for a read whose camera gave no number.
QString ConfidenceText(double confidence) {
    return std::isnan(confidence) ? QStringLiteral("—") : QString::number(confidence, 'g', 4);
}

// A picture as the report shows it: reduced to the report's size, and as JPEG bytes for the
// HTML file. Null when the read has no such picture or its file cannot be read.
struct ReportPicture {
    QImage image;
    QByteArray jpeg;
    QString missing; // why there is no picture, when there should be one
};

// Reads the wrong reads' pictures from the journal's pictures folder, keeping the last few.
class PictureSource {
public:
    explicit PictureSource(std::string folder) : folder_(std::move(folder)) {}

    ReportPicture Get(const std::string& name, QSize box) {
        if (name.empty()) {
            return {};
        }
        const std::string key = name + (box == ScenePictureSize ? "/scene" : "/plate");
        if (const auto found = kept_.find(key); found != kept_.end()) {
            return found->second;
        }
        ReportPicture picture = Load(name, box);
        if (order_.size() == PicturesKept) {
            kept_.erase(order_.front());
            order_.pop_front();
        }
        order_.push_back(key);
        kept_.emplace(key, picture);
        return picture;
    }

private:
    ReportPicture Load(const std::string& name, QSize box) const {
        ReportPicture picture;
        if (!IsPictureName(name)) {
            picture.missing = QStringLiteral("图片名无效");
            return picture;
        }
        const JpegResult decoded = LoadJpegFile(QString::fromStdString(folder_ + "/" + name), box);
        if (!decoded.ok()) {
            picture.missing = decoded.error;
            return picture;
        }
        picture.image =
            decoded.image.width() > box.width() || decoded.image.height() > box.height()
                ? decoded.image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : decoded.image;
        picture.jpeg = EncodeJpeg(picture.image, PictureQuality);
        return picture;
    }

    std::string folder_;
    std::map<std::string, ReportPicture> kept_;
    std::deque<std::string> order_;
};

QString PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

QString ImageTag(const QString& source, int width) {
    return QStringLiteral("<img src=\"%1\" width=\"%2\" alt=\"\"/>").arg(source).arg(width);
}

QString PictureCell(const ReportPicture& picture, const QString& resource, bool embed, int width) {
    if (picture.image.isNull()) {
        return picture.missing.isEmpty()
                   ? QStringLiteral("（无图片）")
                   : QStringLiteral("（图片无法读取：%1）").arg(picture.missing.toHtmlEscaped());
    }
    const QString source = embed ? QStringLiteral("data:image/jpeg;base64,") +
                                       QString::fromLatin1(picture.jpeg.toBase64())
                                 : resource;
    return ImageTag(source, std::min(width, picture.image.width()));
}

QString Row(const QStringList& cells, const QString& tag = QStringLiteral("td")) {
    QString html = QStringLiteral("<tr>");
    for (const QString& cell : cells) {
        html += QStringLiteral("<%1>%2</%1>").arg(tag, cell);
    }
    return html + QStringLiteral("</tr>\n");
}

// The plate the operator typed, and the rehearsal's known plate when it differs.
QString TruthText(const JournalRow& r) {
    QString truth = r.correctedPlate ? Text(*r.correctedPlate) : QString();
    if (r.truePlate && (!r.correctedPlate || *r.truePlate != *r.correctedPlate)) {
        truth += (truth.isEmpty() ? QString() : QStringLiteral(" / ")) + Text(*r.truePlate);
    }
    return truth;
}

QString Optional(const std::optional<double>& value, int decimals, const QString& unit = {}) {
    return value ? Number(*value, decimals) + unit : QStringLiteral("—");
}

QString StyleSheet() {
    return QStringLiteral("th { background-color: #e8eef6; } tr.wrong td { color: #b00000; }");
}

// The HTML file's head, or a PDF document's.
QString HtmlStart(bool file) {
    if (!file) {
        return QStringLiteral("<html><body>\n");
    }
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"/>\n"
                          "<title>车牌识别报告</title>\n<style>\n"
                          "body { font-family: sans-serif; font-size: 10pt; }\n"
                          "table { border-collapse: collapse; }\n"
                          "th, td { border: 1px solid #999; padding: 2px 6px; text-align: left; }\n"
                          "th { background: #e8eef6; }\n"
                          "tr.wrong td { color: #b00000; }\n"
                          "</style></head><body>\n");
}

const QString HtmlEnd = QStringLiteral("</body></html>\n");

// The title, the summary, the statistics and the charts.
QString SummaryHtml(const ReportContent& content, const ReportCharts& charts, bool embed) {
    const JournalStatistics& s = content.stats;
    QString html = QStringLiteral("<h1>车牌识别报告</h1>\n");
    const QString period = s.firstMs
                               ? TimeText(*s.firstMs) + QStringLiteral(" 至 ") + TimeText(*s.lastMs)
                               : QStringLiteral("（无识别记录）");
    html += QStringLiteral(
        "<table class=\"summary\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\">\n");
    html += Row({QStringLiteral("车道"), content.lane.isEmpty() ? QStringLiteral("（未填写）")
                                                                : content.lane.toHtmlEscaped()});
    html += Row(
        {QStringLiteral("相机地址"), content.cameras.join(QStringLiteral("，")).toHtmlEscaped()});
    html += Row({QStringLiteral("时段"), period});
    html += Row({QStringLiteral("范围"), content.filterText.isEmpty()
                                             ? QStringLiteral("全部记录")
                                             : content.filterText.toHtmlEscaped()});
    html += Row({QStringLiteral("车牌记录"), content.journalPath.toHtmlEscaped()});
    html += Row({QStringLiteral("生成时间"), TimeText(QDateTime::currentMSecsSinceEpoch())});
    html += QStringLiteral("</table>\n<h2>统计</h2>\n");
    html += QStringLiteral(
        "<table class=\"stats\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\">\n");
    html += Row({QStringLiteral("识别次数"), QString::number(s.reads)});
    html += Row({QStringLiteral("每小时识别次数"), Optional(s.readsPerHour, 1)});
    html += Row({QStringLiteral("错误识别"), QString::number(s.wrongReads)});
    html += Row(
        {QStringLiteral("识别准确率"),
         s.accuracy ? Number(*s.accuracy * 100, 1) + QStringLiteral(" %") : QStringLiteral("—")});
    html += Row({QStringLiteral("手动触发响应（次数）"), QString::number(s.retriggers)});
    html += Row({QStringLiteral("手动触发响应时间中位数"),
                 Optional(s.retriggerMedianMs, 0, QStringLiteral(" ms"))});
    html += Row({QStringLiteral("手动触发响应时间 95% 分位"),
                 Optional(s.retriggerP95Ms, 0, QStringLiteral(" ms"))});
    html += Row({QStringLiteral("各车牌颜色"), ColorCountsHtml(s)});
    html += QStringLiteral("</table>\n<p>");
    const auto chart = [&](const QImage& image, const QString& name) {
        return image.isNull()
                   ? QString()
                   : ImageTag(embed ? QStringLiteral("data:image/png;base64,") + PngBytes(image)
                                    : QStringLiteral("chart:") + name,
                              qRound(image.width() / image.devicePixelRatio()));
    };
    html += chart(charts.confidence, QStringLiteral("confidence"));
    html += QStringLiteral("</p>\n<p>") + chart(charts.colors, QStringLiteral("colors")) +
            QStringLiteral("</p>\n");
    return html;
}

QString WrongReadsHeading(const ReportContent& content) {
    QString html = QStringLiteral("<h2>错误识别（%1）</h2>\n").arg(content.wrongReads.size());
    if (content.wrongReads.empty()) {
        html += QStringLiteral("<p>没有错误识别。</p>\n");
    }
    return html;
}

QString WrongReadsTableStart() {
    return QStringLiteral(
               "<table class=\"wrong\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\">\n") +
           Row({QStringLiteral("记录号、时间"), QStringLiteral("识别车牌 → 真实车牌"),
                QStringLiteral("置信度"), QStringLiteral("场景图片"), QStringLiteral("车牌图片")},
               QStringLiteral("th"));
}

QString WrongReadRow(const JournalRow& r, const ReportPicture& scene, const ReportPicture& plate,
                     std::size_t index, bool embed) {
    return Row({QString::number(r.id) + QStringLiteral("<br/>") + TimeText(r.timeMs),
                Text(r.plate) + QStringLiteral("<br/>→ ") + TruthText(r),
                ConfidenceText(r.confidence),
                PictureCell(scene, QStringLiteral("pic:scene%1").arg(index), embed, 200),
                PictureCell(plate, QStringLiteral("pic:plate%1").arg(index), embed, 100)});
}

QString ReadsHeading(const ReportContent& content) {
    return QStringLiteral("<h2>全部识别记录（%1）</h2>\n").arg(content.rows.size());
}

QString ReadsTableStart() {
    return QStringLiteral(
               "<table class=\"reads\" cellspacing=\"0\" cellpadding=\"2\" border=\"1\">\n") +
           Row({QStringLiteral("记录号"), QStringLiteral("时间"), QStringLiteral("车牌"),
                QStringLiteral("颜色"), QStringLiteral("置信度"), QStringLiteral("触发响应"),
                QStringLiteral("判定"), QStringLiteral("更正/真实车牌")},
               QStringLiteral("th"));
}

QString ReadRow(const JournalRow& r) {
    const bool wrong = IsWrongRead(r);
    QString html = wrong ? QStringLiteral("<tr class=\"wrong\">") : QStringLiteral("<tr>");
    for (const QString& cell :
         {QString::number(r.id), TimeText(r.timeMs), Text(r.plate), Text(r.plateColor),
          ConfidenceText(r.confidence),
          r.retriggerMs ? QStringLiteral("%1 ms").arg(*r.retriggerMs) : QString(),
          wrong ? QStringLiteral("错误") : QStringLiteral("正确"), TruthText(r)}) {
        html += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
    }
    return html + QStringLiteral("</tr>\n");
}

const QString TableEnd = QStringLiteral("</table>\n");

// The PDF's pages. Each piece of the report is a document of its own, laid out for the PDF's
// resolution and drawn from a new page on: a page is never laid out twice and no document
// holds more than a few pages.
class PdfPages {
public:
    PdfPages(QPdfWriter& writer, const std::function<void()>& checkStop)
        : writer_(writer), checkStop_(checkStop), page_(writer.width(), writer.height()) {}

    // Draws a piece given as HTML, with the images it names.
    void Draw(const QString& html, const std::vector<std::pair<QString, QImage>>& images = {}) {
        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer_);
        document.setDefaultStyleSheet(StyleSheet());
        for (const auto& [name, image] : images) {
            document.addResource(QTextDocument::ImageResource, QUrl(name), image);
        }
        document.setHtml(html);
        QTextFrameFormat frame = document.rootFrame()->frameFormat();
        frame.setMargin(DocumentMargin);
        document.rootFrame()->setFrameFormat(frame);
        document.setPageSize(page_);
        Begin();
        const int pages = document.pageCount();
        for (int page = 0; page < pages; ++page) {
            NewPage();
            const QRectF view(0, page * page_.height(), page_.width(), page_.height());
            painter_.save();
            painter_.translate(0, -view.top());
            document.drawContents(&painter_, view);
            painter_.restore();
        }
    }

    // The table of every read, drawn straight on the pages, its header again on each page.
    // Laying out a rich-text document per page cost most of a large report's time; these rows
    // are plain texts in fixed columns, so they are measured and drawn directly.
    void DrawReads(const std::vector<JournalRow>& rows, const QString& heading) {
        Begin();
        const qreal margin = DocumentMargin * PdfResolution / 96.0;
        const qreal width = page_.width() - 2 * margin;
        const qreal bottom = page_.height() - margin;
        QFont body(QStringLiteral("sans-serif"));
        body.setPointSizeF(9);
        QFont title = body;
        title.setPointSizeF(14);
        title.setBold(true);
        const QFontMetricsF metrics(body, &writer_);
        const qreal padding = 2 * PdfResolution / 96.0 + 2;
        static constexpr qreal Shares[] = {0.08, 0.22, 0.14, 0.07, 0.08, 0.10, 0.06, 0.25};
        const QStringList header = {QStringLiteral("记录号"), QStringLiteral("时间"),
                                    QStringLiteral("车牌"),   QStringLiteral("颜色"),
                                    QStringLiteral("置信度"), QStringLiteral("触发响应"),
                                    QStringLiteral("判定"),   QStringLiteral("更正/真实车牌")};
        const auto cellHeight = [&](const QString& text, qreal cellWidth) {
            const qreal room = cellWidth - 2 * padding;
            if (metrics.horizontalAdvance(text) <= room) {
                return metrics.height();
            }
            return metrics
                .boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWrapAnywhere | Qt::AlignLeft, text)
                .height();
        };
        const auto drawRow = [&](qreal top, const QStringList& cells, qreal height,
                                 const QColor& ink, const QColor& fill) {
            qreal left = margin;
            for (int i = 0; i < cells.size(); ++i) {
                const QRectF cell(left, top, width * Shares[i], height);
                if (fill.isValid()) {
                    painter_.fillRect(cell, fill);
                }
                painter_.setPen(QColor(0x99, 0x99, 0x99));
                painter_.drawRect(cell);
                painter_.setPen(ink);
                painter_.drawText(cell.adjusted(padding, padding, -padding, -padding),
                                  Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, cells[i]);
                left += cell.width();
            }
        };
        const auto rowHeight = [&](const QStringList& cells) {
            qreal height = metrics.height();
            for (int i = 0; i < cells.size(); ++i) {
                height = std::max(height, cellHeight(cells[i], width * Shares[i]));
            }
            return height + 2 * padding;
        };
        const qreal headerHeight = rowHeight(header);
        const auto startPage = [&](qreal top) {
            painter_.setFont(body);
            drawRow(top, header, headerHeight, Qt::black, QColor(0xe8, 0xee, 0xf6));
            return top + headerHeight;
        };

        NewPage();
        painter_.setFont(title);
        const QFontMetricsF titleMetrics(title, &writer_);
        painter_.setPen(Qt::black);
        painter_.drawText(QPointF(margin, margin + titleMetrics.ascent()), heading);
        qreal y = startPage(margin + titleMetrics.height() * 1.5);
        for (const JournalRow& r : rows) {
            const bool wrong = IsWrongRead(r);
            QString truth =
                r.correctedPlate ? QString::fromStdString(*r.correctedPlate) : QString();
            if (r.truePlate && (!r.correctedPlate || *r.truePlate != *r.correctedPlate)) {
                truth += (truth.isEmpty() ? QString() : QStringLiteral(" / ")) +
                         QString::fromStdString(*r.truePlate);
            }
            const QStringList cells = {QString::number(r.id),
                                       TimeText(r.timeMs),
                                       QString::fromStdString(r.plate),
                                       QString::fromStdString(r.plateColor),
                                       ConfidenceText(r.confidence),
                                       r.retriggerMs ? QStringLiteral("%1 ms").arg(*r.retriggerMs)
                                                     : QString(),
                                       wrong ? QStringLiteral("错误") : QStringLiteral("正确"),
                                       truth};
            // A read taller than a page is cut at the page's end rather than never drawn.
            const qreal height = std::min(rowHeight(cells), bottom - margin - headerHeight);
            if (y + height > bottom) {
                NewPage();
                y = startPage(margin);
            }
            drawRow(y, cells, height, wrong ? QColor(0xb0, 0, 0) : QColor(Qt::black), QColor());
            y += height;
        }
    }

    void Begin() {
        if (!painter_.isActive() && !painter_.begin(&writer_)) {
            throw ReportError("cannot draw the PDF");
        }
    }

    // Asks whether to stop, then goes on to a fresh page.
    void NewPage() {
        checkStop_();
        if (started_) {
            writer_.newPage();
        }
        started_ = true;
    }

    void Finish() {
        if (painter_.isActive()) {
            painter_.end();
        }
    }

private:
    QPdfWriter& writer_;
    const std::function<void()>& checkStop_;
    QSizeF page_;
    QPainter painter_;
    bool started_ = false;
};

} // namespace

QString DescribeFilter(const JournalFilter& filter) {
    QStringList parts;
    if (filter.fromMs || filter.toMs) {
        parts << QStringLiteral("时间 %1 至 %2")
                     .arg(filter.fromMs ? TimeText(*filter.fromMs) : QStringLiteral("开始"),
                          filter.toMs ? TimeText(*filter.toMs) : QStringLiteral("现在"));
    }
    if (!filter.plateText.empty()) {
        parts << QStringLiteral("车牌含“%1”").arg(QString::fromStdString(filter.plateText));
    }
    return parts.join(QStringLiteral("，"));
}

ReportContent GatherReport(JournalReader& reader, const JournalFilter& filter,
                           const ReportProgress& progress) {
    ReportContent content;
    content.journalPath = QString::fromStdString(reader.path());
    content.picturesFolder = PicturesFolderOf(reader.path());
    content.lane = QString::fromStdString(reader.Meta("lane"));
    content.filterText = DescribeFilter(filter);
    StatisticsBuilder builder;
    std::set<std::string> cameras;
    bool stopped = false;
    reader.ForEach(filter, [&](const JournalRow& row) {
        builder.Add(row);
        cameras.insert(row.camera);
        content.rows.push_back(row);
        if (IsWrongRead(row)) {
            content.wrongReads.push_back(row);
        }
        stopped = progress && !progress(static_cast<std::int64_t>(content.rows.size()));
        return !stopped;
    });
    if (stopped) {
        throw ReportCancelled();
    }
    content.stats = builder.Finish();
    for (const std::string& camera : cameras) {
        content.cameras << QString::fromStdString(camera);
    }
    return content;
}

ReportCharts RenderReportCharts(const JournalStatistics& stats) {
    return {RenderChart(MakeConfidenceChart(stats), ChartSize),
            RenderChart(MakeColorChart(stats), ChartSize)};
}

ReportFiles ReportFileNames(const QString& base) {
    QString stem = base;
    for (const QString& ending : {QStringLiteral(".html"), QStringLiteral(".pdf")}) {
        if (stem.endsWith(ending, Qt::CaseInsensitive)) {
            stem.chop(ending.size());
        }
    }
    return {stem + QStringLiteral(".html"), stem + QStringLiteral(".pdf")};
}

ReportFiles WriteReport(const ReportContent& content, const ReportCharts& charts,
                        const QString& base, const ReportStop& stop) {
    const ReportFiles files = ReportFileNames(base);
    const auto fail = [](const QString& path, const QString& reason) {
        throw ReportError(QStringLiteral("无法写入报告 %1：%2").arg(path, reason).toStdString());
    };
    // An uncommitted QSaveFile leaves nothing behind: a report stopped before both files are
    // committed leaves neither.
    const std::function<void()> checkStop = [&stop] {
        if (stop && stop()) {
            throw ReportCancelled();
        }
    };

    checkStop();
    QSaveFile html(files.html);
    if (!html.open(QIODevice::WriteOnly)) {
        fail(files.html, html.errorString());
    }
    // The HTML file stands alone: it is kept when only the PDF cannot be written.
    QSaveFile pdf(files.pdf);
    const bool pdfOpen = pdf.open(QIODevice::WriteOnly);
    std::optional<QPdfWriter> writer;
    std::optional<PdfPages> pages;
    if (pdfOpen) {
        writer.emplace(&pdf);
        writer->setTitle(QStringLiteral("车牌识别报告"));
        writer->setCreator(QStringLiteral("Parklane"));
        writer->setPageSize(QPageSize(QPageSize::A4));
        // Each document keeps margins of its own (2 cm).
        writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer->setResolution(PdfResolution);
        pages.emplace(*writer, checkStop);
    }
    const auto writeHtml = [&](const QString& text) {
        if (html.write(text.toUtf8()) < 0) {
            fail(files.html, html.errorString());
        }
    };

    // The summary, statistics and charts: one document of the PDF.
    writeHtml(HtmlStart(true) + SummaryHtml(content, charts, true));
    if (pages) {
        pages->Draw(HtmlStart(false) + SummaryHtml(content, charts, false) + HtmlEnd,
                    {{QStringLiteral("chart:confidence"), charts.confidence},
                     {QStringLiteral("chart:colors"), charts.colors}});
    }
    checkStop();

    // The wrong reads with their pictures, a few at a time: each picture is read once for both
    // files and let go of after its piece.
    PictureSource pictures(content.picturesFolder);
    writeHtml(WrongReadsHeading(content));
    if (!content.wrongReads.empty()) {
        writeHtml(WrongReadsTableStart());
    } else if (pages) {
        pages->Draw(HtmlStart(false) + WrongReadsHeading(content) + HtmlEnd);
    }
    for (std::size_t first = 0, end = 0; first < content.wrongReads.size(); first = end) {
        checkStop();
        std::size_t pictured = 0;
        for (end = first; end < content.wrongReads.size() && end - first < WrongReadsPerPiece &&
                          pictured < PicturedWrongReadsPerPiece;
             ++end) {
            const JournalRow& r = content.wrongReads[end];
            pictured += r.scenePicture.empty() && r.platePicture.empty() ? 0 : 1;
        }
        QString htmlPiece;
        QString pdfPiece = HtmlStart(false) +
                           (first == 0 ? WrongReadsHeading(content) : QString()) +
                           WrongReadsTableStart();
        std::vector<std::pair<QString, QImage>> images;
        for (std::size_t i = first; i < end; ++i) {
            const JournalRow& r = content.wrongReads[i];
            const ReportPicture scene = pictures.Get(r.scenePicture, ScenePictureSize);
            const ReportPicture plate = pictures.Get(r.platePicture, PlatePictureSize);
            htmlPiece += WrongReadRow(r, scene, plate, i, true);
            pdfPiece += WrongReadRow(r, scene, plate, i, false);
            images.emplace_back(QStringLiteral("pic:scene%1").arg(i), scene.image);
            images.emplace_back(QStringLiteral("pic:plate%1").arg(i), plate.image);
        }
        writeHtml(htmlPiece);
        if (pages) {
            pages->Draw(pdfPiece + TableEnd + HtmlEnd, images);
        }
    }
    if (!content.wrongReads.empty()) {
        writeHtml(TableEnd);
    }

    // Every read: the HTML file a thousand rows at a time, the PDF a page at a time, each page
    // with the table's header.
    writeHtml(ReadsHeading(content) + ReadsTableStart());
    for (std::size_t first = 0; first < content.rows.size(); first += HtmlRowsPerPiece) {
        checkStop();
        const std::size_t end = std::min(first + HtmlRowsPerPiece, content.rows.size());
        QString piece;
        for (std::size_t i = first; i < end; ++i) {
            piece += ReadRow(content.rows[i]);
        }
        writeHtml(piece);
    }
    writeHtml(TableEnd + HtmlEnd);
    if (pages) {
        pages->DrawReads(content.rows,
                         QStringLiteral("全部识别记录（%1）").arg(content.rows.size()));
        pages->Finish();
    }

    checkStop();
    if (!pdfOpen) {
        if (!html.commit()) {
            fail(files.html, html.errorString());
        }
        fail(files.pdf, pdf.errorString());
    }
    writer.reset();
    if (!html.commit()) {
        fail(files.html, html.errorString());
    }
    if (!pdf.commit()) {
        fail(files.pdf, pdf.errorString());
    }
    return files;
}

} // namespace parklane::journal
