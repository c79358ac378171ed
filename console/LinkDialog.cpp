// The link dialog.
#include "console/LinkDialog.h"

#include "camera/plugin/PluginCamera.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSet>
#include <QSpinBox>
#include <QVBoxLayout>

namespace parklane {

// Builds one radio button per link kind, plus form boxes for the TCP, serial and plugin settings.
// Each box is filled from current when current is of that kind and from defaults otherwise. The
// current kind's button is checked, then the serial ports and installed plugins are listed.
// chosen_ starts as current.
LinkDialog::LinkDialog(const LinkAddress& current, const QString& cameraIp, QWidget* parent)
    : QDialog(parent), chosen_(current) {
    setObjectName(QStringLiteral("dlgLink"));
    setWindowTitle(tr("连接方式"));

    virtual_ = new QRadioButton(tr("虚拟摄像机"), this);
    virtual_->setObjectName(QStringLiteral("rbLinkVirtual"));
    tcp_ = new QRadioButton(tr("TCP 串口服务器"), this);
    tcp_->setObjectName(QStringLiteral("rbLinkTcp"));
    serial_ = new QRadioButton(tr("串口"), this);
    serial_->setObjectName(QStringLiteral("rbLinkSerial"));
    plugin_ = new QRadioButton(tr("摄像机插件"), this);
    plugin_->setObjectName(QStringLiteral("rbLinkPlugin"));

    auto* tcpBox = new QWidget(this);
    auto* tcpForm = new QFormLayout(tcpBox);
    port_ = new QSpinBox(tcpBox);
    port_->setObjectName(QStringLiteral("spnLinkPort"));
    port_->setRange(1, 65535);
    // A TCP link keeps its port; any other kind offers the default serial server port.
    port_->setValue(current.kind == LinkAddress::Kind::Tcp ? current.port
                                                           : DefaultSerialServerPort);
    tcpForm->addRow(tr("端口"), port_);
    // The camera's address, which every link but the virtual camera dials, and the search that
    // fills it in.
    cameraIp_ = new QLabel(this);
    cameraIp_->setObjectName(QStringLiteral("lblLinkCameraIp"));
    cameraIp_->setTextFormat(Qt::PlainText);
    search_ = new QPushButton(tr("搜索摄像机…"), this);
    search_->setObjectName(QStringLiteral("btnLinkSearchCameras"));
    search_->setToolTip(tr("在网络上搜索摄像机, 选中的填入\"摄像机IP\"和视频地址"));
    // The button stays hidden until OfferCameraSearch supplies the callback and credential store
    // that a search uses.
    search_->hide(); // offered by OfferCameraSearch
    connect(search_, &QPushButton::clicked, this, &LinkDialog::SearchCameras);
    host_ = new QLabel(tcpBox);
    host_->setObjectName(QStringLiteral("lblLinkHost"));
    host_->setTextFormat(Qt::PlainText);
    // Sets both the camera label at the top and the TCP host label.
    ShowHost(cameraIp);
    tcpForm->addRow(host_);

    auto* serialBox = new QWidget(this);
    auto* serialForm = new QFormLayout(serialBox);
    device_ = new QComboBox(serialBox);
    device_->setObjectName(QStringLiteral("cmbxLinkDevice"));
    device_->setEditable(true);
    device_->setMinimumContentsLength(28);
    baud_ = new QComboBox(serialBox);
    baud_->setObjectName(QStringLiteral("cmbxLinkBaud"));
    baud_->setEditable(true);
    // These are only suggestions: the box is editable, and a typed rate reaches AddressText as
    // typed.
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
    // Each parity carries its letter as item data, and AddressText writes that letter, not the
    // shown text.
    parity_->addItem(tr("无 (N)"), QStringLiteral("N"));
    parity_->addItem(tr("偶 (E)"), QStringLiteral("E"));
    parity_->addItem(tr("奇 (O)"), QStringLiteral("O"));
    parity_->addItem(tr("标记 (M)"), QStringLiteral("M"));
    parity_->addItem(tr("空格 (S)"), QStringLiteral("S"));
    stopBits_ = new QComboBox(serialBox);
    stopBits_->setObjectName(QStringLiteral("cmbxLinkStopBits"));
    stopBits_->addItems({QStringLiteral("1"), QStringLiteral("2")});
    serialForm->addRow(tr("串口"), device_);
    serialForm->addRow(tr("波特率"), baud_);
    serialForm->addRow(tr("数据位"), dataBits_);
    serialForm->addRow(tr("校验"), parity_);
    serialForm->addRow(tr("停止位"), stopBits_);

    const bool isSerial = current.kind == LinkAddress::Kind::Serial;
    // A link that is not serial shows the serial fields of a default LinkAddress, so the form
    // always has values to start from.
    const LinkAddress serial = isSerial ? current : LinkAddress{};
    device_->setEditText(QString::fromStdString(serial.device));
    baud_->setEditText(QString::number(serial.baud));
    dataBits_->setCurrentText(QString::number(serial.dataBits));
    // Looked up by the parity letter in the item data; 'E', for example, selects the second row.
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
    auto* browse = new QPushButton(tr("浏览…"), pluginBox);
    browse->setObjectName(QStringLiteral("btnLinkPluginBrowse"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, tr("摄像机插件"), pluginPath_->text(), tr("摄像机插件 (*.so);;所有文件 (*)"));
        if (!file.isEmpty()) {
            pluginPath_->setText(file);
        }
    });
    pluginRow->addWidget(pluginPath_);
    pluginRow->addWidget(browse);
    pluginForm->addRow(tr("插件库"), pluginRow);
    installedPlugins_ = new QComboBox(pluginBox);
    installedPlugins_->setObjectName(QStringLiteral("cmbxLinkInstalledPlugin"));
    installedPlugins_->setToolTip(tr("随 Parklane 安装的摄像机插件; 选中即填入插件库"));
    // Fires only when the user picks a row, and sets the path from that row's data, which is the
    // library's full path.
    connect(installedPlugins_, &QComboBox::activated, this, [this](int index) {
        pluginPath_->setText(installedPlugins_->itemData(index).toString());
    });
    pluginForm->addRow(tr("已安装"), installedPlugins_);
    pluginConfig_ = new QLineEdit(pluginBox);
    pluginConfig_->setObjectName(QStringLiteral("edtLinkPluginConfig"));
    pluginForm->addRow(tr("插件设置"), pluginConfig_);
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

