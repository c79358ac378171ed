// The console window: its controls read into commands for the lane session, and what the
// session signals shown in the controls, the picture boxes and the log.
#include "console/utVideoStream.h"

#include "ui_utVideoStream.h"

#include "camera/QtBytes.h"
#include "camera/jpeg/JpegImage.h"
#include "console/DiscoveryDialog.h"
#include "console/FormScaling.h"
#include "console/LaneTimeline.h"
#include "console/MessageLog.h"
#include "console/NoticeBox.h"
#include "console/PictureBox.h"
#include "console/log/LogInstrument.h"
#include "session/PictureFiles.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QTimer>

#include <exception>
#include <stdexcept>

namespace parklane {

TfmVideoStream::TfmVideoStream(ConsoleSeams seams, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::TfmVideoStream>()), seams_(std::move(seams)),
      session_(seams_.session), notices_(new NoticeBox(this)) {
    // Checked before setupUi, so a console without a session throws before any control is built;
    // every slot below dereferences session_ without checking.
    if (session_ == nullptr) {
        throw std::invalid_argument("the console needs a lane session");
    }
    ui_->setupUi(this);
    // Fonts are set right after the form is built, so the decode pane's minimum height worked out
    // in SetUpLog uses the 14-pixel font's line spacing.
    ApplyFonts();
    // The form gives each radio button the id of the choice it stands for.
    for (QButtonGroup* group :
         {ui_->systemTypeButtons, ui_->screenTypeButtons, ui_->voiceTypeButtons}) {
        for (QAbstractButton* button : group->buttons()) {
            // Each button's id is read from its "buttonId" property, so checkedId() in Settings()
            // returns the choice itself rather than the button's position in the group.
            group->setId(button, button->property("buttonId").toInt());
            // Tab enters a group at its chosen button, as the group keeps it after each click.
            button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        }
    }
    // A drop-down list with items starts on its first one; these start with nothing chosen.
    ui_->cmbxScreen->setCurrentIndex(-1);
    // At index -1 currentText() is empty, so Settings() passes an empty controllerAddress and
    // screenCode until the operator picks an item.
    ui_->cmbxControl->setCurrentIndex(-1);

    notices_->setObjectName(QStringLiteral("notices"));
    ui_->axclient1->setFeed(session_->video());
    // Must run before the block below: LaneEventView and LaneTimeline both take logInstrument_,
    // which stays null until SetUpLog creates it.
    SetUpLog();
    // The lane's events: listed beside the decode pane, and kept among the log's lines in what
    // is recorded and saved.
    {
        auto* details = new QSplitter(Qt::Horizontal, ui_->splitLog);
        details->setObjectName(QStringLiteral("splitDetails"));
        details->setChildrenCollapsible(false);
        // Placed at index 1, under the log at index 0. Adding pnlDecode to the new splitter then
        // moves it out of splitLog, so the details splitter takes its place.
        ui_->splitLog->insertWidget(1, details);
        details->addWidget(ui_->pnlDecode);
        auto* events = new LaneEventView(logInstrument_, details);
        // Gets the decode pane's two-line minimum from SetUpLog, so the two panes side by side
        // keep the same floor.
        events->setMinimumHeight(ui_->pnlDecode->minimumHeight());
        details->addWidget(events);
        // Repeats the 3:1 stretch and the 300/100 sizes from SetUpLog because index 1 is now the
        // details splitter; the earlier settings applied to the decode pane when it sat there.
        ui_->splitLog->setStretchFactor(0, 3);
        ui_->splitLog->setStretchFactor(1, 1);
        ui_->splitLog->setSizes({300, 100});
        // Not kept in a member: it is parented to the window and lives as long as the window does.
        new LaneTimeline(session_, logInstrument_, this);
    }
    // The bands at their designed places, grown or shrunk with the window from there.
    new FormScaler(ui_->centralwidget, ui_->Panel4, ui_->Panel5, ui_->splitLog, ui_->edtPlate);
    SetUpKeysAndTips();
    ConnectHandlers();
    ConnectSession();
    // Setting the text here also reaches the session through the textChanged connection made in
    // ConnectSession, so the found IP becomes the typed IP without a separate call.
    InstallCameraSearch(ui_->edtCameraIP, [this](const QString& ip, const QString& video) {
        ui_->edtCameraIP->setText(ip);
        UseVideoTemplate(session_->line(), video);
    });
}

TfmVideoStream::~TfmVideoStream() = default;

void TfmVideoStream::ApplyFonts() {
    // The window's fonts, or the installed CJK font where they are missing.
    QFont windowFont = font();
    windowFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                            QStringLiteral("WenQuanYi Zen Hei Mono"),
                            QStringLiteral("WenQuanYi Zen Hei")});
    windowFont.setPixelSize(14);
    setFont(windowFont);

    QFont plateFont = ui_->edtPlate->font();
    plateFont.setFamilies(
        {QStringLiteral("黑体"), QStringLiteral("SimHei"), QStringLiteral("WenQuanYi Zen Hei")});
    plateFont.setPixelSize(48);
    plateFont.setBold(true);
    ui_->edtPlate->setFont(plateFont);
}

