// The window's controls: names, kinds, captions, items, initial choices and places.
#include "ConsoleFixture.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHostAddress>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

namespace parklane::test {
namespace {

struct Control {
    const char* name;
    const char* kind;
    QRect geometry; // inside its parent
    const char* caption;
};

// Every visible control of the top band and the picture band.
const Control Controls[] = {
    {"Panel4", "QFrame", {0, 0, 741, 169}, nullptr},
    {"Panel5", "QFrame", {0, 169, 741, 304}, nullptr},
    {"Label2", "QLabel", {11, 19, 56, 14}, "摄像机IP"},
    {"edtCameraIP", "QLineEdit", {71, 16, 121, 22}, nullptr},
    {"BitBtn1", "QPushButton", {197, 14, 61, 25}, "连接"},
    {"BitBtn4", "QPushButton", {261, 14, 60, 25}, "断开"},
    {"BitBtn2", "QPushButton", {410, 14, 72, 25}, "手动补拍"},
    {"BitBtn7", "QPushButton", {489, 14, 70, 25}, "手动抓图"},
    {"BitBtn6", "QPushButton", {688, 8, 39, 25}, "测试"},
    {"rgpSystemType", "QGroupBox", {8, 60, 305, 73}, "系统类型"},
    {"cmbxScreen", "QComboBox", {161, 77, 56, 22}, nullptr},
    {"cmbxVoice", "QComboBox", {255, 77, 52, 22}, nullptr},
    {"cmbxControl", "QComboBox", {162, 105, 55, 22}, nullptr},
    {"edtSpaceCount", "QLineEdit", {255, 105, 49, 22}, "158"},
    {"chkReadCard", "QCheckBox", {20, 139, 53, 17}, "自动"},
    {"rgpVoiceType", "QGroupBox", {315, 48, 95, 97}, "语音类型"},
    {"RadioGroup1", "QGroupBox", {412, 48, 78, 97}, "屏类型"},
    {"Button1", "QPushButton", {503, 77, 70, 25}, "显示屏"},
    {"Button2", "QPushButton", {580, 57, 72, 25}, "语音1"},
    {"BitBtn5", "QPushButton", {581, 89, 70, 25}, "语音2"},
    {"BitBtn3", "QPushButton", {582, 126, 69, 25}, "开闸"},
    {"BitBtn8", "QPushButton", {660, 52, 70, 25}, "读智能卡"},
    {"Button5", "QPushButton", {660, 86, 70, 25}, "数字屏"},
    {"Button3", "QPushButton", {660, 126, 69, 25}, "关闸"},
    {"Panel1", "QFrame", {8, 8, 392, 229}, nullptr},
    {"Panel2", "QFrame", {406, 8, 313, 209}, nullptr},
    {"Panel3", "QFrame", {406, 223, 313, 73}, nullptr},
    {"edtPlate", "QLineEdit", {9, 241, 392, 56}, ""},
};

QString Caption(const QWidget* widget) {
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
        return box->title();
    }
    return widget->property("text").toString();
}

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

QStringList Numbers(int from, int to) {
    QStringList numbers;
    for (int i = from; i <= to; ++i) {
        numbers << QString::number(i);
    }
    return numbers;
}

using FormTest = ConsoleTest;

TEST_F(FormTest, EveryControlHasItsKindCaptionAndPlace) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("车牌识别停车场调试程序"));
    EXPECT_EQ(window->centralWidget()->width(), 741);
    for (const Control& control : Controls) {
        SCOPED_TRACE(control.name);
        const QWidget* widget = Find<QWidget>(control.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->inherits(control.kind)) << widget->metaObject()->className();
        EXPECT_EQ(widget->geometry(), control.geometry);
        if (control.caption != nullptr) {
            EXPECT_EQ(Caption(widget), QString::fromUtf8(control.caption));
        }
    }
    // The log, with its decode pane under it, fills the rest of the client area below the
    // picture band; the log keeps the full width.
    const QWidget* logArea = Find<QWidget>("splitLog");
    EXPECT_EQ(logArea->geometry(), QRect(0, 473, 741, window->centralWidget()->height() - 473));
    const MessageLog* log = Log();
    EXPECT_EQ(log->mapTo(window->centralWidget(), QPoint(0, 0)), QPoint(0, 473));
    EXPECT_EQ(log->width(), 741);
}