    auto* cameraRow = new QHBoxLayout;
    cameraRow->addWidget(cameraIp_, 1);
    cameraRow->addWidget(search_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cameraRow);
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
    // UpdateEnabled finds the boxes by these names, so they must be set before its first call
    // below.
    tcpBox->setObjectName(QStringLiteral("boxLinkTcp"));
    serialBox->setObjectName(QStringLiteral("boxLinkSerial"));
    pluginBox->setObjectName(QStringLiteral("boxLinkPlugin"));
    // Ports and plugins are listed last, once device_ and installedPlugins_ exist.
    UpdateEnabled();
    RefreshPorts();
    ListPlugins(PluginFolders());
}

// Lists the stable names in the by-id folder first, each labelled "link (device)" and standing for
// the link path, then every serial port not already reached through such a link. A by-id link that
// resolves to /dev/ttyUSB0 is listed under the link, and /dev/ttyUSB0 itself is then skipped.
QList<LinkDialog::PortChoice> LinkDialog::SerialPortChoices(const QString& byIdFolder) {
    QList<PortChoice> choices;
    QSet<QString> named; // devices listed under a stable name
    const QFileInfoList links =
        QDir(byIdFolder)
            .entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        // canonicalFilePath follows the link and is empty when its target does not exist.
        const QString device = link.canonicalFilePath();
        if (device.isEmpty()) {
            continue; // a link to an adapter that has gone
        }
        named.insert(device);
        choices.append({QStringLiteral("%1 (%2)").arg(link.absoluteFilePath(), device),
                        link.absoluteFilePath()});
    }
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString canonical = QFileInfo(info.systemLocation()).canonicalFilePath();
        // A port whose path cannot be resolved is compared by its system location.
        if (named.contains(canonical.isEmpty() ? info.systemLocation() : canonical)) {
            continue;
        }
        QString label = info.systemLocation();
        // Description and manufacturer are joined by ", ". Either one stands alone when the other
        // is empty, and there is no suffix when both are empty.
        const QString about =
            info.description().isEmpty()
                ? info.manufacturer()
                : info.description() + (info.manufacturer().isEmpty()
                                            ? QString()
                                            : QStringLiteral(", ") + info.manufacturer());
        if (!about.isEmpty()) {
            label += QStringLiteral(" — ") + about;
        }
        choices.append({label, info.systemLocation()});
    }
    return choices;
}

