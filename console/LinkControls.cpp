// The link dialog, the link status bar and the remembered link choice.
#include "LinkControls.h"
#include "PlainToolTip.h"

#include "CameraLinks.h"
#include "utVideoStream.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace parklane {

namespace {

const char* const LinkKey = "link/address";
// How often the status bar refreshes its byte counts and reconnect countdown.
constexpr int StatusRefreshMs = 500;

QString Count(quint64 bytes) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(bytes);
}

QString StateText(const LinkStatus& s, const QDateTime& now) {
    switch (s.state) {
    case LinkState::Closed:
        return s.reason.isEmpty() ? QStringLiteral("未连接")
                                  : QStringLiteral("未连接：%1").arg(s.reason);
    case LinkState::Connecting:
        return ConnectingText;
    case LinkState::Open:
        return s.stalled ? QStringLiteral("已连接 · 发送受阻（数据 2 秒未能发出）")
                         : QStringLiteral("已连接");
    case LinkState::Lost:
        return QStringLiteral("已断开 · %1").arg(s.reason);
    case LinkState::Reconnecting: {
        QString text;
        if (s.retryAt.isValid()) {
            const qint64 ms = std::max<qint64>(now.msecsTo(s.retryAt), 0);
            const qint64 seconds = std::max<qint64>((ms + 999) / 1000, 1);
            text = QStringLiteral("已断开，%1 秒后重连 (第 %2 次)").arg(seconds).arg(s.attempt);
        } else {
            text = QStringLiteral("已断开，正在重连 (第 %1 次)").arg(s.attempt);
        }
        return s.reason.isEmpty() ? text : text + QStringLiteral(" · ") + s.reason;
    }
    }
    return {};
}

} // namespace

QString LinkStatusText(const LinkStatus& s, const QDateTime& now) {
    QString text = s.link + QStringLiteral(" · ") + StateText(s, now);
    if (s.counts && s.state == LinkState::Open) {
        text += QStringLiteral(" · 收 %1 B / 发 %2 B").arg(Count(s.received), Count(s.sent));
    }
    return text;
}

std::optional<LinkAddress> LoadLinkChoice(QSettings& settings) {
    const QString text = settings.value(QString::fromLatin1(LinkKey)).toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    try {
        return ParseLinkAddress(text.toStdString());
    } catch (const LinkAddressError&) {
        return std::nullopt; // a stored choice that no longer reads is as good as none
    }
}

void SaveLinkChoice(QSettings& settings, const LinkAddress& address) {
    settings.setValue(QString::fromLatin1(LinkKey),
                      QString::fromStdString(FormatLinkAddress(address)));
    settings.sync();
}

