// The "调试清单" panel: the table of steps, the operator's answers, the evidence of the chosen
// step, and the handover report.
#include "checks/ui/ChecklistPanel.h"

#include "camera/QtBytes.h"
#include "protocol/LogLines.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace parklane {

namespace {

// The column order of the steps table; ColumnCount comes last, so it is the number of columns,
// used both to size the table and to loop over a row's cells in ShowStep.
enum Column { ColumnLabel, ColumnName, ColumnResult, ColumnEvidence, ColumnCount };

// The result of the background report write: both paths on success, or only a failure text with
// both paths empty.
struct ReportOutcome {
    QString html;
    QString pdf;
    QString failure;
};

// The evidence cell puts the latency first, then the reason, then the note, joined with " · ". For
// example, latency 42, reason "no reply" and note "rechecked" give "42 ms · no reply · rechecked";
// a note alone is shown with no leading separator.
QString Summary(const StepRecord& s) {
    QString text = s.reason;
    if (s.latencyMs) {
        text = ChecklistPanel::tr("%1 ms").arg(*s.latencyMs) +
               (text.isEmpty() ? QString() : QStringLiteral(" · ") + text);
    }
    if (!s.note.isEmpty()) {
        text += (text.isEmpty() ? QString() : QStringLiteral(" · ")) + s.note;
    }
    return text;
}

// The colour of the result cell; Waiting, Skipped and any other outcome share the grey of the
// default branch.
QColor Ink(StepOutcome outcome) {
    switch (outcome) {
    case StepOutcome::Passed:
        return QColor(0x1b, 0x5e, 0x20);
    case StepOutcome::Failed:
        return QColor(0xb0, 0x00, 0x20);
    case StepOutcome::Running:
        return QColor(0x0d, 0x47, 0xa1);
    default:
        return QColor(0x55, 0x55, 0x55);
    }
}

} // namespace