TEST_F(FormTest, RadioGroupsHoldTheirItemsWithTheirInitialChoice) {
    struct Group {
        const char* name;
        QStringList items;
        int chosen;
    };
    const Group groups[] = {
        {"rgpSystemType", {"简易停车场--显示屏         语音", "标准停车场--控制器"}, 1},
        {"rgpVoiceType", {"电子语音", "真人语音", "真人语音2"}, 0},
        {"RadioGroup1", {"一行屏", "二行屏", "三行屏", "四行屏"}, 0},
    };
    for (const Group& group : groups) {
        SCOPED_TRACE(group.name);
        const auto* box = Find<QGroupBox>(group.name);
        QStringList captions;
        for (int i = 0; i < group.items.size(); ++i) {
            const auto* item = box->findChild<QRadioButton*>(
                QStringLiteral("%1_%2").arg(QString::fromLatin1(group.name)).arg(i));
            ASSERT_NE(item, nullptr);
            captions << item->text();
        }
        EXPECT_EQ(captions, group.items);
        EXPECT_EQ(RadioIndex(box), group.chosen);
    }
    // The nine blanks keep the first system type's last word clear of the screen list.
    EXPECT_TRUE(Find<QRadioButton>("rgpSystemType_0")->text().contains(u"显示屏         语音"));
}

TEST_F(FormTest, DropDownListsHoldTheirItemsAndStartAsTheWindowSays) {
    const auto* screen = Find<QComboBox>("cmbxScreen");
    const auto* voice = Find<QComboBox>("cmbxVoice");
    const auto* control = Find<QComboBox>("cmbxControl");
    EXPECT_EQ(Items(screen),
              QStringList({"1", "120", "122", "255", "254", "253", "252", "251", "250", "249",
                           "248", "247", "246", "245", "244", "243", "242", "241", "240"}));
    EXPECT_EQ(Items(voice), Numbers(97, 110));
    EXPECT_EQ(Items(control), Numbers(0, 16));
    EXPECT_EQ(screen->currentIndex(), -1);
    EXPECT_EQ(control->currentIndex(), -1);
    EXPECT_EQ(voice->currentText(), QStringLiteral("98"));
    for (const QComboBox* box : {screen, voice, control}) {
        EXPECT_FALSE(box->isEditable());
    }
}

TEST_F(FormTest, InitialStateOfTheRemainingControls) {
    EXPECT_TRUE(Find<QPushButton>("BitBtn6")->isHidden());
    EXPECT_FALSE(Find<QCheckBox>("chkReadCard")->isChecked());
    const auto* timer = Find<QTimer>("tmReadCard");
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_EQ(window->deviceHandle(), 0);

    // The camera's default address is a private IPv4 address.
    const QHostAddress address(Find<QLineEdit>("edtCameraIP")->text());
    EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
    const bool privateUse = address.isInSubnet(QHostAddress::parseSubnet("10.0.0.0/8")) ||
                            address.isInSubnet(QHostAddress::parseSubnet("172.16.0.0/12")) ||
                            address.isInSubnet(QHostAddress::parseSubnet("192.168.0.0/16"));
    EXPECT_TRUE(privateUse);

    const auto* plate = Find<QLineEdit>("edtPlate");
    EXPECT_TRUE(plate->isReadOnly());
    EXPECT_TRUE(plate->font().bold());
    EXPECT_EQ(plate->font().pixelSize(), 48);
    EXPECT_EQ(window->font().pixelSize(), 14);
    // "黑体" and "宋体", or the installed CJK font in their place.
    for (const QFont& font : {plate->font(), window->font()}) {
        const QString family = QFontInfo(font).family();
        EXPECT_TRUE(family.contains(u"体") || family.startsWith(u"WenQuanYi"))
            << family.toStdString();
    }

    EXPECT_EQ(Find<PictureBox>("imgAll")->placeholderText(), QStringLiteral("抓拍图片"));
    EXPECT_EQ(Find<PictureBox>("imgPlate")->placeholderText(), QStringLiteral("车牌图片"));
    EXPECT_TRUE(Find<PictureBox>("imgAll")->picture().isNull());
    EXPECT_EQ(Find<VideoClient>("axclient1")->parentWidget()->objectName(),
              QStringLiteral("Panel1"));

    const MessageLog* log = Log();
    EXPECT_EQ(log->lineCount(), 0);
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

} // namespace
} // namespace parklane::test
