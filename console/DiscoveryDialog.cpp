// The camera search dialog, its button beside the camera IP box, and remembered credentials.
#include "console/DiscoveryDialog.h"

#include "camera/links/CameraLinks.h"
#include "camera/stream/StreamVideoFeed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <qt6keychain/keychain.h>

namespace parklane {

using namespace discovery;

namespace {

// The order of these indexes matches the header labels set in the constructor (address, name,
// model, serial, clock offset, state), so column 0 is the address and column 5 the state.
enum Column { AddressColumn, NameColumn, ModelColumn, SerialColumn, ClockColumn, StateColumn };

// One keyring entry under this service and key holds a single user and password pair, so every
// camera searched from any dialog shares the same remembered credentials.
constexpr auto KeychainService = "Parklane";
constexpr auto KeychainKey = "camera-credentials";

// The desktop's keyring. Without one the jobs fail and nothing is stored: the insecure
// fallback, a plain file, stays off.
class KeychainStore : public CredentialStore {
public:
    // Asynchronous: done is called later from the job's finished signal. The stored text is the
    // user, a newline and then the password, and it is split at the first newline. For example,
    // "admin\nab\ncd" gives the user "admin" and the password "ab\ncd".
    void Read(std::function<void(std::optional<Credentials>)> done) override {
        auto* job = new QKeychain::ReadPasswordJob(QLatin1String(KeychainService));
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(QLatin1String(KeychainKey));
        // The job is both sender and context, and with auto-delete it removes itself after
        // finished. No user is expected to outlive it.
        QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* j) {
            const QString text = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
            const qsizetype split = text.indexOf(u'\n');
            // A failed job, a text without a newline (split -1) or an empty user (split 0) all
            // count as nothing stored.
            if (j->error() != QKeychain::NoError || split <= 0) {
                done(std::nullopt);
                return;
            }
            done(Credentials{.user = text.left(split), .password = text.mid(split + 1)});
        });
        job->start();
    }
    // done receives an empty string on success and the keychain's error text otherwise. accept
    // relies on this to decide whether the dialog may close.
    void Write(const Credentials& credentials,
               std::function<void(const QString& error)> done) override {
        auto* job = new QKeychain::WritePasswordJob(QLatin1String(KeychainService));
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(QLatin1String(KeychainKey));
        // The reverse of the split in Read: only the first newline separates the two, so a newline
        // in the user would move its tail into the password.
        job->setTextData(credentials.user + u'\n' + credentials.password);
        QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* j) {
            done(j->error() == QKeychain::NoError ? QString() : j->errorString());
        });
        job->start();
    }
    // Fire and forget: there is no callback, and a failure to delete is not reported.
    void Forget() override {
        auto* job = new QKeychain::DeletePasswordJob(QLatin1String(KeychainService));
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(QLatin1String(KeychainKey));
        job->start();
    }
};

// Uses the name, or the token when the name is empty. For example, an unnamed "profile_1", H264,
// 1920×1080 at 25 gives "profile_1  H264 1920×1080 25 帧/秒".
QString ProfileText(const MediaProfile& p) {
    return QCoreApplication::translate("DiscoveryDialog", "%1  %2 %3×%4 %5 帧/秒")
        .arg(p.name.isEmpty() ? p.token : p.name, p.encoding)
        .arg(p.width)
        .arg(p.height)
        .arg(p.frameRate);
}

} // namespace

// Each dialog that InstallCameraSearch opens gets a fresh one of these.
std::unique_ptr<CredentialStore> SystemCredentialStore() {
    return std::make_unique<KeychainStore>();
}