LinkDialog::LinkDialog(const LinkAddress& current, const QString& cameraIp, QWidget* parent)
    : QDialog(parent), chosen_(current) {
    setObjectName(QStringLiteral("dlgLink"));
    setWindowTitle(QStringLiteral("连接方式"));

    virtual_ = new QRadioButton(QStringLiteral("虚拟摄像机"), this);
    virtual_->setObjectName(QStringLiteral("rbLinkVirtual"));
    tcp_ = new QRadioButton(QStringLiteral("TCP 串口服务器"), this);
    tcp_->setObjectName(QStringLiteral("rbLinkTcp"));
    serial_ = new QRadioButton(QStringLiteral("串口"), this);
    serial_->setObjectName(QStringLiteral("rbLinkSerial"));
    plugin_ = new QRadioButton(QStringLiteral("摄像机插件"), this);
    plugin_->setObjectName(QStringLiteral("rbLinkPlugin"));

    auto* tcpBox = new QWidget(this);
    auto* tcpForm = new QFormLayout(tcpBox);
    port_ = new QSpinBox(tcpBox);
    port_->setObjectName(QStringLiteral("spnLinkPort"));
    port_->setRange(1, 65535);
    port_->setValue(current.kind == LinkAddress::Kind::Tcp ? current.port
                                                           : DefaultSerialServerPort);
    tcpForm->addRow(QStringLiteral("端口"), port_);
    auto* host =
        new QLabel(QStringLiteral("主机为“摄像机IP”框中的地址（现为 %1）")
                       .arg(cameraIp.isEmpty() ? QStringLiteral("空") : cameraIp.toHtmlEscaped()),
                   tcpBox);
    host->setTextFormat(Qt::PlainText);
    tcpForm->addRow(host);

    auto* serialBox = new QWidget(this);
    auto* serialForm = new QFormLayout(serialBox);
    device_ = new QComboBox(serialBox);
    device_->setObjectName(QStringLiteral("cmbxLinkDevice"));
    device_->setEditable(true);
    device_->setMinimumContentsLength(28);
    baud_ = new QComboBox(serialBox);
    baud_->setObjectName(QStringLiteral("cmbxLinkBaud"));
    baud_->setEditable(true);
    for (const int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800}) {
        baud_->addItem(QString::number(rate));
    }
    dataBits_ = new QComboBox(serialBox);
    dataBits_->setObjectName(QStringLiteral("cmbxLinkDataBits"));
    for (const char* bits : {"8", "7", "6", "5"}) {
        dataBits_->addItem(QString::fromLatin1(bits));
    }
    parity_ = new QComboBox(serialBox);
    parity_->setObjectName(QStringLiteral("cmbxLinkParity"));
    parity_->addItem(QStringLiteral("无 (N)"), QStringLiteral("N"));
    parity_->addItem(QStringLiteral("偶 (E)"), QStringLiteral("E"));
    parity_->addItem(QStringLiteral("奇 (O)"), QStringLiteral("O"));
    parity_->addItem(QStringLiteral("标记 (M)"), QStringLiteral("M"));
    parity_->addItem(QStringLiteral("空格 (S)"), QStringLiteral("S"));
    stopBits_ = new QComboBox(serialBox);
    stopBits_->setObjectName(QStringLiteral("cmbxLinkStopBits"));
    stopBits_->addItems({QStringLiteral("1"), QStringLiteral("2")});
    serialForm->addRow(QStringLiteral("串口"), device_);
    serialForm->addRow(QStringLiteral("波特率"), baud_);
    serialForm->addRow(QStringLiteral("数据位"), dataBits_);
    serialForm->addRow(QStringLiteral("校验"), parity_);
    serialForm->addRow(QStringLiteral("停止位"), stopBits_);

    const bool isSerial = current.kind == LinkAddress::Kind::Serial;
    const LinkAddress serial = isSerial ? current : LinkAddress{};
    device_->setEditText(QString::fromStdString(serial.device));
    baud_->setEditText(QString::number(serial.baud));
    dataBits_->setCurrentText(QString::number(serial.dataBits));
    parity_->setCurrentIndex(parity_->findData(QString(QLatin1Char(serial.parity))));
    stopBits_->setCurrentText(QString::number(serial.stopBits));

    // A plugin: its library, and the text handed to it (remembered with the link, so it names
    // files rather than holding secrets).
    auto* pluginBox = new QWidget(this);
    auto* pluginForm = new QFormLayout(pluginBox);
    auto* pluginRow = new QHBoxLayout;
    pluginPath_ = new QLineEdit(pluginBox);
    pluginPath_->setObjectName(QStringLiteral("edtLinkPlugin"));
    pluginPath_->setMinimumWidth(260);
    auto* browse = new QPushButton(QStringLiteral("浏览…"), pluginBox);
    browse->setObjectName(QStringLiteral("btnLinkPluginBrowse"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("摄像机插件"), pluginPath_->text(),
                                         QStringLiteral("摄像机插件 (*.so);;所有文件 (*)"));
        if (!file.isEmpty()) {
            pluginPath_->setText(file);
        }
    });
    pluginRow->addWidget(pluginPath_);
    pluginRow->addWidget(browse);
    pluginForm->addRow(QStringLiteral("插件库"), pluginRow);
    pluginConfig_ = new QLineEdit(pluginBox);
    pluginConfig_->setObjectName(QStringLiteral("edtLinkPluginConfig"));
    pluginForm->addRow(QStringLiteral("插件设置"), pluginConfig_);
    if (current.kind == LinkAddress::Kind::Plugin) {
        pluginPath_->setText(QString::fromStdString(current.plugin));
        pluginConfig_->setText(QString::fromStdString(current.config));
    }

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("lblLinkError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #b00020"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &LinkDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LinkDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(virtual_);
    layout->addWidget(tcp_);
    layout->addWidget(tcpBox);
    layout->addWidget(serial_);
    layout->addWidget(serialBox);
    layout->addWidget(plugin_);
    layout->addWidget(pluginBox);
    layout->addWidget(error_);
    layout->addWidget(buttons);

    (current.kind == LinkAddress::Kind::Virtual  ? virtual_
     : current.kind == LinkAddress::Kind::Tcp    ? tcp_
     : current.kind == LinkAddress::Kind::Plugin ? plugin_
                                                 : serial_)
        ->setChecked(true);
    for (QRadioButton* choice : {virtual_, tcp_, serial_, plugin_}) {
        connect(choice, &QRadioButton::toggled, this, &LinkDialog::UpdateEnabled);
    }
    tcpBox->setObjectName(QStringLiteral("boxLinkTcp"));
    serialBox->setObjectName(QStringLiteral("boxLinkSerial"));
    pluginBox->setObjectName(QStringLiteral("boxLinkPlugin"));
    UpdateEnabled();
    RefreshPorts();
}

