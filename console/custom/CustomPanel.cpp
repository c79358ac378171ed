// The "自定义" panel: builder fields, typed hex, repeats, saved buttons and edited texts.
#include "console/custom/CustomPanel.h"

#include "ui_CustomPanel.h"

#include "frames/RawFrame.h"
#include "protocol/HexText.h"
#include "protocol/LogLines.h"
#include "session/FrameRepeat.h"
#include "session/LaneSession.h"

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>

namespace parklane {

namespace {

// The rows of the texts table: what each text is for, and where it lives.
struct TextRow {
    // Untranslated source text; FillTexts passes it through tr() in the same
    // "parklane::CustomPanel" context that QT_TRANSLATE_NOOP records, so the translation is found.
    const char* label;
    // Captureless lambdas convert to this function pointer, which returns a reference into one
    // CommandTexts field. FillTexts reads the field through it and TakeText writes the same field
    // through it, so both sides cannot drift apart.
    std::string& (*text)(CommandTexts&);
};

// Built once on first call as a function-local static. The table row index is the index into this
// vector, 21 rows in all. FillTexts and TakeText rely on that matching order.
const std::vector<TextRow>& TextRows() {
    static const std::vector<TextRow> rows = {
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "一行屏"),
         [](CommandTexts& t) -> std::string& { return t.simpleOneLine; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "二行屏(直连) 第1行"),
         [](CommandTexts& t) -> std::string& { return t.simpleTwoLines[0]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "二行屏(直连) 第2行"),
         [](CommandTexts& t) -> std::string& { return t.simpleTwoLines[1]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "三行屏(直连) 第1行"),
         [](CommandTexts& t) -> std::string& { return t.simpleThreeLines[0]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "三行屏(直连) 第2行"),
         [](CommandTexts& t) -> std::string& { return t.simpleThreeLines[1]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "三行屏(直连) 第3行"),
         [](CommandTexts& t) -> std::string& { return t.simpleThreeLines[2]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "四行屏(直连) 第1行"),
         [](CommandTexts& t) -> std::string& { return t.simpleFourLines[0]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "四行屏(直连) 第2行"),
         [](CommandTexts& t) -> std::string& { return t.simpleFourLines[1]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "四行屏(直连) 第3行"),
         [](CommandTexts& t) -> std::string& { return t.simpleFourLines[2]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "四行屏(直连) 第4行"),
         [](CommandTexts& t) -> std::string& { return t.simpleFourLines[3]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "二行屏(控制器) 第1行"),
         [](CommandTexts& t) -> std::string& { return t.standardTwoLines[0]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "二行屏(控制器) 第2行"),
         [](CommandTexts& t) -> std::string& { return t.standardTwoLines[1]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "三行屏(控制器) 第1行"),
         [](CommandTexts& t) -> std::string& { return t.standardThreeLines[0]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "三行屏(控制器) 第2行"),
         [](CommandTexts& t) -> std::string& { return t.standardThreeLines[1]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "三行屏(控制器) 第3行"),
         [](CommandTexts& t) -> std::string& { return t.standardThreeLines[2]; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "语音1 电子语音(直连)"),
         [](CommandTexts& t) -> std::string& { return t.voice1SimpleSpeech; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "语音1 电子语音(控制器)"),
         [](CommandTexts& t) -> std::string& { return t.voice1StandardSpeech; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "语音1 车牌(直连)"),
         [](CommandTexts& t) -> std::string& { return t.voice1SimplePlate; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "语音1 车牌(控制器)"),
         [](CommandTexts& t) -> std::string& { return t.voice1StandardPlate; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "语音2 电子语音(直连)"),
         [](CommandTexts& t) -> std::string& { return t.voice2SimpleSpeech; }},
        {QT_TRANSLATE_NOOP("parklane::CustomPanel", "语音2 电子语音(控制器)"),
         [](CommandTexts& t) -> std::string& { return t.voice2StandardSpeech; }},
    };
    return rows;
}

// Passing the length explicitly keeps any embedded NUL bytes and does not rely on a terminator.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// QFile::encodeName turns the QString into the platform's local 8-bit file name encoding. The
// std::string handed to the frame-button file functions then names the same file.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

