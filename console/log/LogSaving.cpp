// Saving the message log, recording it as it grows, and the dialogs that ask for both.
#include "console/MessageLog.h"
#include "console/log/LogInstrument.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTimer>

#include <memory>

namespace parklane {

namespace {
// Saving shows its progress once it has taken this long.
constexpr int ProgressAfterMs = 500;
} // namespace

// Fills each Dialogs callback with a Qt dialog. The folder string is held by shared_ptr because
// the lambdas copied into d outlive this function, and both file choosers keep the same string
// alive.
LogInstrument::Dialogs LogInstrument::ProductDialogs() {
    Dialogs d;
    d.confirm = [](QWidget* parent, const QString& question) {
        // Only an explicit Yes counts: No, or closing the box, gives false.
        return QMessageBox::question(parent, QString(), question) == QMessageBox::Yes;
    };
    // Both dialogs open in the folder the last file was saved or recorded in.
    auto folder = std::make_shared<QString>(QDir::homePath());
    // Passes the path through unchanged. An empty path, from a cancelled file dialog, leaves the
    // last folder in place.
    const auto remember = [folder](const QString& path) {
        if (!path.isEmpty()) {
            *folder = QFileInfo(path).absolutePath();
        }
        return path;
    };
    // format is an out-parameter set from the filter left selected, even when the dialog is
    // cancelled and the returned path is empty.
    d.chooseSaveFile = [folder, remember](QWidget* parent, SaveFormat& format) {
        const QString text = tr("文本 (*.txt)");
        const QString csv = tr("CSV (*.csv)");
        const QString capture = tr("抓包文件 pcapng (*.pcapng)");
        // Preselects the text filter; getSaveFileName writes the filter actually chosen back into
        // chosen.
        QString chosen = text;
        const QString path = QFileDialog::getSaveFileName(
            parent, tr("保存记录"), *folder, text + ";;" + csv + ";;" + capture, &chosen);
        // Matching compares the exact translated filter strings, and anything that is neither csv
        // nor capture falls back to Text.
        format = chosen == csv       ? SaveFormat::Csv
                 : chosen == capture ? SaveFormat::Capture
                                     : SaveFormat::Text;
        return remember(path);
    };
    // Offers only the pcapng filter, since recording writes a capture file; the folder is
    // remembered as with saving.
    d.chooseRecordFile = [folder, remember](QWidget* parent) {
        return remember(QFileDialog::getSaveFileName(parent, tr("记录到文件"), *folder,
                                                     tr("抓包文件 pcapng (*.pcapng)")));
    };
    d.showMessage = [](QWidget* parent, const QString& text) {
        QMessageBox::information(parent, QString(), text);
    };
    // Asynchronous: the box opens with open() and the answer comes later through answered. Yes
    // gives true, No gives false, and any other outcome gives nullopt.
    d.askSelectionOnly = [](QWidget* parent, const QString& question,
                            std::function<void(std::optional<bool>)> answered) {
        // "否" saves the whole log, so it cannot be what Esc does: Esc is 取消 and saves nothing.
        auto* box =
            new QMessageBox(QMessageBox::Question, QString(), question,
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
        box->setObjectName(QStringLiteral("askSelectionOnly"));
        // The heap-allocated box deletes itself once closed, so nothing else owns or frees it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Enter picks Yes, the selection-only save.
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::Cancel);
        QObject::connect(
            box, &QMessageBox::finished, box, [box, answered = std::move(answered)](int) {
                const QAbstractButton* clicked = box->clickedButton();
                // standardButton takes a non-const pointer. Any button other than Yes or No,
                // including none, ends as nullopt below.
                const auto button = box->standardButton(const_cast<QAbstractButton*>(clicked));
                if (button == QMessageBox::Yes || button == QMessageBox::No) {
                    answered(button == QMessageBox::Yes);
                } else {
                    answered(std::nullopt);
                }
            });
        box->open();
    };
    return d;
}

// Returns an empty string on success and a translated message on failure; the caller decides how
// to show it.
QString LogInstrument::SaveTo(const QString& path, SaveFormat format, bool selectionOnly) {
    // shown is the absolute path with native separators, used in every message and in logSaved.
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // An empty log, or a selection-only save with no selection, is refused before any file is
    // created.
    if (timeline_.size() == 0 || (selectionOnly && !log_->hasSelection())) {
        return tr("没有可保存的记录");
    }
    // Bounds are inclusive: a selection of first 3 and last 7 writes 5 lines, the same count used
    // for the progress maximum and for logSaved.
    const std::size_t first = selectionOnly ? static_cast<std::size_t>(log_->selectionFirst()) : 0;
    const std::size_t last =
        selectionOnly ? static_cast<std::size_t>(log_->selectionLast()) : timeline_.size() - 1;
    // QSaveFile writes to a temporary file beside the target and renames it only when every
    // byte is written: a failed save leaves no half-written file under the chosen name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return tr("无法保存 %1: %2").arg(shown, file.errorString());
    }
    QProgressDialog progress(tr("正在保存 %1").arg(shown), tr("取消"), 0,
                             static_cast<int>(last - first + 1), log_->window());
    // Window modality blocks input to the log's window while lines are written.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(ProgressAfterMs);
    // WriteLog reads each line by index through these callbacks, together with the events and the
    // language.
    const LogSource source{&timeline_,
                           [this](std::size_t i) { return LineText(i); },
                           [this](std::size_t i) { return BytesAt(i); },
                           [this](std::size_t i) { return SummaryOf(i); },
                           &events_,
                           language_};
    const bool written = WriteLog(
        format, source, first, last,
        [&file](std::string_view bytes) {
            // A short write counts as a failure, so WriteLog can stop at the first line the file
            // refuses.
            return file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                   static_cast<qint64>(bytes.size());
        },
        [&progress](std::size_t done) {
            progress.setValue(static_cast<int>(done));
            // Returning false asks WriteLog to stop. setValue on a window-modal progress dialog
            // also processes events, which is how a Cancel click gets seen.
            return !progress.wasCanceled();
        });
    if (!written) {
        // Cancel is checked first, so a user stop is reported as cancelled rather than as a file
        // error.
        const QString why = progress.wasCanceled() ? tr("已取消") : file.errorString();
        // Marks the write as cancelled, so the temporary file is dropped and never renamed onto
        // the path.
        file.cancelWriting();
        return tr("无法保存 %1: %2").arg(shown, why);
    }
    // commit performs the rename and can still fail; that failure is reported the same way as a
    // write failure.
    if (!file.commit()) {
        return tr("无法保存 %1: %2").arg(shown, file.errorString());
    }
    // Carries the same inclusive line count as the progress range.
    emit logSaved(shown, static_cast<qsizetype>(last - first + 1));
    return {};
}

