// The console window's handlers: connection, pictures, lane commands and the message log.
#include "utVideoStream.h"

#include "ui_utVideoStream.h"

#include "CameraSdk.h"
#include "ControllerReply.h"
#include "DiscoveryDialog.h"
#include "LogInstrument.h"
#include "LogLines.h"
#include "MessageLog.h"
#include "NoticeBox.h"
#include "PictureBox.h"
#include "PictureFiles.h"
#include "QtBytes.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <variant>

namespace parklane {

using std::chrono::milliseconds;

TfmVideoStream::TfmVideoStream(ConsoleSeams seams, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::TfmVideoStream>()), seams_(std::move(seams)),
      notices_(new NoticeBox(this)),
      pictures_({.folder = seams_.pictureDir,
                 .showMessage = [this](const QString& text) { ShowMessage(text); },
                 .notice = [this](const QString& text) { notices_->Tell(text); },
                 .write = seams_.writePictureBytes}),
      PictureStream(std::make_unique<QBuffer>()), CaptureBuffer(PictureCapacity, '\0') {
    if (seams_.sdk == nullptr) {
        throw std::invalid_argument("the console needs a camera");
    }
    ui_->setupUi(this);
    ApplyFonts();
    // The form gives each radio button the id of the choice it stands for.
    for (QButtonGroup* group :
         {ui_->systemTypeButtons, ui_->screenTypeButtons, ui_->voiceTypeButtons}) {
        for (QAbstractButton* button : group->buttons()) {
            group->setId(button, button->property("buttonId").toInt());
            // Tab enters a group at its chosen button, as the group keeps it after each click.
            button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        }
    }
    // A drop-down list with items starts on its first one; these start with nothing chosen.
    ui_->cmbxScreen->setCurrentIndex(-1);
    ui_->cmbxControl->setCurrentIndex(-1);

    PictureStream->open(QIODevice::ReadWrite);
    tmReadCard.setObjectName(QStringLiteral("tmReadCard"));
    tmReadCard.setParent(this);
    tmReadCard.setInterval(milliseconds(1000));
    notices_->setObjectName(QStringLiteral("notices"));
    plateTimer_.setObjectName(QStringLiteral("plateStep"));
    plateTimer_.setParent(this);
    plateTimer_.setSingleShot(true);
    connect(&plateTimer_, &QTimer::timeout, this, [this] {
        platePausing_ = false;
        RunPlateSteps();
    });
    ui_->axclient1->setFeed(seams_.video);
    SetUpLog();
    ConnectHandlers();
    InstallCameraSearch(ui_->edtCameraIP, [this](const QString& ip, const QString& video) {
        ui_->edtCameraIP->setText(ip);
        UseVideoTemplate(seams_.sdk, video);
    });
}

void TfmVideoStream::SetUpLog() {
    LogInstrument::Dialogs dialogs = LogInstrument::ProductDialogs();
    dialogs.showMessage = [this](QWidget*, const QString& text) { ShowMessage(text); };
    logInstrument_ = new LogInstrument(ui_->memMessage, ui_->pnlDecode, std::move(dialogs), this);
    logInstrument_->setObjectName(QStringLiteral("logInstrument"));
    ui_->logAreaLayout->addWidget(logInstrument_->findBar());
    // The log above takes most of the height, from the first size on, so that it shows several
    // lines; the decode pane under it keeps the log's width and can be dragged taller.
    ui_->splitLog->setStretchFactor(0, 3);
    ui_->splitLog->setStretchFactor(1, 1);
    ui_->splitLog->setSizes({300, 100});
    // Down to two lines of the decode pane, so its own size does not squeeze the log.
    QPlainTextEdit* decode = ui_->pnlDecode;
    decode->setMinimumHeight(2 * decode->fontMetrics().lineSpacing() + 2 * decode->frameWidth());
    if (!seams_.recordPath.isEmpty()) {
        const QString error = logInstrument_->StartRecording(seams_.recordPath);
        if (!error.isEmpty()) {
            // Said once, when the window is up; the console runs on without recording.
            QTimer::singleShot(0, this, [this, error] { ShowMessage(error); });
        }
    }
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
    connect(ui.chkReadCard, &QCheckBox::clicked, this, &TfmVideoStream::chkReadCardClick);
    connect(&tmReadCard, &QTimer::timeout, this, &TfmVideoStream::tmReadCardTimer);
    // Camera events are handled on the window's thread, after the operation that caused them.
    connect(seams_.sdk, &CameraSdk::Plate, this, &TfmVideoStream::sdk1ZEK_IPCSDK_Plate,
            Qt::QueuedConnection);
    connect(seams_.sdk, &CameraSdk::TransSerialPort, this,
            &TfmVideoStream::sdk1ZEKIPCSDKTransSerialPort, Qt::QueuedConnection);
}

bool TfmVideoStream::RunGuarded(const std::function<void()>& handler) {
    QString failure;
    try {
        handler();
        return true;
    } catch (const CameraError& error) {
        failure = error.text();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = tr("未知错误");
    }
    ShowMessage(failure);
    return false;
}

void TfmVideoStream::ShowMessage(const QString& text) {
    // Counts the boxes open, also when the presenter throws.
    struct Open {
        int& count;
        explicit Open(int& openCount) : count(++openCount) {}
        ~Open() { --count; }
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;
    } open(openMessages_);
    if (seams_.showMessage) {
        seams_.showMessage(this, text);
    }
}

void TfmVideoStream::Log(std::string_view utf8Line, LineDirection direction, ByteView bytes,
                         const QString& link) {
    const QString& from = link.isNull() ? ui_->edtCameraIP->text() : link;
    logInstrument_->Append(utf8Line, direction, from.toStdString(), bytes);
}

LaneSettings TfmVideoStream::Settings() const {
    const Ui::TfmVideoStream& ui = *ui_;
    return {.system = SystemTypeOfId(ui.systemTypeButtons->checkedId()),
            .screenType = ScreenTypeOfId(ui.screenTypeButtons->checkedId()),
            .voiceType = VoiceTypeOfId(ui.voiceTypeButtons->checkedId()),
            .controllerAddress = ui.cmbxControl->currentText().toStdString(),
            .screenCode = ui.cmbxScreen->currentText().toStdString(),
            .voiceBoard = ui.cmbxVoice->currentText().toStdString(),
            .spaceCount = ui.edtSpaceCount->text().toStdString(),
            .cameraIp = ui.edtCameraIP->text().toStdString()};
}

void TfmVideoStream::Run(const LaneCommand& command) {
    for (const CommandStep& step : command) {
        if (const auto* send = std::get_if<SendFrame>(&step)) {
            seams_.sdk->SerialSend(DeviceHandle, send->frame.data(),
                                   static_cast<std::int32_t>(send->frame.size()));
            Log(send->logLine, LineDirection::Sent, send->frame);
        } else if (const auto* notice = std::get_if<LogNotice>(&step)) {
            Log(notice->line, LineDirection::Notice);
        } else if (const auto* pause = std::get_if<Pause>(&step)) {
            seams_.pause(pause->time);
        } else if (std::holds_alternative<OpenGateByCamera>(step)) {
            seams_.sdk->OpenGate(DeviceHandle);
        } else if (const auto* refusal = std::get_if<Refusal>(&step)) {
            ShowMessage(QString::fromStdString(refusal->message));
        }
    }
}

// ---- Connection --------------------------------------------------------------------------------

void TfmVideoStream::BitBtn1Click() {
    RunGuarded([this] {
        DeviceHandle = seams_.sdk->Connect(ui_->edtCameraIP->text(), 0);
        ui_->axclient1->setVideoSource(ui_->edtCameraIP->text());
        seams_.sdk->Configure(DeviceHandle, 1, 1);
    });
}

void TfmVideoStream::DisconnectCamera() {
    if (DeviceHandle == 0) {
        return;
    }
    seams_.sdk->Disconnect(DeviceHandle);
    ui_->axclient1->setVideoSource(QStringLiteral("0"));
    DeviceHandle = 0;
}

void TfmVideoStream::BitBtn4Click() {
    RunGuarded([this] { DisconnectCamera(); });
}

bool TfmVideoStream::FormClose() {
    return RunGuarded([this] {
        DisconnectCamera();
        PictureStream.reset();
        DropPlates();
        tmReadCard.stop();
    });
}

QString TfmVideoStream::CloseForStop() {
    QString failure;
    if (PictureStream) {
        try {
            DisconnectCamera();
        } catch (const CameraError& error) {
            failure = error.text();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        DeviceHandle = 0;
        PictureStream.reset();
        tmReadCard.stop();
    }
    close(); // the stream is released: the close is taken as it stands
    return failure;
}

void TfmVideoStream::closeEvent(QCloseEvent* event) {
    if (!PictureStream || FormClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- Plates, re-trigger and snapshots ----------------------------------------------------------

void TfmVideoStream::sdk1ZEK_IPCSDK_Plate(const PlateEvent& event) {
    if (!PictureStream) {
        return; // the window has closed: the event has nowhere to go
    }
    const auto pictureBytes = [](const PlateEvent& plate) {
        return plate.picture.size() + plate.closeUp.size();
    };
    int skipped = std::max(event.skippedBefore, 0);
    waitingPlates_.push_back(event);
    waitingPictureBytes_ += pictureBytes(event);
    while (waitingPlates_.size() > MaxWaitingPlates ||
           (waitingPictureBytes_ > MaxWaitingPictureBytes && waitingPlates_.size() > 1)) {
        waitingPictureBytes_ -= pictureBytes(waitingPlates_.front());
        waitingPlates_.pop_front();
        ++skipped;
    }
    TellSkippedPlates(skipped);
    RunPlateSteps();
}

void TfmVideoStream::TellSkippedPlates(int count) {
    if (count > 0) {
        notices_->Tell(tr("车牌来得太快,有车牌未显示就略过了"), count);
    }
}

void TfmVideoStream::DropPlates() {
    waitingPlates_.clear();
    waitingPictureBytes_ = 0;
    plate_.reset();
    platePicture_.clear();
    plateTimer_.stop();
    platePausing_ = false;
}

void TfmVideoStream::RunPlateSteps() {
    if (plateStepping_) {
        return; // called back from inside a step: the loop below goes on
    }
    plateStepping_ = true;
    while (!platePausing_ && PictureStream && (plate_ || !waitingPlates_.empty())) {
        PlateStep();
    }
    plateStepping_ = false;
}

void TfmVideoStream::PlatePause(milliseconds time) {
    platePausing_ = true;
    if (seams_.wait) {
        seams_.wait(time, [this] {
            platePausing_ = false;
            RunPlateSteps();
        });
    } else {
        plateTimer_.start(time);
    }
}

void TfmVideoStream::PlateStep() {
    if (!plate_) {
        plate_ = std::move(waitingPlates_.front());
        waitingPlates_.pop_front();
        waitingPictureBytes_ -= plate_->picture.size() + plate_->closeUp.size();
        platePart_ = PlatePart::Begin;
    }
    const PlateEvent& event = *plate_;
    // The close-up before the full scene; each picture is written, then paused for, then shown.
    struct Picture {
        const QByteArray& bytes;
        std::int32_t length;
        QString file;
        PictureBox* box;
        milliseconds wait;
    };
    const Picture closeUp{event.closeUp, event.closeUpLength, QStringLiteral("ParkPlateIn.JPG"),
                          ui_->imgPlate, milliseconds(250)};
    const Picture scene{event.picture, event.pictureLength, QStringLiteral("ParkAll.JPG"),
                        ui_->imgAll, milliseconds(500)};
    const bool ofCloseUp =
        platePart_ == PlatePart::CloseUp || platePart_ == PlatePart::CloseUpShown;
    const Picture& picture = ofCloseUp ? closeUp : scene;
    const PlatePart after = ofCloseUp ? PlatePart::Scene : PlatePart::Done;
    try {
        // The part moves on before a pause, which may end before it returns.
        switch (platePart_) {
        case PlatePart::Begin:
            ui_->edtPlate->setText(event.number);
            pictures_.BeginPlateEvent();
            platePart_ = PlatePart::CloseUp;
            break;
        case PlatePart::CloseUp:
        case PlatePart::Scene:
            if (picture.length > 0) {
                WritePlatePicture(picture.bytes, picture.length, picture.file);
                platePart_ = ofCloseUp ? PlatePart::CloseUpShown : PlatePart::SceneShown;
                PlatePause(picture.wait);
            } else {
                platePart_ = after;
            }
            break;
        case PlatePart::CloseUpShown:
        case PlatePart::SceneShown:
            platePart_ = after;
            pictures_.ShowPlatePicture(platePicture_, picture.file, plateWritten_, picture.box);
            break;
        case PlatePart::Done:
            plate_.reset();
            platePicture_.clear();
            break;
        }
    } catch (const std::exception& error) {
        // Told like the picture failures; the plate ends here and the next one follows.
        notices_->Tell(QString::fromLocal8Bit(error.what()));
        plate_.reset();
        platePicture_.clear();
    }
}

void TfmVideoStream::WritePlatePicture(const QByteArray& bytes, std::int32_t length,
                                       const QString& fileName) {
    // The event's length is the camera's word; never read past the bytes that came with it.
    const qsizetype count = std::min<qsizetype>(length, bytes.size());
    PictureStream->buffer().resize(count);
    PictureStream->seek(0);
    PictureStream->write(bytes.constData(), count);
    // The stream holds only the picture being written; the copy is shown after the pause.
    platePicture_ = PictureStream->data();
    plateWritten_ = pictures_.WritePlatePicture(platePicture_, fileName);
}

void TfmVideoStream::BitBtn2Click() {
    RunGuarded([this] {
        QString number;
        QString color;
        QByteArray picture(PictureCapacity, '\0');
        std::int32_t length = 0;
        seams_.sdk->Trigger(DeviceHandle, number, color, picture, PictureCapacity, length);
    });
}

void TfmVideoStream::BitBtn7Click() {
    RunGuarded([this] {
        std::int32_t length = 0;
        const std::uint8_t status =
            seams_.sdk->Capture(DeviceHandle, CaptureBuffer, PictureCapacity, length);
        if (status == 1 && length > 0) {
            SaveSnapshot(CaptureBuffer, length);
        }
    });
}

void TfmVideoStream::SaveSnapshot(const QByteArray& buffer, std::int32_t length) {
    // Only what the buffer holds is written, whatever length the camera reported.
    pictures_.SaveSnapshot(buffer.first(std::min<qsizetype>(length, buffer.size())), ui_->imgAll);
}

// ---- Lane commands -----------------------------------------------------------------------------

void TfmVideoStream::BitBtn3Click() {
    RunGuarded([this] { Run(GateOpenCommand(Settings())); });
}

void TfmVideoStream::Button3Click() {
    RunGuarded([this] { Run(GateCloseCommand(Settings())); });
}

void TfmVideoStream::Button1Click() {
    RunGuarded([this] { Run(TextScreenCommand(Settings())); });
}

void TfmVideoStream::Button5Click() {
    RunGuarded([this] { Run(SpaceCountCommand(Settings())); });
}

void TfmVideoStream::Button2Click() {
    RunGuarded([this] { Run(Voice1Command(Settings())); });
}

void TfmVideoStream::BitBtn5Click() {
    RunGuarded([this] { Run(Voice2Command(Settings())); });
}

void TfmVideoStream::BitBtn8Click() {
    RunGuarded([this] { Run(CardReadCommand(Settings())); });
}

void TfmVideoStream::BitBtn6Click() {
    RunGuarded([this] { Run(SelfTestCommand()); });
}

void TfmVideoStream::chkReadCardClick() {
    if (ui_->chkReadCard->isChecked()) {
        tmReadCard.start();
    } else {
        tmReadCard.stop();
    }
}

void TfmVideoStream::tmReadCardTimer() {
    // A tick that comes while a message box is open (from a handler or an earlier poll) would
    // open one box on another: skip it.
    if (openMessages_ > 0) {
        return;
    }
    // The timer stands still while the poll and any box it shows run, and starts again once they
    // are over: the next poll comes a whole interval after the operator closed the box, not at
    // the next beat of a timer that ran on behind it.
    tmReadCard.stop();
    RunGuarded([this] { Run(CardReadCommand(Settings())); });
    if (ui_->chkReadCard->isChecked()) {
        tmReadCard.start();
    }
}

void TfmVideoStream::sdk1ZEKIPCSDKTransSerialPort(const QString& ip, const QByteArray& data) {
    RunGuarded([this, &ip, &data] {
        const ByteView block = AsByteView(data);
        // Kept for the decode of the received line; the log line itself shows the bytes.
        LastReply = DecodeReply(block);
        Log(ReceiveLine(ip.toStdString(), block), LineDirection::Received, block, ip);
    });
}

} // namespace parklane