void LinkDialog::UpdateEnabled() {
    findChild<QWidget*>(QStringLiteral("boxLinkTcp"))->setEnabled(tcp_->isChecked());
    findChild<QWidget*>(QStringLiteral("boxLinkSerial"))->setEnabled(serial_->isChecked());
    findChild<QWidget*>(QStringLiteral("boxLinkPlugin"))->setEnabled(plugin_->isChecked());
}

void LinkDialog::RefreshPorts() {
    const QString typed = device_->currentText();
    device_->clear();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        QString label = info.systemLocation();
        const QString about =
            info.description().isEmpty()
                ? info.manufacturer()
                : info.description() + (info.manufacturer().isEmpty()
                                            ? QString()
                                            : QStringLiteral(", ") + info.manufacturer());
        if (!about.isEmpty()) {
            label += QStringLiteral(" — ") + about;
        }
        device_->addItem(label, info.systemLocation());
    }
    device_->setEditText(typed);
}

void LinkDialog::showEvent(QShowEvent* event) {
    RefreshPorts();
    QDialog::showEvent(event);
}

QString LinkDialog::AddressText() const {
    if (virtual_->isChecked()) {
        return QStringLiteral("virtual");
    }
    if (tcp_->isChecked()) {
        return QStringLiteral("tcp:%1").arg(port_->value());
    }
    if (plugin_->isChecked()) {
        const QString config = pluginConfig_->text().trimmed();
        return QStringLiteral("plugin:") + pluginPath_->text().trimmed() +
               (config.isEmpty() ? QString() : QStringLiteral(",") + config);
    }
    // A port chosen from the list stands for its device path; a typed one is taken as typed.
    QString device = device_->currentText().trimmed();
    const int listed = device_->findText(device);
    if (listed >= 0) {
        device = device_->itemData(listed).toString();
    }
    return QStringLiteral("serial:%1,%2,%3%4%5")
        .arg(device, baud_->currentText().trimmed(), dataBits_->currentText(),
             parity_->currentData().toString(), stopBits_->currentText());
}

void LinkDialog::accept() {
    // The first comma of a link ends the plugin's path.
    if (plugin_->isChecked() && pluginPath_->text().contains(QLatin1Char(','))) {
        error_->setText(QStringLiteral("插件库的路径不能含有逗号"));
        return;
    }
    try {
        chosen_ = ParseLinkAddress(AddressText().toStdString());
    } catch (const LinkAddressError& e) {
        error_->setText(QString::fromUtf8(e.what()));
        return;
    }
    error_->clear();
    QDialog::accept();
}

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("parklane::LinkControls", text);
}

// Puts the chosen link in place of the current one, closing the window's connection first. A
// disconnect that fails keeps the link as it is: the window still holds a handle of it.
void UseLink(TfmVideoStream& window, SelectableCamera& camera, QSettings* settings,
             const LinkAddress& chosen) {
    if (window.deviceHandle() != 0) {
        window.BitBtn4Click();
        if (window.deviceHandle() != 0) {
            return;
        }
    }
    if (settings) {
        SaveLinkChoice(*settings, chosen);
    }
    camera.SetLink(chosen);
}

} // namespace