// The widgets are built and connected first, and MakeRunner runs last, so the label and the table
// exist before the first runner fills them.
ChecklistPanel::ChecklistPanel(LaneSession& session, Seams seams, QWidget* parent)
    : QDockWidget(tr("调试清单"), parent), session_(session), seams_(std::move(seams)) {
    setObjectName(QStringLiteral("dockChecklist"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);

    auto* top = new QHBoxLayout;
    checklistLabel_ = new QLabel(body);
    checklistLabel_->setObjectName(QStringLiteral("lblChecklist"));
    auto* open = new QPushButton(tr("打开清单…"), body);
    open->setObjectName(QStringLiteral("btnOpenChecklist"));
    auto* useDefault = new QPushButton(tr("默认清单"), body);
    useDefault->setObjectName(QStringLiteral("btnDefaultChecklist"));
    top->addWidget(checklistLabel_, 1);
    top->addWidget(open);
    top->addWidget(useDefault);
    layout->addLayout(top);

    table_ = new QTableWidget(0, ColumnCount, body);
    table_->setObjectName(QStringLiteral("tblSteps"));
    table_->setHorizontalHeaderLabels({tr("序号"), tr("步骤"), tr("结果"), tr("证据")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_, 1);

    auto* runs = new QHBoxLayout;
    runAll_ = new QPushButton(tr("全部运行"), body);
    runAll_->setObjectName(QStringLiteral("btnRunAll"));
    runStep_ = new QPushButton(tr("运行此步"), body);
    runStep_->setObjectName(QStringLiteral("btnRunStep"));
    stop_ = new QPushButton(tr("停止"), body);
    stop_->setObjectName(QStringLiteral("btnStopChecklist"));
    runs->addWidget(runAll_);
    runs->addWidget(runStep_);
    runs->addWidget(stop_);
    layout->addLayout(runs);

    questionLabel_ = new QLabel(body);
    questionLabel_->setObjectName(QStringLiteral("lblQuestion"));
    questionLabel_->setWordWrap(true);
    layout->addWidget(questionLabel_);
    auto* answers = new QHBoxLayout;
    note_ = new QLineEdit(body);
    note_->setObjectName(QStringLiteral("edtNote"));
    note_->setPlaceholderText(tr("备注"));
    pass_ = new QPushButton(tr("通过"), body);
    pass_->setObjectName(QStringLiteral("btnPass"));
    fail_ = new QPushButton(tr("不通过"), body);
    fail_->setObjectName(QStringLiteral("btnFail"));
    skip_ = new QPushButton(tr("跳过"), body);
    skip_->setObjectName(QStringLiteral("btnSkip"));
    answers->addWidget(note_, 1);
    answers->addWidget(pass_);
    answers->addWidget(fail_);
    answers->addWidget(skip_);
    layout->addLayout(answers);

    auto* detail = new QHBoxLayout;
    evidence_ = new QPlainTextEdit(body);
    evidence_->setObjectName(QStringLiteral("txtEvidence"));
    evidence_->setReadOnly(true);
    picture_ = new QLabel(body);
    picture_->setObjectName(QStringLiteral("lblEvidencePicture"));
    picture_->setFixedSize(160, 120);
    picture_->setScaledContents(false);
    detail->addWidget(evidence_, 1);
    detail->addWidget(picture_);
    layout->addLayout(detail);

    auto* details = new QFormLayout;
    site_ = new QLineEdit(body);
    site_->setObjectName(QStringLiteral("edtSite"));
    lane_ = new QLineEdit(body);
    lane_->setObjectName(QStringLiteral("edtLane"));
    installer_ = new QLineEdit(body);
    installer_->setObjectName(QStringLiteral("edtInstaller"));
    details->addRow(tr("车场"), site_);
    details->addRow(tr("车道"), lane_);
    details->addRow(tr("安装人员"), installer_);
    layout->addLayout(details);
    report_ = new QPushButton(tr("交接报告…"), body);
    report_->setObjectName(QStringLiteral("btnHandoverReport"));
    layout->addWidget(report_);
    setWidget(body);

    // The chooser may call back after this slot has returned (the default opens a dialog without
    // waiting), so the panel is held by a QPointer and the callback does nothing if the panel is
    // gone by then.
    connect(open, &QPushButton::clicked, this, [this] {
        if (seams_.chooseChecklist) {
            QPointer<ChecklistPanel> self(this);
            seams_.chooseChecklist(this, [self](const QString& path) {
                if (self) {
                    self->UseChecklistFile(path);
                }
            });
        }
    });
    // Switching to the default checklist is refused while a run is active. Otherwise the file's
    // checklist is dropped, so MakeRunner falls back to the default for the lane's system type,
    // and the old runner is destroyed first, together with its connections.
    connect(useDefault, &QPushButton::clicked, this, [this] {
        if (runner_ && runner_->active()) {
            return;
        }
        checklist_.reset();
        runner_.reset();
        MakeRunner();
    });
    connect(runAll_, &QPushButton::clicked, this, &ChecklistPanel::RunAll);
    connect(runStep_, &QPushButton::clicked, this, &ChecklistPanel::RunSelected);
    // Stop goes to the runner even when it is not active; UpdateButtons keeps stop enabled while a
    // question waits.
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (runner_) {
            runner_->Stop();
        }
    });
    connect(pass_, &QPushButton::clicked, this, [this] { Answer(StepOutcome::Passed); });
    connect(fail_, &QPushButton::clicked, this, [this] { Answer(StepOutcome::Failed); });
    connect(skip_, &QPushButton::clicked, this, [this] { Answer(StepOutcome::Skipped); });
    connect(table_, &QTableWidget::itemSelectionChanged, this, &ChecklistPanel::ShowEvidence);
    connect(report_, &QPushButton::clicked, this, [this] {
        if (seams_.chooseReport) {
            QPointer<ChecklistPanel> self(this);
            seams_.chooseReport(this, [self](const QString& base) {
                if (self) {
                    self->WriteReport(base);
                }
            });
        }
    });
    // This gives the table the checklist's steps, with none of them run, before the operator does
    // anything.
    MakeRunner();
}

ChecklistPanel::~ChecklistPanel() = default;

