// The handover report as HTML and PDF, written piece by piece: the HTML file a group of rows at
// a time, the PDF a page at a time, so that a report of any size neither waits long for a
// cancel nor holds more than a page of layout.
#include "journal/ui/JournalReport.h"

#include "camera/jpeg/JpegImage.h"
#include "journal/ui/JournalCharts.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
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
// The two charts stand side by side on the first page: drawn at a size where their labels fit,
// and shown narrower, their texts smaller in step.
constexpr QSize ChartSize(420, 320);
constexpr int ChartShownWidth = 310;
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
// A picture in a table of the PDF is at most this tall (45 mm), so that a page holds several rows.
constexpr qreal MaxPictureHeight = 45 / 25.4 * PdfResolution;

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
            picture.missing = QCoreApplication::translate("JournalReport", "图片名无效");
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

// Why a read's picture is not shown.
QString MissingPictureText(const ReportPicture& picture) {
    return picture.missing.isEmpty()
               ? QCoreApplication::translate("JournalReport", "（无图片）")
               : QCoreApplication::translate("JournalReport", "（图片无法读取：%1）")
                     .arg(picture.missing);
}

// A picture of a wrong read as the HTML file holds it, within its bytes.
QString PictureCell(const ReportPicture& picture, int width) {
    if (picture.image.isNull()) {
        return MissingPictureText(picture).toHtmlEscaped();
    }
    return ImageTag(QStringLiteral("data:image/jpeg;base64,") +
                        QString::fromLatin1(picture.jpeg.toBase64()),
                    std::min(width, picture.image.width()));
}

QString Row(const QStringList& cells, const QString& tag = QStringLiteral("td")) {
    QString html = QStringLiteral("<tr>");
    for (const QString& cell : cells) {
        html += QStringLiteral("<%1>%2</%1>").arg(tag, cell);
    }
    return html + QStringLiteral("</tr>\n");
}

// The plate the operator typed, and the rehearsal's known plate when it differs.
QString PlainTruth(const JournalRow& r) {
    QString truth = r.correctedPlate ? QString::fromStdString(*r.correctedPlate) : QString();
    if (r.truePlate && (!r.correctedPlate || *r.truePlate != *r.correctedPlate)) {
        truth += (truth.isEmpty() ? QString() : QStringLiteral(" / ")) +
                 QString::fromStdString(*r.truePlate);
    }
    return truth;
}

QString TruthText(const JournalRow& r) {
    return PlainTruth(r).toHtmlEscaped();
}

QString Optional(const std::optional<double>& value, int decimals, const QString& unit = {}) {
    return value ? Number(*value, decimals) + unit : QStringLiteral("—");
}

QString StyleSheet() {
    return QStringLiteral(
        "th { background-color: #e8eef6; } tr.wrong td { color: #b00000; } "
        ".headline { font-size: 13pt; } .note { color: #555555; font-size: 8pt; }");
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
                          "img { max-width: 100%; height: auto; }\n"
                          ".swatch { display: inline-block; width: 1.6em; height: 0.9em; "
                          "border: 1px solid #555; vertical-align: middle; }\n"
                          ".headline { font-size: 13pt; }\n"
                          ".note { color: #555; font-size: 9pt; }\n"
                          "</style></head><body>\n");
}

const QString HtmlEnd = QStringLiteral("</body></html>\n");

// What the reads come to, in one sentence for the customer.
QString Headline(const JournalStatistics& s) {
    if (s.reads == 0) {
        return QCoreApplication::translate("JournalReport", "这段时间没有识别记录。");
    }
    QString text =
        QCoreApplication::translate("JournalReport", "共识别 <b>%1</b> 次，其中错误 <b>%2</b> 次")
            .arg(s.reads)
            .arg(s.wrongReads);
    if (s.accuracy) {
        text += QCoreApplication::translate("JournalReport", "，识别准确率 <b>%1 %</b>")
                    .arg(Number(*s.accuracy * 100, 1));
    }
    return text + QCoreApplication::translate("JournalReport", "。");
}

QString Filled(const QString& text) {
    return text.trimmed().isEmpty() ? QCoreApplication::translate("JournalReport", "（未填写）")
                                    : text.toHtmlEscaped();
}