// The strings must equal the builders' captions and labels byte for byte, since
// tr(builder.caption) and tr(field.label) look them up by that exact source text.
const std::vector<const char*>& BuilderTexts() {
    static const std::vector<const char*> texts = {
        // Captions.
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "一行屏(直连)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "二行屏(直连)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "三行屏(直连)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "四行屏(直连)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "一行屏(控制器)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "二行屏(控制器)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "三行屏(控制器)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "电子语音(直连)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "真人语音(直连)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "真人语音2(直连)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "电子语音(控制器)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "真人语音(控制器)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "真人语音2(控制器)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "开闸(控制器)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "关闸(控制器)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "读卡(控制器)"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "任意控制器帧"),
        // Field labels.
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "控制器地址"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "语音板地址"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "屏号"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "文字"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "第1行代码"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "第1行"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "第2行代码"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "第2行"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "第3行代码"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "第3行"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "第4行代码"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "第4行"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "播报文字"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "命令字"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "参数"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "播放个数"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "语音代码"),
        QT_TRANSLATE_NOOP("parklane::CustomPanel", "数据(十六进制)"),
    };
    return texts;
}

// A saved button with its widgets and, while it repeats, its repeat.
struct CustomPanel::Saved {
    // The definition as read from or written to the file. SaveButton and DeleteButton match
    // entries to file contents by comparing this with ==.
    FrameButton button;
    // Owned by its Qt parent pnlButtons and replaced with a new widget on every ShowButtons.
    QPushButton* send = nullptr;
    // A QPointer, so the stop handler of a repeat, which looks the button up when the repeat ends,
    // gets null once deleteLater has destroyed an older widget.
    QPointer<QPushButton> repeatButton;
    // Owned by the entry, so a repeat keeps running while the grid is rebuilt, as long as the
    // entry itself is kept.
    std::unique_ptr<FrameRepeat> repeat;
};

CustomPanel::CustomPanel(LaneSession& session, Seams seams, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::CustomPanel>()), session_(session),
      seams_(std::move(seams)) {
    // Must come first: everything below, and every method it calls, works on the ui_ widgets.
    ui_->setupUi(this);
    // An empty path means the caller left the choice to the panel.
    if (seams_.buttonsPath.isEmpty()) {
        seams_.buttonsPath = DefaultButtonsPath();
    }
    // The builder's name travels as item data so ShowBuilder and CurrentButton can find it again.
    // values_ is seeded here so ShowBuilder can index a value for each field position.
    for (const BuilderDescription& builder : BuilderDescriptions()) {
        ui_->cmbBuilder->addItem(tr(builder.caption), QString::fromUtf8(builder.name));
        values_[builder.name] = InitialValues(builder);
    }
    // The last entry, with empty data, is the hex mode. CurrentButton and UpdateFrame test for an
    // empty builder name to use the hex text and fill box instead of field values.
    ui_->cmbBuilder->addItem(tr("十六进制"), QString());
    // Plain text, so frame bytes, error texts and file paths shown in these labels are never read
    // as HTML.
    ui_->lblFrame->setTextFormat(Qt::PlainText);
    ui_->lblRepeat->setTextFormat(Qt::PlainText);
    ui_->lblButtonsFile->setTextFormat(Qt::PlainText);

    // Adding the first item already made index 0 current before this connect, so that change
    // emitted nothing here; ShowBuilder is called explicitly at the end.
    connect(ui_->cmbBuilder, &QComboBox::currentIndexChanged, this, &CustomPanel::ShowBuilder);
    connect(ui_->edtHex, &QLineEdit::textChanged, this, &CustomPanel::UpdateFrame);
    connect(ui_->chkFill, &QCheckBox::toggled, this, &CustomPanel::UpdateFrame);
    // The button is normally disabled when the frame does not build, but the frame is built again
    // here and nothing is sent if it fails.
    connect(ui_->btnSend, &QPushButton::clicked, this, [this] {
        const BuiltFrame built = FrameOfButton(CurrentButton());
        if (built.ok()) {
            SendFrame(built.frame);
        }
    });
    connect(ui_->btnRepeat, &QPushButton::clicked, this, &CustomPanel::ToggleRepeat);
    connect(ui_->btnSave, &QPushButton::clicked, this, &CustomPanel::SaveButton);

    // Filled before cellChanged is connected; FillTexts also blocks the table's signals for later
    // refills.
    FillTexts();
    connect(ui_->tblTexts, &QTableWidget::cellChanged, this,
            [this](int row, int) { TakeText(row); });
    // The text buttons do nothing while no settings function was given. Each command is built from
    // the form's current settings and this panel's own texts_.
    const auto run = [this](LaneCommand (*command)(const LaneSettings&, const CommandTexts&)) {
        if (seams_.settings) {
            session_.Run(command(seams_.settings(), texts_));
        }
    };
    connect(ui_->btnTextScreen, &QPushButton::clicked, this, [run] { run(&TextScreenCommand); });
    connect(ui_->btnTextVoice1, &QPushButton::clicked, this, [run] { run(&Voice1Command); });
    connect(ui_->btnTextVoice2, &QPushButton::clicked, this, [run] { run(&Voice2Command); });
    // Restores the default texts. FillTexts blocks cellChanged, so the refill does not write the
    // shown cells back one by one.
    connect(ui_->btnTextsReset, &QPushButton::clicked, this, [this] {
        texts_ = CommandTexts{};
        FillTexts();
    });

    // Builds the field rows for the initial selection, which the combo's signal did not report.
    ShowBuilder(ui_->cmbBuilder->currentIndex());
    // Last, once the labels and the grid it fills exist.
    LoadButtons();
}

