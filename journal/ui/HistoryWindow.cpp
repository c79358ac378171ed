// The history window.
#include "journal/ui/HistoryWindow.h"

#include "journal/JournalStats.h"
#include "journal/ui/JournalMenu.h"
#include "journal/ui/JournalReport.h"
#include "journal/ui/PictureDialog.h"
#include "journal/ui/ReportDetailsDialog.h"
#include "journal/ui/ReportJob.h"
#include "journal/ui/StatisticsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace parklane::journal {

namespace {

using namespace std::chrono_literals;

// How often the window looks for reads the console journalled since.
constexpr auto NewReadsInterval = 2s;

// Read-write is tried first; only a read-only fault falls back to read-only access, and any other
// JournalError goes on to the window's caller. `writable` says which access was granted.
std::shared_ptr<JournalReader> OpenReader(const QString& path, bool& writable) {
    try {
        auto reader =
            std::make_shared<JournalReader>(path.toStdString(), JournalReader::Access::ReadWrite);
        writable = true;
        return reader;
    } catch (const JournalError& e) {
        if (e.fault() != JournalFault::ReadOnly) {
            throw;
        }
    }
    // A journal on a read-only medium is still shown, without marking reads wrong.
    writable = false;
    return std::make_shared<JournalReader>(path.toStdString(), JournalReader::Access::ReadOnly);
}

} // namespace

// The filter controls, table and buttons are built and wired here; nothing is read until
// ApplyFilter at the end, which also starts the poll for new reads.
HistoryWindow::HistoryWindow(const QString& journalPath, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(journalPath), reader_(OpenReader(journalPath, writable_)),
      model_(new HistoryModel(reader_, this)) {
    setWindowTitle(tr("历史记录 — %1").arg(journalPath));

    const QDateTime now = QDateTime::currentDateTime();
    fromOn_ = new QCheckBox(tr("从"));
    // The time range defaults to the last day, but both edits start disabled with their boxes
    // unchecked, so the first filter has no time bound.
    from_ = new QDateTimeEdit(now.addDays(-1));
    toOn_ = new QCheckBox(tr("到"));
    to_ = new QDateTimeEdit(now);
    for (QDateTimeEdit* edit : {from_, to_}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
    }
    connect(fromOn_, &QCheckBox::toggled, from_, &QWidget::setEnabled);
    connect(toOn_, &QCheckBox::toggled, to_, &QWidget::setEnabled);
    plate_ = new QLineEdit;
    plate_->setObjectName(QStringLiteral("plateFilter"));
    plate_->setPlaceholderText(tr("车牌的一部分，如 京A"));
    plate_->setClearButtonEnabled(true);
    laneLabel_ = new QLabel(tr("车道"));
    lane_ = new QComboBox;
    lane_->setObjectName(QStringLiteral("laneFilter"));
    lane_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The lane applies on activated, which Qt emits only for the user's choice, so UpdateLanes can
    // refill the list without setting off ApplyFilter again; plate text waits for Enter or 查询.
    connect(lane_, &QComboBox::activated, this, &HistoryWindow::ApplyFilter);
    auto* find = new QPushButton(tr("查询"));
    connect(find, &QPushButton::clicked, this, &HistoryWindow::ApplyFilter);
    connect(plate_, &QLineEdit::returnPressed, this, &HistoryWindow::ApplyFilter);
    auto* filterBar = new QHBoxLayout;
    filterBar->addWidget(fromOn_);
    filterBar->addWidget(from_);
    filterBar->addWidget(toOn_);
    filterBar->addWidget(to_);
    filterBar->addWidget(new QLabel(tr("车牌")));
    filterBar->addWidget(plate_, 1);
    filterBar->addWidget(laneLabel_);
    filterBar->addWidget(lane_);
    filterBar->addWidget(find);

    view_ = new QTableView;
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setIconSize(HistoryModel::SceneThumbnail);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are one scene thumbnail high plus a small margin, and fixed, so the view need not
    // measure each row.
    view_->verticalHeader()->setDefaultSectionSize(HistoryModel::SceneThumbnail.height() + 6);
    view_->horizontalHeader()->setStretchLastSection(true);
    // Widths for the first ten columns; the eleventh, the camera, stretches to the window's edge.
    const QList<int> widths = {104, 104, 150, 90, 110, 50, 60, 70, 50, 110};
    for (int column = 0; column < widths.size(); ++column) {
        view_->setColumnWidth(column, widths[column]);
    }
    connect(view_, &QTableView::doubleClicked, this, &HistoryWindow::ShowPictures);
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryWindow::UpdateButtons);
    connect(model_, &HistoryModel::ReadFailed, this, &HistoryWindow::ShowError);

    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("readCount"));
    pictures_ = new QPushButton(tr("查看图片"));
    markWrong_ = new QPushButton(tr("标记错误…"));
    markWrong_->setObjectName(QStringLiteral("markWrong"));
    // UpdateButtons keeps this button disabled on a read-only journal; the tool tip says why.
    if (!writable_) {
        markWrong_->setToolTip(tr("车牌记录文件是只读的，不能标记"));
    }
    auto* statistics = new QPushButton(tr("统计…"));
    report_ = new QPushButton(tr("生成报告…"));
    connect(pictures_, &QPushButton::clicked, this, &HistoryWindow::ShowPictures);
    connect(markWrong_, &QPushButton::clicked, this, &HistoryWindow::MarkWrong);
    connect(statistics, &QPushButton::clicked, this, &HistoryWindow::ShowStatistics);
    connect(report_, &QPushButton::clicked, this, &HistoryWindow::MakeReport);
    // A window of its own has no dialog's buttons: 关闭 and Esc end it.
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("closeHistory"));
    close->setToolTip(QStringLiteral("关闭历史记录 (Esc)"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With this context Esc closes the window while focus is in any of its children, such as the
    // table or the plate field.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(count_, 1);
    buttons->addWidget(pictures_);
    buttons->addWidget(markWrong_);
    buttons->addWidget(statistics);
    buttons->addWidget(report_);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterBar);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
    resize(1060, 640);

    newReads_ = new QTimer(this);
    newReads_->setInterval(NewReadsInterval);
    // Every two seconds the model puts new matching reads at the top; the count is asked for again
    // only when some arrived, and with the same filter.
    connect(newReads_, &QTimer::timeout, this, [this] {
        if (model_->FetchNewer() > 0) {
            count_->setText(tr("共 %1 条记录").arg(reader_->Count(model_->filter())));
        }
    });
    ApplyFilter();
}

