// The statistics of the journal or of the filter, with their charts, computed off the window's
// thread.
#pragma once

#include "journal/JournalStats.h"

#include <QDialog>

#include <atomic>
#include <memory>

QT_BEGIN_NAMESPACE
class QBoxLayout;
class QLabel;
class QProgressBar;
QT_END_NAMESPACE

namespace parklane::journal {

// The statistics as rows of a small HTML table (label, value), for the dialog.
QString StatisticsHtml(const JournalStatistics& stats);

class StatisticsDialog : public QDialog {
    Q_OBJECT
public:
    // Opens at once in a busy state and computes the statistics of the reads `filter` selects
    // (of the whole site and, in a site's journal, of each lane) on a worker thread, over a
    // read-only connection of its own; the window stays responsive. Closing the dialog while it
    // computes stops the computation and drops its result.
    StatisticsDialog(const QString& journalPath, const JournalFilter& filter, const QString& scope,
                     QWidget* parent = nullptr);
    ~StatisticsDialog() override;

    // True until the statistics (or the reason there are none) are shown.
    bool isComputing() const { return computing_; }

signals:
    // The statistics are shown, or the reason they could not be computed.
    void Computed();

private:
    void Show(const SiteStatistics& stats);
    void ShowError(const QString& text);

    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    bool computing_ = true;
    QLabel* summary_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QBoxLayout* charts_ = nullptr;
};

} // namespace parklane::journal
