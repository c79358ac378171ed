// The site window: the overview's tiles, one lane console per tab, and the site file's menu.
#include "console/site/SiteWindow.h"

#include "checks/ui/ChecklistPanel.h"
#include "console/ConsoleSeams.h"
#include "console/JournalControls.h"
#include "console/LinkControls.h"
#include "console/StreamVideoLink.h"
#include "console/custom/CustomPanel.h"
#include "console/site/LaneTile.h"
#include "console/site/LaneWatch.h"
#include "console/site/SiteDialog.h"
#include "console/utVideoStream.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace parklane {

namespace {

// These settings keys hold the last site file and the shown tab. The tab is stored as lane index +
// 1, so 0 means the overview.
const char* const SiteKey = "site/path";
const char* const TabKey = "site/tab";
// Tiles side by side in the overview.
constexpr int TileColumns = 4;

// The path is shown with native separators, followed by the reader's own text.
QString SiteErrorText(const QString& path, const SiteFileError& error) {
    return SiteWindow::tr("站点文件 %1 无法使用：\n%2")
        .arg(QDir::toNativeSeparators(path), QString::fromStdString(error.what()));
}

// The default message box returns at once. The optional closed callback runs when the box is
// finished.
void ProductMessage(QWidget* parent, const QString& text, std::function<void()> closed) {
    auto* box = new QMessageBox(QMessageBox::Warning, SiteWindow::tr("站点"), text, QMessageBox::Ok,
                                parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)] {
        if (closed) {
            closed();
        }
    });
    box->open();
}

// No is the default button, so pressing Enter declines. Only Yes answers true, and any other way
// of closing counts as false.
void ProductConfirm(QWidget* parent, const QString& question, std::function<void(bool)> answer) {
    auto* box = new QMessageBox(QMessageBox::Question, SiteWindow::tr("站点"), question,
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, box, [box, answer = std::move(answer)](int result) {
        (void)box;
        answer(result == QMessageBox::Yes);
    });
    box->open();
}

// In save mode a new name is allowed and gets .json if typed without a suffix. chosen runs only
// when a file is selected, so cancelling calls nothing.
void ProductChoosePath(QWidget* parent, bool save, std::function<void(const QString&)> chosen) {
    auto* dialog =
        new QFileDialog(parent, save ? SiteWindow::tr("保存站点") : SiteWindow::tr("打开站点"),
                        QDir::homePath(), SiteWindow::tr("站点文件 (*.json);;所有文件 (*)"));
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) {
        dialog->setDefaultSuffix(QStringLiteral("json"));
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString& path) { chosen(path); });
    dialog->open();
}

} // namespace

// The session is owned here. The console, tile and watch are raw pointers that ClearLanes deletes.
struct SiteWindow::Lane {
    SiteLane lane;
    std::unique_ptr<LaneSession> session;
    TfmVideoStream* console = nullptr; // owned by its tab
    LaneWatch* watch = nullptr;
    LaneTile* tile = nullptr;
};

// Hooks the setup leaves empty get the product boxes and file chooser, so tests can supply their
// own.
SiteWindow::SiteWindow(Setup setup, QWidget* parent)
    : QMainWindow(parent), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("siteWindow"));
    if (!setup_.showMessage) {
        setup_.showMessage = ProductMessage;
    }
    if (!setup_.confirm) {
        setup_.confirm = ProductConfirm;
    }
    if (!setup_.choosePath) {
        setup_.choosePath = ProductChoosePath;
    }
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabLanes"));
    setCentralWidget(tabs_);
    BuildOverview();
    BuildMenu();
    // Ctrl+1 … Ctrl+9 show lanes 1 to 9, Ctrl+0 the overview.
    for (int key = 0; key <= 9; ++key) {
        // Qt::Key_0 + key gives Ctrl+0 … Ctrl+9. Ctrl+0 reaches ShowLane(-1), which shows the
        // overview.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + key)), this);
        shortcut->setObjectName(QStringLiteral("scLane%1").arg(key));
        connect(shortcut, &QShortcut::activated, this, [this, key] {
            // With three lanes, Ctrl+4 fails this test and does nothing.
            if (key <= laneCount()) {
                ShowLane(key - 1); // a lane the site does not have leaves the tab as it is
            }
        });
    }
    // Switching tabs stores the choice and refreshes at once, so the overview does not wait for
    // the next timer tick to be current.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        Remember();
        RefreshTiles();
    });
    // The timer refreshes tiles at the overview's pace, and RefreshTiles skips the work when the
    // overview is not on screen.
    refresh_.setInterval(OverviewRefresh);
    connect(&refresh_, &QTimer::timeout, this, &SiteWindow::RefreshTiles);
    refresh_.start();
    UpdateTitle();
}