// Defined here, where Ui::CustomPanel, FrameRepeat and Saved are complete types, as the unique_ptr
// members need for their destruction.
CustomPanel::~CustomPanel() = default;

// ---- The frame of the fields -------------------------------------------------------------------

void CustomPanel::ShowBuilder(int index) {
    // QFormLayout::removeRow deletes the row's label and edit widgets, so the pointers in fields_
    // are stale and are dropped next.
    while (ui_->frmFields->rowCount() > 0) {
        ui_->frmFields->removeRow(0);
    }
    fields_.clear();
    // Empty for the hex entry.
    const std::string name = ui_->cmbBuilder->itemData(index).toString().toStdString();
    const BuilderDescription* builder = FindBuilder(name);
    // When no builder is found, the hex edit and fill box show instead of fields.
    ui_->edtHex->setVisible(builder == nullptr);
    ui_->chkFill->setVisible(builder == nullptr);
    if (builder != nullptr) {
        // The stored values are indexed by field position, in the same order as builder->fields.
        const std::vector<std::string>& values = values_[name];
        for (std::size_t i = 0; i < builder->fields.size(); ++i) {
            const BuilderField& field = builder->fields[i];
            // The text is set in the constructor, before the textChanged connection below, so
            // restoring a value does not write it back.
            auto* edit = new QLineEdit(FromUtf8(values[i]), ui_->pnlFields);
            // The object name comes from the field's name, e.g. a field named "addr" gives
            // "fldaddr".
            edit->setObjectName(QStringLiteral("fld") + QString::fromLatin1(field.name));
            if (field.kind == FieldKind::Byte || field.kind == FieldKind::Int32 ||
                field.kind == FieldKind::Count) {
                // Only numeric kinds get a range tooltip, shown as "min 到 max".
                edit->setToolTip(tr("%1 到 %2").arg(field.min).arg(field.max));
            }
            // Captures the builder name and the field index by value. Each keystroke lands in that
            // builder's slot in values_, so switching away and back restores what was typed.
            connect(edit, &QLineEdit::textChanged, this, [this, name, i](const QString& text) {
                values_[name][i] = text.toStdString();
                UpdateFrame();
            });
            ui_->frmFields->addRow(tr(field.label), edit);
            fields_.push_back(edit);
        }
    }
    // Also runs for the hex entry, whose edit keeps its text across switches.
    UpdateFrame();
}

// Builder values are copied only for a builder entry, hex and fill only for the hex entry. An
// unknown builder gives an empty value list rather than an error.
FrameButton CustomPanel::CurrentButton() const {
    FrameButton button;
    button.name = ui_->edtName->text().trimmed().toStdString();
    button.builder = ui_->cmbBuilder->currentData().toString().toStdString();
    if (!button.builder.empty()) {
        const auto it = values_.find(button.builder);
        button.values = it == values_.end() ? std::vector<std::string>() : it->second;
    } else {
        button.hex = ui_->edtHex->text().toStdString();
        button.fill = ui_->chkFill->isChecked();
    }
    // The spin box value in milliseconds, e.g. 500 gives 500 ms. It is taken for both modes.
    button.repeat = std::chrono::milliseconds(ui_->spnInterval->value());
    return button;
}

