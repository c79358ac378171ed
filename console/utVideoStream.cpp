// The console window's handlers: connection, pictures, lane commands and the message log.
#include "utVideoStream.h"

#include "ui_utVideoStream.h"

#include "CameraSdk.h"
#include "ControllerReply.h"
#include "GbkText.h"
#include "LaneFrames.h"
#include "LogLines.h"
#include "MessageLog.h"
#include "PictureBox.h"
#include "PictureFiles.h"
#include "QtBytes.h"

#include <QCloseEvent>
#include <QRadioButton>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace parklane {

using std::chrono::milliseconds;

namespace {

// The fixed code list that both voice commands send to a recorded-voice board.
constexpr std::array<std::uint8_t, 9> DirectVoiceCodes = {2, 20, 3, 19, 4, 18, 5, 17, 0};
constexpr std::array<std::uint8_t, 9> ControllerVoiceCodes = {0x28, 2, 20, 3, 19, 4, 18, 5, 17};
// The card-read argument the console always sends.
constexpr std::int32_t CardReadArgument = 100;
// The gate-open argument the console always sends.
constexpr std::int32_t GateOpenArgument = 5;

std::uint8_t ReadByte(const QComboBox* box, int fallback) {
    return static_cast<std::uint8_t>(ReadNumber(box->currentText(), fallback));
}

} // namespace

int RadioIndex(const QGroupBox* group) {
    const QString prefix = group->objectName() + QLatin1Char('_');
    const QList<QRadioButton*> buttons =
        group->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (const QRadioButton* button : buttons) {
        if (button->isChecked() && button->objectName().startsWith(prefix)) {
            bool ok = false;
            const int index = button->objectName().mid(prefix.size()).toInt(&ok);
            if (ok) {
                return index;
            }
        }
    }
    return -1;
}

int ReadNumber(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}

TfmVideoStream::TfmVideoStream(ConsoleSeams seams, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::TfmVideoStream>()), seams_(std::move(seams)),
      pictures_({.folder = seams_.pictureDir,
                 .showMessage = [this](const QString& text) { ShowMessage(text); },
                 .pause = seams_.pause,
                 .write = seams_.writePictureBytes}),
      PictureStream(std::make_unique<QBuffer>()), CaptureBuffer(PictureCapacity, '\0') {
    if (seams_.sdk == nullptr) {
        throw std::invalid_argument("the console needs a camera");
    }
    ui_->setupUi(this);
    ApplyFonts();
    // A drop-down list with items starts on its first one; these start with nothing chosen.
    ui_->cmbxScreen->setCurrentIndex(-1);
    ui_->cmbxControl->setCurrentIndex(-1);

    PictureStream->open(QIODevice::ReadWrite);
    tmReadCard.setObjectName(QStringLiteral("tmReadCard"));
    tmReadCard.setParent(this);
    tmReadCard.setInterval(milliseconds(1000));
    ui_->axclient1->setFeed(seams_.video);
    ConnectHandlers();
}

TfmVideoStream::~TfmVideoStream() {
    // The timer is a member: take it out of the child list before QObject deletes children.
    tmReadCard.setParent(nullptr);
}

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

void TfmVideoStream::Log(std::string_view utf8Line) {
    ui_->memMessage->appendLine(utf8Line);
}

void TfmVideoStream::SendAndLog(const Bytes& frame) {
    seams_.sdk->SerialSend(DeviceHandle, frame.data(), static_cast<std::int32_t>(frame.size()));
    Log(HexLogLine(frame));
}

int TfmVideoStream::SystemType() const {
    return RadioIndex(ui_->rgpSystemType);
}

std::uint8_t TfmVideoStream::ControllerAddress() const {
    return ReadByte(ui_->cmbxControl, 1);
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
        tmReadCard.stop();
    });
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
    RunGuarded([this, &event] {
        if (!PictureStream) {
            return; // the window has closed: the event has nowhere to go
        }
        ui_->edtPlate->setText(event.number);
        pictures_.BeginPlateEvent();
        if (event.closeUpLength > 0) {
            ShowPlatePicture(event.closeUp, event.closeUpLength, QStringLiteral("ParkPlateIn.JPG"),
                             ui_->imgPlate, milliseconds(250));
        }
        if (event.pictureLength > 0) {
            ShowPlatePicture(event.picture, event.pictureLength, QStringLiteral("ParkAll.JPG"),
                             ui_->imgAll, milliseconds(500));
        }
    });
}

