// The settings dialog, its checks, and the entries that open it and the monitor.
#include "console/SettingsDialog.h"

#include "console/RemotePublishing.h"
#include "fleet/MqttAddress.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace parklane {

namespace {

// How long a note stays in the status bar's message.
constexpr int NoteShownMs = 30000;

QLineEdit* NewEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // The object name lets the field be found with findChild.
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// A file's field with a "…" button that chooses the file without waiting.
QWidget* WithBrowse(QLineEdit* edit, const QString& title, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    // Zero margins keep the row in line with the form's other fields; the stretch of 1 gives the
    // edit all the spare width.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    auto* browse = new QToolButton(row);
    browse->setText(QStringLiteral("…"));
    browse->setToolTip(title);
    layout->addWidget(browse);
    // The edit is the connection's context, so the connection goes away with the edit; title is
    // copied into the handler.
    QObject::connect(browse, &QToolButton::clicked, edit, [edit, title] {
        auto* dialog = new QFileDialog(edit->window(), title, QFileInfo(edit->text()).path());
        // open() returns at once instead of running an event loop; WA_DeleteOnClose frees the
        // dialog once it closes.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        // fileSelected is emitted only when a file is accepted, so cancelling leaves the field as
        // it was.
        QObject::connect(dialog, &QFileDialog::fileSelected, edit, &QLineEdit::setText);
        dialog->open();
    });
    return row;
}

// The fault of a file field: empty when the field is empty or names a readable file.
QString FileFault(const QString& path) {
    // An empty field means the file is not used, which is no fault.
    if (path.isEmpty()) {
        return {};
    }
    const QFileInfo file(path);
    // isFile rules out folders and names that do not exist; isReadable is checked for this
    // process.
    if (!file.isFile() || !file.isReadable()) {
        return SettingsDialog::tr("无法读取文件 %1").arg(QDir::toNativeSeparators(path));
    }
    return {};
}

} // namespace