void CustomPanel::UpdateFrame() {
    // Rebuilds the frame from scratch on every edit.
    const BuiltFrame built = FrameOfButton(CurrentButton());
    if (built.ok()) {
        ui_->lblFrame->setStyleSheet(QString());
        // For example, a 3-byte frame shows its hex followed by "(3 字节)".
        ui_->lblFrame->setText(tr("%1 (%2 字节)")
                                   .arg(QString::fromStdString(HexBytes(built.frame)))
                                   .arg(built.frame.size()));
    } else {
        // Errors show in red. The success branch clears the style sheet so the colour does not
        // stick.
        ui_->lblFrame->setStyleSheet(QStringLiteral("color: #b00020"));
        // Nothing typed yet, as the panel first shows the hex: said in the window's language.
        const bool nothingTyped = ui_->cmbBuilder->currentData().toString().isEmpty() &&
                                  ui_->edtHex->text().trimmed().isEmpty();
        ui_->lblFrame->setText(nothingTyped ? tr("没有字节") : FromUtf8(built.error));
    }
    // Sending and saving need a frame that builds.
    ui_->btnSend->setEnabled(built.ok());
    ui_->btnSave->setEnabled(built.ok());
    // A running repeat can always be stopped.
    ui_->btnRepeat->setEnabled(built.ok() || ui_->btnRepeat->isChecked());
}

void CustomPanel::SendFrame(const Bytes& frame) {
    // Qualified, because inside the class the bare name would mean this member function rather
    // than the command type. The frame goes with its hex log line in one command.
    session_.Run({parklane::SendFrame{frame, HexLogLine(frame)}});
}

// ---- Repeats -----------------------------------------------------------------------------------

std::unique_ptr<FrameRepeat> CustomPanel::StartRepeat(const Bytes& frame,
                                                      std::chrono::milliseconds every,
                                                      std::function<QAbstractButton*()> button,
                                                      const QString& what) {
    // The repeat runs through the same session that single sends use.
    auto repeat = std::make_unique<FrameRepeat>(session_, frame, every);
    // Decided once at start; it picks whether progress texts count replies.
    const bool answered = AwaitsReply(frame);
    connect(
        repeat.get(), &FrameRepeat::Progress, this,
        [this, what, answered, running = repeat.get()](int sent, int replies) {
            if (!running->running()) {
                return; // the last frame of a stopped repeat: its end is what is shown
            }
            ui_->lblRepeat->setText(
                answered
                    ? tr("%1: 正在重复，已发送 %2 次，应答 %3 次").arg(what).arg(sent).arg(replies)
                    : tr("%1: 正在重复，已发送 %2 次").arg(what).arg(sent));
        });
    // The button is looked up through the callable at stop time, not when the repeat starts.
    connect(repeat.get(), &FrameRepeat::Stopped, this, [this, button, what](const QString& reason) {
        // The button that shows the repeat now: saved buttons are made anew as the list changes.
        if (QAbstractButton* shown = button()) {
            shown->setChecked(false);
        }
        // With a reason, e.g. "当前帧: 重复已停止: <reason>"; without one, only that it stopped.
        ui_->lblRepeat->setText(reason.isEmpty() ? tr("%1: 重复已停止").arg(what)
                                                 : tr("%1: 重复已停止: %2").arg(what, reason));
        // Re-evaluates the repeat button's enabled state, now that it is unchecked.
        UpdateFrame();
    });
    // Shown until the first Progress signal arrives.
    ui_->lblRepeat->setText(tr("%1: 正在重复").arg(what));
    // Started only after both connections exist, so no signal from it is missed.
    repeat->Start();
    return repeat;
}

