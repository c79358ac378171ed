// The console's one window: its controls, and the view of the lane session behind them.
#pragma once

#include "console/ConsoleSeams.h"
#include "session/LaneSession.h"

#include "commands/LaneCommands.h"
#include "console/log/LineRecords.h"
#include "protocol/Bytes.h"

#include <QByteArray>
#include <QMainWindow>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Ui {
class TfmVideoStream;
}

namespace parklane {

class LogInstrument;
class NoticeBox;

// The window reads its controls into the settings of a command and hands it to the session; it
// shows what the session signals. Nothing here waits: boxes open without a loop of their own,
// one at a time.
class TfmVideoStream : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmVideoStream(ConsoleSeams seams, QWidget* parent = nullptr);
    // Defined where the form's class is complete.
    ~TfmVideoStream() override;

    LaneSession& session() const { return *session_; }
    // The settings of the lane commands, as the controls give them now.
    LaneSettings Settings() const;
    // Shows a text in a box; a box that is open already is closed first by the operator.
    void ShowMessage(const QString& text);

    // Ends the window as a stop signal asks: nothing keeps it open and no box waits. done follows
    // with the text of a disconnect that failed (empty when none), for the caller to report
    // where no one has to answer it.
    void CloseForStop(std::function<void(const QString& failure)> done);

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
    // The plate being shown: its text.
    void sdk1ZEK_IPCSDK_Plate(const QString& number);
    // A block received on the lane's line: its receive line in the log.
    void sdk1ZEKIPCSDKTransSerialPort(const QString& ip, const QByteArray& data);
    // Closes the connection, then the window. True when the window may close now; otherwise it
    // closes once the connection is closed, or stays open with the failure in a box.
    bool FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyFonts();
    void ConnectHandlers();
    void ConnectSession();
    void SetUpLog();
    // Opens the next box that waits, when none is open.
    void OpenNextBox();
    // Appends a line to the log with its direction, its bytes and the link it came on (the
    // typed camera IP unless another is given).
    void Log(std::string_view utf8Line, LineDirection direction, ByteView bytes = {},
             const QString& link = QString());
    // Shows a picture in its box, decoded from the bytes that arrived.
    void ShowPicture(PictureSlot slot, const QByteArray& bytes, const QString& path);

    std::unique_ptr<Ui::TfmVideoStream> ui_;
    ConsoleSeams seams_;
    LaneSession* session_;
    NoticeBox* notices_ = nullptr;
    LogInstrument* logInstrument_ = nullptr;
    // The boxes that wait for the one open; whether each came from the session.
    std::deque<std::pair<QString, bool>> boxes_;
    bool boxOpen_ = false;
    bool closing_ = false; // the session has closed: the window's close is taken as it stands
};

} // namespace parklane
