// The journal's menu and label in the status bar, and plate events handed to the writer.
#include "console/JournalControls.h"
#include "console/PlainToolTip.h"

#include "session/LaneSession.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace parklane {

namespace {

// The most the journal's label takes of the status bar, in pixels.
constexpr int LabelWidth = 200;

// The event's picture, shared and not copied: a QByteArray copy only counts a reference, and
// the event's own array is never written again (a change would copy it first).
journal::JournalPicture PictureBytes(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return {};
    }
    const auto count = static_cast<std::size_t>(bytes.size());
    auto shared = std::make_shared<const QByteArray>(bytes);
    const auto* data = reinterpret_cast<const unsigned char*>(shared->constData());
    return {std::move(shared), data, count};
}

QString AskForJournal(QWidget* parent) {
    return QFileDialog::getSaveFileName(
        parent, QCoreApplication::translate("JournalControls", "打开或新建车牌记录"),
        QDir::homePath(),
        QCoreApplication::translate("JournalControls", "车牌记录 (*.journal);;所有文件 (*)"),
        nullptr, QFileDialog::DontConfirmOverwrite);
}

} // namespace

journal::JournalEntry JournalEntryOf(const PlateEvent& event, std::int64_t timeMs) {
    journal::JournalEntry entry;
    entry.timeMs = timeMs;
    entry.camera = event.ip.toStdString();
    entry.plate = event.number.toStdString();
    entry.plateColor = event.color.toStdString();
    entry.confidence = static_cast<double>(event.plateConfidence);
    entry.vehicleColor = event.vehicleColor;
    entry.plateType = event.plateType;
    entry.direction = event.vehicleDir;
    entry.speed = event.speed;
    entry.capTime = event.capTime;
    entry.alarmType = event.alarmType;
    entry.scenePicture = PictureBytes(event.picture);
    entry.platePicture = PictureBytes(event.closeUp);
    if (event.truePlate) {
        entry.truePlate = event.truePlate->toStdString();
    }
    return entry;
}

QString JournalFailureText(const QString& error) {
    // The journal's own words for it (JournalOffText), in the window's language.
    return error + QLatin1Char('\n') +
           QCoreApplication::translate("JournalControls", "车牌记录已停止，调试程序照常工作。");
}

JournalControls::JournalControls(QMainWindow& window, LaneSession& session, Seams seams)
    : QObject(&window), window_(window), title_(window.windowTitle()), seams_(std::move(seams)) {
    setObjectName(QStringLiteral("journalControls"));
    if (!seams_.choosePath) {
        seams_.choosePath = AskForJournal;
    }
    // A status bar made here takes its height below the form, never from it.
    const bool hadBar =
        window.findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
    QStatusBar* bar = window.statusBar();
    if (!hadBar) {
        bar->setSizeGripEnabled(false);
        window.resize(window.width(), window.height() + bar->sizeHint().height());
    }

    label_ = new QLabel(bar);
    label_->setObjectName(QStringLiteral("lblJournal"));
    label_->setTextFormat(Qt::PlainText);
    label_->hide();
    bar->addPermanentWidget(label_);

    menu_ = new QMenu(tr("车牌记录"), &window);
    menu_->setObjectName(QStringLiteral("mnuJournal"));
    QAction* open = menu_->addAction(tr("车牌记录…"));
    open->setObjectName(QStringLiteral("actJournalOpen"));
    stop_ = menu_->addAction(tr("停止记录"));
    stop_->setObjectName(QStringLiteral("actJournalStop"));
    stop_->setEnabled(false);
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("btnJournal"));
    button->setText(tr("车牌记录"));
    button->setMenu(menu_);
    button->setPopupMode(QToolButton::InstantPopup);
    bar->addPermanentWidget(button);

    connect(open, &QAction::triggered, this, &JournalControls::ChooseAndOpen);
    connect(stop_, &QAction::triggered, this, &JournalControls::Close);
    connect(this, &JournalControls::WriterFailed, this, &JournalControls::OnWriterFailed,
            Qt::QueuedConnection);
    // Every plate of whichever camera is behind the lane, stamped when it arrives.
    connect(&session, &LaneSession::Plate, this, &JournalControls::Journal);
    // Timed from the moment a connected camera is asked.
    connect(&session, &LaneSession::RecognitionRequested, this, &JournalControls::OnReTrigger);
}