void TfmVideoStream::ConnectHandlers() {
    const Ui::TfmVideoStream& ui = *ui_;
    connect(ui.BitBtn1, &QPushButton::clicked, this, &TfmVideoStream::BitBtn1Click);
    connect(ui.BitBtn4, &QPushButton::clicked, this, &TfmVideoStream::BitBtn4Click);
    connect(ui.BitBtn2, &QPushButton::clicked, this, &TfmVideoStream::BitBtn2Click);
    connect(ui.BitBtn7, &QPushButton::clicked, this, &TfmVideoStream::BitBtn7Click);
    connect(ui.BitBtn3, &QPushButton::clicked, this, &TfmVideoStream::BitBtn3Click);
    connect(ui.Button3, &QPushButton::clicked, this, &TfmVideoStream::Button3Click);
    connect(ui.Button1, &QPushButton::clicked, this, &TfmVideoStream::Button1Click);
    connect(ui.Button5, &QPushButton::clicked, this, &TfmVideoStream::Button5Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TfmVideoStream::Button2Click);
    connect(ui.BitBtn5, &QPushButton::clicked, this, &TfmVideoStream::BitBtn5Click);
    connect(ui.BitBtn8, &QPushButton::clicked, this, &TfmVideoStream::BitBtn8Click);
    connect(ui.BitBtn6, &QPushButton::clicked, this, &TfmVideoStream::BitBtn6Click);
    // clicked fires only on the operator's click, not on setChecked from code, so the slot reads
    // the box's state at that moment.
    connect(ui.chkReadCard, &QCheckBox::clicked, this, &TfmVideoStream::chkReadCardClick);
}

void TfmVideoStream::ConnectSession() {
    LaneSession* session = session_;
    // textChanged fires only on later edits, so the session is given the form's starting IP once,
    // before the connection is made.
    session->SetTypedIp(ui_->edtCameraIP->text());
    connect(ui_->edtCameraIP, &QLineEdit::textChanged, session, &LaneSession::SetTypedIp);
    connect(session, &LaneSession::CardPollDue, this, &TfmVideoStream::tmReadCardTimer);
    connect(session, &LaneSession::PlateShown, this, &TfmVideoStream::sdk1ZEK_IPCSDK_Plate);
    connect(session, &LaneSession::BlockReceived, this,
            &TfmVideoStream::sdk1ZEKIPCSDKTransSerialPort);
    connect(session, &LaneSession::VideoSourceChanged, ui_->axclient1,
            &VideoClient::setVideoSource);
    connect(session, &LaneSession::FrameSent, this,
            [this](const std::string& line, const QByteArray& frame) {
                // Frames are logged as sent with their bytes; NoticeLogged lines below carry no
                // bytes.
                Log(line, LineDirection::Sent, AsByteView(frame));
            });
    connect(session, &LaneSession::NoticeLogged, this,
            [this](const std::string& line) { Log(line, LineDirection::Notice); });
    connect(session, &LaneSession::PictureReady, this,
            [this](PictureSlot slot, const QByteArray& bytes, const QString& path, bool) {
                ShowPicture(slot, bytes, path);
            });
    // Marked as coming from the session, so that closing this box calls MessageClosed; boxes
    // queued through ShowMessage are not reported back.
    connect(session, &LaneSession::Message, this, [this](const QString& text) {
        boxes_.emplace_back(text, true);
        OpenNextBox();
    });
    connect(session, &LaneSession::Notice, notices_, &NoticeBox::Tell);
}

