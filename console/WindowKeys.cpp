// The console window's keys and tool tips: Enter in 摄像机IP connects, F5 to F8 run the lane's
// most used buttons, and every control says what it sends or means.
#include "console/utVideoStream.h"

#include "ui_utVideoStream.h"

#include "console/log/LogInstrument.h"

#include <QKeySequence>
#include <QShortcut>
#include <QStatusBar>

namespace parklane {

namespace {

// A key that clicks a button wherever the focus is in the window, as the mouse would: a button
// that is disabled or hidden is not clicked.
void BindKey(QMainWindow* window, Qt::Key key, QAbstractButton* button) {
    auto* shortcut = new QShortcut(QKeySequence(key), window);
    shortcut->setObjectName(QStringLiteral("key") + button->objectName());
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && button->isVisible()) {
            button->click();
        }
    });
}

// A tool tip that names the button's key after what it does.
QString WithKey(const QString& tip, Qt::Key key) {
    return TfmVideoStream::tr("%1 (%2)").arg(tip,
                                             QKeySequence(key).toString(QKeySequence::NativeText));
}

} // namespace

void TfmVideoStream::SetUpKeysAndTips() {
    Ui::TfmVideoStream& ui = *ui_;
    connect(ui.edtCameraIP, &QLineEdit::returnPressed, ui.BitBtn1, [button = ui.BitBtn1] {
        if (button->isEnabled()) {
            button->click();
        }
    });
    BindKey(this, Qt::Key_F5, ui.BitBtn3);
    BindKey(this, Qt::Key_F6, ui.Button3);
    BindKey(this, Qt::Key_F7, ui.BitBtn2);
    BindKey(this, Qt::Key_F8, ui.BitBtn7);

    // Nothing chosen stands for the default the commands use; the text says which.
    ui.cmbxControl->setPlaceholderText(tr("默认 1"));
    ui.cmbxScreen->setPlaceholderText(tr("默认 254"));

    ui.edtCameraIP->setToolTip(tr("摄像机的 IP 地址; 按回车连接"));
    ui.BitBtn1->setToolTip(tr("连接摄像机 (回车)"));
    ui.BitBtn4->setToolTip(tr("断开与摄像机的连接"));
    ui.BitBtn2->setToolTip(WithKey(tr("让摄像机对当前车辆再识别一次"), Qt::Key_F7));
    ui.BitBtn7->setToolTip(WithKey(tr("从摄像机抓一张图片并保存"), Qt::Key_F8));
    ui.BitBtn6->setToolTip(
        tr("自检: 向控制器地址 1 依次发送语音、三行屏文字、语音三帧, 不读任何设置"));
    ui.rgpSystemType_0->setToolTip(
        tr("简易停车场: 显示屏和语音板直接接在摄像机串口上, 发送直连帧, 没有控制器"));
    ui.rgpSystemType_1->setToolTip(
        tr("标准停车场: 所有帧经控制器转发 (55 D5 44 …), 可开关闸和读卡"));
    ui.cmbxScreen->setToolTip(tr("显示屏代码; 不选时文字屏用 254, 标准停车场的数字屏用 250"));
    ui.cmbxVoice->setToolTip(tr("语音板地址 (简易停车场和真人语音用)"));
    ui.cmbxControl->setToolTip(tr("控制器地址 (标准停车场); 不选时为 1"));
    ui.edtSpaceCount->setToolTip(tr("剩余车位数: \"数字屏\"发送的文字"));
    ui.chkReadCard->setToolTip(tr("每秒向控制器发送一次读卡命令 (A2)"));
    ui.rgpVoiceType_0->setToolTip(tr("电子语音: 发送要播报的文字 (FD 语音块)"));
    ui.rgpVoiceType_1->setToolTip(tr("真人语音: 发送语音代码, 空位补 00"));
    ui.rgpVoiceType_2->setToolTip(tr("真人语音2: 发送车牌的语音代码, 空位补 F2"));
    ui.RadioGroup1_0->setToolTip(tr("一行屏: \"显示屏\"发送一行文字, 带屏代码"));
    ui.RadioGroup1_1->setToolTip(tr("二行屏: \"显示屏\"发送两行文字"));
    ui.RadioGroup1_2->setToolTip(tr("三行屏: \"显示屏\"发送三行文字"));
    ui.RadioGroup1_3->setToolTip(tr("四行屏: \"显示屏\"发送四行文字 (仅简易停车场)"));
    ui.Button1->setToolTip(tr("按屏类型向显示屏发送示例文字 (标准停车场经控制器, 命令 A6)"));
    ui.Button2->setToolTip(tr("按语音类型播报欢迎语音 (标准停车场经控制器, 命令 A7)"));
    ui.BitBtn5->setToolTip(tr("按语音类型播报交费语音 (标准停车场经控制器, 命令 A7)"));
    ui.BitBtn3->setToolTip(WithKey(
        tr("开闸: 标准停车场向控制器发送开闸命令 (D0), 简易停车场由摄像机开闸"), Qt::Key_F5));
    ui.Button3->setToolTip(
        WithKey(tr("关闸: 向控制器发送关闸命令 (D1), 仅标准停车场"), Qt::Key_F6));
    ui.BitBtn8->setToolTip(tr("向控制器发送读卡命令 (A2), 控制器以卡号或无卡应答; 仅标准停车场"));
    ui.Button5->setToolTip(tr("把剩余车位数发送到数字屏 (标准停车场经控制器, 命令 A6)"));
    ui.edtPlate->setToolTip(tr("最近识别到的车牌"));
    ui.axclient1->setToolTip(tr("摄像机的实时视频"));
    ui.imgAll->setToolTip(tr("抓拍图片: 识别或抓图时的全景"));
    ui.imgPlate->setToolTip(tr("车牌图片: 识别到的车牌特写"));

    // A save of the log says in the status bar what it wrote where.
    connect(logInstrument_, &LogInstrument::saved, this,
            [this](const QString& text) { statusBar()->showMessage(text, SavedMessageMs); });
}

} // namespace parklane