SiteWindow::~SiteWindow() {
    // clearing_ stays true from here on, so no tab removal during teardown reaches Remember.
    clearing_ = true; // the tab open at the end is the one to remember
    ClearLanes();
}

void SiteWindow::BuildOverview() {
    // The overview is added first as tab 0, and each lane is tab index + 1. ShowLane and shownLane
    // rely on this order.
    overview_ = new QWidget(tabs_);
    overview_->setObjectName(QStringLiteral("pageOverview"));
    auto* layout = new QVBoxLayout(overview_);
    auto* buttons = new QHBoxLayout;
    auto* connectAll = new QPushButton(tr("全部连接"), overview_);
    connectAll->setObjectName(QStringLiteral("btnConnectAll"));
    auto* disconnectAll = new QPushButton(tr("全部断开"), overview_);
    disconnectAll->setObjectName(QStringLiteral("btnDisconnectAll"));
    buttons->addWidget(connectAll);
    buttons->addWidget(disconnectAll);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* scroll = new QScrollArea(overview_);
    scroll->setWidgetResizable(true);
    auto* tiles = new QWidget(scroll);
    // AddLane places lane n at grid row n / 4 and column n % 4.
    tileGrid_ = new QGridLayout(tiles);
    tileGrid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(tiles);
    layout->addWidget(scroll, 1);
    tabs_->addTab(overview_, tr("站点总览"));
    connect(connectAll, &QPushButton::clicked, this, &SiteWindow::ConnectAll);
    connect(disconnectAll, &QPushButton::clicked, this, &SiteWindow::DisconnectAll);
}

void SiteWindow::BuildMenu() {
    QMenu* menu = menuBar()->addMenu(tr("站点"));
    menu->setObjectName(QStringLiteral("mnuSite"));
    const auto add = [this, menu](const QString& text, const char* name, auto slot) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(tr("新建站点…"), "actSiteNew", [this] { NewSite(); });
    add(tr("打开站点…"), "actSiteOpen", [this] { AskAndOpen(); });
    add(tr("保存站点"), "actSiteSave", [this] { SaveSite(); });
    add(tr("编辑站点…"), "actSiteEdit", [this] { EditSite(); });
}

void SiteWindow::ShowMessage(const QString& text) {
    setup_.showMessage(this, text, {});
}

// ---- Lanes -------------------------------------------------------------------------------------

