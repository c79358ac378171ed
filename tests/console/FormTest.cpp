// The window's controls: names and kinds, captions, items and first choices, the order Tab
// visits them, and that no control covers another at the fonts in use.
#include "ConsoleFixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHostAddress>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOptionGroupBox>
#include <QTimer>

namespace parklane::test {
namespace {

// One row of the table below: the object name looked up in the window, a class name checked with
// inherits(), and an expected caption compared through Caption(); an empty caption, as for
// edtPlate, demands empty text, while nullptr skips the check.
struct Control {
    const char* name;
    const char* kind;
    const char* caption; // nullptr where the control has none to check
};

// Every entry must exist, since the test stops at a missing one; the kind is matched by
// inherits(), so a subclass passes, and the window's own classes must be written with their
// namespace as the meta-object names them.
const Control Controls[] = {
    {"Panel4", "QFrame", nullptr},
    {"Panel5", "QFrame", nullptr},
    {"Label2", "QLabel", "摄像机IP"},
    {"edtCameraIP", "QLineEdit", nullptr},
    {"BitBtn1", "QPushButton", "连接"},
    {"BitBtn4", "QPushButton", "断开"},
    {"BitBtn2", "QPushButton", "手动补拍"},
    {"BitBtn7", "QPushButton", "手动抓图"},
    {"BitBtn6", "QPushButton", "测试"},
    {"rgpSystemType", "QGroupBox", "系统类型"},
    {"cmbxScreen", "QComboBox", nullptr},
    {"cmbxVoice", "QComboBox", nullptr},
    {"cmbxControl", "QComboBox", nullptr},
    {"edtSpaceCount", "QLineEdit", "158"},
    {"chkReadCard", "QCheckBox", "自动"},
    {"rgpVoiceType", "QGroupBox", "语音类型"},
    {"RadioGroup1", "QGroupBox", "屏类型"},
    {"Button1", "QPushButton", "显示屏"},
    {"Button2", "QPushButton", "语音1"},
    {"BitBtn5", "QPushButton", "语音2"},
    {"BitBtn3", "QPushButton", "开闸"},
    {"BitBtn8", "QPushButton", "读智能卡"},
    {"Button5", "QPushButton", "数字屏"},
    {"Button3", "QPushButton", "关闸"},
    {"Panel1", "QFrame", nullptr},
    {"Panel2", "QFrame", nullptr},
    {"Panel3", "QFrame", nullptr},
    {"edtPlate", "QLineEdit", ""},
    {"imgAll", "parklane::PictureBox", nullptr},
    {"imgPlate", "parklane::PictureBox", nullptr},
    {"axclient1", "parklane::VideoClient", nullptr},
    {"memMessage", "parklane::MessageLog", nullptr},
};

// Group boxes show their caption as a title rather than a text property, so they are read
// separately; for any other widget the "text" property is read, and a widget without one yields an
// empty string.
QString Caption(const QWidget* widget) {
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
        return box->title();
    }
    return widget->property("text").toString();
}

// Texts in index order, so a comparison checks the order of the items as well as their values.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

// Both ends are included: Numbers(97, 110) gives the fourteen strings "97" to "110", and from
// greater than to gives an empty list.
QStringList Numbers(int from, int to) {
    QStringList numbers;
    for (int i = from; i <= to; ++i) {
        numbers << QString::number(i);
    }
    return numbers;
}

using FormTest = ConsoleTest;

TEST_F(FormTest, EveryControlIsThereWithItsKindAndCaption) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("车牌识别停车场调试程序"));
    EXPECT_EQ(window->centralWidget()->width(), 741);
    for (const Control& control : Controls) {
        SCOPED_TRACE(control.name);
        const QWidget* widget = Find<QWidget>(control.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->inherits(control.kind)) << widget->metaObject()->className();
        if (control.caption != nullptr) {
            EXPECT_EQ(Caption(widget), QString::fromUtf8(control.caption));
        }
    }
    // Top band, picture band, and the log filling the rest of the client area below them.
    const QWidget* pictures = Find<QWidget>("Panel5");
    // QRect::bottom() is top plus height minus one, so adding one gives the first row below the
    // band; a band 169 high at y 0 has bottom 168 and the next band must start at 169.
    EXPECT_EQ(Find<QWidget>("Panel4")->geometry().bottom() + 1, pictures->y());
    const MessageLog* log = Log();
    // The log's position is mapped into the central widget because it need not be a direct child
    // of it.
    EXPECT_EQ(log->mapTo(window->centralWidget(), QPoint(0, 0)).y(),
              pictures->geometry().bottom() + 1);
    EXPECT_EQ(log->width(), window->centralWidget()->width());
    // At the window's first size the log, not the decode pane under it, has most of the height.
    EXPECT_GT(log->height(), 2 * Find<QWidget>("pnlDecode")->height());
}