// The first page: the title, one sentence of what the reads come to, who and where, the
// statistics and the two charts side by side. Where the journal lies comes last, in small print.
QString SummaryHtml(const ReportContent& content, const ReportCharts& charts, bool embed) {
    const JournalStatistics& s = content.stats;
    QString html = QCoreApplication::translate(
                       "JournalReport", "<h1>车牌识别报告</h1>\n<p class=\"headline\">%1</p>\n")
                       .arg(Headline(s));
    const QString period =
        s.firstMs ? TimeText(*s.firstMs) + QCoreApplication::translate("JournalReport", " 至 ") +
                        TimeText(*s.lastMs)
                  : QCoreApplication::translate("JournalReport", "（无识别记录）");
    html += QStringLiteral(
        "<table class=\"summary\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\">\n");
    html += Row({QCoreApplication::translate("JournalReport", "车道"), Filled(content.lane)});
    html +=
        Row({QCoreApplication::translate("JournalReport", "安装人员"), Filled(content.installer)});
    html += Row(
        {QCoreApplication::translate("JournalReport", "相机地址"),
         content.cameras.join(QCoreApplication::translate("JournalReport", "，")).toHtmlEscaped()});
    html += Row({QCoreApplication::translate("JournalReport", "时段"), period});
    html +=
        Row({QCoreApplication::translate("JournalReport", "范围"),
             content.filterText.isEmpty() ? QCoreApplication::translate("JournalReport", "全部记录")
                                          : content.filterText.toHtmlEscaped()});
    html += Row({QCoreApplication::translate("JournalReport", "生成时间"),
                 TimeText(QDateTime::currentMSecsSinceEpoch())});
    html += QCoreApplication::translate("JournalReport", "</table>\n<h2>统计</h2>\n");
    html += QStringLiteral(
        "<table class=\"stats\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\">\n");
    html +=
        Row({QCoreApplication::translate("JournalReport", "识别次数"), QString::number(s.reads)});
    html += Row(
        {QCoreApplication::translate("JournalReport", "错误识别"), QString::number(s.wrongReads)});
    html += Row(
        {QCoreApplication::translate("JournalReport", "识别准确率"),
         s.accuracy ? Number(*s.accuracy * 100, 1) + QStringLiteral(" %") : QStringLiteral("—")});
    html +=
        Row({QCoreApplication::translate("JournalReport", "每小时识别次数"), ReadsPerHourText(s)});
    html += Row({QCoreApplication::translate("JournalReport", "手动触发响应（次数）"),
                 QString::number(s.retriggers)});
    html += Row({QCoreApplication::translate("JournalReport", "手动触发响应时间中位数"),
                 Optional(s.retriggerMedianMs, 0, QStringLiteral(" ms"))});
    html += Row({QCoreApplication::translate("JournalReport", "手动触发响应时间 95% 分位"),
                 Optional(s.retriggerP95Ms, 0, QStringLiteral(" ms"))});
    html += Row({QCoreApplication::translate("JournalReport", "各车牌颜色"), ColorCountsHtml(s)});
    html += QStringLiteral("</table>\n");
    if (content.namedLanes) {
        html += QStringLiteral("<h2>%1</h2>\n")
                    .arg(QCoreApplication::translate("JournalReport", "各车道")) +
                LaneStatisticsHtml(s, content.lanes);
    }
    html += QStringLiteral("<p class=\"note\">每小时识别次数只在记录跨越至少 1 小时时给出，"
                           "不足 1 小时标为“样本不足”。</p>\n<p>");
    const auto chart = [&](const QImage& image, const QString& name) {
        return image.isNull()
                   ? QString()
                   : ImageTag(embed ? QStringLiteral("data:image/png;base64,") + PngBytes(image)
                                    : QStringLiteral("chart:") + name,
                              ChartShownWidth);
    };
    html += chart(charts.confidence, QStringLiteral("confidence")) + QStringLiteral(" ") +
            chart(charts.colors, QStringLiteral("colors")) + QStringLiteral("</p>\n");
    html += QCoreApplication::translate("JournalReport", "<p class=\"note\">车牌记录：%1</p>\n")
                .arg(content.journalPath.toHtmlEscaped());
    return html;
}