// chosen_ is called once a camera and stream are taken. store_ may be null: reading is then
// skipped, and remembering is refused in accept.
DiscoveryDialog::DiscoveryDialog(CameraChosen chosen, std::unique_ptr<CredentialStore> store,
                                 QWidget* parent)
    : QDialog(parent), chosen_(std::move(chosen)), store_(std::move(store)) {
    setWindowTitle(tr("搜索摄像机"));
    setObjectName(QStringLiteral("discoveryDialog"));

    target_ = new QLineEdit(this);
    target_->setObjectName(QStringLiteral("discoveryTarget"));
    target_->setPlaceholderText(tr("留空则组播搜索；或地址、范围，如 192.168.1.10-50"));
    interface_ = new QComboBox(this);
    interface_->setObjectName(QStringLiteral("discoveryInterface"));
    // An empty interface name in the item's data stands for all interfaces. Search passes it on
    // unchanged as DiscoverySettings.interfaceName.
    interface_->addItem(tr("所有网络接口"), QString());
    for (const QString& name : CameraDiscovery::MulticastInterfaces()) {
        interface_->addItem(name, name);
    }
    seconds_ = new QDoubleSpinBox(this);
    seconds_->setObjectName(QStringLiteral("discoverySeconds"));
    // Half a second to a minute, two by default. Search turns the value into milliseconds.
    seconds_->setRange(0.5, 60);
    seconds_->setDecimals(1);
    seconds_->setValue(2);
    seconds_->setSuffix(tr(" 秒"));
    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("discoveryUser"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("discoveryPassword"));
    password_->setEchoMode(QLineEdit::Password);
    remember_ = new QCheckBox(tr("记住"), this);
    remember_->setObjectName(QStringLiteral("discoveryRemember"));
    search_ = new QPushButton(tr("搜索"), this);
    search_->setObjectName(QStringLiteral("discoverySearch"));

    auto* form = new QFormLayout;
    form->addRow(tr("搜索范围"), target_);
    form->addRow(tr("网络接口"), interface_);
    form->addRow(tr("等待回复"), seconds_);
    auto* credentials = new QHBoxLayout;
    credentials->addWidget(user_);
    credentials->addWidget(new QLabel(tr("密码"), this));
    credentials->addWidget(password_);
    credentials->addWidget(remember_);
    form->addRow(tr("用户名"), credentials);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("discoveryList"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels(
        {tr("地址"), tr("名称"), tr("型号"), tr("序列号"), tr("时钟偏差"), tr("状态")});
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    profiles_ = new QComboBox(this);
    profiles_->setObjectName(QStringLiteral("discoveryProfiles"));
    template_ = new QLineEdit(this);
    template_->setObjectName(QStringLiteral("discoveryTemplate"));
    template_->setReadOnly(true);
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName(QStringLiteral("discoveryNotes"));
    notes_->setReadOnly(true);
    // Keeps only the newest 200 lines of notes from refused replies.
    notes_->setMaximumBlockCount(200);
    // Four text lines tall, plus the frame at the top and bottom.
    notes_->setFixedHeight(4 * notes_->fontMetrics().lineSpacing() + 2 * notes_->frameWidth());
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("discoveryStatus"));
    // The status line shows camera and keyring error texts, so markup in them is not interpreted.
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The OK button is reused as "使用". It is enabled only while the chosen profile has a stream
    // address.
    use_ = buttons->button(QDialogButtonBox::Ok);
    use_->setText(tr("使用"));
    use_->setObjectName(QStringLiteral("discoveryUse"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    // accepted goes to the overridden accept, which may keep the dialog open while credentials are
    // being stored.
    connect(buttons, &QDialogButtonBox::accepted, this, &DiscoveryDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DiscoveryDialog::reject);

    auto* chooseForm = new QFormLayout;
    chooseForm->addRow(tr("视频配置"), profiles_);
    chooseForm->addRow(tr("视频地址"), template_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(search_, 0, Qt::AlignLeft);
    layout->addWidget(list_, 1);
    layout->addLayout(chooseForm);
    layout->addWidget(notes_);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    resize(720, 480);

    connect(search_, &QPushButton::clicked, this, &DiscoveryDialog::Search);
    connect(list_, &QTreeWidget::currentItemChanged, this, &DiscoveryDialog::UpdateChoice);
    // template_ shows the chosen profile's stream URI, and Use is enabled only when that URI is
    // not empty.
    connect(profiles_, &QComboBox::currentIndexChanged, this, [this] {
        const QString videoTemplate = profiles_->currentData().toString();
        template_->setText(videoTemplate);
        use_->setEnabled(!videoTemplate.isEmpty());
    });
    connect(&discovery_, &CameraDiscovery::Found, this, &DiscoveryDialog::Add);
    connect(&discovery_, &CameraDiscovery::Refused, this,
            [this](const QString& from, const QString& why) {
                Note(tr("已拒绝 %1 的回复：%2").arg(from, why));
            });
    // After a search the status shows, in this priority: a pending credentials problem, then the
    // discovery error, then "nobody answered", then the camera count (tr's %n picks the plural).
    connect(&discovery_, &CameraDiscovery::Finished, this, [this](const QString& error) {
        search_->setEnabled(true);
        if (!credentialsProblem_.isEmpty()) {
            return; // what the operator must do stays in view
        }
        if (!error.isEmpty()) {
            status_->setText(error);
        } else if (rows_.empty()) {
            status_->setText(tr("没有摄像机回答"));
        } else {
            status_->setText(tr("找到 %n 台摄像机", nullptr, static_cast<int>(rows_.size())));
        }
    });
    // No row is selected yet, so this empties and disables the profile list and the Use button.
    UpdateChoice();
    if (store_ != nullptr) {
        // The read can answer after the dialog has been closed and deleted. The QPointer turns
        // that late answer into nothing.
        QPointer<DiscoveryDialog> self(this);
        store_->Read([self](std::optional<Credentials> stored) {
            // Typed text is never replaced by what the store answers late.
            if (self != nullptr && stored && self->user_->text().isEmpty() &&
                self->password_->text().isEmpty()) {
                self->user_->setText(stored->user);
                self->password_->setText(stored->password);
                self->remember_->setChecked(true);
            }
        });
    }
}

DiscoveryDialog::~DiscoveryDialog() {
    // Before the rows they report into go.
    for (const QPointer<CameraQuery>& query : queries_) {
        delete query.data();
    }
}

Credentials DiscoveryDialog::TypedCredentials() const {
    return {.user = user_->text(), .password = password_->text()};
}

// A new search abandons the previous one entirely: its queries, rows, list, notes and any
// credentials message.
void DiscoveryDialog::Search() {
    for (const QPointer<CameraQuery>& query : queries_) {
        delete query.data();
    }
    queries_.clear();
    rows_.clear();
    list_->clear();
    notes_->clear();
    credentialsProblem_.clear();
    // For example, 2.5 seconds becomes 2500 ms.
    DiscoverySettings settings{
        .duration = std::chrono::milliseconds(static_cast<long>(seconds_->value() * 1000)),
        .interfaceName = interface_->currentData().toString(),
        .direct = std::nullopt};
    if (const QString target = target_->text().trimmed(); !target.isEmpty()) {
        QString error;
        settings.direct = ParseTargets(target, &error);
        // On a bad target the search never starts, and the Search button stays enabled.
        if (!settings.direct) {
            status_->setText(tr("搜索范围无效：%1").arg(error));
            return;
        }
    }
    status_->setText(tr("正在搜索…"));
    // Re-enabled by the Finished handler.
    search_->setEnabled(false);
    discovery_.Start(settings);
}

// Each found camera gets a row that is queried at once. rows_ holds unique_ptrs, so a Row's
// address stays fixed as the vector grows; Ask and its query depend on that address.
void DiscoveryDialog::Add(const DiscoveredCamera& camera) {
    auto row = std::make_unique<Row>();
    row->camera = camera;
    row->item = new QTreeWidgetItem(list_);
    row->item->setText(AddressColumn, camera.address.toString());
    row->item->setText(NameColumn, camera.match.name);
    row->item->setText(ModelColumn, camera.match.hardware);
    rows_.push_back(std::move(row));
    Ask(*rows_.back());
}

// Queries the camera at its first advertised service address. It uses whatever credentials are
// typed at the moment the camera answers, with a five-second limit. The query is parented to the
// dialog.
void DiscoveryDialog::Ask(Row& row) {
    row.item->setText(StateColumn, tr("正在读取…"));
    auto* query = new CameraQuery(
        row.camera.address, QUrl(row.camera.match.xaddrs.front()),
        {.credentials = TypedCredentials(), .timeout = std::chrono::milliseconds(5000)}, this);
    queries_.emplace_back(query);
    Row* target = &row;
    connect(query, &CameraQuery::Finished, this, [this, query, target](const CameraReport& r) {
        // The query is still emitting, so it is deleted later. Its entry in queries_ then becomes
        // null.
        query->deleteLater();
        Show(*target, r);
    });
    query->Start();
}

void DiscoveryDialog::Show(Row& row, const CameraReport& report) {
    row.report = report;
    QTreeWidgetItem* item = row.item;
    // The model from the discovery reply stays in place when the device report gives none.
    if (!report.device.model.isEmpty()) {
        item->setText(ModelColumn, report.device.model);
    }
    item->setText(SerialColumn, report.device.serial);
    if (report.clockOffsetSeconds) {
        item->setText(ClockColumn, ClockOffsetText(*report.clockOffsetSeconds));
        // Red with a tool tip when the offset exceeds ClockToleranceSeconds, because capture times
        // would then be wrong.
        if (report.clockOff()) {
            item->setForeground(ClockColumn, Qt::red);
            item->setToolTip(
                ClockColumn,
                tr("摄像机时钟与本机相差超过 %1 秒，抓拍时间会出错").arg(ClockToleranceSeconds));
        }
    } else {
        item->setText(ClockColumn, tr("未知"));
    }
    item->setText(StateColumn, report.answered() ? tr("可用") : report.error);
    for (const QString& why : report.refused) {
        Note(why);
    }
    // The message is kept in credentialsProblem_ so that the Finished handler does not overwrite
    // it. Focus moves to the user box, ready for a new search.
    if (report.needsCredentials || report.wrongCredentials) {
        credentialsProblem_ = report.error + tr("：请填写用户名和密码后重新搜索");
        status_->setText(credentialsProblem_);
        user_->setFocus();
    }
    // The first row to report becomes current when nothing is selected. If this row is already
    // current, the profile list is rebuilt with the fresh report; another selection is left alone.
    if (list_->currentItem() == nullptr || list_->currentItem() == item) {
        list_->setCurrentItem(item);
        UpdateChoice();
    }
}

void DiscoveryDialog::Note(const QString& text) {
    notes_->appendPlainText(text);
}

// Linear search by tree item. Returns null when no item is current or the current item belongs to
// no row.
DiscoveryDialog::Row* DiscoveryDialog::Selected() {
    for (const auto& row : rows_) {
        if (row->item == list_->currentItem()) {
            return row.get();
        }
    }
    return nullptr;
}

// Only profiles with a stream URI are listed, each carrying that URI as its data. A row still
// waiting for its report shows no profiles.
void DiscoveryDialog::UpdateChoice() {
    profiles_->clear();
    const Row* row = Selected();
    if (row != nullptr && row->report) {
        for (const MediaProfile& p : row->report->profiles) {
            if (!p.streamUri.isEmpty()) {
                profiles_->addItem(ProfileText(p), p.streamUri);
            }
        }
    }
    profiles_->setEnabled(profiles_->count() > 0);
    template_->setText(profiles_->currentData().toString());
    use_->setEnabled(profiles_->count() > 0);
}

void DiscoveryDialog::accept() {
    const Row* row = Selected();
    const QString videoTemplate = profiles_->currentData().toString();
    // Nothing happens without a selected row and a stream, or while an earlier Write is still
    // pending.
    if (row == nullptr || videoTemplate.isEmpty() || storing_) {
        return;
    }
    const Credentials typed = TypedCredentials();
    // With "remember" checked and credentials typed, the dialog closes only after the store
    // confirms the write. With "remember" checked and nothing typed, the remembered entry is left
    // as it is.
    if (remember_->isChecked() && !typed.empty()) {
        if (store_ == nullptr) {
            status_->setText(NotRemembered(tr("本机没有密钥存储")));
            return;
        }
        // The camera is taken once the store has kept the credentials; a store that refuses
        // (no keyring on this desktop) is said here, and the dialog stays open.
        storing_ = true;
        use_->setEnabled(false);
        status_->setText(tr("正在保存用户名和密码…"));
        // The callback gets the IP and template copied now, because the selection may change or
        // the dialog may close before the keyring answers.
        store_->Write(typed,
                      [self = QPointer<DiscoveryDialog>(this), ip = row->camera.address.toString(),
                       videoTemplate](const QString& error) {
                          if (self == nullptr) {
                              return;
                          }
                          self->storing_ = false;
                          self->use_->setEnabled(true);
                          if (!error.isEmpty()) {
                              self->status_->setText(self->NotRemembered(error));
                              return;
                          }
                          self->Choose(ip, videoTemplate);
                      });
        return;
    }
    // Unchecking "remember" removes any stored entry before the camera is used.
    if (store_ != nullptr && !remember_->isChecked()) {
        store_->Forget();
    }
    Choose(row->camera.address.toString(), videoTemplate);
}

QString DiscoveryDialog::NotRemembered(const QString& why) const {
    return tr("无法记住用户名和密码: %1。取消勾选\"记住\"后再按\"使用\"，或开启系统的密钥存储。")
        .arg(why);
}

// Reports the choice first and then closes through QDialog::accept, bypassing the override's
// checks.
void DiscoveryDialog::Choose(const QString& ip, const QString& videoTemplate) {
    if (chosen_) {
        chosen_(ip, videoTemplate);
    }
    QDialog::accept();
}

// Adds the search button to the parent widget of the IP box at a fixed position in that parent's
// coordinates, and returns it.
QPushButton* InstallCameraSearch(QLineEdit* cameraIp, CameraChosen chosen) {
    QWidget* row = cameraIp->parentWidget();
    auto* button = new QPushButton(QObject::tr("搜索摄像机…"), row);
    button->setObjectName(QStringLiteral("btnSearchCameras"));
    button->setToolTip(QObject::tr("在网络上搜索摄像机, 选中的填入\"摄像机IP\"和视频地址"));
    // In the free place of the IP box's row, after "断开" and before the next button.
    const QRect place(322, 14, 87, 25);
    button->setGeometry(place);
    // Tab reaches it in reading order: after the last control to its left on the same row.
    QWidget* before = cameraIp;
    // Among the row's direct children that take Tab focus, overlap the button's place vertically
    // and lie wholly to its left, the rightmost one is picked. If none qualifies, the IP box
    // itself is used.
    for (QWidget* sibling : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = sibling->geometry();
        if (sibling != button && sibling->focusPolicy() & Qt::TabFocus &&
            g.top() < place.bottom() && g.bottom() > place.top() && g.right() < place.left() &&
            g.right() > before->geometry().right()) {
            before = sibling;
        }
    }
    QWidget::setTabOrder(before, button);
    // Each click builds a new window-modal dialog with its own keyring store and its own copy of
    // chosen. open does not block, and the dialog deletes itself on close.
    QObject::connect(button, &QPushButton::clicked, row, [row, chosen = std::move(chosen)] {
        auto* dialog = new DiscoveryDialog(chosen, SystemCredentialStore(), row->window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    return button;
}

// Sets the template on every StreamVideoFeed below camera, at any depth. Returns false when camera
// is null or holds no such feed.
bool UseVideoTemplate(QObject* camera, const QString& videoTemplate) {
    if (camera == nullptr) {
        return false;
    }
    // The stream feed belongs to the chosen link.
    const QList<StreamVideoFeed*> feeds = camera->findChildren<StreamVideoFeed*>();
    for (StreamVideoFeed* feed : feeds) {
        feed->SetVideoTemplate(videoTemplate);
    }
    return !feeds.isEmpty();
}

} // namespace parklane
