// The console's one window: its controls, the console state and every command handler.
#pragma once

#include "ConsoleSeams.h"
#include "PictureFiles.h"

#include "ControllerReply.h"
#include "LaneCommands.h"
#include "LineRecords.h"

#include <QBuffer>
#include <QByteArray>
#include <QMainWindow>
#include <QTimer>

#include "CameraSdk.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace Ui {
class TfmVideoStream;
}

namespace parklane {

class PictureBox;
class LogInstrument;
class NoticeBox;

// Plates that wait while one is shown. Beyond either bound the oldest waiting plate is skipped
// (and told), so that a burst from the camera neither fills the memory nor keeps the window busy
// long after it; the newest plate is always shown.
inline constexpr std::size_t MaxWaitingPlates = 4;
inline constexpr qsizetype MaxWaitingPictureBytes = qsizetype{64} << 20;

class TfmVideoStream : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmVideoStream(ConsoleSeams seams, QWidget* parent = nullptr);
    // Defined where the form's class is complete.
    ~TfmVideoStream() override;

    // The connection handle; 0 when not connected.
    std::int32_t deviceHandle() const { return DeviceHandle; }
    // What the reply decoder found in the last block received on the serial line.
    const DecodedReply& lastReply() const { return LastReply; }

    // Runs one handler to its end. A failure that escapes it (a failing camera operation, or
    // any other error) ends it there and is shown in a message box; steps done stay done.
    // Returns false when it failed.
    bool RunGuarded(const std::function<void()>& handler);

public slots:
    void BitBtn1Click(); // 连接
    void BitBtn4Click(); // 断开
    void BitBtn2Click(); // 手动补拍
    void BitBtn7Click(); // 手动抓图
    void BitBtn3Click(); // 开闸
    void Button3Click(); // 关闸
    void Button1Click(); // 显示屏
    void Button5Click(); // 数字屏
    void Button2Click(); // 语音1
    void BitBtn5Click(); // 语音2
    void BitBtn8Click(); // 读智能卡
    void chkReadCardClick();
    void tmReadCardTimer();
    void BitBtn6Click(); // 测试
    void sdk1ZEK_IPCSDK_Plate(const parklane::PlateEvent& event);
    void sdk1ZEKIPCSDKTransSerialPort(const QString& ip, const QByteArray& data);
    // Disconnects and releases the picture stream; false (window stays open) when the
    // disconnect failed.
    bool FormClose();
    // Ends the window as a stop signal asks: the steps of a close, but nothing keeps the window
    // open and no box waits for the operator. Returns the text of a disconnect that failed
    // (empty when none), for the caller to report where no one has to answer it.
    QString CloseForStop();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyFonts();
    void ConnectHandlers();
    void ShowMessage(const QString& text);
    void SetUpLog();
    // Appends a line to the log with its direction, its bytes and the link it came on (the
    // typed camera IP unless another is given).
    void Log(std::string_view utf8Line, LineDirection direction, ByteView bytes = {},
             const QString& link = QString());
    // The settings of the lane commands, as the controls give them now.
    LaneSettings Settings() const;
    // Sends, logs, pauses and shows what a lane command says, in its order; a step that fails
    // ends it there.
    void Run(const LaneCommand& command);
    void DisconnectCamera();
    // Shows the plates one at a time, step by step, until one has to pause or none is left. Never
    // runs inside itself: a plate that comes meanwhile waits its turn.
    void RunPlateSteps();
    void PlateStep();
    // Lets the window's thread go for the pause; the steps go on when it has passed.
    void PlatePause(std::chrono::milliseconds time);
    // Puts a picture of the plate event in PictureStream and writes it to its file.
    void WritePlatePicture(const QByteArray& bytes, std::int32_t length, const QString& fileName);
    void TellSkippedPlates(int count);
    // Forgets the plates not yet shown, as the window closes.
    void DropPlates();
    // Writes a snapshot to its file and shows it in imgAll.
    void SaveSnapshot(const QByteArray& buffer, std::int32_t length);

    std::unique_ptr<Ui::TfmVideoStream> ui_;
    ConsoleSeams seams_;
    QTimer tmReadCard;
    int openMessages_ = 0;
    NoticeBox* notices_ = nullptr;
    PictureFiles pictures_;

    // The plate being shown and those that wait, with the step it has reached.
    enum class PlatePart { Begin, CloseUp, CloseUpShown, Scene, SceneShown, Done };
    std::deque<PlateEvent> waitingPlates_;
    qsizetype waitingPictureBytes_ = 0;
    std::optional<PlateEvent> plate_;
    PlatePart platePart_ = PlatePart::Begin;
    QByteArray platePicture_; // the picture written at the last write step, shown after its pause
    bool plateWritten_ = false;
    bool plateStepping_ = false;
    bool platePausing_ = false;
    QTimer plateTimer_;
    LogInstrument* logInstrument_ = nullptr;

    // Console state
    std::int32_t DeviceHandle = 0;
    std::unique_ptr<QBuffer> PictureStream;
    QByteArray CaptureBuffer;
    DecodedReply LastReply;
};

} // namespace parklane