void TfmVideoStream::SetUpLog() {
    LogInstrument::Dialogs dialogs = LogInstrument::ProductDialogs();
    // The log's own messages go into the window's box queue, so they wait their turn behind any
    // box that is already open.
    dialogs.showMessage = [this](QWidget*, const QString& text) { ShowMessage(text); };
    logInstrument_ = new LogInstrument(ui_->memMessage, ui_->pnlDecode, std::move(dialogs), this);
    logInstrument_->setObjectName(QStringLiteral("logInstrument"));
    logInstrument_->SetLanguage(TextLanguageOf(seams_.language));
    ui_->logAreaLayout->addWidget(logInstrument_->findBar());
    // The log above takes most of the height, from the first size on, so that it shows several
    // lines; the decode pane under it keeps the log's width and can be dragged taller.
    ui_->splitLog->setStretchFactor(0, 3);
    ui_->splitLog->setStretchFactor(1, 1);
    ui_->splitLog->setSizes({300, 100});
    // Down to two lines of the decode pane, so its own size does not squeeze the log.
    QPlainTextEdit* decode = ui_->pnlDecode;
    // For example, a line spacing of 17 and a frame width of 1 give 2×17 + 2×1 = 36 pixels.
    decode->setMinimumHeight(2 * decode->fontMetrics().lineSpacing() + 2 * decode->frameWidth());
    if (!seams_.recordPath.isEmpty()) {
        const QString error = logInstrument_->StartRecording(seams_.recordPath);
        if (!error.isEmpty()) {
            // Said once, when the window is up; the console runs on without recording.
            QTimer::singleShot(0, this, [this, error] { ShowMessage(error); });
        }
    }
}

void TfmVideoStream::ShowMessage(const QString& text) {
    boxes_.emplace_back(text, false);
    OpenNextBox();
}

void TfmVideoStream::OpenNextBox() {
    if (boxOpen_ || boxes_.empty()) {
        return;
    }
    // The front entry is moved out and then popped, so the queue no longer holds it while its box
    // is open.
    auto [text, fromSession] = std::move(boxes_.front());
    boxes_.pop_front();
    // Set before showMessage is called, so a ShowMessage made while this box is open, even one
    // that happens during the call, only queues its text.
    boxOpen_ = true;
    // The QPointer lets a box that closes after the window is gone do nothing. Each close clears
    // the flag, tells the session when the box came from it, and opens the next box in the queue.
    const auto closed = [window = QPointer<TfmVideoStream>(this), fromSession] {
        if (!window) {
            return;
        }
        window->boxOpen_ = false;
        if (fromSession) {
            window->session_->MessageClosed();
        }
        window->OpenNextBox();
    };
    if (seams_.showMessage) {
        seams_.showMessage(this, text, closed);
    } else {
        // Without a showMessage seam nothing is shown: each queued box closes at once, and the
        // session is still told.
        closed();
    }
}

void TfmVideoStream::Log(std::string_view utf8Line, LineDirection direction, ByteView bytes,
                         const QString& link) {
    // Only a null link falls back to the typed IP; an empty but non-null string is logged as it
    // is.
    const QString& from = link.isNull() ? ui_->edtCameraIP->text() : link;
    logInstrument_->Append(utf8Line, direction, from.toStdString(), bytes);
}

LaneSettings TfmVideoStream::Settings() const {
    const Ui::TfmVideoStream& ui = *ui_;
    // Read from the controls at each call, so every command uses the current choices with no
    // separate apply step.
    return {.system = SystemTypeOfId(ui.systemTypeButtons->checkedId()),
            .screenType = ScreenTypeOfId(ui.screenTypeButtons->checkedId()),
            .voiceType = VoiceTypeOfId(ui.voiceTypeButtons->checkedId()),
            .controllerAddress = ui.cmbxControl->currentText().toStdString(),
            .screenCode = ui.cmbxScreen->currentText().toStdString(),
            .voiceBoard = ui.cmbxVoice->currentText().toStdString(),
            .spaceCount = ui.edtSpaceCount->text().toStdString(),
            .cameraIp = ui.edtCameraIP->text().toStdString()};
}

void TfmVideoStream::ShowPicture(PictureSlot slot, const QByteArray& bytes, const QString& path) {
    // Every slot other than CloseUp, Snapshot included, goes to the full-view box.
    PictureBox* box = slot == PictureSlot::CloseUp ? ui_->imgPlate : ui_->imgAll;
    QString reason;
    try {
        // Decoding can fail in two ways: a result that is not ok carries its error text, and a
        // thrown exception gives its what() in the local 8-bit encoding. Both lead to the same
        // clearing and report below.
        const JpegResult decoded = DecodeJpeg(bytes, box->size());
        if (decoded.ok()) {
            box->setPicture(decoded.image);
            return;
        }
        reason = decoded.error;
    } catch (const std::exception& error) {
        reason = QString::fromLocal8Bit(error.what());
    }
    // Whatever the box showed belongs to an earlier car or snapshot.
    box->clearPicture();
    const QString text = PictureShowFailure(path, reason);
    if (slot == PictureSlot::Snapshot) {
        ShowMessage(text); // the operator's own click
    } else {
        notices_->Tell(text); // plates come in bursts: told without a box each
    }
}