// Each group names the box that shows the buttons and the QButtonGroup that numbers them; chosen
// is the id expected to be checked at start.
TEST_F(FormTest, RadioGroupsHoldTheirChoicesUnderTheirIds) {
    struct Group {
        const char* box;
        const char* buttons;
        QStringList items; // in the order of their ids
        int chosen;
    };
    const Group groups[] = {
        {"rgpSystemType",
         "systemTypeButtons",
         {"简易停车场--显示屏         语音", "标准停车场--控制器"},
         1},
        {"rgpVoiceType", "voiceTypeButtons", {"电子语音", "真人语音", "真人语音2"}, 0},
        {"RadioGroup1", "screenTypeButtons", {"一行屏", "二行屏", "三行屏", "四行屏"}, 0},
    };
    for (const Group& group : groups) {
        SCOPED_TRACE(group.box);
        const auto* box = Find<QGroupBox>(group.box);
        const auto* buttons = Find<QButtonGroup>(group.buttons);
        ASSERT_NE(buttons, nullptr);
        EXPECT_TRUE(buttons->exclusive());
        // Every radio button of the box is in the group, and the ids count from 0.
        EXPECT_EQ(buttons->buttons().size(),
                  box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly).size());
        QStringList captions;
        for (int id = 0; id < group.items.size(); ++id) {
            // button() gives nullptr when no button has this id, and the ASSERT then ends the test
            // before the pointer is used.
            const QAbstractButton* button = buttons->button(id);
            ASSERT_NE(button, nullptr) << id;
            EXPECT_EQ(button->parentWidget(), box);
            captions << button->text();
        }
        EXPECT_EQ(captions, group.items);
        EXPECT_EQ(buttons->checkedId(), group.chosen);
    }
    // The ids are the choices the lane commands know.
    const auto* systems = Find<QButtonGroup>("systemTypeButtons");
    // The first radio button is looked up by name so that its id, not just the checked one, is
    // tied to a system type.
    EXPECT_EQ(SystemTypeOfId(systems->id(Find<QRadioButton>("rgpSystemType_0"))),
              SystemType::Simple);
    EXPECT_EQ(SystemTypeOfId(systems->checkedId()), SystemType::Standard);
    EXPECT_EQ(ScreenTypeOfId(Find<QButtonGroup>("screenTypeButtons")->checkedId()),
              ScreenType::OneLine);
    EXPECT_EQ(VoiceTypeOfId(Find<QButtonGroup>("voiceTypeButtons")->checkedId()),
              VoiceType::Speech);
}