// An unchecked end leaves that bound unset. The item 全部车道 carries no data, so it sets no lane;
// every other item carries its lane's name.
JournalFilter HistoryWindow::CurrentFilter() const {
    JournalFilter filter;
    if (fromOn_->isChecked()) {
        filter.fromMs = from_->dateTime().toMSecsSinceEpoch();
    }
    if (toOn_->isChecked()) {
        filter.toMs = to_->dateTime().toMSecsSinceEpoch();
    }
    filter.plateText = plate_->text().trimmed().toStdString();
    if (const QVariant lane = lane_->currentData(); lane.isValid()) {
        filter.lane = lane.toString().toStdString();
    }
    return filter;
}

// Rebuilds the chooser from the lanes the journal now holds, keeping the earlier choice by its
// data. A failed read leaves only 全部车道. The lane controls and column show only when some lane has
// a name: a journal whose reads all have an empty lane hides them.
void HistoryWindow::UpdateLanes() {
    std::vector<std::string> lanes;
    try {
        lanes = reader_->Lanes();
    } catch (const JournalError&) {
        // Said by the query that follows, which meets the same journal.
    }
    const QVariant chosen = lane_->currentData();
    lane_->clear();
    lane_->addItem(tr("全部车道"));
    bool named = false;
    for (const std::string& lane : lanes) {
        const QString name = QString::fromStdString(lane);
        lane_->addItem(name.isEmpty() ? tr("（未命名车道）") : name, name);
        named = named || !name.isEmpty();
    }
    // The lane chosen before stays chosen, even while it has no reads.
    if (chosen.isValid()) {
        int at = lane_->findData(chosen);
        if (at < 0) {
            const QString name = chosen.toString();
            lane_->addItem(name.isEmpty() ? tr("（未命名车道）") : name, name);
            at = lane_->count() - 1;
        }
        lane_->setCurrentIndex(at);
    }
    // A chosen named lane counts too, so a lane added back above keeps the chooser visible.
    named = named || (chosen.isValid() && !chosen.toString().isEmpty());
    laneLabel_->setVisible(named);
    lane_->setVisible(named);
    view_->setColumnHidden(HistoryModel::Lane, !named);
}