void LinkDialog::ListPlugins(const QStringList& folders) {
    installedPlugins_->clear();
    for (const QString& path : InstalledPlugins(folders)) {
        // Shown by its base name, with the full path as both data and tooltip.
        installedPlugins_->addItem(QFileInfo(path).completeBaseName(), path);
        installedPlugins_->setItemData(installedPlugins_->count() - 1, path, Qt::ToolTipRole);
    }
    // No row is selected, so the placeholder shows and picking the first row still fires
    // activated.
    installedPlugins_->setCurrentIndex(-1);
    installedPlugins_->setPlaceholderText(installedPlugins_->count() > 0 ? tr("选择已安装的插件")
                                                                         : tr("没有已安装的插件"));
    installedPlugins_->setEnabled(installedPlugins_->count() > 0);
}

void LinkDialog::ShowHost(const QString& cameraIp) {
    // Both labels are plain text: the address is shown as typed.
    const QString shown = cameraIp.isEmpty() ? tr("空") : cameraIp;
    cameraIp_->setText(tr("摄像机IP: %1").arg(shown));
    host_->setText(tr("主机为“摄像机IP”框中的地址（现为 %1）").arg(shown));
}

void LinkDialog::OfferCameraSearch(CameraChosen chosen,
                                   std::function<std::unique_ptr<CredentialStore>()> store) {
    chosenCamera_ = std::move(chosen);
    store_ = std::move(store);
    search_->show();
}

// The discovery dialog's callback updates the host labels and passes the pick on to the callback
// given to OfferCameraSearch.
void LinkDialog::SearchCameras() {
    auto* dialog = new DiscoveryDialog(
        [self = QPointer<LinkDialog>(this)](const QString& ip, const QString& video) {
            // The QPointer becomes null if this dialog is destroyed before the discovery dialog
            // answers.
            if (self == nullptr) {
                return;
            }
            self->ShowHost(ip);
            if (self->chosenCamera_) {
                self->chosenCamera_(ip, video);
            }
        },
        store_ ? store_() : nullptr, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void LinkDialog::UpdateEnabled() {
    // Only the checked kind's box is enabled; the other boxes stay visible but greyed out.
    findChild<QWidget*>(QStringLiteral("boxLinkTcp"))->setEnabled(tcp_->isChecked());
    findChild<QWidget*>(QStringLiteral("boxLinkSerial"))->setEnabled(serial_->isChecked());
    findChild<QWidget*>(QStringLiteral("boxLinkPlugin"))->setEnabled(plugin_->isChecked());
}

void LinkDialog::RefreshPorts() {
    ListPorts(QStringLiteral("/dev/serial/by-id"));
}

void LinkDialog::ListPorts(const QString& byIdFolder) {
    // Saved and restored so the typed text survives the list being rebuilt, which clear() would
    // otherwise drop.
    const QString typed = device_->currentText();
    device_->clear();
    for (const PortChoice& choice : SerialPortChoices(byIdFolder)) {
        device_->addItem(choice.label, choice.device);
    }
    device_->setEditText(typed);
}

void LinkDialog::showEvent(QShowEvent* event) {
    // Ports are listed again each time the dialog is shown, so adapters plugged in meanwhile
    // appear.
    RefreshPorts();
    QDialog::showEvent(event);
}

// The link as text for ParseLinkAddress. Examples: "virtual"; "tcp:4001"; "plugin:path", with
// ",config" added when config is given; "serial:/dev/ttyUSB0,9600,8N1" for 8 data bits, parity N
// and 1 stop bit.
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
        // A listed label maps to its device, so a by-id row gives the link path rather than the
        // label shown.
        device = device_->itemData(listed).toString();
    }
    return QStringLiteral("serial:%1,%2,%3%4%5")
        .arg(device, baud_->currentText().trimmed(), dataBits_->currentText(),
             parity_->currentData().toString(), stopBits_->currentText());
}

void LinkDialog::accept() {
    // The first comma of a link ends the plugin's path.
    if (plugin_->isChecked() && pluginPath_->text().contains(QLatin1Char(','))) {
        error_->setText(tr("插件库的路径不能含有逗号"));
        return;
    }
    try {
        // chosen_ changes only when the text parses; on an error the dialog stays open with the
        // message shown.
        chosen_ = ParseLinkAddress(AddressText().toStdString());
    } catch (const LinkAddressError& e) {
        error_->setText(QString::fromUtf8(e.what()));
        return;
    }
    // Clears any earlier error before the dialog closes.
    error_->clear();
    QDialog::accept();
}

} // namespace parklane