QString JournalUnwrittenText(const JournalControls::Closing& closing) {
    return QCoreApplication::translate("JournalControls",
                                       "车牌记录 %1 的磁盘 %2 秒没有响应，%3 条车牌未能写入。")
        .arg(QDir::toNativeSeparators(closing.path))
        .arg(JournalControls::FinishStall.count() / 1000)
        .arg(closing.unwritten);
}

JournalControls::~JournalControls() {
    // Finishes the queue while this object can still be signalled from it.
    FinishWriter();
}

JournalControls::Closing JournalControls::FinishWriter() {
    Closing closing{path_, 0, 0};
    if (!writer_) {
        return closing;
    }
    closing.unwritten = writer_->Finish(FinishStall);
    closing.accepted = writer_->accepted();
    if (closing.unwritten > 0) {
        journal::JournalWriter::Abandon(std::move(writer_));
    }
    writer_.reset();
    return closing;
}

void JournalControls::Open(const QString& path) {
    if (writer_) {
        const Closing closing = FinishWriter();
        if (closing.unwritten > 0 && seams_.showMessage) {
            seams_.showMessage(JournalUnwrittenText(closing));
        }
    }
    path_ = path;
    const quint64 generation = ++generation_;
    journal::JournalWriter::Events events;
    events.committed = [this](std::int64_t id) { emit PlateJournalled(id); };
    events.failed = [this, generation](const journal::JournalError& error) {
        emit WriterFailed(generation, QString::fromUtf8(error.what()));
    };
    writer_ = std::make_unique<journal::JournalWriter>(QFile::encodeName(path).toStdString(),
                                                       std::move(events), seams_.write);
    UpdateStatus();
    emit JournalChanged();
}

void JournalControls::Close() {
    const std::optional<Closing> closing = Finish();
    if (closing && closing->unwritten > 0 && seams_.showMessage) {
        seams_.showMessage(JournalUnwrittenText(*closing));
    }
}

std::optional<JournalControls::Closing> JournalControls::Finish() {
    if (!writer_) {
        return std::nullopt;
    }
    ++generation_;
    const Closing closing = FinishWriter();
    path_.clear();
    UpdateStatus();
    emit JournalChanged();
    return closing;
}

void JournalControls::WaitIdle() {
    if (writer_) {
        writer_->WaitIdle();
    }
}

void JournalControls::Journal(const PlateEvent& event) {
    if (!writer_) {
        return;
    }
    journal::JournalEntry entry = JournalEntryOf(event, QDateTime::currentMSecsSinceEpoch());
    entry.lane = laneName_.toStdString();
    if (sinceReTrigger_.isValid()) {
        const qint64 waited = sinceReTrigger_.elapsed();
        if (waited <= ReTriggerWindow.count()) {
            entry.retriggerMs = waited;
        }
        sinceReTrigger_.invalidate(); // only the first plate after the press answers it
    }
    writer_->Submit(std::move(entry));
}

void JournalControls::OnReTrigger() {
    sinceReTrigger_.start();
}

void JournalControls::OnWriterFailed(quint64 generation, const QString& text) {
    if (generation != generation_) {
        return; // from a journal closed since
    }
    ++generation_;
    writer_.reset();
    path_.clear();
    UpdateStatus();
    emit JournalChanged();
    if (seams_.showMessage) {
        seams_.showMessage(JournalFailureText(text));
    }
}

void JournalControls::ChooseAndOpen() {
    const QString path = seams_.choosePath(&window_);
    if (!path.isEmpty()) {
        Open(QFileInfo(path).absoluteFilePath());
    }
}

void JournalControls::UpdateStatus() {
    stop_->setEnabled(isOn());
    if (!isOn()) {
        label_->clear();
        label_->setToolTip(QString());
        label_->hide();
        window_.setWindowTitle(title_);
        return;
    }
    // The status bar names the journal's file, so that the link's status keeps its room; the
    // window's title and the tooltip give its whole path.
    const QString text = tr("车牌记录：%1").arg(QDir::toNativeSeparators(path_));
    const QString shown = tr("车牌记录：%1").arg(QFileInfo(path_).fileName());
    label_->setText(label_->fontMetrics().elidedText(shown, Qt::ElideMiddle, LabelWidth));
    label_->setToolTip(PlainToolTip(text));
    label_->show();
    window_.setWindowTitle(title_ + QStringLiteral(" - ") + text);
}

} // namespace parklane