QString WrongReadsHeading(const ReportContent& content) {
    QString html = QCoreApplication::translate("JournalReport", "<h2>错误识别（%1）</h2>\n")
                       .arg(content.wrongReads.size());
    if (content.wrongReads.empty()) {
        html += QCoreApplication::translate("JournalReport", "<p>没有错误识别。</p>\n");
    }
    return html;
}

QString WrongReadsTableStart() {
    return QStringLiteral(
               "<table class=\"wrong\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\">\n") +
           Row({QCoreApplication::translate("JournalReport", "记录号、时间"),
                QCoreApplication::translate("JournalReport", "识别车牌 → 真实车牌"),
                QCoreApplication::translate("JournalReport", "置信度"),
                QCoreApplication::translate("JournalReport", "场景图片"),
                QCoreApplication::translate("JournalReport", "车牌图片")},
               QStringLiteral("th"));
}

// A wrong read's number and time, and in a site's report its lane, one per line.
QString WrongReadPlace(const JournalRow& r, bool namedLanes, const QString& lineBreak) {
    QString text = QString::number(r.id) + lineBreak + TimeText(r.timeMs);
    if (namedLanes) {
        text += lineBreak + LaneName(r.lane);
    }
    return text;
}

QString WrongReadRow(const JournalRow& r, const ReportPicture& scene, const ReportPicture& plate,
                     bool namedLanes) {
    return Row({WrongReadPlace(r, namedLanes, QStringLiteral("\n"))
                    .toHtmlEscaped()
                    .replace(QLatin1Char('\n'), QStringLiteral("<br/>")),
                Text(r.plate) + QStringLiteral("<br/>→ ") + TruthText(r),
                ConfidenceText(r.confidence), PictureCell(scene, 200), PictureCell(plate, 100)});
}

QString ReadsHeading(const ReportContent& content) {
    return QCoreApplication::translate("JournalReport", "<h2>全部识别记录（%1）</h2>\n")
        .arg(content.rows.size());
}

// The reads table's column titles; a site's report has the lane after the time.
QStringList ReadsColumns(bool namedLanes) {
    QStringList columns = {QCoreApplication::translate("JournalReport", "记录号"),
                           QCoreApplication::translate("JournalReport", "时间"),
                           QCoreApplication::translate("JournalReport", "车牌"),
                           QCoreApplication::translate("JournalReport", "颜色"),
                           QCoreApplication::translate("JournalReport", "置信度"),
                           QCoreApplication::translate("JournalReport", "触发响应"),
                           QCoreApplication::translate("JournalReport", "判定"),
                           QCoreApplication::translate("JournalReport", "更正/真实车牌")};
    if (namedLanes) {
        columns.insert(2, QCoreApplication::translate("JournalReport", "车道"));
    }
    return columns;
}

QString ReadsTableStart(bool namedLanes) {
    return QStringLiteral(
               "<table class=\"reads\" cellspacing=\"0\" cellpadding=\"2\" border=\"1\">\n") +
           Row(ReadsColumns(namedLanes), QStringLiteral("th"));
}

// A plate colour as the HTML file shows it: a box in the plate's colour before the camera's text.
QString ColorCell(const std::string& color) {
    const QColor fill = PlateColorFill(color);
    return fill.isValid() ? QStringLiteral("<span class=\"swatch\" style=\"background: %1\">"
                                           "</span> %2")
                                .arg(fill.name(), Text(color))
                          : Text(color);
}

QString ReadRow(const JournalRow& r, bool namedLanes) {
    const bool wrong = IsWrongRead(r);
    QString html = wrong ? QStringLiteral("<tr class=\"wrong\">") : QStringLiteral("<tr>");
    QStringList cells = {QString::number(r.id),
                         TimeText(r.timeMs),
                         Text(r.plate),
                         ColorCell(r.plateColor),
                         ConfidenceText(r.confidence),
                         r.retriggerMs ? QStringLiteral("%1 ms").arg(*r.retriggerMs) : QString(),
                         wrong ? QCoreApplication::translate("JournalReport", "错误")
                               : QCoreApplication::translate("JournalReport", "正确"),
                         TruthText(r)};
    if (namedLanes) {
        cells.insert(2, LaneName(r.lane).toHtmlEscaped());
    }
    for (const QString& cell : cells) {
        html += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
    }
    return html + QStringLiteral("</tr>\n");
}

