// The handover report as HTML and PDF.
#include "JournalReport.h"

#include "JournalCharts.h"
#include "JpegImage.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include <cmath>
#include <set>

namespace parklane::journal {

namespace {

// Pictures of wrong reads are shown this large at most; the full pictures stay in the journal's
// pictures folder.
constexpr QSize ScenePictureSize(640, 360);
constexpr QSize PlatePictureSize(320, 100);
constexpr QSize ChartSize(600, 300);
constexpr int PictureQuality = 80;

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

ReportPicture LoadPicture(JournalReader& reader, const std::string& name, QSize box) {
    ReportPicture picture;
    if (name.empty()) {
        return picture;
    }
    const std::string path = reader.PicturePath(name);
    if (path.empty()) {
        picture.missing = QStringLiteral("图片名无效");
        return picture;
    }
    const JpegResult decoded = LoadJpegFile(QString::fromStdString(path), box);
    if (!decoded.ok()) {
        picture.missing = decoded.error;
        return picture;
    }
    picture.image = decoded.image.width() > box.width() || decoded.image.height() > box.height()
                        ? decoded.image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : decoded.image;
    picture.jpeg = EncodeJpeg(picture.image, PictureQuality);
    return picture;
}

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
            content.wrongReads.push_back({row,
                                          LoadPicture(reader, row.scenePicture, ScenePictureSize),
                                          LoadPicture(reader, row.platePicture, PlatePictureSize)});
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

QString ReportHtml(const ReportContent& content, const ReportCharts& charts, bool embed) {
    const JournalStatistics& s = content.stats;
    QString html;
    html +=
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"/>\n"
                       "<title>车牌识别报告</title>\n<style>\n"
                       "body { font-family: sans-serif; font-size: 10pt; }\n"
                       "table { border-collapse: collapse; }\n"
                       "th, td { border: 1px solid #999; padding: 2px 6px; text-align: left; }\n"
                       "th { background: #e8eef6; }\n"
                       "tr.wrong td { color: #b00000; }\n"
                       "</style></head><body>\n<h1>车牌识别报告</h1>\n");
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
    QStringList colors;
    for (const auto& [color, reads] : s.readsPerColor) {
        colors << QStringLiteral("%1 %2")
                      .arg(color.empty() ? QStringLiteral("（无）") : Text(color))
                      .arg(reads);
    }
    html += Row({QStringLiteral("各车牌颜色"), colors.join(QStringLiteral("，"))});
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

    html += QStringLiteral("<h2>错误识别（%1）</h2>\n").arg(content.wrongReads.size());
    if (content.wrongReads.empty()) {
        html += QStringLiteral("<p>没有错误识别。</p>\n");
    } else {
        html += QStringLiteral(
            "<table class=\"wrong\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\">\n");
        html +=
            Row({QStringLiteral("记录号、时间"), QStringLiteral("识别车牌 → 真实车牌"),
                 QStringLiteral("置信度"), QStringLiteral("场景图片"), QStringLiteral("车牌图片")},
                QStringLiteral("th"));
    }
    for (std::size_t i = 0; i < content.wrongReads.size(); ++i) {
        const ReportWrongRead& wrong = content.wrongReads[i];
        const JournalRow& r = wrong.row;
        html += Row({QString::number(r.id) + QStringLiteral("<br/>") + TimeText(r.timeMs),
                     Text(r.plate) + QStringLiteral("<br/>→ ") + TruthText(r),
                     ConfidenceText(r.confidence),
                     PictureCell(wrong.scene, QStringLiteral("pic:scene%1").arg(i), embed, 200),
                     PictureCell(wrong.plate, QStringLiteral("pic:plate%1").arg(i), embed, 100)});
    }
    if (!content.wrongReads.empty()) {
        html += QStringLiteral("</table>\n");
    }

    html += QStringLiteral("<h2>全部识别记录（%1）</h2>\n").arg(content.rows.size());
    html += QStringLiteral(
        "<table class=\"reads\" cellspacing=\"0\" cellpadding=\"2\" border=\"1\">\n");
    html += Row({QStringLiteral("记录号"), QStringLiteral("时间"), QStringLiteral("车牌"),
                 QStringLiteral("颜色"), QStringLiteral("置信度"), QStringLiteral("触发响应"),
                 QStringLiteral("判定"), QStringLiteral("更正/真实车牌")},
                QStringLiteral("th"));
    for (const JournalRow& r : content.rows) {
        const bool wrong = IsWrongRead(r);
        html += wrong ? QStringLiteral("<tr class=\"wrong\">") : QStringLiteral("<tr>");
        for (const QString& cell :
             {QString::number(r.id), TimeText(r.timeMs), Text(r.plate), Text(r.plateColor),
              ConfidenceText(r.confidence),
              r.retriggerMs ? QStringLiteral("%1 ms").arg(*r.retriggerMs) : QString(),
              wrong ? QStringLiteral("错误") : QStringLiteral("正确"), TruthText(r)}) {
            html += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body></html>\n");
    return html;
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
    const auto checkStop = [&stop] {
        if (stop && stop()) {
            throw ReportCancelled();
        }
    };

    checkStop();
    QSaveFile html(files.html);
    if (!html.open(QIODevice::WriteOnly)) {
        fail(files.html, html.errorString());
    }
    html.write(ReportHtml(content, charts, true).toUtf8());
    checkStop();

    QTextDocument document;
    document.setDefaultStyleSheet(QStringLiteral("th { background-color: #e8eef6; } "
                                                 "tr.wrong td { color: #b00000; }"));
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chart:confidence")),
                         charts.confidence);
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chart:colors")),
                         charts.colors);
    for (std::size_t i = 0; i < content.wrongReads.size(); ++i) {
        document.addResource(QTextDocument::ImageResource,
                             QUrl(QStringLiteral("pic:scene%1").arg(i)),
                             content.wrongReads[i].scene.image);
        document.addResource(QTextDocument::ImageResource,
                             QUrl(QStringLiteral("pic:plate%1").arg(i)),
                             content.wrongReads[i].plate.image);
    }
    document.setHtml(ReportHtml(content, charts, false));

    checkStop();
    QSaveFile pdf(files.pdf);
    if (!pdf.open(QIODevice::WriteOnly)) {
        // The HTML file stands alone: it is kept when only the PDF cannot be written.
        if (!html.commit()) {
            fail(files.html, html.errorString());
        }
        fail(files.pdf, pdf.errorString());
    }
    {
        QPdfWriter writer(&pdf);
        writer.setTitle(QStringLiteral("车牌识别报告"));
        writer.setCreator(QStringLiteral("Parklane"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The document keeps margins of its own (2 cm) when printed.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setResolution(150);
        document.print(&writer);
    }
    checkStop();
    if (!html.commit()) {
        fail(files.html, html.errorString());
    }
    if (!pdf.commit()) {
        fail(files.pdf, pdf.errorString());
    }
    return files;
}

} // namespace parklane::journal