// ---- Connection --------------------------------------------------------------------------------

void TfmVideoStream::BitBtn1Click() {
    // Connects to whatever IP is typed when the button is clicked.
    session_->Connect(ui_->edtCameraIP->text());
}

void TfmVideoStream::BitBtn4Click() {
    session_->Disconnect();
}

bool TfmVideoStream::FormClose() {
    // closing_ is set once a close has succeeded, so the close() call made from the callback below
    // is accepted here without a second Close.
    if (closing_ || session_->closed()) {
        return true;
    }
    // With no connection and nothing in progress there is nothing to wait for, so the close is
    // accepted at once and the callback only sets closing_.
    const bool now = !session_->connected() && !session_->busy();
    session_->Close([window = QPointer<TfmVideoStream>(this), now](const QString& failure) {
        if (!window) {
            return;
        }
        if (!failure.isEmpty()) {
            window->ShowMessage(failure); // the window stays open
            return;
        }
        window->closing_ = true;
        // When the close was refused and had to wait, the window closes again now; closeEvent then
        // returns through closing_ above.
        if (!now) {
            window->close();
        }
    });
    return now;
}

void TfmVideoStream::CloseForStop(std::function<void(const QString& failure)> done) {
    // Set before hiding, so any close during the wait is accepted at once; failures go to done and
    // are never shown in a box.
    closing_ = true;
    hide();
    session_->Close(
        [window = QPointer<TfmVideoStream>(this), done = std::move(done)](const QString& failure) {
            // done is called even when the window has already been destroyed, so the caller always
            // hears back.
            if (window) {
                window->close();
            }
            if (done) {
                done(failure);
            }
        });
}

void TfmVideoStream::closeEvent(QCloseEvent* event) {
    if (FormClose()) {
        event->accept();
    } else {
        // An ignored event leaves the window open while FormClose waits for the session.
        event->ignore();
    }
}

// ---- Plates, re-trigger and snapshots ----------------------------------------------------------

void TfmVideoStream::sdk1ZEK_IPCSDK_Plate(const QString& number) {
    ui_->edtPlate->setText(number);
}

void TfmVideoStream::BitBtn2Click() {
    session_->RequestRecognition();
}

void TfmVideoStream::BitBtn7Click() {
    session_->TakeSnapshot();
}

// ---- Lane commands -----------------------------------------------------------------------------

void TfmVideoStream::BitBtn3Click() {
    // Each lane command is built from a fresh Settings() snapshot, so the controls' current
    // choices decide what is sent.
    session_->Run(GateOpenCommand(Settings()));
}

void TfmVideoStream::Button3Click() {
    session_->Run(GateCloseCommand(Settings()));
}

void TfmVideoStream::Button1Click() {
    session_->Run(TextScreenCommand(Settings()));
}

void TfmVideoStream::Button5Click() {
    session_->Run(SpaceCountCommand(Settings()));
}

void TfmVideoStream::Button2Click() {
    session_->Run(Voice1Command(Settings()));
}

void TfmVideoStream::BitBtn5Click() {
    session_->Run(Voice2Command(Settings()));
}

void TfmVideoStream::BitBtn8Click() {
    session_->Run(CardReadCommand(Settings()));
}

void TfmVideoStream::BitBtn6Click() {
    // The self-test is the one command that reads no settings.
    session_->Run(SelfTestCommand());
}

void TfmVideoStream::chkReadCardClick() {
    // The session sends CardPollDue while polling is on; tmReadCardTimer then polls with the
    // settings read at that moment.
    session_->SetPolling(ui_->chkReadCard->isChecked());
}

void TfmVideoStream::tmReadCardTimer() {
    session_->Poll(Settings());
}

void TfmVideoStream::sdk1ZEKIPCSDKTransSerialPort(const QString& ip, const QByteArray& data) {
    // Kept as its bytes; the log makes the receive line's text when it shows it.
    const std::string from = ip.toStdString();
    // Logged under the address the block came from, not the typed camera IP that Log uses by
    // default.
    logInstrument_->AppendReceived(from, AsByteView(data), from);
}

} // namespace parklane
