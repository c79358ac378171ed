// The dialog that makes or edits a site: its name and a table of its lanes, one row each. What is
// typed is read by the site file's own reader before it is taken, so that a site the dialog
// accepts is one the file can hold.
#pragma once

#include "site/SiteFile.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLineEdit;
class QTableWidget;

namespace parklane {

class CredentialStore;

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

    // Where "搜索摄像机…" keeps remembered camera credentials: the system's secret store unless a
    // test gives another.
    void setCredentialStore(std::function<std::unique_ptr<CredentialStore>()> make) {
        makeStore_ = std::move(make);
    }

    QTableWidget* table() const { return table_; }
    void AddLane(const SiteLane& lane);
    // A camera found by "搜索摄像机…" as a new lane row: "新车道 N" (the first N no row has),
    // reached on its own TCP port 4001 as a standard lane at controller address 1, with the
    // stream's video template. The row is read by the site file's reader like any typed one.
    void AddFoundCamera(const QString& ip, const QString& videoTemplate);

public slots:
    void accept() override;

private:
    QLineEdit* name_;
    QTableWidget* table_;
    Site site_;
    std::function<void(const QString&)> showMessage_;
    std::function<std::unique_ptr<CredentialStore>()> makeStore_;
};

} // namespace parklane
