// The dialog that makes or edits a site: its name and a table of its lanes, one row each. What is
// typed is read by the site file's own reader before it is taken, so that a site the dialog
// accepts is one the file can hold.
#pragma once

#include "site/SiteFile.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QTableWidget;

namespace parklane {

class SiteDialog : public QDialog {
    Q_OBJECT
public:
    // The table's columns, in order.
    enum Column { Name, Camera, Link, Video, System, Address, Note, ColumnCount };

    explicit SiteDialog(const Site& site, QWidget* parent = nullptr);

    // The site as the dialog holds it; valid once accepted.
    const Site& site() const { return site_; }
    // Reads what is typed; the fault's text for the operator (which row, and why), or empty
    // when the site is sound and taken.
    QString Check();
    // Shows a fault in a box that does not wait; tests replace it.
    void setShowMessage(std::function<void(const QString&)> show) {
        showMessage_ = std::move(show);
    }

    QTableWidget* table() const { return table_; }
    void AddLane(const SiteLane& lane);

public slots:
    void accept() override;

private:
    QLineEdit* name_;
    QTableWidget* table_;
    Site site_;
    std::function<void(const QString&)> showMessage_;
};

} // namespace parklane