void TfmVideoStream::ShowPlatePicture(const QByteArray& bytes, std::int32_t length,
                                      const QString& fileName, PictureBox* box, milliseconds wait) {
    if (!PictureStream) {
        return; // released while a message box of this event was open
    }
    // The event's length is the camera's word; never read past the bytes that came with it.
    const qsizetype count = std::min<qsizetype>(length, bytes.size());
    PictureStream->buffer().resize(count);
    PictureStream->seek(0);
    PictureStream->write(bytes.constData(), count);
    // A copy of the stream's bytes: closing the window inside a message box releases the stream.
    const QByteArray picture = PictureStream->data();
    pictures_.ShowPlatePicture(picture, fileName, box, wait);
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

// ---- Barrier gate ------------------------------------------------------------------------------

void TfmVideoStream::BitBtn3Click() {
    RunGuarded([this] {
        switch (SystemType()) {
        case 0:
            seams_.sdk->OpenGate(DeviceHandle);
            break;
        case 1:
            SendAndLog(BuildGateOpenControllerFrame(ControllerAddress(), GateOpenArgument));
            break;
        default:
            break;
        }
    });
}

void TfmVideoStream::Button3Click() {
    RunGuarded([this] {
        switch (SystemType()) {
        case 0:
            Log(SimpleSystemNotice);
            break;
        case 1:
            SendAndLog(BuildGateCloseControllerFrame(ControllerAddress()));
            break;
        default:
            break;
        }
    });
}

// ---- Screens -----------------------------------------------------------------------------------

void TfmVideoStream::Button1Click() {
    RunGuarded([this] {
        const int system = SystemType();
        const int lines = RadioIndex(ui_->RadioGroup1);
        Bytes frame;
        if (system == 0) {
            switch (lines) {
            case 0:
                frame =
                    BuildOneLineDirectFrame(ReadByte(ui_->cmbxScreen, 254), ToGbk("第一行 一行屏"));
                break;
            case 1:
                frame =
                    BuildTwoLineDirectFrame(1, ToGbk("第一行 两行屏"), 2, ToGbk("第二行 两行屏"));
                break;
            case 2:
                frame =
                    BuildThreeLineDirectFrame(1, ToGbk("第一行 三行屏"), 2, ToGbk("第二行 三行屏"),
                                              3, ToGbk("第三行 三行屏"));
                break;
            case 3:
                frame =
                    BuildFourLineDirectFrame(1, ToGbk("第一行 四行屏"), 2, ToGbk("第二行 四行屏"),
                                             3, ToGbk("第三行 四行屏"), 4, ToGbk("第四行 四行屏"));
                break;
            default:
                return;
            }
        } else if (system == 1) {
            switch (lines) {
            case 0:
                frame = BuildOneLineControllerFrame(
                    ControllerAddress(), ReadByte(ui_->cmbxScreen, 254), ToGbk("第一行 一行屏"));
                break;
            case 1:
                frame = BuildTwoLineControllerFrame(ControllerAddress(), ToGbk("粤B12345"),
                                                    ToGbk("无需取卡 车牌自动识别"));
                break;
            case 2:
                frame = BuildThreeLineControllerFrame(ControllerAddress(), ToGbk("粤B12345"),
                                                      ToGbk("无需取卡 车牌自动识别"),
                                                      ToGbk("一车一杆 冲杆后果自负"));
                break;
            default:
                // The controller has no four-line form: nothing is sent, so nothing is logged.
                return;
            }
        } else {
            return;
        }
        SendAndLog(frame);
    });
}

void TfmVideoStream::Button5Click() {
    RunGuarded([this] {
        const Bytes text = ToGbk(ui_->edtSpaceCount->text().toStdString());
        Bytes frame;
        switch (SystemType()) {
        case 0:
            frame = BuildOneLineDirectFrame(ReadByte(ui_->cmbxScreen, 254), text);
            break;
        case 1:
            frame = BuildOneLineControllerFrame(ControllerAddress(), ReadByte(ui_->cmbxScreen, 250),
                                                text);
            break;
        default:
            return;
        }
        if (frame.size() > ScreenFrameLimit) {
            // Cutting the operator's text would put a number on the screen that nobody typed.
            ShowMessage(tr("数字屏的文字太长：这一帧有 %1 字节，超过了 %2 字节的上限，没有发送。"
                           "请缩短车位数。")
                            .arg(frame.size())
                            .arg(ScreenFrameLimit));
            return;
        }
        SendAndLog(frame);
    });
}

// ---- Voice boards ------------------------------------------------------------------------------

// The sample announcements of one voice button. Without a plate, the recorded-voice types 1 and 2
// both send the fixed code list.
struct VoiceSamples {
    std::string_view simpleSpeech;
    std::string_view standardSpeech;
    std::string_view simplePlate;
    std::string_view standardPlate;
};

void TfmVideoStream::SendVoiceSample(const VoiceSamples& samples) {
    const int system = SystemType();
    int voice = RadioIndex(ui_->rgpVoiceType);
    if (voice == 2 && samples.simplePlate.empty()) {
        voice = 1;
    }
    Bytes frame;
    if (system == 0) {
        const std::uint8_t board = ReadByte(ui_->cmbxVoice, 98);
        switch (voice) {
        case 0:
            frame = BuildSpeechDirectFrame(board, ToGbk(samples.simpleSpeech));
            break;
        case 1:
            frame = BuildVoiceCodeDirectFrame(board, DirectVoiceCodes, 9);
            break;
        case 2: {
            const VoiceCodes plate = PlateToVoiceCodes(ToGbk(samples.simplePlate));
            frame = BuildVoiceCode2DirectFrame(board, plate.codes, plate.count);
            break;
        }
        default:
            return;
        }
    } else if (system == 1) {
        switch (voice) {
        case 0:
            frame = BuildSpeechControllerFrame(ControllerAddress(), ReadByte(ui_->cmbxVoice, 1),
                                               ToGbk(samples.standardSpeech));
            break;
        case 1:
            // The fixed list goes to the controller's own board: no board address is read.
            frame = BuildVoiceCodeControllerFrame(ControllerAddress(), ControllerVoiceCodes, 9);
            break;
        case 2: {
            const VoiceCodes plate = PlateToVoiceCodes(ToGbk(samples.standardPlate));
            frame = BuildVoiceCode2ControllerFrame(
                ControllerAddress(), ReadByte(ui_->cmbxVoice, 97), plate.codes, plate.count);
            break;
        }
        default:
            return;
        }
    } else {
        return;
    }
    SendAndLog(frame);
}

void TfmVideoStream::Button2Click() {
    RunGuarded([this] {
        SendVoiceSample({.simpleSpeech = "欢迎光临",
                         .standardSpeech = "[n1]粤B98X58 欢迎光临",
                         .simplePlate = "湘E06751",
                         .standardPlate = "粤B8C312"});
    });
}

void TfmVideoStream::BitBtn5Click() {
    RunGuarded([this] {
        SendVoiceSample({.simpleSpeech = "粤B8A888 请交费168元",
                         .standardSpeech = "[n2]请交费18.88元",
                         .simplePlate = {},
                         .standardPlate = {}});
    });
}

// ---- Card reader -------------------------------------------------------------------------------

void TfmVideoStream::CardRead() {
    switch (SystemType()) {
    case 0:
        Log(SimpleSystemNotice);
        break;
    case 1: {
        const Bytes frame = BuildCardReadControllerFrame(ControllerAddress(), CardReadArgument);
        seams_.sdk->SerialSend(DeviceHandle, frame.data(), static_cast<std::int32_t>(frame.size()));
        Log(CardReadSendLine(ui_->edtCameraIP->text().toStdString(), frame));
        break;
    }
    default:
        break;
    }
}

void TfmVideoStream::BitBtn8Click() {
    RunGuarded([this] { CardRead(); });
}

void TfmVideoStream::chkReadCardClick() {
    if (ui_->chkReadCard->isChecked()) {
        tmReadCard.start();
    } else {
        tmReadCard.stop();
    }
}

void TfmVideoStream::tmReadCardTimer() {
    // While a message box is open, a failing poll would open one more box every second and the
    // operator could never reach "自动" to stop it: skip this tick, the timer keeps running.
    if (openMessages_ > 0) {
        return;
    }
    RunGuarded([this] {
        tmReadCard.stop();
        // Restarts the timer when the poll ends, also when it fails, before the failure is shown.
        struct Restart {
            QTimer& timer;
            ~Restart() { timer.start(); }
        } restart{tmReadCard};
        CardRead();
    });
}

void TfmVideoStream::sdk1ZEKIPCSDKTransSerialPort(const QString& ip, const QByteArray& data) {
    RunGuarded([this, &ip, &data] {
        const ByteView block = AsByteView(data);
        // Kept for the decode of the received line; the log line itself shows the bytes.
        LastReply = DecodeReply(block);
        Log(ReceiveLine(ip.toStdString(), block));
    });
}

// ---- Self-test ---------------------------------------------------------------------------------

void TfmVideoStream::BitBtn6Click() {
    RunGuarded([this] {
        constexpr std::array<std::uint8_t, 3> firstCodes = {0x28, 0x01, 0x15};
        constexpr std::array<std::uint8_t, 1> lastCodes = {0x30};
        SendAndLog(BuildVoiceCodeControllerFrame(1, firstCodes, 3));
        seams_.pause(milliseconds(100));
        SendAndLog(
            BuildThreeLineControllerFrame(1, ToGbk("粤B8C312"), ToGbk("0时0分"), ToGbk("0.00")));
        seams_.pause(milliseconds(300));
        SendAndLog(BuildVoiceCodeControllerFrame(1, lastCodes, 1));
    });
}

} // namespace parklane