void HistoryWindow::ApplyFilter() {
    // Lanes are refreshed first, since CurrentFilter reads the chooser; restarting the timer also
    // resumes polling after ShowError stopped it. The reset clears the selection, so the buttons
    // are updated last.
    UpdateLanes();
    newReads_->start();
    const std::int64_t count = model_->SetFilter(CurrentFilter());
    count_->setText(tr("共 %1 条记录").arg(count));
    UpdateButtons();
}

void HistoryWindow::UpdateButtons() {
    const bool selected = view_->selectionModel()->hasSelection();
    pictures_->setEnabled(selected);
    markWrong_->setEnabled(selected && writable_);
}

void HistoryWindow::ShowError(const QString& text) {
    // Said once: the journal is not asked again until the operator queries it.
    newReads_->stop();
    OpenJournalMessage(this, QMessageBox::Warning, windowTitle(), text);
}

// Opens on the current row, from the button or a double-click. The dialog is not modal, is
// parented to the window and deletes itself when closed.
void HistoryWindow::ShowPictures() {
    const JournalRow* row = model_->RowAt(view_->currentIndex().row());
    if (row == nullptr) {
        return;
    }
    auto* dialog = new PictureDialog(*reader_, *row, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// The suggested truth is the corrected plate, else the true plate, else the plate as read. Cancel
// changes nothing; an empty answer marks the read wrong without a true plate. Reload then reads
// the row back so its verdict and colour update.
void HistoryWindow::MarkWrong() {
    const int index = view_->currentIndex().row();
    const JournalRow* row = model_->RowAt(index);
    if (row == nullptr || !writable_) {
        return;
    }
    const QString read = QString::fromStdString(row->plate);
    const QString suggested =
        QString::fromStdString(row->correctedPlate.value_or(row->truePlate.value_or(row->plate)));
    bool ok = false;
    const QString truth =
        QInputDialog::getText(this, tr("标记错误"),
                              tr("识别为 %1。真实车牌（不知道可留空）：").arg(read),
                              QLineEdit::Normal, suggested, &ok)
            .trimmed();
    if (!ok) {
        return;
    }
    try {
        reader_->MarkWrong(row->id, true,
                           truth.isEmpty() ? std::nullopt : std::optional(truth.toStdString()));
    } catch (const JournalError& e) {
        // A failed write is shown as a read failure is, which also stops polling until the next
        // query.
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    model_->Reload(index);
}

// The dialog is given the path and the filter, not the reader, and is described as 全部记录 when the
// filter's description is empty.
void HistoryWindow::ShowStatistics() {
    const QString scope = DescribeFilter(model_->filter());
    auto* dialog = new StatisticsDialog(path_, model_->filter(),
                                        scope.isEmpty() ? tr("全部记录") : scope, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void HistoryWindow::MakeReport() {
    StartReport(this, path_, model_->filter());
}

void StartReport(QWidget* parent, const QString& journalPath, const JournalFilter& filter) {
    // One report at a time: while one is being written, its progress comes to the front.
    if (ReportJob::ShowRunning()) {
        return;
    }
    // First the lane and the installer (remembered from the last report), then where the report
    // goes; Esc or 取消 in either ends it. Both dialogs are opened, not run: the window goes on.
    auto* asked = new ReportDetailsDialog(parent);
    asked->setAttribute(Qt::WA_DeleteOnClose);
    // Path and filter are copied into each handler, since the dialogs answer after StartReport has
    // returned; the handlers are tied to `parent`, so Qt drops them with it.
    QObject::connect(asked, &QDialog::accepted, parent, [parent, journalPath, filter, asked] {
        const ReportDetails details = asked->details();
        // The file dialog suggests the journal's own path with a report suffix.
        auto* files = new QFileDialog(
            parent, QCoreApplication::translate("HistoryWindow", "生成报告"),
            journalPath + QCoreApplication::translate("HistoryWindow", "-报告.html"),
            QCoreApplication::translate("HistoryWindow", "报告 (*.html)"));
        files->setObjectName(QStringLiteral("reportFile"));
        files->setAcceptMode(QFileDialog::AcceptSave);
        files->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(files, &QFileDialog::fileSelected, parent,
                         [parent, journalPath, filter, details](const QString& base) {
                             // A selection with no name starts no report.
                             if (!base.isEmpty()) {
                                 ReportJob::Start(parent, journalPath, filter, base, details);
                             }
                         });
        files->open();
    });
    asked->open();
}

} // namespace parklane::journal