// The settings are read on every call, so a new runner uses the controls' current state. Replacing
// runner_ destroys the old runner, and with it its records and its signal connections, so the
// table is rebuilt from the new runner's records.
void ChecklistPanel::MakeRunner() {
    // Without a settings seam, a default-constructed LaneSettings is used; a lane with no system
    // type gets the Standard default checklist.
    const LaneSettings settings = seams_.settings ? seams_.settings() : LaneSettings{};
    Checklist checklist =
        checklist_ ? *checklist_ : DefaultChecklist(settings.system.value_or(SystemType::Standard));
    checklistLabel_->setText(tr("%1 版本 %2")
                                 .arg(QString::fromStdString(checklist.name),
                                      QString::fromStdString(checklist.version)));
    // A new runner starts as a runner of no full run; RunAll sets the flag again only after this
    // call returns.
    runningAll_ = false;
    runner_ = std::make_unique<CheckRunner>(session_, std::move(checklist),
                                            CheckRunner::Options{.lane = settings});
    connect(runner_.get(), &CheckRunner::StepChanged, this, &ChecklistPanel::ShowStep);
    connect(runner_.get(), &CheckRunner::Question, this,
            [this](int index, const QString& question) {
                question_ = index;
                questionLabel_->setText(question);
                note_->clear();
                UpdateButtons();
            });
    // Only runs started by RunAll emit RunFinished; a step run through RunSelected leaves
    // runningAll_ false and publishes nothing. The flag is cleared before the emit, so a second
    // Finished does not report the same run twice.
    connect(runner_.get(), &CheckRunner::Finished, this, [this] {
        UpdateButtons();
        if (runningAll_) {
            runningAll_ = false;
            emit RunFinished(LaneRunOf(*runner_, LaneName(), session_.linkStatus().link),
                             runner_->end());
        }
    });
    // There is one row per record, and each row is filled through ShowStep, the same path the
    // runner's StepChanged takes later.
    table_->setRowCount(static_cast<int>(runner_->records().size()));
    for (int i = 0; i < table_->rowCount(); ++i) {
        ShowStep(i);
    }
    question_ = -1;
    questionLabel_->clear();
    UpdateButtons();
}

// A read or parse failure is shown through showMessage and returns before MakeRunner. checklist_
// is assigned only when ReadChecklist returns, so the previous checklist and its runner stay in
// use.
void ChecklistPanel::UseChecklistFile(const QString& path) {
    if (runner_ && runner_->active()) {
        return;
    }
    QFile file(path);
    try {
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(
                tr("无法读取调试清单 %1:%2").arg(path, file.errorString()).toStdString());
        }
        checklist_ = ReadChecklist(file.readAll().toStdString(), path.toStdString());
    } catch (const std::exception& e) {
        if (seams_.showMessage) {
            seams_.showMessage(QString::fromStdString(e.what()));
        }
        return;
    }
    MakeRunner();
}

void ChecklistPanel::RunAll() {
    if (runner_ && runner_->active()) {
        return;
    }
    // The lane's settings as the controls give them now.
    MakeRunner();
    // The flag is set after MakeRunner because MakeRunner clears it. Building a fresh runner also
    // wipes the earlier results from the table.
    runningAll_ = true;
    runner_->RunAll();
    UpdateButtons();
}

// A single step runs on the current runner, so the results of earlier steps stay in the table;
// with no row selected nothing happens.
void ChecklistPanel::RunSelected() {
    const int row = table_->currentRow();
    if (!runner_ || runner_->active() || row < 0) {
        return;
    }
    runner_->RunOne(row);
    UpdateButtons();
}

void ChecklistPanel::Answer(StepOutcome outcome) {
    if (!runner_ || question_ < 0) {
        return;
    }
    // The index is copied and question_ is cleared before the runner is told. If the runner asks
    // its next question during Answer, the question_ it sets is then not wiped by this method.
    const int index = question_;
    question_ = -1;
    questionLabel_->clear();
    runner_->Answer(index, outcome, note_->text());
    note_->clear();
    UpdateButtons();
}

