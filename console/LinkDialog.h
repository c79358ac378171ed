// The "连接方式" dialog: the virtual camera, a TCP serial server, a serial port with its line
// format, or a camera plugin.
#pragma once

#include "camera/links/LinkAddress.h"
#include "console/DiscoveryDialog.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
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

    // The serial ports to offer: USB adapters by their names in byIdFolder ("…/usb-FTDI_…-port0"
    // with the device it links to), then every other port QSerialPortInfo knows. Each entry is
    // its label and the device path the link uses.
    struct PortChoice {
        QString label;
        QString device;
    };
    static QList<PortChoice> SerialPortChoices(const QString& byIdFolder);

    // The chosen link; valid after the dialog was accepted.
    LinkAddress address() const { return chosen_; }
    // Reads the machine's serial ports into the drop-down again, keeping what is typed there.
    void RefreshPorts();
    // The same, with USB adapters under their stable names from this folder (normally
    // /dev/serial/by-id): each name links to its device, which is then not listed again.
    void ListPorts(const QString& byIdFolder);
    // Lists the plugins in these folders in the installed-plugin drop-down.
    void ListPlugins(const QStringList& folders);
    // Offers "搜索摄像机…" beside the camera address: the camera chosen there goes to `chosen`
    // (the window's 摄像机IP and video), and the dialog shows its address as the host.
    // `store` makes the credential store each search uses.
    void OfferCameraSearch(CameraChosen chosen,
                           std::function<std::unique_ptr<CredentialStore>()> store);

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateEnabled();
    void ShowHost(const QString& cameraIp);
    void SearchCameras();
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
    QComboBox* installedPlugins_;
    QLineEdit* pluginConfig_;
    QLabel* error_;
    QLabel* cameraIp_;
    QLabel* host_;
    QPushButton* search_;
    CameraChosen chosenCamera_;
    std::function<std::unique_ptr<CredentialStore>()> store_;
};

} // namespace parklane