// Turning off only asks the repeat to stop; its Stopped handler unchecks the button and reports.
// The object stays in repeat_ until the next start.
void CustomPanel::ToggleRepeat(bool on) {
    if (!on) {
        if (repeat_) {
            repeat_->Stop();
        }
        return;
    }
    const FrameButton button = CurrentButton();
    const BuiltFrame built = FrameOfButton(button);
    if (!built.ok()) {
        // A click has already checked the button; unchecking it keeps the button in step with no
        // repeat running.
        ui_->btnRepeat->setChecked(false);
        return;
    }
    // The previous repeat is destroyed, with its connections, before the new one starts, so only
    // one repeat of the current frame exists.
    repeat_.reset();
    repeat_ = StartRepeat(
        built.frame, button.repeat, [this] { return ui_->btnRepeat; }, tr("当前帧"));
}

void CustomPanel::ToggleSavedRepeat(Saved& saved, bool on) {
    if (!on) {
        if (saved.repeat) {
            saved.repeat->Stop();
        }
        return;
    }
    const BuiltFrame built = FrameOfButton(saved.button);
    // Any earlier repeat of this saved button is destroyed before a new one starts.
    saved.repeat.reset();
    saved.repeat = StartRepeat(
        built.frame, saved.button.repeat,
        [entry = &saved]() -> QAbstractButton* { return entry->repeatButton; },
        FromUtf8(saved.button.name));
}

// ---- Saved buttons -----------------------------------------------------------------------------

QString DefaultButtonsPath() {
    // GenericConfigLocation is the user's general config folder, on Linux usually ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/parklane/frame-buttons.json");
}

// An empty problem shows where the file is, in the normal colour; otherwise the problem text shows
// in red.
void CustomPanel::SayButtonsFile(const QString& problem) {
    const QString path = QDir::toNativeSeparators(seams_.buttonsPath);
    if (problem.isEmpty()) {
        ui_->lblButtonsFile->setStyleSheet(QString());
        ui_->lblButtonsFile->setText(tr("按钮保存在 %1，可复制到另一台电脑的同一位置").arg(path));
    } else {
        ui_->lblButtonsFile->setStyleSheet(QStringLiteral("color: #b00020"));
        ui_->lblButtonsFile->setText(problem);
    }
}

void CustomPanel::LoadButtons() {
    const ButtonsRead read = ReadFrameButtons(LocalPath(seams_.buttonsPath));
    // Existing entries, and any repeats they own, are destroyed. When the file cannot be read, the
    // list stays empty and the reason is kept in loadProblem_.
    saved_.clear();
    if (!read.ok()) {
        loadProblem_ = tr("按钮文件 %1 无法使用: %2")
                           .arg(QDir::toNativeSeparators(seams_.buttonsPath), FromUtf8(read.error));
        SayButtonsFile(loadProblem_);
    } else {
        loadProblem_.clear();
        for (const FrameButton& button : read.buttons) {
            auto saved = std::make_unique<Saved>();
            saved->button = button;
            saved_.push_back(std::move(saved));
        }
        SayButtonsFile();
    }
    // Runs in both branches, so the grid always matches saved_.
    ShowButtons();
}

// Copies in display order, which is file order.
std::vector<FrameButton> CustomPanel::SavedButtons() const {
    std::vector<FrameButton> buttons;
    for (const auto& saved : saved_) {
        buttons.push_back(saved->button);
    }
    return buttons;
}