QString SiteWindow::LaneRecordPath(const QString& recordPath, int lane) {
    // An empty record path means no recording. completeSuffix is everything after the first dot:
    // "/r/run.tar.gz" for lane 1 gives "run-2.tar.gz", and "run" for lane 0 gives "run-1".
    if (recordPath.isEmpty()) {
        return {};
    }
    const QFileInfo info(recordPath);
    const QString suffix = info.completeSuffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.baseName();
    const QString name = QStringLiteral("%1-%2").arg(base).arg(lane + 1) +
                         (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return QDir::toNativeSeparators(info.dir().filePath(name));
}

void SiteWindow::ClearLanes() {
    // Taken out first: removing a tab shows another, which must not reach a lane half gone.
    std::vector<std::unique_ptr<Lane>> lanes = std::move(lanes_);
    lanes_.clear();
    // The earlier value is restored afterwards, so the destructor's true survives this call.
    const bool wasClearing = clearing_;
    clearing_ = true;
    // The consoles go before the sessions they show.
    for (auto& lane : lanes) {
        // The sessions are destroyed only when the local vector goes out of scope, after every
        // console, tile and watch has been deleted.
        delete lane->console;
        delete lane->tile;
        delete lane->watch;
    }
    clearing_ = wasClearing;
}

void SiteWindow::AddLane(const SiteLane& lane, int index) {
    auto entry = std::make_unique<Lane>();
    entry->lane = lane;
    LaneSession::Setup setup{.link = lane.link, .linkOptions = setup_.linkOptions};
    // Without a video template, the session keeps its default line maker.
    if (!lane.video.empty()) {
        setup.makeLine = StreamVideoLines(
            setup_.linkOptions,
            {.videoTemplate = QString::fromStdString(lane.video), .verbose = setup_.verbose});
    }
    // Each lane's pictures in a folder of its own: two lanes writing the same three files at
    // once would mix their plates' pictures.
    if (!setup_.pictureDir.isEmpty()) {
        const QString folder = QStringLiteral("lane-%1").arg(index + 1);
        // Lane index 0 writes into "<pictureDir>/lane-1". The result of mkpath is not checked
        // here.
        QDir(setup_.pictureDir).mkpath(folder);
        setup.pictureDir = QDir(setup_.pictureDir).filePath(folder);
    }
    entry->session = std::make_unique<LaneSession>(std::move(setup));
    LaneSession& session = *entry->session;

    ConsoleSeams seams;
    seams.session = &session;
    seams.showMessage = setup_.showMessage;
    seams.recordPath = LaneRecordPath(setup_.recordPath, index);
    auto* console = new TfmVideoStream(std::move(seams));
    // As a plain widget, the console fits inside a tab page rather than standing as its own
    // window.
    console->setWindowFlags(Qt::Widget);
    entry->console = console;
    InstallLinkControls(*console, session, nullptr);

    // The lane's settings in its form, as the installer would type and choose them.
    if (auto* ip = console->findChild<QLineEdit*>(QStringLiteral("edtCameraIP"))) {
        ip->setText(QString::fromStdString(lane.camera));
    }
    const bool standard = lane.system == SystemType::Standard;
    // The radio button is clicked rather than set, so its handlers run as they would for an
    // installer.
    if (auto* system = console->findChild<QAbstractButton*>(
            standard ? QStringLiteral("rgpSystemType_1") : QStringLiteral("rgpSystemType_0"))) {
        system->click();
    }
    if (auto* control = console->findChild<QComboBox*>(QStringLiteral("cmbxControl"))) {
        const QString address = QString::number(lane.address);
        // The match is exact against the decimal text. An address such as 20 is not found and is
        // appended below.
        int item = control->findText(address);
        if (item < 0) {
            // A controller beyond the list's 0 to 16 gets its address as an item of its own.
            control->addItem(address);
            item = control->count() - 1;
        }
        control->setCurrentIndex(item);
    }
    // The installer's own frames and the commissioning checklist, each acting on this lane's
    // session alone, as in the console of one lane.
    InstallCustomPanel(
        *console, session,
        {.settings = [console] { return console->Settings(); }, .buttonsPath = setup_.buttonsPath});
    InstallChecklistPanel(*console, session,
                          {.settings = [console] { return console->Settings(); },
                           .showMessage = [this](const QString& text) { ShowMessage(text); }});
    const QString name = QString::fromStdString(lane.name);
    tabs_->addTab(console, name);

    // The window is the watch's parent, but ClearLanes deletes the watch explicitly when lanes
    // change.
    entry->watch = new LaneWatch(session, name, this);
    entry->tile = new LaneTile;
    entry->tile->setObjectName(QStringLiteral("tile%1").arg(index + 1));
    entry->tile->setToolTip(QString::fromStdString(lane.note));
    tileGrid_->addWidget(entry->tile, index / TileColumns, index % TileColumns);
    // The index is captured, so clicking a tile shows tab index + 1.
    connect(entry->tile, &LaneTile::Activated, this, [this, index] { ShowLane(index); });
    // The tile gets its first state now rather than staying blank until the overview is next
    // refreshed.
    entry->tile->SetState(entry->watch->State());
    connect(&session, &LaneSession::Plate, this,
            [this, index](const PlateEvent& event) { JournalPlate(index, event); });
    lanes_.push_back(std::move(entry));
}

void SiteWindow::JournalPlate(int lane, const PlateEvent& event) {
    // Plates that arrive before the journal exists, or from an index past the current lanes, are
    // dropped.
    if (journal_ == nullptr || lane >= laneCount()) {
        return;
    }
    // One journal for the whole site: each plate carries the name of the lane that read it.
    journal_->setLaneName(
        QString::fromStdString(lanes_[static_cast<std::size_t>(lane)]->lane.name));
    journal_->Journal(event);
}

QString SiteWindow::UseSite(const Site& site, const QString& path) {
    // Both refusals come before any lane is cleared, so a refused site leaves the current lanes
    // running.
    if (const auto shared = SharedLineFault(site)) {
        const QString text = QString::fromStdString(*shared);
        ShowMessage(text);
        return text;
    }
    if (site.lanes.empty()) {
        const QString text = tr("站点没有车道");
        ShowMessage(text);
        return text;
    }
    // The shown lane is read before clearing, because removing tabs changes the current index.
    const int shown = shownLane();
    ClearLanes();
    site_ = site;
    path_ = path;
    modified_ = false;
    for (std::size_t i = 0; i < site.lanes.size(); ++i) {
        AddLane(site.lanes[i], static_cast<int>(i));
    }
    // One journal for the site, in the site window's status bar. It follows the lanes' plates
    // through JournalPlate, not through the session it was made with.
    if (journal_ == nullptr) {
        LaneSession& first = *lanes_.front()->session;
        JournalControls::Seams seams;
        seams.showMessage = [this](const QString& text) { ShowMessage(text); };
        journal_ = new JournalControls(*this, first, std::move(seams));
        QObject::disconnect(&first, &LaneSession::Plate, journal_, &JournalControls::Journal);
    }
    // The same lane number stays shown if the new site has it. Otherwise, or from the overview
    // (-1), the overview is shown.
    ShowLane(shown < laneCount() ? shown : -1);
    UpdateTitle();
    Remember();
    // The signal is emitted after the lanes exist, so PublishSite's handler finds every session,
    // watch and console.
    emit SiteOpened();
    return {};
}

QString SiteWindow::OpenSite(const QString& path) {
    Site site;
    try {
        // QFile::encodeName turns the path into the local 8-bit form the reader takes.
        site = ReadSiteFile(QFile::encodeName(path).toStdString());
    } catch (const SiteFileError& error) {
        const QString text = SiteErrorText(path, error);
        ShowMessage(text);
        return text;
    }
    const QString refused = UseSite(site, QFileInfo(path).absoluteFilePath());
    if (refused.isEmpty()) {
        // The bytes as read are kept so SaveSite can tell whether the file changed on disk since
        // then.
        readBytes_ = FileBytes(path_);
    }
    return refused;
}

// A missing or unreadable file gives empty bytes.
QByteArray SiteWindow::FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SiteWindow::SaveSite(std::function<void(const QString&)> done) {
    const auto finish = [done](const QString& failure) {
        if (done) {
            done(failure);
        }
    };
    // Without a file yet, the user is asked where to save. If they cancel, done is never called.
    if (path_.isEmpty()) {
        setup_.choosePath(this, true,
                          [this, finish](const QString& path) { finish(SaveSiteAs(path)); });
        return;
    }
    // A file that changed on disk since it was read (another installer, an editor) is not
    // overwritten unasked.
    if (QFileInfo::exists(path_) && FileBytes(path_) != readBytes_) {
        // The answer may come after the window is gone, and the QPointer turns that case into
        // nothing done.
        QPointer<SiteWindow> self(this);
        setup_.confirm(this,
                       tr("站点文件 %1 在打开后已被修改。仍要用当前站点覆盖它吗？")
                           .arg(QDir::toNativeSeparators(path_)),
                       [self, finish](bool yes) {
                           // Answering No writes nothing and leaves done uncalled.
                           if (self && yes) {
                               finish(self->SaveSiteAs(self->path_));
                           }
                       });
        return;
    }
    finish(SaveSiteAs(path_));
}

QString SiteWindow::SaveSiteAs(const QString& path) {
    try {
        WriteSiteFile(QFile::encodeName(path).toStdString(), site_);
    } catch (const SiteFileError& error) {
        const QString text = SiteErrorText(path, error);
        ShowMessage(text);
        return text;
    } catch (const std::exception& error) {
        const QString text = QString::fromStdString(error.what());
        ShowMessage(text);
        return text;
    }
    // The path is stored absolute, and the file is reread so the next SaveSite compares against
    // what was just written.
    path_ = QFileInfo(path).absoluteFilePath();
    readBytes_ = FileBytes(path_);
    modified_ = false;
    UpdateTitle();
    Remember();
    return {};
}

void SiteWindow::NewSite() {
    Site blank;
    // The new site starts with one lane, because UseSite refuses a site with none.
    blank.lanes.push_back(SiteLane{.name = tr("1号入口").toStdString(), .camera = "127.0.0.1"});
    auto* dialog = new SiteDialog(blank, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const Site site = dialog->site();
        setup_.choosePath(this, true, [this, site](const QString& path) {
            // SaveSiteAs writes site_, so the new site stands in for the write. It is put back on
            // failure, so site_ keeps matching the running lanes.
            const Site old = site_;
            site_ = site;
            if (!SaveSiteAs(path).isEmpty()) {
                site_ = old;
                return;
            }
            // The lanes are then rebuilt from the saved site. path_ is already absolute from
            // SaveSiteAs.
            UseSite(site, path_);
            readBytes_ = FileBytes(path_);
        });
    });
    dialog->open();
}