const QString TableEnd = QStringLiteral("</table>\n");

// A cell of a table drawn on the PDF's pages: a text, or a picture, with a plate colour's box
// before the text when it names one.
struct PdfCell {
    QString text;
    QImage image;
    QColor swatch;
};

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

    // A table drawn straight on the pages, its heading first on a new page and its header
    // again on each page. A row is never split: one that does not fit goes to the next page
    // whole (only a row taller than a page is cut at its end). Pictures keep their aspect ratio.
    // Laying out a rich-text document per page cost most of a large report's time, and its
    // tables split rows across pages; these rows are measured and drawn directly.
    void StartTable(const QString& heading, std::vector<qreal> shares, const QStringList& header) {
        Begin();
        margin_ = DocumentMargin * PdfResolution / 96.0;
        width_ = page_.width() - 2 * margin_;
        bottom_ = page_.height() - margin_;
        body_ = QFont(QStringLiteral("sans-serif"));
        body_.setPointSizeF(9);
        shares_ = std::move(shares);
        header_.clear();
        for (const QString& text : header) {
            header_.push_back({text, {}, {}});
        }
        metrics_.emplace(body_, &writer_);
        headerHeight_ = RowHeight(header_);
        QFont title = body_;
        title.setPointSizeF(14);
        title.setBold(true);
        NewPage();
        painter_.setFont(title);
        const QFontMetricsF titleMetrics(title, &writer_);
        painter_.setPen(Qt::black);
        painter_.drawText(QPointF(margin_, margin_ + titleMetrics.ascent()), heading);
        y_ = StartPage(margin_ + titleMetrics.height() * 1.5);
    }

    void AddRow(const std::vector<PdfCell>& cells, const QColor& ink) {
        const qreal height = std::min(RowHeight(cells), bottom_ - margin_ - headerHeight_);
        if (y_ + height > bottom_) {
            NewPage();
            y_ = StartPage(margin_);
        }
        DrawRow(y_, cells, height, ink, QColor());
        y_ += height;
    }

    void Begin() {
        if (!painter_.isActive() && !painter_.begin(&writer_)) {
            throw ReportError("cannot draw the PDF");
        }
    }

    // Asks whether to stop, then goes on to a fresh page, numbered at its foot.
    void NewPage() {
        checkStop_();
        if (started_) {
            writer_.newPage();
        }
        started_ = true;
        ++number_;
        QFont small(QStringLiteral("sans-serif"));
        small.setPointSizeF(8);
        painter_.save();
        painter_.setFont(small);
        painter_.setPen(QColor(0x55, 0x55, 0x55));
        const qreal margin = DocumentMargin * PdfResolution / 96.0;
        painter_.drawText(QRectF(0, page_.height() - margin * 0.75, page_.width(), margin / 2),
                          Qt::AlignCenter,
                          QCoreApplication::translate("JournalReport", "第 %1 页").arg(number_));
        painter_.restore();
    }

    void Finish() {
        if (painter_.isActive()) {
            painter_.end();
        }
    }

