// The history window: the journal newest first with thumbnails, a filter by time, plate text
// and lane, a read's pictures full size, marking a read wrong with its true plate, the statistics
// and the report of what the filter shows.
#pragma once

#include "journal/JournalQuery.h"
#include "journal/ui/HistoryModel.h"

#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
QT_END_NAMESPACE

namespace parklane::journal {

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // Opens the journal for reading (and for marking reads wrong when it may be written).
    // Throws JournalError when it cannot be read at all.
    explicit HistoryWindow(const QString& journalPath, QWidget* parent = nullptr);

    HistoryModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    // The filter the controls describe.
    JournalFilter CurrentFilter() const;
    // The lane chooser: "全部车道" and every lane with reads. Shown, with the lane column, only
    // for a journal whose reads name their lane (a site's).
    QComboBox* laneChooser() const { return lane_; }

public slots:
    void ApplyFilter();
    void ShowPictures();
    void MarkWrong();
    void ShowStatistics();
    void MakeReport();

private:
    void UpdateButtons();
    void UpdateLanes();
    void ShowError(const QString& text);

    QString path_;
    bool writable_ = false; // set while reader_ is opened, so declared before it
    std::shared_ptr<JournalReader> reader_;
    HistoryModel* model_;
    QCheckBox* fromOn_;
    QDateTimeEdit* from_;
    QCheckBox* toOn_;
    QDateTimeEdit* to_;
    QLineEdit* plate_;
    QLabel* laneLabel_;
    QComboBox* lane_;
    QTableView* view_;
    QLabel* count_;
    QPushButton* pictures_;
    QPushButton* markWrong_;
    QPushButton* report_;
    QTimer* newReads_;
};

// Writes the report of a journal (or of a filter) to a file the operator chooses, off the
// window's thread with its progress, and says where it went. `parent` shows the dialogs. While
// a report is being written, its progress comes to the front instead.
void StartReport(QWidget* parent, const QString& journalPath, const JournalFilter& filter);

} // namespace parklane::journal