SettingsDialog::SettingsDialog(const RemoteSettings& remote, ConsoleLanguage language,
                               bool laneName, const QString& defaultSite, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dlgSettings"));
    setWindowTitle(tr("设置"));
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabSettings"));

    auto* remotePage = new QWidget(tabs);
    remotePage->setObjectName(QStringLiteral("pageRemote"));
    form_ = new QFormLayout(remotePage);
    publish_ = new QCheckBox(tr("把车牌和车道状态发布到 MQTT 服务器"), remotePage);
    publish_->setObjectName(QStringLiteral("chkPublish"));
    publish_->setChecked(remote.publish);
    publish_->setToolTip(tr("每个车牌和车道的连接状态都先存入发件箱，服务器确认收到后才删除"));
    form_->addRow(publish_);

    broker_ = NewEdit("edtBroker", remotePage);
    broker_->setPlaceholderText(tr("mqtt://主机:1883 或 mqtts://主机:8883"));
    user_ = NewEdit("edtUser", remotePage);
    // The address is shown without its user, who has a field of their own.
    if (!remote.url.isEmpty()) {
        try {
            fleet::MqttAddress address = fleet::ParseMqttAddress(remote.url.toStdString());
            user_->setText(QString::fromStdString(address.user));
            address.user.clear();
            broker_->setText(QString::fromStdString(fleet::DescribeMqttAddress(address)));
        } catch (const fleet::AddressError&) {
            broker_->setText(remote.url);
        }
    }
    broker_->setToolTip(
        tr("mqtt:// 或 mqtts://（TLS），端口默认 1883 和 8883；不要在地址里写密码"));
    user_->setToolTip(tr("服务器要求登录时的用户名"));
    // AddField moves the field into a box with a hidden error label under it and returns that
    // label for Check to fill.
    brokerError_ = AddField(form_, tr("服务器地址"), broker_, "lblBrokerError");
    userError_ = AddField(form_, tr("用户名"), user_, "lblUserError");
    password_ = NewEdit("edtPassword", remotePage);
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(tr("留空则沿用系统密钥库中保存的密码"));
    password_->setToolTip(tr("只保存在系统密钥库中，不写入 parklane.ini"));
    passwordError_ = AddField(form_, tr("密码"), password_, "lblPasswordError");
    passwordFile_ = NewEdit("edtPasswordFile", remotePage);
    passwordFile_->setText(remote.passwordFile);
    passwordFile_->setPlaceholderText(tr("可选：第一行为密码的文件"));
    passwordFile_->setToolTip(tr("填写后密码从这个文件读取，不再用系统密钥库"));
    // The browse row is the field here, so AddField moves the whole row, edit and button together.
    passwordFileError_ =
        AddField(form_, tr("密码文件"), WithBrowse(passwordFile_, tr("选择密码文件"), remotePage),
                 "lblPasswordFileError");
    caFile_ = NewEdit("edtCaFile", remotePage);
    caFile_->setText(remote.caFile);
    caFile_->setPlaceholderText(tr("mqtts:// 用；留空则用系统的 CA"));
    caFile_->setToolTip(tr("签发服务器证书的 CA 证书（PEM）"));
    caFileError_ =
        AddField(form_, tr("CA 证书"), WithBrowse(caFile_, tr("选择 CA 证书（PEM）"), remotePage),
                 "lblCaFileError");
    clientId_ = NewEdit("edtClientId", remotePage);
    clientId_->setText(remote.clientId);
    clientId_->setToolTip(tr("本控制台在服务器上的客户端标识"));
    clientId_->setPlaceholderText(tr("留空则每次启动时生成"));
    form_->addRow(tr("客户端标识"), clientId_);
    pictures_ = new QCheckBox(tr("发送图片"), remotePage);
    pictures_->setObjectName(QStringLiteral("chkPictures"));
    pictures_->setChecked(remote.pictures);
    pictures_->setToolTip(tr("每个车牌的图片也作为单独的消息发送"));
    form_->addRow(pictures_);
    site_ = NewEdit("edtSite", remotePage);
    site_->setText(remote.site);
    site_->setPlaceholderText(defaultSite);
    site_->setToolTip(tr("主题 parklane/站点/车道/… 中的站点名称；留空用默认名称"));
    form_->addRow(tr("站点名称"), site_);
    // Without a lane field, lane_ is null; Check then saves an empty lane name.
    if (laneName) {
        lane_ = NewEdit("edtLane", remotePage);
        lane_->setText(remote.lane);
        lane_->setPlaceholderText(QStringLiteral("lane"));
        lane_->setToolTip(tr("主题中的车道名称"));
        form_->addRow(tr("车道名称"), lane_);
    }
    quiet_ = new QDoubleSpinBox(remotePage);
    quiet_->setObjectName(QStringLiteral("spnQuiet"));
    quiet_->setDecimals(2);
    // 10080 minutes is seven days. setValue clamps a value outside this range, so a hand-edited
    // 20000 in the ini file is shown, and saved on OK, as 10080.
    quiet_->setRange(0.01, 10080);
    quiet_->setSuffix(tr(" 分钟"));
    quiet_->setValue(remote.quietMinutes);
    quiet_->setToolTip(tr("监控窗口中，车道这么久没有消息就显示为红色"));
    form_->addRow(tr("监控：无消息多久算失联"), quiet_);
    tabs->addTab(remotePage, tr("远程监控"));

    auto* languagePage = new QWidget(tabs);
    languagePage->setObjectName(QStringLiteral("pageLanguage"));
    auto* languageLayout = new QVBoxLayout(languagePage);
    chinese_ = new QRadioButton(QStringLiteral("中文"), languagePage);
    chinese_->setObjectName(QStringLiteral("rbChinese"));
    english_ = new QRadioButton(QStringLiteral("English"), languagePage);
    english_->setObjectName(QStringLiteral("rbEnglish"));
    (language == ConsoleLanguage::English ? english_ : chinese_)->setChecked(true);
    auto* note = new QLabel(tr("更改的语言在下次启动程序时生效。"), languagePage);
    note->setObjectName(QStringLiteral("lblLanguageNote"));
    note->setWordWrap(true);
    languageLayout->addWidget(chinese_);
    languageLayout->addWidget(english_);
    languageLayout->addWidget(note);
    languageLayout->addStretch(1);
    tabs->addTab(languagePage, tr("语言"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // Wide enough that an address such as mqtts://broker.example:8883 and the placeholders show
    // whole; the fields grow with the dialog.
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // At least 600 pixels wide; the height is the layout's own.
    resize(std::max(sizeHint().width(), 600), sizeHint().height());
}

QLabel* SettingsDialog::AddField(QFormLayout* form, const QString& caption, QWidget* field,
                                 const char* errorName) {
    // The box takes the field's current parent before the field is moved into it, so the box ends
    // up on the same page.
    auto* box = new QWidget(field->parentWidget());
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    field->setParent(box);
    layout->addWidget(field);
    auto* error = new QLabel(box);
    error->setObjectName(QString::fromLatin1(errorName));
    error->setStyleSheet(QStringLiteral("color: red;"));
    error->setWordWrap(true);
    // Plain text, so a parser message containing "<" is shown as written and not read as markup.
    error->setTextFormat(Qt::PlainText);
    error->hide();
    layout->addWidget(error);
    form->addRow(caption, box);
    return error;
}

void SettingsDialog::Fault(QLabel* label, const QString& text) {
    label->setText(text);
    // An empty text also hides the label, so a row with no fault takes no extra height.
    label->setVisible(!text.isEmpty());
}

std::optional<SettingsDialog::Choice> SettingsDialog::Check() {
    // Faults from an earlier press of OK are cleared first, so only the current ones are shown.
    for (QLabel* label :
         {brokerError_, userError_, passwordError_, passwordFileError_, caFileError_}) {
        Fault(label, {});
    }
    bool sound = true;
    // Each fault is shown and clears sound, and checking goes on, so every fault appears at once
    // rather than only the first.
    const auto fault = [this, &sound](QLabel* label, const QString& text) {
        Fault(label, text);
        sound = false;
    };
    Choice choice;
    RemoteSettings& remote = choice.remote;
    remote.publish = publish_->isChecked();
    const QString typed = broker_->text().trimmed();
    const QString user = user_->text().trimmed();
    // An empty address is a fault only when publishing is checked; otherwise url stays empty.
    if (typed.isEmpty()) {
        if (remote.publish) {
            fault(brokerError_, tr("请填写 MQTT 服务器的地址"));
        }
    } else {
        try {
            fleet::MqttAddress address = fleet::ParseMqttAddress(typed.toStdString());
            const QString named = QString::fromStdString(address.user);
            if (!named.isEmpty() && !user.isEmpty() && named != user) {
                fault(userError_, tr("与地址中的用户名 %1 不同").arg(named));
            }
            if (!user.isEmpty()) {
                // A non-empty user field replaces the address's user.
                address.user = user.toStdString();
            }
            // The user as the address carries them, read back by the same parser: a colon
            // would stand for a password, a slash for a path.
            const std::string url = fleet::DescribeMqttAddress(address);
            try {
                fleet::ParseMqttAddress(url);
                // url is set only when the round trip succeeds; otherwise it stays empty.
                remote.url = QString::fromStdString(url);
            } catch (const fleet::AddressError&) {
                fault(userError_, tr("用户名不能含有“:”“/”“?”“#”"));
            }
        } catch (const fleet::AddressError& error) {
            // The parser's own words, as the command line gives them.
            fault(brokerError_, tr("地址无法使用：%1").arg(QString::fromUtf8(error.what())));
        }
    }
    if (!password_->text().isEmpty()) {
        // A password needs a user, either in the user field or as an at sign in the typed address.
        if (user.isEmpty() && !typed.contains(QLatin1Char('@'))) {
            fault(passwordError_, tr("有密码时也请填写用户名"));
        } else if (!passwordFile_->text().trimmed().isEmpty()) {
            fault(passwordError_, tr("已指定密码文件，密码从文件读取；请只填其中之一"));
        } else {
            // Only a password that passes both checks is handed on; otherwise the password stays
            // unset and publishing uses the password file or the secret store.
            choice.password = password_->text();
        }
    }
    remote.passwordFile = passwordFile_->text().trimmed();
    if (const QString problem = FileFault(remote.passwordFile); !problem.isEmpty()) {
        fault(passwordFileError_, problem);
    }
    remote.caFile = caFile_->text().trimmed();
    if (const QString problem = FileFault(remote.caFile); !problem.isEmpty()) {
        fault(caFileError_, problem);
    }
    // Kept as absolute paths: the console may be started from another folder next time.
    for (QString* path : {&remote.passwordFile, &remote.caFile}) {
        // Resolved against the current directory now; a file that failed FileFault is resolved
        // too, but then Check returns nothing.
        if (!path->isEmpty()) {
            *path = QFileInfo(*path).absoluteFilePath();
        }
    }
    remote.clientId = clientId_->text().trimmed();
    remote.pictures = pictures_->isChecked();
    remote.site = site_->text().trimmed();
    remote.lane = lane_ != nullptr ? lane_->text().trimmed() : QString();
    remote.quietMinutes = quiet_->value();
    choice.language = english_->isChecked() ? ConsoleLanguage::English : ConsoleLanguage::Chinese;
    // Nothing is returned when any fault was found, even though the fields have all been read.
    if (!sound) {
        return std::nullopt;
    }
    return choice;
}

void SettingsDialog::accept() {
    const std::optional<Choice> choice = Check();
    if (!choice) {
        // The dialog stays open with its faults shown; QDialog::accept is not reached.
        return;
    }
    // Chosen is emitted before the dialog closes, so handlers receive the choice while the dialog
    // still exists.
    emit Chosen(*choice);
    QDialog::accept();
}

SettingsDialog* OpenSettings(QWidget* parent, const SettingsEntry& entry) {
    // With no default site function, the site field gets an empty placeholder.
    const QString defaultSite = entry.defaultSite ? entry.defaultSite() : QString();
    auto* dialog =
        new SettingsDialog(entry.publishing->settings(), LoadConsoleLanguage(*entry.settings),
                           entry.laneName, defaultSite, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Held as a QPointer, so notes told after the window has gone are dropped.
    QPointer<QWidget> window = parent != nullptr ? parent->window() : nullptr;
    QObject::connect(
        dialog, &SettingsDialog::Chosen, entry.publishing,
        [entry, window](const SettingsDialog::Choice& choice) {
            const auto tell = [window](const QString& text) {
                // Notes are shown only when the window is a QMainWindow, since they use its status
                // bar.
                if (auto* main = qobject_cast<QMainWindow*>(window.data())) {
                    main->statusBar()->showMessage(text, NoteShownMs);
                }
            };
            SaveRemoteSettings(*entry.settings, choice.remote);
            SaveConsoleLanguage(*entry.settings, choice.language);
            // The settings are saved and synced before Apply, so they are kept even when
            // publishing then fails to start.
            entry.settings->sync();
            if (choice.password && !choice.remote.url.isEmpty()) {
                // The password is stored under the address as DescribeMqttAddress prints it, the
                // same key RemotePublishing::Next asks the secret store with. Check accepted this
                // url only after it parsed back, so parsing it again here succeeds.
                const QString broker = QString::fromStdString(fleet::DescribeMqttAddress(
                    fleet::ParseMqttAddress(choice.remote.url.toStdString())));
                const MqttPasswordWriter write = entry.writePassword
                                                     ? entry.writePassword
                                                     : MqttPasswordWriter(WriteMqttPassword);
                // An empty error means the password was stored. Otherwise it is still passed to
                // Apply below, so it works for this run.
                write(broker, *choice.password, [tell](const QString& error) {
                    if (!error.isEmpty()) {
                        tell(SettingsDialog::tr("密码未能保存到系统密钥库（%1），只用于本次运行")
                                 .arg(error));
                    }
                });
            }
            // A problem returned by Apply has already been put in the status bar by
            // RemotePublishing; this note is only for publishing that was turned off without a
            // problem.
            if (const QString problem = entry.publishing->Apply(choice.remote, choice.password);
                problem.isEmpty() && !choice.remote.publish) {
                tell(SettingsDialog::tr("远程监控已关闭"));
            }
        });
    // open() returns at once; the dialog deletes itself when closed.
    dialog->open();
    return dialog;
}

void OpenMonitorFromSettings(QWidget* parent, const SettingsEntry& entry) {
    const RemoteSettings settings = entry.publishing->settings();
    // With an address already set, the monitor opens with the current settings and no question is
    // asked.
    if (!settings.url.isEmpty()) {
        entry.openMonitor(parent, settings);
        return;
    }
    auto* ask = new QInputDialog(parent);
    ask->setObjectName(QStringLiteral("dlgMonitorAddress"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setWindowTitle(SettingsDialog::tr("远程监控"));
    ask->setLabelText(SettingsDialog::tr("要监控的 MQTT 服务器地址（mqtt:// 或 mqtts://）："));
    QPointer<QWidget> owner = parent;
    QObject::connect(
        ask, &QInputDialog::textValueSelected, ask, [entry, settings, owner](const QString& text) {
            try {
                // Parsed only to check it. The warning's parent is the window, because the address
                // dialog closes on OK and deletes itself, so a bad address ends the attempt after
                // the warning.
                fleet::ParseMqttAddress(text.trimmed().toStdString());
            } catch (const fleet::AddressError& error) {
                auto* box =
                    new QMessageBox(QMessageBox::Warning, SettingsDialog::tr("远程监控"),
                                    QString::fromUtf8(error.what()), QMessageBox::Ok, owner);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
                return;
            }
            // A copy with only the address replaced; it is handed to the monitor and never saved.
            RemoteSettings asked = settings;
            asked.url = text.trimmed();
            entry.openMonitor(owner, asked);
        });
    ask->open();
}

QMenu* MakeSettingsMenu(QMainWindow& window, const SettingsEntry& entry) {
    auto* menu = new QMenu(SettingsDialog::tr("设置"), &window);
    menu->setObjectName(QStringLiteral("mnuSettings"));
    QAction* open = menu->addAction(SettingsDialog::tr("设置…"));
    open->setObjectName(QStringLiteral("actSettings"));
    QAction* monitor = menu->addAction(SettingsDialog::tr("远程监控"));
    monitor->setObjectName(QStringLiteral("actMonitor"));
    // The window is the context and entry is copied into each handler, so every trigger opens with
    // the same entry.
    QObject::connect(open, &QAction::triggered, &window,
                     [&window, entry] { OpenSettings(&window, entry); });
    QObject::connect(monitor, &QAction::triggered, &window,
                     [&window, entry] { OpenMonitorFromSettings(&window, entry); });
    return menu;
}

void InstallSettingsButton(QMainWindow& window, const SettingsEntry& entry) {
    QStatusBar* bar = window.statusBar();
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("btnSettings"));
    button->setText(SettingsDialog::tr("设置"));
    button->setToolTip(
        SettingsDialog::tr("远程监控（MQTT）和界面语言的设置，以及打开远程监控窗口"));
    button->setMenu(MakeSettingsMenu(window, entry));
    // InstantPopup makes a click open the menu at once; the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    // A permanent widget is not covered by status bar messages such as the notes above.
    bar->addPermanentWidget(button);
}

void InstallSettingsMenu(QMainWindow& window, const SettingsEntry& entry) {
    // MakeSettingsMenu builds a new menu with the same two entries for the menu bar.
    window.menuBar()->addMenu(MakeSettingsMenu(window, entry));
}

} // namespace parklane