void SiteWindow::AskAndOpen() {
    setup_.choosePath(this, false, [this](const QString& path) { OpenSite(path); });
}

void SiteWindow::EditSite() {
    auto* dialog = new SiteDialog(site_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const Site edited = dialog->site();
        // An unchanged site leaves the lanes and their connections untouched.
        if (edited == site_) {
            return;
        }
        const QString path = path_;
        const QByteArray read = readBytes_;
        if (UseSite(edited, path).isEmpty()) {
            readBytes_ = read;
            // The flag is set after UseSite because UseSite clears it.
            modified_ = true; // saved with 保存站点
            UpdateTitle();
        }
    });
    dialog->open();
}

void SiteWindow::UpdateTitle() {
    QString title = tr("车牌识别停车场调试程序");
    // The site name and the "*" mark appear only once the site has a name or a file.
    if (!site_.name.empty() || !path_.isEmpty()) {
        title += QStringLiteral(" - ") + QString::fromStdString(site_.name);
        if (modified_) {
            title += QLatin1Char('*');
        }
    }
    setWindowTitle(title);
}

void SiteWindow::Remember() {
    // Nothing is stored without settings or a file, or while lanes are being cleared, when the
    // current tab is only passing.
    if (setup_.settings == nullptr || path_.isEmpty() || clearing_) {
        return;
    }
    setup_.settings->setValue(QString::fromLatin1(SiteKey), path_);
    setup_.settings->setValue(QString::fromLatin1(TabKey), shownLane() + 1);
}