void CustomPanel::ShowButtons() {
    QLayoutItem* item = nullptr;
    // Empties the grid completely, taking the first item until none is left.
    while ((item = ui_->gridButtons->takeAt(0)) != nullptr) {
        // Later: the click of a delete button is still being delivered.
        if (QWidget* widget = item->widget()) {
            // Hidden at once, so the old widget vanishes from view before its deferred deletion.
            widget->hide();
            widget->deleteLater();
        }
        // Deletes only the layout item; the widget is left to deleteLater.
        delete item;
    }
    int row = 0;
    for (const auto& entry : saved_) {
        Saved* saved = entry.get();
        const QString name = FromUtf8(saved->button.name);
        // A new widget on every rebuild; the old one was scheduled for deletion above.
        saved->send = new QPushButton(name, ui_->pnlButtons);
        // Numbered by row, e.g. the first saved button is btnSaved0.
        saved->send->setObjectName(QStringLiteral("btnSaved%1").arg(row));
        saved->send->setToolTip(
            QString::fromStdString(HexBytes(FrameOfButton(saved->button).frame)));
        // The raw Saved pointer lives only as long as this button. Each change to saved_ here ends
        // in ShowButtons, which retires the old buttons.
        connect(saved->send, &QPushButton::clicked, this, [this, saved] {
            const BuiltFrame built = FrameOfButton(saved->button);
            if (built.ok()) {
                SendFrame(built.frame);
            }
        });
        // The label shows the stored interval, e.g. 500 gives "每 500 毫秒".
        saved->repeatButton =
            new QPushButton(tr("每 %1 毫秒").arg(saved->button.repeat.count()), ui_->pnlButtons);
        saved->repeatButton->setObjectName(QStringLiteral("btnSavedRepeat%1").arg(row));
        saved->repeatButton->setCheckable(true);
        // A repeat that survived the rebuild shows as checked on its new button.
        saved->repeatButton->setChecked(saved->repeat && saved->repeat->running());
        connect(saved->repeatButton, &QPushButton::clicked, this,
                [this, saved](bool on) { ToggleSavedRepeat(*saved, on); });
        auto* remove = new QPushButton(tr("删除"), ui_->pnlButtons);
        remove->setObjectName(QStringLiteral("btnSavedDelete%1").arg(row));
        // Captures a copy of the definition rather than the Saved pointer, so deletion matches by
        // value in the file and in saved_.
        connect(remove, &QPushButton::clicked, this,
                [this, button = saved->button] { DeleteButton(button); });
        ui_->gridButtons->addWidget(saved->send, row, 0);
        ui_->gridButtons->addWidget(saved->repeatButton, row, 1);
        ui_->gridButtons->addWidget(remove, row, 2);
        ++row;
    }
}

void CustomPanel::SaveButton() {
    FrameButton button = CurrentButton();
    // Only frames that build are saved.
    if (!FrameOfButton(button).ok()) {
        return;
    }
    // With no name typed, a hex frame is named by position, e.g. with 2 saved buttons "帧 3". A
    // builder frame takes the builder's caption.
    if (button.name.empty()) {
        button.name = button.builder.empty() ? tr("帧 %1").arg(saved_.size() + 1).toStdString()
                                             : ui_->cmbBuilder->currentText().toStdString();
    }
    // The file as it is now, so that a copy put there meanwhile is kept; a file that cannot be
    // read is never written over.
    const ButtonsRead read = ReadFrameButtons(LocalPath(seams_.buttonsPath));
    if (!read.ok()) {
        loadProblem_ =
            tr("按钮文件 %1 无法使用: %2。为免覆盖它，新按钮没有保存；请修正或移走该文件。")
                .arg(QDir::toNativeSeparators(seams_.buttonsPath), FromUtf8(read.error));
        SayButtonsFile(loadProblem_);
        return;
    }
    // The new button goes at the end of what the file holds now.
    std::vector<FrameButton> buttons = read.buttons;
    buttons.push_back(button);
    // Creates the config folder on first save. Its result is not checked; a failing write below
    // reports the problem.
    QDir().mkpath(QFileInfo(seams_.buttonsPath).absolutePath());
    const std::string failure = WriteFrameButtons(LocalPath(seams_.buttonsPath), buttons);
    if (!failure.empty()) {
        SayButtonsFile(tr("按钮没有保存: 写入 %1 失败: %2")
                           .arg(QDir::toNativeSeparators(seams_.buttonsPath), FromUtf8(failure)));
        return;
    }
    // The name is cleared only after a successful write, so a failed save keeps what was typed.
    ui_->edtName->clear();
    // Repeats of the buttons shown go on: their entries are kept where the file kept them.
    std::vector<std::unique_ptr<Saved>> kept;
    // Rebuilds saved_ in file order. Each matched entry is moved out, leaving a null that the
    // guard skips, so each of two equal buttons gets its own entry.
    for (const FrameButton& b : buttons) {
        auto it = std::find_if(saved_.begin(), saved_.end(),
                               [&](const auto& s) { return s && s->button == b; });
        if (it != saved_.end()) {
            kept.push_back(std::move(*it));
        } else {
            auto saved = std::make_unique<Saved>();
            saved->button = b;
            kept.push_back(std::move(saved));
        }
    }
    // Entries no longer in the file are destroyed here, along with their repeats.
    saved_ = std::move(kept);
    loadProblem_.clear();
    SayButtonsFile();
    ShowButtons();
}

