// The statistics dialog.
#include "StatisticsDialog.h"

#include "JournalCharts.h"

#include <QChartView>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace parklane::journal {

namespace {

QString Optional(const std::optional<double>& value, int decimals, const QString& unit = {}) {
    return value ? QString::number(*value, 'f', decimals) + unit : QStringLiteral("—");
}

QString TimeText(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QString StatisticsHtml(const JournalStatistics& s) {
    QStringList colors;
    for (const auto& [color, reads] : s.readsPerColor) {
        colors << QStringLiteral("%1 %2")
                      .arg(color.empty() ? QStringLiteral("（无）")
                                         : QString::fromStdString(color).toHtmlEscaped())
                      .arg(reads);
    }
    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("时段"),
         s.firstMs ? TimeText(*s.firstMs) + QStringLiteral(" 至 ") + TimeText(*s.lastMs)
                   : QStringLiteral("—")},
        {QStringLiteral("识别次数"), QString::number(s.reads)},
        {QStringLiteral("每小时识别次数"), Optional(s.readsPerHour, 1)},
        {QStringLiteral("错误识别"), QString::number(s.wrongReads)},
        {QStringLiteral("识别准确率"),
         s.accuracy ? QString::number(*s.accuracy * 100, 'f', 1) + QStringLiteral(" %")
                    : QStringLiteral("—")},
        {QStringLiteral("手动触发响应"),
         QStringLiteral("%1 次，中位数 %2，95% 分位 %3")
             .arg(s.retriggers)
             .arg(Optional(s.retriggerMedianMs, 0, QStringLiteral(" ms")),
                  Optional(s.retriggerP95Ms, 0, QStringLiteral(" ms")))},
        {QStringLiteral("各车牌颜色"), colors.join(QStringLiteral("，"))},
    };
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">");
    for (const auto& [label, value] : rows) {
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(label, value);
    }
    return html + QStringLiteral("</table>");
}

StatisticsDialog::StatisticsDialog(const JournalStatistics& stats, const QString& scope,
                                   QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("统计 — %1").arg(scope));
    auto* summary = new QLabel(StatisticsHtml(stats));
    summary->setObjectName(QStringLiteral("statisticsSummary"));
    summary->setTextFormat(Qt::RichText);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* confidence = new QChartView(MakeConfidenceChart(stats));
    confidence->setRenderHint(QPainter::Antialiasing);
    confidence->setMinimumSize(480, 300);
    auto* colors = new QChartView(MakeColorChart(stats));
    colors->setRenderHint(QPainter::Antialiasing);
    colors->setMinimumSize(360, 300);
    auto* charts = new QHBoxLayout;
    charts->addWidget(confidence, 3);
    charts->addWidget(colors, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addLayout(charts, 1);
    resize(960, 560);
}

} // namespace parklane::journal