bool SiteWindow::Restore() {
    if (setup_.settings == nullptr) {
        return false;
    }
    const QString path = setup_.settings->value(QString::fromLatin1(SiteKey)).toString();
    // A remembered file that no longer exists is skipped quietly, with no message.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return false;
    }
    const int tab = setup_.settings->value(QString::fromLatin1(TabKey)).toInt();
    if (!OpenSite(path).isEmpty()) {
        return false;
    }
    // A stored 0 gives -1 and shows the overview. A number past the lanes also falls back to the
    // overview in ShowLane.
    ShowLane(tab - 1);
    return true;
}

// ---- The lanes together ------------------------------------------------------------------------

void SiteWindow::ConnectAll() {
    for (auto& lane : lanes_) {
        // Each lane goes through its own console's handler, in lane order, as if each console were
        // used alone.
        lane->console->BitBtn1Click();
    }
}

void SiteWindow::DisconnectAll() {
    for (auto& lane : lanes_) {
        lane->console->BitBtn4Click();
    }
}

void SiteWindow::ShowLane(int lane) {
    // For example, lane 0 is tab 1. -1 or an index past the lanes selects tab 0, the overview.
    tabs_->setCurrentIndex(lane >= 0 && lane < laneCount() ? lane + 1 : 0);
}

int SiteWindow::shownLane() const {
    // The overview at tab 0 gives -1.
    return tabs_->currentIndex() - 1;
}

TfmVideoStream* SiteWindow::console(int lane) const {
    // at() throws std::out_of_range for an index outside the current lanes.
    return lanes_.at(static_cast<std::size_t>(lane))->console;
}

LaneSession* SiteWindow::session(int lane) const {
    return lanes_.at(static_cast<std::size_t>(lane))->session.get();
}

LaneTile* SiteWindow::tile(int lane) const {
    return lanes_.at(static_cast<std::size_t>(lane))->tile;
}

LaneWatch* SiteWindow::watch(int lane) const {
    return lanes_.at(static_cast<std::size_t>(lane))->watch;
}

void SiteWindow::RefreshTiles() {
    // Only what is on screen is painted; the lanes keep their figures meanwhile.
    if (tabs_->currentWidget() != overview_ || !isVisible()) {
        return;
    }
    for (auto& lane : lanes_) {
        if (auto state = lane->watch->Take()) {
            lane->tile->SetState(*state);
        }
    }
}

// ---- Closing -----------------------------------------------------------------------------------