private:
    qreal Padding() const { return 2 * PdfResolution / 96.0 + 2; }

    // The size a picture is drawn at in a cell of the given width: as wide as the cell allows
    // and at most MaxPictureHeight tall, in its own proportions.
    QSizeF PictureSize(const QImage& image, qreal cellWidth) const {
        const QSizeF room(cellWidth - 2 * Padding(), MaxPictureHeight);
        return QSizeF(image.size()).scaled(room, Qt::KeepAspectRatio);
    }

    qreal SwatchWidth(const QFontMetricsF& metrics) const { return metrics.height() * 1.6; }

    qreal CellHeight(const PdfCell& cell, qreal cellWidth) const {
        if (!cell.image.isNull()) {
            return PictureSize(cell.image, cellWidth).height();
        }
        const QFontMetricsF& metrics = *metrics_;
        qreal room = cellWidth - 2 * Padding();
        if (cell.swatch.isValid()) {
            room -= SwatchWidth(metrics) + Padding();
        }
        if (!cell.text.contains(QLatin1Char('\n')) &&
            metrics.horizontalAdvance(cell.text) <= room) {
            return metrics.height();
        }
        return metrics
            .boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWrapAnywhere | Qt::AlignLeft, cell.text)
            .height();
    }

    qreal RowHeight(const std::vector<PdfCell>& cells) const {
        qreal height = metrics_->height();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            height = std::max(height, CellHeight(cells[i], width_ * shares_[i]));
        }
        return height + 2 * Padding();
    }

    void DrawRow(qreal top, const std::vector<PdfCell>& cells, qreal height, const QColor& ink,
                 const QColor& fill) {
        const qreal padding = Padding();
        const QFontMetricsF& metrics = *metrics_;
        painter_.setFont(body_);
        qreal left = margin_;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const PdfCell& cell = cells[i];
            const QRectF box(left, top, width_ * shares_[i], height);
            if (fill.isValid()) {
                painter_.fillRect(box, fill);
            }
            painter_.setPen(QColor(0x99, 0x99, 0x99));
            painter_.drawRect(box);
            QRectF inside = box.adjusted(padding, padding, -padding, -padding);
            if (!cell.image.isNull()) {
                const QSizeF size = PictureSize(cell.image, box.width());
                painter_.drawImage(QRectF(inside.topLeft(), size), cell.image);
            } else {
                if (cell.swatch.isValid()) {
                    const QRectF swatch(inside.left(), inside.top() + metrics.height() * 0.1,
                                        SwatchWidth(metrics), metrics.height() * 0.8);
                    painter_.fillRect(swatch, cell.swatch);
                    painter_.setPen(QColor(0x55, 0x55, 0x55));
                    painter_.drawRect(swatch);
                    inside.setLeft(swatch.right() + padding);
                }
                painter_.setPen(ink);
                painter_.drawText(inside, Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop,
                                  cell.text);
            }
            left += box.width();
        }
    }

    qreal StartPage(qreal top) {
        DrawRow(top, header_, headerHeight_, Qt::black, QColor(0xe8, 0xee, 0xf6));
        return top + headerHeight_;
    }

    QPdfWriter& writer_;
    const std::function<void()>& checkStop_;
    QSizeF page_;
    QPainter painter_;
    bool started_ = false;
    int number_ = 0; // pages begun
    // The table being drawn.
    QFont body_;
    std::vector<qreal> shares_;
    std::vector<PdfCell> header_;
    std::optional<QFontMetricsF> metrics_; // of body_ on the PDF
    qreal headerHeight_ = 0;
    qreal margin_ = 0;
    qreal width_ = 0;
    qreal bottom_ = 0;
    qreal y_ = 0;
};

} // namespace

QString DescribeFilter(const JournalFilter& filter) {
    QStringList parts;
    if (filter.fromMs || filter.toMs) {
        parts << QCoreApplication::translate("JournalReport", "时间 %1 至 %2")
                     .arg(filter.fromMs ? TimeText(*filter.fromMs)
                                        : QCoreApplication::translate("JournalReport", "开始"),
                          filter.toMs ? TimeText(*filter.toMs)
                                      : QCoreApplication::translate("JournalReport", "现在"));
    }
    if (!filter.plateText.empty()) {
        parts << QCoreApplication::translate("JournalReport", "车牌含“%1”")
                     .arg(QString::fromStdString(filter.plateText));
    }
    return parts.join(QCoreApplication::translate("JournalReport", "，"));
}

