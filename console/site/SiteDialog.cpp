// The site dialog: a table of lanes, checked by the site file's reader.
#include "console/site/SiteDialog.h"

#include "console/DiscoveryDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace parklane {

namespace {

// The index into this array is a bool: a missing combo or its first item gives "simple", its
// second item gives "standard". The order must match the combo items added in AddLane.
const char* const SystemNames[] = {"simple", "standard"};

} // namespace

// The table starts with no rows and one column per Column value, and AddLane fills it from
// site.lanes. site_ starts as the given site, so site() returns it unchanged if the dialog is
// never accepted.
SiteDialog::SiteDialog(const Site& site, QWidget* parent)
    : QDialog(parent), name_(new QLineEdit(QString::fromStdString(site.name), this)),
      table_(new QTableWidget(0, ColumnCount, this)), site_(site) {
    setObjectName(QStringLiteral("dlgSite"));
    setWindowTitle(tr("编辑站点"));
    name_->setObjectName(QStringLiteral("edtSiteName"));
    table_->setObjectName(QStringLiteral("tblLanes"));
    // These labels follow the Column enum's order (Name, Camera, Link, Video, System, Address,
    // Note), and cells are addressed by those enum values.
    table_->setHorizontalHeaderLabels({tr("车道名称"), tr("摄像机地址"), tr("连接方式"),
                                       tr("视频模板"), tr("系统类型"), tr("控制器地址"),
                                       tr("备注")});
    table_->horizontalHeader()->setStretchLastSection(true);
    for (const SiteLane& lane : site.lanes) {
        AddLane(lane);
    }
    auto* add = new QPushButton(tr("添加车道"), this);
    add->setObjectName(QStringLiteral("btnAddLane"));
    auto* remove = new QPushButton(tr("删除车道"), this);
    remove->setObjectName(QStringLiteral("btnRemoveLane"));
    connect(add, &QPushButton::clicked, this, [this] {
        SiteLane lane;
        // The default name counts from the current row count. With two rows, the new lane is named
        // "3号车道".
        lane.name = tr("%1号车道").arg(table_->rowCount() + 1).toStdString();
        AddLane(lane);
    });
    auto* search = new QPushButton(tr("搜索摄像机…"), this);
    search->setObjectName(QStringLiteral("btnSearchCameras"));
    search->setToolTip(tr("在网络上搜索摄像机, 选中的作为新车道加入站点"));
    // The store maker is called again on each search click, so a maker given later through
    // setCredentialStore applies to the next search.
    makeStore_ = [] { return SystemCredentialStore(); };
    connect(search, &QPushButton::clicked, this, [this] {
        // Each camera picked in the discovery dialog comes back through this callback and becomes
        // a row via AddFoundCamera. open() returns at once, and the dialog deletes itself when
        // closed.
        auto* dialog = new DiscoveryDialog(
            [this](const QString& ip, const QString& videoTemplate) {
                AddFoundCamera(ip, videoTemplate);
            },
            makeStore_(), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 when no row is current, and then nothing is removed.
        if (table_->currentRow() >= 0) {
            table_->removeRow(table_->currentRow());
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accepted goes to the overridden accept, which runs Check before the dialog may close.
    connect(buttons, &QDialogButtonBox::accepted, this, &SiteDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SiteDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(tr("站点名称"), name_);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addWidget(search);
    rowButtons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(table_, 1);
    layout->addLayout(rowButtons);
    layout->addWidget(buttons);
    resize(900, 400);
    // By default a fault is shown in a plain-text warning box that returns at once and deletes
    // itself when closed.
    showMessage_ = [this](const QString& text) {
        auto* box =
            new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
}

// Each new row goes at the bottom. Every text column gets an item, so cell() in Check finds text
// for rows made here. The System column holds a combo widget instead.
void SiteDialog::AddLane(const SiteLane& lane) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    const auto set = [this, row](int column, const std::string& text) {
        table_->setItem(row, column, new QTableWidgetItem(QString::fromStdString(text)));
    };
    set(Name, lane.name);
    set(Camera, lane.camera);
    set(Link, FormatLinkAddress(lane.link));
    set(Video, lane.video);
    set(Address, std::to_string(lane.address));
    set(Note, lane.note);
    auto* system = new QComboBox(table_);
    system->addItems({tr("简易停车场"), tr("标准停车场")});
    // Any system other than Standard shows as the first item, which Check writes back as "simple".
    system->setCurrentIndex(lane.system == SystemType::Standard ? 1 : 0);
    table_->setCellWidget(row, System, system);
}

void SiteDialog::AddFoundCamera(const QString& ip, const QString& videoTemplate) {
    QStringList names;
    // Names are compared trimmed, so " 新车道 1" counts as taken by "新车道 1".
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (const QTableWidgetItem* item = table_->item(row, Name); item != nullptr) {
            names << item->text().trimmed();
        }
    }
    QString name;
    // The empty start forces at least one pass, and the loop stops at the lowest free number. With
    // rows "新车道 1" and "新车道 3", the new lane gets "新车道 2".
    for (int n = 1; name.isEmpty() || names.contains(name); ++n) {
        name = tr("新车道 %1").arg(n);
    }
    SiteLane lane;
    lane.name = name.toStdString();
    lane.camera = ip.toStdString();
    // The link is given as text through the same parser that reads typed link addresses.
    lane.link = ParseLinkAddress("tcp:4001");
    lane.video = videoTemplate.toStdString();
    lane.system = SystemType::Standard;
    lane.address = 1;
    AddLane(lane);
    // The new row's name cell becomes current, ready for the operator to rename it.
    table_->setCurrentCell(table_->rowCount() - 1, Name);
}

// The table is turned into site-file text and parsed by ParseSite. site_ is replaced only when
// parsing succeeds.
QString SiteDialog::Check() {
    // The site is written with one lane a line, so that the reader's line names the table's row.
    const auto cell = [this](int row, int column) {
        const QTableWidgetItem* item = table_->item(row, column);
        return item != nullptr ? item->text() : QString();
    };
    // The name is escaped by wrapping it in a one-key object. For the name ab, compact output is
    // {"n":"ab"}; mid(5) drops {"n": and chopped(1) drops the final brace, which leaves "ab"
    // quoted and escaped.
    QByteArray text = "{\"name\": " +
                      QJsonDocument(QJsonObject{{QStringLiteral("n"), name_->text()}})
                          .toJson(QJsonDocument::Compact)
                          .mid(5)
                          .chopped(1) +
                      ",\n\"lanes\": [\n";
    constexpr int FirstLaneLine = 3;
    for (int row = 0; row < table_->rowCount(); ++row) {
        QJsonObject lane;
        lane[QStringLiteral("name")] = cell(row, Name);
        // Camera, link, video and address are trimmed. The name and the note are written exactly
        // as typed.
        lane[QStringLiteral("camera")] = cell(row, Camera).trimmed();
        lane[QStringLiteral("link")] = cell(row, Link).trimmed();
        lane[QStringLiteral("video")] = cell(row, Video).trimmed();
        const auto* system = qobject_cast<QComboBox*>(table_->cellWidget(row, System));
        lane[QStringLiteral("system")] =
            QString::fromLatin1(SystemNames[system != nullptr && system->currentIndex() == 1]);
        bool number = false;
        const QString address = cell(row, Address).trimmed();
        const int value = address.toInt(&number);
        // A number the reader checks for its range; anything else it refuses as not a number.
        lane[QStringLiteral("address")] =
            number && !address.startsWith(QLatin1Char('-')) && !address.startsWith(QLatin1Char('+'))
                ? QJsonValue(value)
                : QJsonValue(address);
        lane[QStringLiteral("note")] = cell(row, Note);
        text += QJsonDocument(lane).toJson(QJsonDocument::Compact);
        // A comma follows every lane except the last. With no rows, the array is empty and the
        // reader decides.
        text += row + 1 < table_->rowCount() ? ",\n" : "\n";
    }
    text += "]}\n";
    try {
        site_ =
            ParseSite(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    } catch (const SiteFileError& error) {
        // A fault on a lane's line is shown with its 1-based row. Faults on other lines, such as
        // the name, show only the reader's reason.
        const int row = error.line() - FirstLaneLine;
        if (row >= 0 && row < table_->rowCount()) {
            return tr("第 %1 行车道：%2").arg(row + 1).arg(QString::fromStdString(error.reason()));
        }
        return QString::fromStdString(error.reason());
    }
    // An empty result means the site was parsed and site_ now holds it.
    return {};
}

void SiteDialog::accept() {
    // The dialog only closes when Check finds nothing. Otherwise the fault is shown and the table
    // stays open for correction.
    const QString fault = Check();
    if (!fault.isEmpty()) {
        showMessage_(fault);
        return;
    }
    QDialog::accept();
}

} // namespace parklane