void SiteWindow::closeEvent(QCloseEvent* event) {
    // closing_ is set by the wait below or by CloseForStop, so the second close passes straight
    // through.
    if (closing_) {
        event->accept();
        return;
    }
    // Each lane closes its connection as its own window would; the site closes when all have.
    bool now = true;
    for (auto& lane : lanes_) {
        // FormClose is called before the && so that every lane is asked, even after one has
        // answered false.
        now = lane->console->FormClose() && now;
    }
    if (now) {
        event->accept();
        return;
    }
    // The close is refused for now, and the lanes' sessions are polled every 50 ms.
    event->ignore();
    auto* wait = new QTimer(this);
    connect(wait, &QTimer::timeout, this, [this, wait] {
        // Once every session is closed, the window closes again with closing_ set. If some are not
        // closed but none is busy any more, polling stops and the window stays open.
        const bool all = std::all_of(lanes_.begin(), lanes_.end(),
                                     [](const auto& lane) { return lane->session->closed(); });
        if (all) {
            wait->deleteLater();
            closing_ = true;
            close();
        } else if (std::none_of(lanes_.begin(), lanes_.end(),
                                [](const auto& lane) { return lane->session->busy(); })) {
            wait->deleteLater(); // a lane that failed to close keeps the window open
        }
    });
    wait->start(50);
}

void SiteWindow::CloseForStop(std::function<void(const QString& failure)> done) {
    // closing_ is set first, so the close() calls below are accepted without asking each console's
    // FormClose.
    closing_ = true;
    hide();
    auto left = std::make_shared<int>(laneCount());
    auto failures = std::make_shared<QStringList>();
    // With no lanes there is nothing to wait for, and done gets an empty failure at once.
    if (*left == 0) {
        close();
        if (done) {
            done({});
        }
        return;
    }
    for (auto& lane : lanes_) {
        // Each callback counts down the shared total. When the count reaches zero, the window
        // closes and done gets every failure joined by newlines, or an empty string.
        lane->session->Close(
            [self = QPointer<SiteWindow>(this), left, failures, done](const QString& failure) {
                if (!failure.isEmpty()) {
                    failures->append(failure);
                }
                if (--*left > 0) {
                    return;
                }
                if (self) {
                    self->close();
                }
                if (done) {
                    done(failures->join(QLatin1Char('\n')));
                }
            });
    }
}

// This adds a site menu button to a single-lane console's status bar. A site window is made only
// when one of its actions is used.
void InstallSiteEntry(QMainWindow& console, SiteWindow::Setup setup) {
    QStatusBar* bar = console.statusBar();
    auto* menu = new QMenu(SiteWindow::tr("站点"), &console);
    menu->setObjectName(QStringLiteral("mnuSiteEntry"));
    QAction* make = menu->addAction(SiteWindow::tr("新建站点…"));
    make->setObjectName(QStringLiteral("actSiteNew"));
    QAction* open = menu->addAction(SiteWindow::tr("打开站点…"));
    open->setObjectName(QStringLiteral("actSiteOpen"));
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("btnSite"));
    button->setText(SiteWindow::tr("站点"));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    bar->addPermanentWidget(button);
    // The site window waits unseen until a site is made or chosen; then the one lane gives way.
    QPointer<SiteWindow> site;
    // The window is made on first use and reused afterwards. Because the QPointer clears when the
    // window deletes itself on close, the next action makes a fresh one. The lambda is mutable so
    // it can assign site.
    auto siteWindow = [&console, setup = std::move(setup), site]() mutable {
        if (!site) {
            site = new SiteWindow(setup);
            site->setAttribute(Qt::WA_DeleteOnClose);
            site->resize(1024, 768);
            // On the first site opened, the hidden window is shown and the lane console closes.
            // Later openings while it is visible change nothing.
            QObject::connect(site, &SiteWindow::SiteOpened, &console, [&console, site] {
                if (site && !site->isVisible()) {
                    site->show();
                    console.close();
                }
            });
            // The prepare hook sees the window before any site is in it.
            if (setup.prepare) {
                setup.prepare(*site);
            }
        }
        return site.data();
    };
    // Both actions share one lambda through the shared_ptr, and so one site pointer. Separate
    // copies would each make their own window.
    auto shared = std::make_shared<decltype(siteWindow)>(std::move(siteWindow));
    QObject::connect(make, &QAction::triggered, &console, [shared] { (*shared)()->NewSite(); });
    QObject::connect(open, &QAction::triggered, &console, [shared] { (*shared)()->AskAndOpen(); });
}

} // namespace parklane