ReportContent GatherReport(JournalReader& reader, const JournalFilter& filter,
                           const ReportProgress& progress, const ReportDetails& details) {
    ReportContent content;
    content.journalPath = QString::fromStdString(reader.path());
    content.picturesFolder = PicturesFolderOf(reader.path());
    content.lane = details.lane.trimmed().isEmpty() ? QString::fromStdString(reader.Meta("lane"))
                                                    : details.lane.trimmed();
    content.installer = details.installer.trimmed();
    content.filterText = DescribeFilter(filter);
    SiteStatisticsBuilder builder;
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
    SiteStatistics stats = builder.Finish();
    content.stats = std::move(stats.site);
    content.lanes = std::move(stats.lanes);
    content.namedLanes = HasNamedLanes(content.lanes);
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
        throw ReportError(QCoreApplication::translate("JournalReport", "无法写入报告 %1：%2")
                              .arg(path, reason)
                              .toStdString());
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
        writer->setTitle(QCoreApplication::translate("JournalReport", "车牌识别报告"));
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
        if (pages) {
            pages->StartTable(QCoreApplication::translate("JournalReport", "错误识别（%1）")
                                  .arg(content.wrongReads.size()),
                              {0.17, 0.20, 0.09, 0.36, 0.18},
                              {QCoreApplication::translate("JournalReport", "记录号、时间"),
                               QCoreApplication::translate("JournalReport", "识别车牌 → 真实车牌"),
                               QCoreApplication::translate("JournalReport", "置信度"),
                               QCoreApplication::translate("JournalReport", "场景图片"),
                               QCoreApplication::translate("JournalReport", "车牌图片")});
        }
    } else if (pages) {
        pages->Draw(HtmlStart(false) + WrongReadsHeading(content) + HtmlEnd);
    }
    const auto pictureCell = [](const ReportPicture& picture) {
        return picture.image.isNull() ? PdfCell{MissingPictureText(picture), {}, {}}
                                      : PdfCell{{}, picture.image, {}};
    };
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
        for (std::size_t i = first; i < end; ++i) {
            const JournalRow& r = content.wrongReads[i];
            const ReportPicture scene = pictures.Get(r.scenePicture, ScenePictureSize);
            const ReportPicture plate = pictures.Get(r.platePicture, PlatePictureSize);
            htmlPiece += WrongReadRow(r, scene, plate, content.namedLanes);
            if (pages) {
                pages->AddRow(
                    {{WrongReadPlace(r, content.namedLanes, QStringLiteral("\n"))
                          .replace(QLatin1Char(' '), QLatin1Char('\n')),
                      {},
                      {}},
                     {QString::fromStdString(r.plate) + QStringLiteral("\n→ ") + PlainTruth(r),
                      {},
                      {}},
                     {ConfidenceText(r.confidence), {}, {}},
                     pictureCell(scene),
                     pictureCell(plate)},
                    QColor(0xb0, 0, 0));
            }
        }
        writeHtml(htmlPiece);
    }
    if (!content.wrongReads.empty()) {
        writeHtml(TableEnd);
    }

    // Every read: the HTML file a thousand rows at a time, the PDF a page at a time, each page
    // with the table's header.
    writeHtml(ReadsHeading(content) + ReadsTableStart(content.namedLanes));
    if (pages) {
        const QStringList columns = ReadsColumns(content.namedLanes);
        pages->StartTable(
            QCoreApplication::translate("JournalReport", "全部识别记录（%1）")
                .arg(content.rows.size()),
            content.namedLanes
                ? std::vector<qreal>{0.07, 0.19, 0.12, 0.12, 0.09, 0.08, 0.09, 0.06, 0.18}
                : std::vector<qreal>{0.08, 0.22, 0.14, 0.09, 0.08, 0.10, 0.06, 0.23},
            columns);
    }
    for (std::size_t first = 0; first < content.rows.size(); first += HtmlRowsPerPiece) {
        checkStop();
        const std::size_t end = std::min(first + HtmlRowsPerPiece, content.rows.size());
        QString piece;
        for (std::size_t i = first; i < end; ++i) {
            const JournalRow& r = content.rows[i];
            piece += ReadRow(r, content.namedLanes);
            if (pages) {
                const bool wrong = IsWrongRead(r);
                std::vector<PdfCell> cells = {
                    {QString::number(r.id), {}, {}},
                    {TimeText(r.timeMs), {}, {}},
                    {QString::fromStdString(r.plate), {}, {}},
                    {QString::fromStdString(r.plateColor), {}, PlateColorFill(r.plateColor)},
                    {ConfidenceText(r.confidence), {}, {}},
                    {r.retriggerMs ? QStringLiteral("%1 ms").arg(*r.retriggerMs) : QString(),
                     {},
                     {}},
                    {wrong ? QCoreApplication::translate("JournalReport", "错误")
                           : QCoreApplication::translate("JournalReport", "正确"),
                     {},
                     {}},
                    {PlainTruth(r), {}, {}}};
                if (content.namedLanes) {
                    cells.insert(cells.begin() + 2, {LaneName(r.lane), {}, {}});
                }
                pages->AddRow(cells, wrong ? QColor(0xb0, 0, 0) : QColor(Qt::black));
            }
        }
        writeHtml(piece);
    }
    writeHtml(TableEnd + HtmlEnd);
    if (pages) {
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