QString NextLinkText(const LinkAddress& address, const QString& cameraIp, const QString& link) {
    if (address.kind != LinkAddress::Kind::Tcp || !address.host.empty() || cameraIp.isEmpty()) {
        return link;
    }
    return QStringLiteral("TCP %1:%2").arg(cameraIp).arg(address.port);
}

void ChangeLink(TfmVideoStream& window, SelectableCamera& camera, QSettings* settings,
                const LinkAddress& chosen) {
    if (chosen == camera.address()) {
        return; // the link it has: the connection stays as it is
    }
    if (window.deviceHandle() == 0) {
        UseLink(window, camera, settings, chosen);
        return;
    }
    // Asked in a box that does not wait: the window goes on meanwhile, and its answer decides.
    auto* ask =
        new QMessageBox(QMessageBox::Question, Tr("连接方式"),
                        Tr("更换连接方式将断开当前连接。断开并改用“%1”吗？").arg(LinkTitle(chosen)),
                        QMessageBox::NoButton, &window);
    ask->setObjectName(QStringLiteral("msgLinkChange"));
    ask->setTextFormat(Qt::PlainText);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* change = ask->addButton(Tr("断开并更换"), QMessageBox::AcceptRole);
    change->setObjectName(QStringLiteral("btnLinkChangeYes"));
    QPushButton* keep = ask->addButton(Tr("取消"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("btnLinkChangeNo"));
    ask->setDefaultButton(keep);
    QObject::connect(ask, &QMessageBox::buttonClicked, &window,
                     [change, &window, &camera, settings, chosen](QAbstractButton* clicked) {
                         if (clicked == change) {
                             UseLink(window, camera, settings, chosen);
                         }
                     });
    ask->open();
}

void InstallLinkControls(TfmVideoStream& window, SelectableCamera& camera, QSettings* settings) {
    QStatusBar* bar = window.statusBar();
    bar->setObjectName(QStringLiteral("sbLink"));
    bar->setSizeGripEnabled(false);
    auto* status = new QLabel(bar);
    status->setObjectName(QStringLiteral("lblLinkStatus"));
    status->setTextFormat(Qt::PlainText);
    bar->addWidget(status, 1);
    auto* choose = new QAction(QStringLiteral("连接方式"), &window);
    choose->setObjectName(QStringLiteral("actLinkChoice"));
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("btnLinkChoice"));
    button->setDefaultAction(choose);
    bar->addPermanentWidget(button);
    // The bar takes its height below the form, never from it.
    window.resize(window.width(), window.height() + bar->sizeHint().height());

    auto* ip = window.findChild<QLineEdit*>(QStringLiteral("edtCameraIP"));
    const auto refresh = [status, &camera, &window, ip] {
        LinkStatus now = camera.linkStatus();
        if (window.deviceHandle() == 0 && ip != nullptr) {
            now.link = NextLinkText(camera.address(), ip->text(), now.link);
        }
        const QString text = LinkStatusText(now, QDateTime::currentDateTimeUtc());
        if (status->text() != text) {
            status->setText(text);
            status->setToolTip(
                PlainToolTip(text)); // the whole text, when the bar is too narrow for it
        }
    };
    refresh();
    QObject::connect(&camera, &CameraSdk::LinkStatusChanged, status, refresh);
    if (ip != nullptr) {
        QObject::connect(ip, &QLineEdit::textChanged, status, refresh);
    }
    auto* ticker = new QTimer(status);
    QObject::connect(ticker, &QTimer::timeout, status, refresh);
    ticker->start(StatusRefreshMs);

    QObject::connect(choose, &QAction::triggered, &window, [&window, &camera, settings, ip] {
        auto* dialog = new LinkDialog(camera.address(), ip ? ip->text() : QString(), &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QDialog::accepted, &window, [dialog, &window, &camera, settings] {
            ChangeLink(window, camera, settings, dialog->address());
        });
        dialog->open();
    });
}

} // namespace parklane