TEST_F(FormTest, DropDownListsHoldTheirItemsAndStartAsTheWindowSays) {
    const auto* screen = Find<QComboBox>("cmbxScreen");
    const auto* voice = Find<QComboBox>("cmbxVoice");
    const auto* control = Find<QComboBox>("cmbxControl");
    // The screen addresses are not in numeric order, and the list comparison checks that order
    // too.
    EXPECT_EQ(Items(screen),
              QStringList({"1", "120", "122", "255", "254", "253", "252", "251", "250", "249",
                           "248", "247", "246", "245", "244", "243", "242", "241", "240"}));
    EXPECT_EQ(Items(voice), Numbers(97, 110));
    EXPECT_EQ(Items(control), Numbers(0, 16));
    // An index of -1 means no item is chosen and the box shows nothing, while the voice list
    // starts on "98", its second item.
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
    // The read-card timer is looked up on the session, not on the window, and must start stopped
    // with a one-second interval.
    const auto* timer = session->findChild<QTimer*>(QStringLiteral("tmReadCard"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_FALSE(session->connected());

    // The camera's default address is a private IPv4 address.
    const QHostAddress address(Find<QLineEdit>("edtCameraIP")->text());
    EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
    // The three IPv4 blocks reserved for private networks; an address outside all of them fails.
    const bool privateUse = address.isInSubnet(QHostAddress::parseSubnet("10.0.0.0/8")) ||
                            address.isInSubnet(QHostAddress::parseSubnet("172.16.0.0/12")) ||
                            address.isInSubnet(QHostAddress::parseSubnet("192.168.0.0/16"));
    EXPECT_TRUE(privateUse);

    const auto* plate = Find<QLineEdit>("edtPlate");
    EXPECT_TRUE(plate->isReadOnly());
    EXPECT_TRUE(plate->font().bold());
    // The plate's designed pixel size of 48 is also the base the growth test scales by.
    EXPECT_EQ(plate->font().pixelSize(), 48);
    EXPECT_EQ(window->font().pixelSize(), 14);
    // "黑体" and "宋体", or the installed CJK font in their place.
    for (const QFont& font : {plate->font(), window->font()}) {
        // QFontInfo reports the family actually resolved, so a substituted font is checked rather
        // than the one requested.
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
    // Both scroll bars are kept always on, not shown only when needed.
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(FormTest, TabVisitsTheTopBandInReadingOrder) {
    // Tab enters a radio group at its chosen button; the arrow keys move inside the group.
    const QStringList expected = {
        "edtCameraIP",   "BitBtn1",         "BitBtn4",        "btnSearchCameras", "BitBtn2",
        "BitBtn7",       "rgpSystemType_1", "cmbxScreen",     "cmbxVoice",        "cmbxControl",
        "edtSpaceCount", "chkReadCard",     "rgpVoiceType_0", "RadioGroup1_0",    "Button1",
        "Button2",       "BitBtn5",         "BitBtn3",        "BitBtn8",          "Button5",
        "Button3"};
    const QWidget* band = Find<QWidget>("Panel4");
    // The window has to be active before a widget can take focus, otherwise the wait below would
    // time out after 5000 ms.
    QApplication::setActiveWindow(window.get());
    auto* first = Find<QWidget>("edtCameraIP");
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }, 5000));
    QStringList visited = {first->objectName()};
    // Around the whole window once, keeping the controls of the top band.
    for (int presses = 0; presses < 100; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (focus == first) {
            break;
        }
        // Controls outside the top band, such as those of the picture band or the log, are passed
        // over but still end the loop when focus returns to the first control.
        if (band->isAncestorOf(focus)) {
            visited << focus->objectName();
        }
    }
    EXPECT_EQ(visited, expected);
}

// The parts of a control that show something, in the coordinates of the band that holds it:
// the whole control for boxes and buttons, the title of a group, and the indicator and each
// run of text of a label, radio button or check box (a caption may keep room for other controls
// with a run of blanks).
struct Ink {
    // The control's object name; pieces of one control are never compared with each other.
    QString owner;
    QRect rect;
};

// The pattern takes runs of non-blank characters joined by single spaces, so a wider gap splits a
// caption: "简易停车场--显示屏         语音" gives two runs and the blanks between them are not ink. Each
// run starts at the advance of the text before it. Only AlignTop is told apart; any other
// alignment centres vertically, so an area 25 high with a font 19 high puts the runs 3 pixels
// down, and runs always start from the area's left edge.
QList<QRect> TextRuns(const QString& text, const QFontMetrics& metrics, const QRect& area,
                      Qt::Alignment alignment) {
    QList<QRect> runs;
    const int height = metrics.height();
    const int top =
        alignment & Qt::AlignTop ? area.top() : area.top() + (area.height() - height) / 2;
    static const QRegularExpression words(QStringLiteral("\\S+(?: \\S+)*"));
    for (auto match = words.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch run = match.next();
        const int left = area.left() + metrics.horizontalAdvance(text.left(run.capturedStart()));
        runs << QRect(left, top, metrics.horizontalAdvance(run.captured()), height);
    }
    return runs;
}

// Style rectangles come in the control's own coordinates and are shifted by origin into the
// band's, so the ink of different controls can be compared directly.
QList<Ink> InkOf(const QWidget* control, const QWidget* band) {
    const QPoint origin = control->mapTo(band, QPoint(0, 0));
    const QFontMetrics metrics(control->font());
    QList<Ink> ink;
    const auto add = [&](const QRect& rect) {
        ink << Ink{control->objectName(), rect.translated(origin)};
    };
    QStyle* style = control->style();
    if (const auto* box = qobject_cast<const QGroupBox*>(control)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        // Only the label rectangle is taken for a group box, not its frame, so the buttons inside
        // the box do not count as covering it; they are added as controls of their own.
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        add(style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box));
    } else if (const auto* button = qobject_cast<const QRadioButton*>(control);
               button != nullptr || qobject_cast<const QCheckBox*>(control) != nullptr) {
        QStyleOptionButton option;
        option.initFrom(control);
        option.text = Caption(control);
        const bool radio = button != nullptr;
        add(style->subElementRect(radio ? QStyle::SE_RadioButtonIndicator
                                        : QStyle::SE_CheckBoxIndicator,
                                  &option, control));
        const QRect contents = style->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, control);
        // Radio buttons and check boxes centre their text vertically within the contents
        // rectangle.
        for (const QRect& run : TextRuns(option.text, metrics, contents, Qt::AlignVCenter)) {
            add(run);
        }
    } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
        for (const QRect& run :
             TextRuns(label->text(), metrics, label->contentsRect(), label->alignment())) {
            add(run);
        }
    } else {
        // Any other control, such as a push button, line edit or combo box, counts as ink over its
        // whole rectangle.
        add(control->rect());
    }
    return ink;
}