void ChecklistPanel::ShowStep(int index) {
    // index must name an existing record; it is not checked here.
    const StepRecord& s = runner_->records()[static_cast<std::size_t>(index)];
    const QStringList cells = {s.label, s.name, CheckRunner::OutcomeText(s.outcome), Summary(s)};
    for (int c = 0; c < ColumnCount; ++c) {
        auto* item = table_->item(index, c);
        // Rows added by setRowCount have no items yet, so each cell's item is made the first time
        // it is shown.
        if (item == nullptr) {
            item = new QTableWidgetItem;
            table_->setItem(index, c, item);
        }
        item->setText(cells[c]);
        if (c == ColumnResult) {
            item->setForeground(Ink(s.outcome));
        }
    }
    if (s.outcome == StepOutcome::Running) {
        table_->scrollToItem(table_->item(index, 0));
    }
    // A pending question for this step is dropped once the step is no longer Running, for example
    // when it was stopped or answered elsewhere.
    if (index == question_ && s.outcome != StepOutcome::Running) {
        question_ = -1;
        questionLabel_->clear();
    }
    if (table_->currentRow() == index) {
        ShowEvidence();
    }
    UpdateButtons();
}

void ChecklistPanel::ShowEvidence() {
    const int row = table_->currentRow();
    // An empty selection, or a row past the current runner's records, clears both the text and the
    // picture.
    if (!runner_ || row < 0 || row >= static_cast<int>(runner_->records().size())) {
        evidence_->clear();
        picture_->clear();
        return;
    }
    const StepRecord& s = runner_->records()[static_cast<std::size_t>(row)];
    QStringList lines;
    lines << QStringLiteral("%1 %2: %3").arg(s.label, s.name, CheckRunner::OutcomeText(s.outcome));
    if (!s.question.isEmpty()) {
        lines << tr("问题:%1").arg(s.question);
    }
    if (!s.reason.isEmpty()) {
        lines << s.reason;
    }
    if (s.latencyMs) {
        lines << tr("应答时间 %1 ms").arg(*s.latencyMs);
    }
    // Each exchange shows as its time to the millisecond, its direction and its bytes as a trimmed
    // hex line.
    for (const TrafficEntry& t : s.traffic) {
        lines << QStringLiteral("%1 %2 %3")
                     .arg(t.at.toString(QStringLiteral("HH:mm:ss.zzz")),
                          t.sent ? tr("发送") : tr("接收"),
                          QString::fromStdString(HexLogLine(AsByteView(t.bytes))).trimmed());
    }
    if (!s.plates.isEmpty()) {
        lines << tr("车牌:%1").arg(s.plates.join(QStringLiteral(", ")));
    }
    if (!s.note.isEmpty()) {
        lines << tr("备注:%1").arg(s.note);
    }
    evidence_->setPlainText(lines.join(QLatin1Char('\n')));
    QImage image;
    // The picture is decoded from the step's bytes and fitted to the label's fixed 160×120 size,
    // keeping its aspect ratio; no picture, or bytes that do not decode, leave the label empty.
    if (!s.picture.isEmpty() && image.loadFromData(s.picture)) {
        picture_->setPixmap(QPixmap::fromImage(
            image.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        picture_->clear();
    }
}

void ChecklistPanel::UpdateButtons() {
    const bool running = runner_ && runner_->active();
    runAll_->setEnabled(!running);
    runStep_->setEnabled(!running);
    // Stop stays usable while a question waits, even when the runner does not report itself
    // active. The answer buttons and the note work only while a question waits, and the report
    // button is off during a run and while a report is being written.
    stop_->setEnabled(running || (runner_ && question_ >= 0));
    for (QPushButton* b : {pass_, fail_, skip_}) {
        b->setEnabled(question_ >= 0);
    }
    note_->setEnabled(question_ >= 0);
    report_->setEnabled(!running && !writing_);
}

QString ChecklistPanel::installer() const {
    return installer_->text().trimmed();
}

// A typed lane name is used as it is typed, untrimmed; when it is empty, the camera address from
// the settings is used, or an empty name if there is no settings seam.
QString ChecklistPanel::LaneName() const {
    return lane_->text().isEmpty()
               ? QString::fromStdString(seams_.settings ? seams_.settings().cameraIp
                                                        : std::string())
               : lane_->text();
}

void ChecklistPanel::WriteReport(const QString& base) {
    if (!runner_ || writing_) {
        return;
    }
    // The run and the details are copied on the window's thread before the work starts, so the
    // background task touches no widget and no runner. The report's time is local time, whereas
    // the published check is stamped in UTC.
    const LaneRun run = LaneRunOf(*runner_, LaneName(), session_.linkStatus().link);
    const HandoverDetails details{.site = site_->text(),
                                  .installer = installer_->text(),
                                  .made = QDateTime::currentDateTime()};
    // writing_ blocks a second write, and the report button, until the watcher reports that the
    // write has finished.
    writing_ = true;
    UpdateButtons();
    auto* watcher = new QFutureWatcher<ReportOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // The result is read before deleteLater; ReportWritten is emitted on failure as well, with
        // empty paths and the reason.
        const ReportOutcome outcome = watcher->result();
        watcher->deleteLater();
        writing_ = false;
        UpdateButtons();
        if (!outcome.failure.isEmpty() && seams_.showMessage) {
            seams_.showMessage(tr("交接报告没有写成:%1").arg(outcome.failure));
        }
        emit ReportWritten(outcome.html, outcome.pdf, outcome.failure);
    });
    // A page of a report takes a while to lay out: it is written away from the window's thread.
    watcher->setFuture(QtConcurrent::run([details, run, base] {
        // Any std::exception from the write becomes the failure text, so result() on the window's
        // thread always yields a value.
        try {
            const auto [html, pdf] = WriteHandoverReport(details, {run}, base);
            return ReportOutcome{html, pdf, {}};
        } catch (const std::exception& e) {
            return ReportOutcome{{}, {}, QString::fromStdString(e.what())};
        }
    }));
}