// The path goes to the recorder in the local 8-bit encoding, and its error text is decoded the
// same way.
QString LogInstrument::StartRecording(const QString& path) {
    const std::string error = recorder_.Open(QFile::encodeName(path).toStdString());
    // The check mark follows whether the recorder is really open, including when Open failed.
    recordAction_->setChecked(recorder_.isOpen());
    if (!error.empty()) {
        return tr("无法记录到文件: %1").arg(QString::fromLocal8Bit(error));
    }
    return {};
}

// Closing the recorder and unchecking the action together keep the two in step.
void LogInstrument::StopRecording() {
    recorder_.Close();
    recordAction_->setChecked(false);
}

// Unchecks the record action, announces the failure through recordingFailed, then shows the same
// text in a dialog.
void LogInstrument::ReportRecordFailure(const std::string& error) {
    recordAction_->setChecked(false);
    const QString text =
        tr("记录到文件已停止: %1").arg(QString::fromLocal8Bit(error)) + tr("; 调试继续, 不再记录");
    emit recordingFailed(text);
    // Shown once, after the handler that appended the line has run to its end.
    QTimer::singleShot(0, this, [this, text] {
        // When a Dialogs set has no showMessage, only the signal reports the failure.
        if (dialogs_.showMessage) {
            dialogs_.showMessage(log_->window(), text);
        }
    });
}

void LogInstrument::AskAndSave() {
    SaveFormat format = SaveFormat::Text;
    const QString path = dialogs_.chooseSaveFile(log_->window(), format);
    // An empty path means the file dialog was cancelled, and nothing is saved.
    if (path.isEmpty()) {
        return;
    }
    // A name typed with a suffix under another filter ("log.csv" under text) gets what it says.
    format = SaveFormatForFile(QFile::encodeName(path).toStdString(), format);
    // A single selected line counts as no selection, so the whole log is saved without asking.
    const bool several = log_->hasSelection() && log_->selectionFirst() != log_->selectionLast();
    if (!several) {
        Save(path, format, false);
        return;
    }
    // The question names the inclusive count: a selection of 10..14 gives 5.
    const QString question = tr("只保存选中的 %1 行? 选\"否\"保存全部记录.")
                                 .arg(log_->selectionLast() - log_->selectionFirst() + 1);
    // Without the asynchronous dialog a yes/no confirm decides; there is no cancel there, so
    // declining saves the whole log.
    if (!dialogs_.askSelectionOnly) {
        Save(path, format, dialogs_.confirm(log_->window(), question));
        return;
    }
    dialogs_.askSelectionOnly(
        log_->window(), question,
        [self = QPointer<LogInstrument>(this), path, format](std::optional<bool> selectionOnly) {
            // nullopt, meaning cancel, saves nothing.
            if (self && selectionOnly) {
                self->Save(path, format, *selectionOnly);
            }
        });
}

void LogInstrument::Save(const QString& path, SaveFormat format, bool selectionOnly) {
    // Counted before saving, from the same selection bounds SaveTo reads, so the message matches
    // what was written.
    const qsizetype lines = selectionOnly ? log_->selectionLast() - log_->selectionFirst() + 1
                                          : static_cast<qsizetype>(timeline_.size());
    const QString error = SaveTo(path, format, selectionOnly);
    if (!error.isEmpty()) {
        dialogs_.showMessage(log_->window(), error);
        return;
    }
    const QString kind = format == SaveFormat::Csv       ? tr("CSV")
                         : format == SaveFormat::Capture ? tr("抓包文件")
                                                         : tr("文本");
    emit saved(tr("已保存 %1 行记录 (%2) 到 %3")
                   .arg(lines)
                   .arg(kind, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

// Works as a toggle: choosing it while recording stops the recording.
void LogInstrument::AskAndRecord() {
    if (recorder_.isOpen()) {
        StopRecording();
        return;
    }
    // The action stays unchecked while the file is chosen and after a cancel; StartRecording
    // checks it only once the recorder opens.
    recordAction_->setChecked(false);
    const QString path = dialogs_.chooseRecordFile(log_->window());
    if (path.isEmpty()) {
        return;
    }
    const QString error = StartRecording(path);
    if (!error.isEmpty()) {
        dialogs_.showMessage(log_->window(), error);
    }
}

void LogInstrument::AskAndClear() {
    // Asks only when there is something to clear, naming the line count in the question.
    if (timeline_.size() > 0 &&
        dialogs_.confirm(log_->window(), tr("清空全部 %1 行记录?").arg(timeline_.size()))) {
        ClearLog();
    }
}

} // namespace parklane
