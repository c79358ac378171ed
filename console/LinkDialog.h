// The "连接方式" dialog: the virtual camera, a TCP serial server, a serial port with its line
// format, or a camera plugin.
#pragma once

#include "camera/links/LinkAddress.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace parklane {

// The small dialog in which the operator chooses the link: the virtual camera, a TCP serial
// server (its port; the host is the camera IP box), a serial port with its line format, or a
// camera plugin (its library and the text handed to it).
class LinkDialog : public QDialog {
    Q_OBJECT
public:
    LinkDialog(const LinkAddress& current, const QString& cameraIp, QWidget* parent = nullptr);

    // The chosen link; valid after the dialog was accepted.
    LinkAddress address() const { return chosen_; }
    // Reads the machine's serial ports into the drop-down again, keeping what is typed there.
    void RefreshPorts();

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateEnabled();
    QString AddressText() const;

    LinkAddress chosen_;
    QRadioButton* virtual_;
    QRadioButton* tcp_;
    QRadioButton* serial_;
    QRadioButton* plugin_;
    QSpinBox* port_;
    QComboBox* device_;
    QComboBox* baud_;
    QComboBox* dataBits_;
    QComboBox* parity_;
    QComboBox* stopBits_;
    QLineEdit* pluginPath_;
    QLineEdit* pluginConfig_;
    QLabel* error_;
};

} // namespace parklane