ChecklistPanel* InstallChecklistPanel(QMainWindow& window, LaneSession& session,
                                      ChecklistPanel::Seams seams) {
    QWidget* parent = &window;
    if (!seams.chooseChecklist) {
        // Each default chooser opens a file dialog without waiting, and the dialog deletes itself
        // when it closes. chosen is connected with the dialog as its context, so it runs only on
        // fileSelected, which a cancelled dialog does not emit.
        seams.chooseChecklist = [](QWidget* parent, std::function<void(const QString&)> chosen) {
            auto* dialog = new QFileDialog(parent, ChecklistPanel::tr("打开调试清单"), QString(),
                                           ChecklistPanel::tr("调试清单 (*.toml)"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setFileMode(QFileDialog::ExistingFile);
            QObject::connect(dialog, &QFileDialog::fileSelected, dialog, chosen);
            dialog->open();
        };
    }
    if (!seams.chooseReport) {
        seams.chooseReport = [](QWidget* parent, std::function<void(const QString&)> chosen) {
            auto* dialog = new QFileDialog(parent, ChecklistPanel::tr("交接报告"), QString(),
                                           ChecklistPanel::tr("交接报告 (*.html *.pdf)"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            QObject::connect(dialog, &QFileDialog::fileSelected, dialog, chosen);
            dialog->open();
        };
    }
    auto* panel = new ChecklistPanel(session, std::move(seams), parent);
    window.addDockWidget(Qt::RightDockWidgetArea, panel);
    // The panel starts docked but hidden; the menu action shows it and raises it above other
    // docks.
    panel->hide();
    auto* menu = new QMenu(ChecklistPanel::tr("调试"), &window);
    menu->setObjectName(QStringLiteral("mnuCommissioning"));
    QAction* show = menu->addAction(ChecklistPanel::tr("调试清单…"));
    show->setObjectName(QStringLiteral("actChecklist"));
    QObject::connect(show, &QAction::triggered, panel, [panel] {
        panel->show();
        panel->raise();
    });
    auto* button = new QToolButton(window.statusBar());
    button->setObjectName(QStringLiteral("btnCommissioning"));
    button->setText(ChecklistPanel::tr("调试"));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    // As a permanent widget, the button sits at the status bar's right and is not covered by
    // temporary messages.
    window.statusBar()->addPermanentWidget(button);
    return panel;
}

} // namespace parklane
