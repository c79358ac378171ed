// The statistics of the journal or of the filter, with their charts.
#pragma once

#include "JournalStats.h"

#include <QDialog>

namespace parklane::journal {

// The statistics as rows of a small HTML table (label, value), for the dialog.
QString StatisticsHtml(const JournalStatistics& stats);

class StatisticsDialog : public QDialog {
    Q_OBJECT
public:
    StatisticsDialog(const JournalStatistics& stats, const QString& scope,
                     QWidget* parent = nullptr);
};

} // namespace parklane::journal
