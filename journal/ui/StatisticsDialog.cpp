// The statistics dialog.
#include "journal/ui/StatisticsDialog.h"

#include "journal/ui/JournalCharts.h"

#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <string>

namespace parklane::journal {

namespace {

// Formats a present value with the given decimals and unit, or a dash when absent; for example
// 123.4 with 0 decimals and " ms" gives "123 ms".
QString Optional(const std::optional<double>& value, int decimals, const QString& unit = {}) {
    return value ? QString::number(*value, 'f', decimals) + unit : QStringLiteral("—");
}

// Reads the milliseconds as local time, since fromMSecsSinceEpoch gives a local QDateTime.
QString TimeText(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QString StatisticsHtml(const JournalStatistics& s) {
    // Each pair is a label and its value; a missing optional shows as a dash, and an accuracy of
    // 0.9734 shows as "97.3 %".
    const QList<std::pair<QString, QString>> rows = {
        {QCoreApplication::translate("StatisticsDialog", "时段"),
         s.firstMs
             ? TimeText(*s.firstMs) + QCoreApplication::translate("StatisticsDialog", " 至 ") +
                   TimeText(*s.lastMs)
             : QStringLiteral("—")},
        {QCoreApplication::translate("StatisticsDialog", "识别次数"), QString::number(s.reads)},
        {QCoreApplication::translate("StatisticsDialog", "每小时识别次数"), ReadsPerHourText(s)},
        {QCoreApplication::translate("StatisticsDialog", "错误识别"),
         QString::number(s.wrongReads)},
        {QCoreApplication::translate("StatisticsDialog", "识别准确率"),
         s.accuracy ? QString::number(*s.accuracy * 100, 'f', 1) + QStringLiteral(" %")
                    : QStringLiteral("—")},
        {QCoreApplication::translate("StatisticsDialog", "手动触发响应"),
         QCoreApplication::translate("StatisticsDialog", "%1 次，中位数 %2，95% 分位 %3")
             .arg(s.retriggers)
             .arg(Optional(s.retriggerMedianMs, 0, QStringLiteral(" ms")),
                  Optional(s.retriggerP95Ms, 0, QStringLiteral(" ms")))},
        {QCoreApplication::translate("StatisticsDialog", "各车牌颜色"), ColorCountsHtml(s)},
    };
    // No cell spacing and a little padding keep the rows compact inside the summary label.
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">");
    for (const auto& [label, value] : rows) {
        // The two-argument arg fills %1 and %2 in one pass, so a label or value that itself holds
        // "%2" is not substituted again.
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(label, value);
    }
    return html + QStringLiteral("</table>");
}

StatisticsDialog::StatisticsDialog(const QString& journalPath, const JournalFilter& filter,
                                   const QString& scope, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("统计 — %1").arg(scope));
    summary_ = new QLabel(tr("正在统计…"));
    summary_->setObjectName(QStringLiteral("statisticsSummary"));
    summary_->setTextFormat(Qt::RichText);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    busy_ = new QProgressBar;
    busy_->setObjectName(QStringLiteral("statisticsBusy"));
    busy_->setRange(0, 0); // turning, with no share to show: the count is not known ahead
    busy_->setTextVisible(false);
    charts_ = new QHBoxLayout;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(busy_);
    layout->addLayout(charts_, 1);
    resize(960, 560);
    // The busy cursor and the turning bar stay until Show or ShowError hands back the result.
    setCursor(Qt::BusyCursor);

    // The worker has its own connection (one per thread) and shares nothing with the dialog but
    // the stop flag, so the dialog may go at any moment.
    struct Outcome {
        SiteStatistics stats;
        QString error;
    };
    // The watcher is a child of the dialog and its handler uses the dialog as context, so once the
    // dialog is destroyed the finished handler never runs and the result is dropped.
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher] {
        // result() is read only after finished, so it does not block.
        const Outcome outcome = watcher->result();
        if (outcome.error.isEmpty()) {
            Show(outcome.stats);
        } else {
            ShowError(outcome.error);
        }
    });
    // The path is encoded to file-name bytes here, and the lambda captures it, the filter and the
    // stop flag by value, so the worker touches nothing owned by the dialog.
    const std::string path = QFile::encodeName(journalPath).toStdString();
    // Copying the shared_ptr keeps the flag alive on the worker after the dialog and its own
    // pointer are gone.
    watcher->setFuture(QtConcurrent::run([path, filter, stop = stop_] {
        Outcome outcome;
        // A failure to open the journal or to compute becomes the outcome's error text, which the
        // handler then shows through ShowError.
        try {
            JournalReader reader(path);
            outcome.stats = ComputeSiteStatistics(reader, filter, stop.get());
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        return outcome;
    }));
}

StatisticsDialog::~StatisticsDialog() {
    // Setting the flag is all the destructor can do: it does not wait for the worker, which still
    // holds its own copy of the flag.
    stop_->store(true);
}

void StatisticsDialog::Show(const SiteStatistics& site) {
    // Cleared before Computed is emitted, so a listener that asks isComputing sees false.
    computing_ = false;
    unsetCursor();
    busy_->hide();
    const JournalStatistics& stats = site.site;
    // When the lane HTML is empty, only the site table is shown; otherwise an empty paragraph
    // separates the two tables.
    const QString lanes = LaneStatisticsHtml(site.site, site.lanes);
    summary_->setText(StatisticsHtml(stats) +
                      (lanes.isEmpty() ? QString() : QStringLiteral("<p></p>") + lanes));
    auto* confidence = new QChartView(MakeConfidenceChart(stats));
    confidence->setRenderHint(QPainter::Antialiasing);
    confidence->setMinimumSize(480, 300);
    auto* colors = new QChartView(MakeColorChart(stats));
    colors->setRenderHint(QPainter::Antialiasing);
    colors->setMinimumSize(360, 300);
    // Stretch factors 3 and 2 give the confidence chart the larger share of the width.
    charts_->addWidget(confidence, 3);
    charts_->addWidget(colors, 2);
    emit Computed();
}

void StatisticsDialog::ShowError(const QString& text) {
    computing_ = false;
    unsetCursor();
    busy_->hide();
    // Plain text, so an error message holding "<" or "&" shows as written instead of being read as
    // HTML.
    summary_->setTextFormat(Qt::PlainText);
    summary_->setText(tr("无法统计：") + text);
    emit Computed();
}

} // namespace parklane::journal