void CustomPanel::DeleteButton(const FrameButton& button) {
    // Works on the file as it is now, not on the shown list.
    const ButtonsRead read = ReadFrameButtons(LocalPath(seams_.buttonsPath));
    if (!read.ok()) {
        SayButtonsFile(
            tr("按钮文件 %1 无法使用: %2。按钮没有删除。")
                .arg(QDir::toNativeSeparators(seams_.buttonsPath), FromUtf8(read.error)));
        return;
    }
    std::vector<FrameButton> buttons = read.buttons;
    // Only the first equal entry is removed. A button already gone from the file is not written,
    // but is still taken off the panel below.
    const auto it = std::find(buttons.begin(), buttons.end(), button);
    if (it != buttons.end()) {
        buttons.erase(it);
        const std::string failure = WriteFrameButtons(LocalPath(seams_.buttonsPath), buttons);
        if (!failure.empty()) {
            SayButtonsFile(
                tr("按钮没有删除: 写入 %1 失败: %2")
                    .arg(QDir::toNativeSeparators(seams_.buttonsPath), FromUtf8(failure)));
            return;
        }
    }
    const auto shown = std::find_if(saved_.begin(), saved_.end(),
                                    [&](const auto& s) { return s->button == button; });
    if (shown != saved_.end()) {
        if ((*shown)->repeat) {
            (*shown)->repeat->Stop(); // told, then gone with its button
        }
        // Destroys the entry together with its FrameRepeat.
        saved_.erase(shown);
    }
    // Clears any earlier problem text, since the file was just read without error.
    SayButtonsFile();
    ShowButtons();
}

// ---- Texts -------------------------------------------------------------------------------------

void CustomPanel::FillTexts() {
    // setItem emits cellChanged. Without the blocker, each new cell would call TakeText and
    // overwrite texts_ while the table is only half filled.
    const QSignalBlocker quiet(ui_->tblTexts);
    const auto& rows = TextRows();
    ui_->tblTexts->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* label = new QTableWidgetItem(tr(rows[i].label));
        // The label column is read-only, so only column 1 produces edits.
        label->setFlags(label->flags() & ~Qt::ItemIsEditable);
        ui_->tblTexts->setItem(static_cast<int>(i), 0, label);
        // Column 1 holds the current text, editable in place.
        ui_->tblTexts->setItem(static_cast<int>(i), 1,
                               new QTableWidgetItem(FromUtf8(rows[i].text(texts_))));
    }
    ui_->tblTexts->resizeColumnToContents(0);
}

// Called for a change in either column; the column is ignored and column 1 is always read.
void CustomPanel::TakeText(int row) {
    const auto& rows = TextRows();
    // Rows outside the table are ignored.
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return;
    }
    const QTableWidgetItem* item = ui_->tblTexts->item(row, 1);
    // A missing item stores an empty text.
    rows[static_cast<std::size_t>(row)].text(texts_) =
        item != nullptr ? item->text().toStdString() : std::string();
}

// ---- In the window -----------------------------------------------------------------------------

CustomPanel* InstallCustomPanel(QMainWindow& window, LaneSession& session,
                                CustomPanel::Seams seams) {
    // The dock is parented to the window; the dock owns the scroll area, which owns the panel.
    auto* dock = new QDockWidget(CustomPanel::tr("自定义"), &window);
    dock->setObjectName(QStringLiteral("dockCustom"));
    auto* scroll = new QScrollArea(dock);
    // The panel grows with the dock and scrolls when the dock is smaller than the panel.
    scroll->setWidgetResizable(true);
    auto* panel = new CustomPanel(session, std::move(seams), scroll);
    panel->setObjectName(QStringLiteral("pnlCustom"));
    scroll->setWidget(panel);
    dock->setWidget(scroll);
    // Docked at the right, then made a floating, hidden window until it is toggled on.
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->setFloating(true);
    dock->hide();

    // The dock's toggle action is checkable, shows and hides the dock, and follows its visibility,
    // e.g. when the dock is closed from its title bar.
    QAction* toggle = dock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("actCustom"));
    auto* button = new QToolButton(window.statusBar());
    button->setObjectName(QStringLiteral("btnCustom"));
    button->setDefaultAction(toggle);
    // A permanent widget sits at the right of the status bar and is not covered by status
    // messages.
    window.statusBar()->addPermanentWidget(button);
    return panel;
}

} // namespace parklane
