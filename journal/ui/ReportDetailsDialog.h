// The small dialog that asks for the lane's name and the installer before a report is made, and
// remembers both for the next report.
#pragma once

#include "journal/ui/JournalReport.h"

#include <QDialog>

QT_BEGIN_NAMESPACE
class QLineEdit;
class QSettings;
QT_END_NAMESPACE

namespace parklane::journal {

class ReportDetailsDialog : public QDialog {
    Q_OBJECT
public:
    // Shows what the console's settings hold from the last report; accepting it stores what was
    // typed there.
    explicit ReportDetailsDialog(QWidget* parent = nullptr);

    ReportDetails details() const;

private:
    void Remember();

    QSettings* settings_;
    QLineEdit* lane_;
    QLineEdit* installer_;
};

} // namespace parklane::journal