TEST_F(FormTest, NoControlCoversAnotherAtTheFontsInUse) {
    for (const char* bandName : {"Panel4", "Panel5"}) {
        SCOPED_TRACE(bandName);
        const QWidget* band = Find<QWidget>(bandName);
        QList<Ink> ink;
        // Only direct children of the band are listed, so the buttons inside a group box, which
        // are its children, are added separately below.
        for (const QWidget* control : band->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            ink << InkOf(control, band);
            if (qobject_cast<const QGroupBox*>(control) != nullptr) {
                for (const QWidget* item :
                     control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    ink << InkOf(item, band);
                }
            }
        }
        for (qsizetype i = 0; i < ink.size(); ++i) {
            // Within the band, so nothing is cut off at its edge.
            EXPECT_TRUE(band->rect().contains(ink[i].rect)) << ink[i].owner.toStdString();
            for (qsizetype j = i + 1; j < ink.size(); ++j) {
                // A control's indicator and its own text runs may lie close or touch, so only
                // pieces of different controls are compared.
                if (ink[i].owner != ink[j].owner) {
                    EXPECT_FALSE(ink[i].rect.intersects(ink[j].rect))
                        << ink[i].owner.toStdString() << " touches " << ink[j].owner.toStdString();
                }
            }
        }
    }
}

TEST_F(FormTest, EveryCaptionFitsItsControl) {
    // Unlike the overlap test, this search is recursive and so also reaches the radio buttons
    // inside the group boxes.
    for (QAbstractButton* button : Find<QWidget>("Panel4")->findChildren<QAbstractButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QRect own = button->rect();
        // Mapping to the button itself gives an origin of (0, 0), so the ink is checked against
        // the button's own rectangle.
        for (const Ink& ink : InkOf(button, button)) {
            EXPECT_TRUE(own.contains(ink.rect));
        }
        // A push button's ink is its whole rectangle, which the check above passes trivially, so
        // its text width is compared with the style's contents rectangle instead.
        if (qobject_cast<QPushButton*>(button) != nullptr) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()),
                      contents.width());
        }
    }
}

} // namespace
} // namespace parklane::test
