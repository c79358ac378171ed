// The charts of the journal's statistics.
#include "journal/ui/JournalCharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <memory>
#include <utility>

namespace parklane::journal {

namespace {

// One bar per category. With one colour, all bars are one set; with a colour per bar, each bar
// is a set of its own that holds only that bar, stacked on the empty places of the others (a
// set has one colour). A thin dark edge keeps a white bar visible.
QChart* MakeBarChart(const QString& title, const QString& axisTitle, const QStringList& categories,
                     const QList<qreal>& values, const QList<QColor>& colors) {
    QAbstractBarSeries* series = nullptr;
    if (colors.size() == 1) {
        auto* set = new QBarSet(axisTitle);
        set->append(values);
        set->setColor(colors.front());
        set->setBorderColor(QColor(0x55, 0x55, 0x55));
        series = new QBarSeries;
        series->append(set);
    } else {
        series = new QStackedBarSeries;
        for (qsizetype i = 0; i < values.size(); ++i) {
            auto* set = new QBarSet(categories.value(i));
            for (qsizetype j = 0; j < values.size(); ++j) {
                set->append(i == j ? values[i] : 0);
            }
            set->setColor(colors.value(i));
            set->setBorderColor(QColor(0x55, 0x55, 0x55));
            series->append(set);
        }
    }
    series->setBarWidth(0.9);
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    categoryAxis->setTitleText(axisTitle);
    chart->addAxis(categoryAxis, Qt::AlignBottom);
    series->attachAxis(categoryAxis);
    auto* valueAxis = new QValueAxis;
    const qreal most = values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
    valueAxis->setRange(0, std::max<qreal>(1, most));
    valueAxis->setLabelFormat("%d");
    valueAxis->applyNiceNumbers();
    // What the bars count is said in the chart's title: a vertical axis title is cut to "..."
    // when the axis's labels are one digit wide and the title's font is a Chinese fallback.
    chart->addAxis(valueAxis, Qt::AlignLeft);
    series->attachAxis(valueAxis);
    return chart;
}

} // namespace

QChart* MakeConfidenceChart(const JournalStatistics& stats) {
    QStringList categories;
    QList<qreal> values;
    const bool percent = stats.confidenceScale > 1;
    // Each bar is named by where its range starts: ten ranges named in full do not fit.
    for (int bin = 0; bin < ConfidenceBins; ++bin) {
        const double from = stats.confidenceScale * bin / ConfidenceBins;
        categories << (percent ? QString::number(from) : QString::number(from, 'f', 1));
        values << static_cast<qreal>(stats.confidenceHistogram[static_cast<std::size_t>(bin)]);
    }
    const QString step = percent ? QStringLiteral("10") : QStringLiteral("0.1");
    return MakeBarChart(
        QCoreApplication::translate("JournalCharts", "各置信度识别次数（每档 %1，标的是档的起点）")
            .arg(step),
        QCoreApplication::translate("JournalCharts", "置信度"), categories, values,
        {QColor(0x2e, 0x6d, 0xb4)});
}

namespace {

// The colours named one by one (HTML-escaped, "（无）" for none) with their reads, and the
// rest: how many colours and how many reads.
struct ColorCounts {
    QStringList names;
    QList<std::int64_t> reads;
    std::size_t otherColors = 0;
    std::int64_t otherReads = 0;
};

ColorCounts CountColors(const JournalStatistics& stats) {
    ColorCounts counts;
    for (const auto& [color, reads] : stats.readsPerColor) {
        if (counts.names.size() == ColorsShown) {
            ++counts.otherColors;
            counts.otherReads += reads;
            continue;
        }
        // Chart labels are drawn as rich text, and so are the summaries: a colour from a camera
        // is escaped, so that it is shown as sent and never loads a picture or a file it names.
        counts.names << (color.empty() ? QCoreApplication::translate("JournalCharts", "（无）")
                                       : QString::fromStdString(color).toHtmlEscaped());
        counts.reads << reads;
    }
    return counts;
}

} // namespace

QString ColorCountsHtml(const JournalStatistics& stats) {
    const ColorCounts counts = CountColors(stats);
    QStringList colors;
    for (qsizetype i = 0; i < counts.names.size(); ++i) {
        colors << QStringLiteral("%1 %2").arg(counts.names[i]).arg(counts.reads[i]);
    }
    if (counts.otherColors > 0) {
        colors << QCoreApplication::translate("JournalCharts", "其他 %1 种 %2")
                      .arg(counts.otherColors)
                      .arg(counts.otherReads);
    }
    return colors.join(QCoreApplication::translate("JournalCharts", "，"));
}

QColor PlateColorFill(std::string_view colorText) {
    const QString text =
        QString::fromUtf8(colorText.data(), static_cast<qsizetype>(colorText.size()))
            .trimmed()
            .toLower();
    // The camera's own words, matched as it sends them: never translated, or a Chinese plate
    // colour would go uncoloured in another language. Two-colour plates first: "黄绿" is the
    // large new-energy plate, not a yellow one.
    static const std::pair<QString, QColor> Plates[] = {
        {QStringLiteral("黄绿"), QColor(0xa4, 0xc6, 0x39)},
        {QStringLiteral("蓝"), QColor(0x0b, 0x4e, 0xa2)},
        {QStringLiteral("黄"), QColor(0xf5, 0xc4, 0x00)},
        {QStringLiteral("绿"), QColor(0x3c, 0xb3, 0x4a)},
        {QStringLiteral("白"), QColor(0xff, 0xff, 0xff)},
        {QStringLiteral("黑"), QColor(0x1a, 0x1a, 0x1a)},
        {QStringLiteral("blue"), QColor(0x0b, 0x4e, 0xa2)},
        {QStringLiteral("yellow"), QColor(0xf5, 0xc4, 0x00)},
        {QStringLiteral("green"), QColor(0x3c, 0xb3, 0x4a)},
        {QStringLiteral("white"), QColor(0xff, 0xff, 0xff)},
        {QStringLiteral("black"), QColor(0x1a, 0x1a, 0x1a)},
    };
    // The name alone or with a word that says it is a colour or a plate, and nothing more: a
    // text that merely holds a colour's character is no plate colour.
    for (const auto& [name, color] : Plates) {
        for (const QString& ending : {QString(), QStringLiteral("色"), QStringLiteral("牌"),
                                      QStringLiteral("色牌"), QStringLiteral("牌照")}) {
            if (text == name + ending) {
                return color;
            }
        }
    }
    return {};
}

QString ReadsPerHourText(const JournalStatistics& stats) {
    if (!stats.readsPerHour || !stats.firstMs || !stats.lastMs ||
        *stats.lastMs - *stats.firstMs < MinimumRateSpanMs) {
        return QCoreApplication::translate("JournalCharts", "样本不足");
    }
    return QString::number(*stats.readsPerHour, 'f', 1);
}

QString LaneName(const std::string& lane) {
    return lane.empty() ? QCoreApplication::translate("JournalCharts", "（未命名车道）")
                        : QString::fromStdString(lane);
}

bool HasNamedLanes(const LaneStatistics& lanes) {
    return std::any_of(lanes.begin(), lanes.end(),
                       [](const auto& lane) { return !lane.first.empty(); });
}

QString LaneStatisticsHtml(const JournalStatistics& site, const LaneStatistics& lanes) {
    if (!HasNamedLanes(lanes)) {
        return {};
    }
    const auto row = [](const QString& tag, const QStringList& cells) {
        QString html = QStringLiteral("<tr>");
        for (const QString& cell : cells) {
            html += QStringLiteral("<%1>%2</%1>").arg(tag, cell);
        }
        return html + QStringLiteral("</tr>\n");
    };
    const auto numbers = [](const QString& name, const JournalStatistics& s) {
        return QStringList{name, QString::number(s.reads), QString::number(s.wrongReads),
                           s.accuracy
                               ? QString::number(*s.accuracy * 100, 'f', 1) + QStringLiteral(" %")
                               : QStringLiteral("—"),
                           ReadsPerHourText(s).toHtmlEscaped()};
    };
    QString html = QStringLiteral(
        "<table class=\"lanes\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\">\n");
    html +=
        row(QStringLiteral("th"), {QCoreApplication::translate("JournalCharts", "车道"),
                                   QCoreApplication::translate("JournalCharts", "识别次数"),
                                   QCoreApplication::translate("JournalCharts", "错误识别"),
                                   QCoreApplication::translate("JournalCharts", "识别准确率"),
                                   QCoreApplication::translate("JournalCharts", "每小时识别次数")});
    for (const auto& [lane, laneStats] : lanes) {
        html += row(QStringLiteral("td"), numbers(LaneName(lane).toHtmlEscaped(), laneStats));
    }
    html += row(
        QStringLiteral("td"),
        numbers(
            QStringLiteral("<b>%1</b>").arg(QCoreApplication::translate("JournalCharts", "全站")),
            site));
    return html + QStringLiteral("</table>\n");
}

QChart* MakeColorChart(const JournalStatistics& stats) {
    const ColorCounts counts = CountColors(stats);
    QStringList categories = counts.names;
    QList<qreal> values;
    QList<QColor> fills;
    const QColor other(0x9e, 0x9e, 0x9e);
    for (qsizetype i = 0; i < counts.names.size(); ++i) {
        values << static_cast<qreal>(counts.reads[i]);
        const QColor fill = PlateColorFill(stats.readsPerColor[static_cast<std::size_t>(i)].first);
        fills << (fill.isValid() ? fill : other);
    }
    if (counts.otherColors > 0) {
        categories << QCoreApplication::translate("JournalCharts", "其他（%1 种）")
                          .arg(counts.otherColors);
        values << static_cast<qreal>(counts.otherReads);
        fills << other;
    }
    return MakeBarChart(QCoreApplication::translate("JournalCharts", "各车牌颜色识别次数"),
                        QCoreApplication::translate("JournalCharts", "车牌颜色"), categories,
                        values, fills);
}

QImage RenderChart(QChart* chart, QSize size) {
    QGraphicsScene scene;
    scene.addItem(chart); // the scene owns the chart from here on
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    // Drawn at twice the size, so that it stays sharp when printed or zoomed.
    QImage image(size * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    return image;
}

} // namespace parklane::journal
