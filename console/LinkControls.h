// The link in the window: the "连接方式" entry and its dialog, the status bar that shows the link
// and its state, and the link choice remembered between runs.
#pragma once

#include "CameraSdk.h"
#include "LinkAddress.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSettings;
class QSpinBox;

namespace parklane {

class SelectableCamera;
class TfmVideoStream;

// The status bar's text for a link: "虚拟摄像机 · 已连接",
// "TCP 192.168.1.100:4001 · 已连接 · 收 1,234 B / 发 56 B",
// "串口 /dev/ttyUSB0 9600 8N1 · 已断开，2 秒后重连 (第 3 次) · 对方已关闭连接".
QString LinkStatusText(const LinkStatus& status, const QDateTime& now);

// The remembered link choice, or none when nothing (or nothing readable) is stored.
std::optional<LinkAddress> LoadLinkChoice(QSettings& settings);
void SaveLinkChoice(QSettings& settings, const LinkAddress& address);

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

// The link part of the status bar while the window is not connected: where "连接" will go. A TCP
// link to the typed IP names that IP and the port; every other link is named as it names itself.
QString NextLinkText(const LinkAddress& address, const QString& cameraIp, const QString& link);

// Puts a link chosen in the dialog in place of the camera's, and stores it in settings when given.
// Choosing never connects: while the window is connected, a box that does not wait asks first,
// and the connection is closed before the link changes; "连接" then connects on the new link. The
// link the camera has already changes nothing.
void ChangeLink(TfmVideoStream& window, SelectableCamera& camera, QSettings* settings,
                const LinkAddress& chosen);

// Puts the "连接方式" entry and the link status into the window's status bar, below the form, so
// that no control of the form moves or is covered; the window grows by the bar's height. A link
// chosen in the dialog goes through ChangeLink.
void InstallLinkControls(TfmVideoStream& window, SelectableCamera& camera, QSettings* settings);

} // namespace parklane
