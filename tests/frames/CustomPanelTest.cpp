// The "自定义" panel in the window: edited texts that only its own buttons send, builder fields
// and typed hex sent through the lane session and logged, saved buttons in their file, and a
// repeat shown running and ended by a click or a disconnect.
#include "console/custom/CustomPanel.h"

#include "ConsoleFixture.h"
#include "frames/BuilderFields.h"
#include "frames/FrameButtons.h"
#include "protocol/GbkText.h"
#include "protocol/HexText.h"
#include "protocol/LaneFrames.h"
#include "protocol/LogLines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <fstream>
#include <set>
#include <string_view>

namespace parklane::test {
namespace {

// Renders a built frame in the same text form as the camera's sent list, so a frame built by the
// protocol helpers can be compared with LastSent() as a string.
std::string Hex(const Bytes& frame) {
    return HexBytes(frame);
}

// Each test gets the console window and lane session from ConsoleTest, plus a temporary config
// folder that holds the panel's saved buttons file, so no test sees another's buttons.
class CustomPanelTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // The config folder must exist before its path is used for the buttons file.
        ASSERT_TRUE(config.isValid());
        buttonsPath = config.filePath(QStringLiteral("parklane/frame-buttons.json"));
        panel = InstallCustomPanel(*window, *session, Seams());
        // The window's BitBtn1 is clicked before every test; the repeat tests depend on this,
        // clicking BitBtn4 to drop the connection and BitBtn1 to have it back.
        Click("BitBtn1");
    }
    // Settings are read through the window on each call rather than copied here, so the panel
    // sends with whatever the form holds at the click; every panel built from these seams uses the
    // same buttons file, which is how a second panel sees what the first one saved.
    CustomPanel::Seams Seams() {
        return {.settings = [this] { return window->Settings(); }, .buttonsPath = buttonsPath};
    }
    // Finds a child by object name in the installed panel, or in the given one; a missing widget
    // is recorded as a failure naming it, but the pointer is still returned.
    template <class Widget> Widget* InPanel(const char* name, CustomPanel* in = nullptr) {
        auto* widget = (in ? in : panel)->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void ClickInPanel(const char* name, CustomPanel* in = nullptr) {
        QTest::mouseClick(InPanel<QAbstractButton>(name, in), Qt::LeftButton);
        // Deliver() runs after the click, before the test reads what was sent or logged.
        Deliver();
    }
    // Selects by the item's data, the builder's name, not by its caption; an empty name selects
    // the entry that takes typed hex instead of builder fields.
    void ChooseBuilder(const char* name) {
        QComboBox* box = InPanel<QComboBox>("cmbBuilder");
        const int index = box->findData(QString::fromLatin1(name));
        // An ASSERT in a helper returns only from the helper, and the test goes on with the old
        // selection.
        ASSERT_GE(index, 0) << name;
        box->setCurrentIndex(index);
    }
    // Returns an empty string when nothing has been sent, so the expectation fails with a readable
    // mismatch instead of calling last() on an empty list.
    std::string LastSent() const {
        const QStringList sent = camera.sentHex();
        return sent.isEmpty() ? std::string() : sent.last().toStdString();
    }
    // The raw bytes of the buttons file, compared whole to show a file was left exactly as it was.
    QByteArray FileBytes() const { return ReadFile(buttonsPath); }

    QTemporaryDir config;
    QString buttonsPath;
    CustomPanel* panel = nullptr;
};

TEST_F(CustomPanelTest, EditedTextsGoOnlyToThePanelsButtonsAndTheFormKeepsItsSamples) {
    ChooseSystem(1);
    ChooseScreenType(0);
    ChooseVoiceType(0);
    QTableWidget* texts = InPanel<QTableWidget>("tblTexts");
    // Checks that row 0 is the one-line screen's row before editing column 1, so the edit lands on
    // the text the screen button sends.
    ASSERT_EQ(texts->item(0, 0)->text(), QStringLiteral("一行屏"));
    texts->item(0, 1)->setText(QStringLiteral("车位已满"));
    texts->item(16, 1)->setText(QStringLiteral("[n1]一路顺风"));

    // The form's buttons send the samples, byte for byte as before.
    Click("Button1");
    // Button1 still sends the sample bytes although the table was edited, so the table's texts
    // reach only the panel's buttons.
    EXPECT_EQ(LastSent(), std::string("55 D5 44 00 00 00 01 00 13 30 CE A6 FE 20 B5 DA D2 BB D0 "
                                      "D0 20 D2 BB D0 D0 C6 C1 0D 8B C1"));
    Click("Button2");
    EXPECT_EQ(LastSent(), Hex(BuildSpeechControllerFrame(1, 98, ToGbk("[n1]粤B98X58 欢迎光临"))));

    // The panel's own send the edited texts with the form's settings, logged like every frame.
    ClickInPanel("btnTextScreen");
    EXPECT_EQ(LastSent(), Hex(BuildOneLineControllerFrame(1, 254, ToGbk("车位已满"))));
    // The log line matches the one for the same frame, so the panel's sends are logged in the same
    // way as any other frame.
    EXPECT_EQ(LogLines().last().toStdString(),
              HexLogLine(BuildOneLineControllerFrame(1, 254, ToGbk("车位已满"))));
    ClickInPanel("btnTextVoice1");
    EXPECT_EQ(LastSent(), Hex(BuildSpeechControllerFrame(1, 98, ToGbk("[n1]一路顺风"))));

    // Reset puts the sample texts back, and the panel's screen button then sends the same bytes
    // Button1 sent above.
    ClickInPanel("btnTextsReset");
    ClickInPanel("btnTextScreen");
    EXPECT_EQ(texts->item(0, 1)->text(), QStringLiteral("第一行 一行屏"));
    EXPECT_EQ(LastSent(), std::string("55 D5 44 00 00 00 01 00 13 30 CE A6 FE 20 B5 DA D2 BB D0 "
                                      "D0 20 D2 BB D0 D0 C6 C1 0D 8B C1"));
}

TEST_F(CustomPanelTest, BuilderFieldsAndTypedHexAreSentAndLogged) {
    ChooseBuilder("gate-open-controller");
    InPanel<QLineEdit>("fldADDRESS")->setText(QStringLiteral("16"));
    InPanel<QLineEdit>("fldARGUMENT")->setText(QStringLiteral("7"));
    ClickInPanel("btnSend");
    EXPECT_EQ(LastSent(), Hex(BuildGateOpenControllerFrame(16, 7)));
    EXPECT_EQ(LogLines().last().toStdString(), HexLogLine(BuildGateOpenControllerFrame(16, 7)));

    // A value out of range sends nothing and says which field.
    InPanel<QLineEdit>("fldADDRESS")->setText(QStringLiteral("x"));
    // An unreadable value disables Send at once, without a click, and the frame label names the
    // field by its label.
    EXPECT_FALSE(InPanel<QPushButton>("btnSend")->isEnabled());
    EXPECT_TRUE(InPanel<QLabel>("lblFrame")->text().contains(QStringLiteral("控制器地址")));

    // With the typed-hex entry and chkFill checked, the typed frame's zeroed length and CRC places
    // are filled before sending; unchecked, the bytes go exactly as typed.
    ChooseBuilder("");
    InPanel<QLineEdit>("edtHex")->setText(
        QStringLiteral("55 D5 44 00 00 00 01 00 00 00 00 D1 00 00"));
    ClickInPanel("btnSend");
    EXPECT_EQ(LastSent(), std::string("55 D5 44 00 00 00 01 00 03 B1 DE D1 83 C8"));
    InPanel<QCheckBox>("chkFill")->setChecked(false);
    ClickInPanel("btnSend");
    EXPECT_EQ(LastSent(), std::string("55 D5 44 00 00 00 01 00 00 00 00 D1 00 00"));
    // Three frames in all: the one builder frame and the two typed ones, so the bad field sent
    // nothing.
    EXPECT_EQ(camera.sentHex().size(), 3);
}

TEST_F(CustomPanelTest, SavedButtonsGoThroughTheirFileToAnotherPanel) {
    ChooseBuilder("card-read-controller");
    InPanel<QLineEdit>("fldADDRESS")->setText(QStringLiteral("2"));
    InPanel<QLineEdit>("edtName")->setText(QStringLiteral("读卡 2"));
    InPanel<QSpinBox>("spnInterval")->setValue(250);
    // The first saved button holds a builder, its field values, a name and the 250 ms interval.
    ClickInPanel("btnSave");
    ChooseBuilder("");
    InPanel<QLineEdit>("edtHex")->setText(QStringLiteral("FE 00 31 0D"));
    ClickInPanel("btnSave");

    // Reading the file with ReadFrameButtons shows that the panel saves in that library's format.
    const ButtonsRead read = ReadFrameButtons(buttonsPath.toStdString());
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.buttons.size(), 2u);
    EXPECT_EQ(read.buttons[0].name, "读卡 2");
    EXPECT_EQ(read.buttons[0].repeat, std::chrono::milliseconds(250));

    // Another panel on the same file (a copy on another PC) shows and sends them.
    CustomPanel other(*session, Seams());
    EXPECT_EQ(InPanel<QPushButton>("btnSaved0", &other)->text(), QStringLiteral("读卡 2"));
    EXPECT_EQ(InPanel<QPushButton>("btnSavedRepeat0", &other)->text(),
              QStringLiteral("每 250 毫秒"));
    ClickInPanel("btnSaved0", &other);
    // The ARGUMENT field was never set for this builder, so the 100 in the expected frame is the
    // field's starting value.
    EXPECT_EQ(LastSent(), Hex(BuildCardReadControllerFrame(2, 100)));
    ClickInPanel("btnSaved1", &other);
    EXPECT_EQ(LastSent(), std::string("FE 00 31 0D"));

    // Deleting rewrites the file; the second button moves to the first place.
    ClickInPanel("btnSavedDelete0", &other);
    const ButtonsRead after = ReadFrameButtons(buttonsPath.toStdString());
    ASSERT_EQ(after.buttons.size(), 1u);
    EXPECT_EQ(after.buttons[0].hex, "FE 00 31 0D");
}

TEST_F(CustomPanelTest, ABadButtonsFileIsToldAndNeverWrittenOver) {
    // The parklane folder under the config folder may not exist yet, and the bad file has to be
    // written there.
    QDir().mkpath(QFileInfo(buttonsPath).absolutePath());
    const QByteArray bad = R"({"format": "parklane-frame-buttons", "version": 1, "buttons": [)"
                           R"({"name": "坏", "builder": "gate-ajar", "values": []}]})";
    { std::ofstream(buttonsPath.toStdString(), std::ios::binary) << bad.toStdString(); }
    CustomPanel reader(*session, Seams());
    const QString told = InPanel<QLabel>("lblButtonsFile", &reader)->text();
    EXPECT_TRUE(told.contains(QStringLiteral("gate-ajar"))) << told.toStdString();
    // The file is refused whole, so no saved button is made from it.
    EXPECT_EQ(reader.findChild<QPushButton*>(QStringLiteral("btnSaved0")), nullptr);

    ClickInPanel("btnSave", &reader);
    // Saving while the file is refused leaves every byte as it was, and the label says the save
    // was not made.
    EXPECT_EQ(FileBytes(), bad);
    EXPECT_TRUE(
        InPanel<QLabel>("lblButtonsFile", &reader)->text().contains(QStringLiteral("没有保存")));
}

TEST_F(CustomPanelTest, ARepeatShowsRunningStopsOnAClickAndOnDisconnect) {
    ChooseBuilder("gate-close-controller");
    InPanel<QSpinBox>("spnInterval")->setValue(50);
    QPushButton* repeat = InPanel<QPushButton>("btnRepeat");
    QTest::mouseClick(repeat, Qt::LeftButton);
    EXPECT_TRUE(repeat->isChecked());
    // Waits up to 10 s for at least three frames of the 50 ms repeat, long enough for the label to
    // show it running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera.sentHex().size() >= 3; }, 10000));
    EXPECT_TRUE(InPanel<QLabel>("lblRepeat")->text().contains(QStringLiteral("正在重复")));
    QTest::mouseClick(repeat, Qt::LeftButton);
    EXPECT_FALSE(repeat->isChecked());
    // Deliver() after the stop lets anything already under way arrive before the count is taken.
    Deliver();
    const qsizetype sent = camera.sentHex().size();
    EXPECT_TRUE(InPanel<QLabel>("lblRepeat")->text().endsWith(QStringLiteral("重复已停止")));
    // Every repeated frame is the same gate-close frame, equal to the filled frame of the
    // typed-hex test.
    for (const QString& frame : camera.sentHex()) {
        EXPECT_EQ(frame, QStringLiteral("55 D5 44 00 00 00 01 00 03 B1 DE D1 83 C8"));
    }

    QTest::mouseClick(repeat, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera.sentHex().size() > sent; }, 10000));
    // BitBtn4 ends a running repeat: the button is unchecked and the label gives the connection as
    // the reason.
    Click("BitBtn4");
    EXPECT_FALSE(repeat->isChecked());
    EXPECT_TRUE(InPanel<QLabel>("lblRepeat")->text().contains(QStringLiteral("连接已断开")))
        << InPanel<QLabel>("lblRepeat")->text().toStdString();
    // Not connected: a new repeat ends at once with the reason and sends nothing.
    const qsizetype before = camera.sentHex().size();
    QTest::mouseClick(repeat, Qt::LeftButton);
    Deliver();
    EXPECT_FALSE(repeat->isChecked());
    EXPECT_TRUE(InPanel<QLabel>("lblRepeat")->text().contains(NotConnectedText));
    EXPECT_EQ(camera.sentHex().size(), before);
}

TEST_F(CustomPanelTest, ASavedButtonsRepeatIsShownOnItsButtonAsTheListIsMadeAnew) {
    ChooseBuilder("gate-close-controller");
    InPanel<QSpinBox>("spnInterval")->setValue(50);
    InPanel<QLineEdit>("edtName")->setText(QStringLiteral("关闸"));
    ClickInPanel("btnSave");
    // The saved button's repeat button starts a repeat of that button's frame.
    QTest::mouseClick(InPanel<QPushButton>("btnSavedRepeat0"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera.sentHex().size() >= 2; }, 10000));

    // Another button saved: the list is made anew and the repeat goes on, shown on its button.
    InPanel<QLineEdit>("edtName")->setText(QStringLiteral("再关"));
    ClickInPanel("btnSave");
    // Destroys the old list's buttons now, so findChild cannot return one still waiting for
    // deferred deletion under the same name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPushButton* shown = InPanel<QPushButton>("btnSavedRepeat0");
    // The new list's button is checked, so the repeat kept running through the rebuild and is
    // shown on the rebuilt button.
    EXPECT_TRUE(shown->isChecked());
    const qsizetype sent = camera.sentHex().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera.sentHex().size() > sent; }, 10000));

    Click("BitBtn4");
    EXPECT_FALSE(shown->isChecked());
    // The label begins with the saved button's name, so the stop is told as that button's.
    EXPECT_TRUE(
        InPanel<QLabel>("lblRepeat")->text().startsWith(QStringLiteral("关闸: 重复已停止")));

    // Deleting a repeating button ends its repeat with it.
    Click("BitBtn1");
    QTest::mouseClick(shown, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera.sentHex().size() > sent + 1; }, 10000));
    // Deleting the button that repeats stops its repeat, and the remaining button moves to the
    // first place.
    ClickInPanel("btnSavedDelete0");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(
        InPanel<QLabel>("lblRepeat")->text().startsWith(QStringLiteral("关闸: 重复已停止")));
    EXPECT_EQ(InPanel<QPushButton>("btnSaved0")->text(), QStringLiteral("再关"));
}

// The builders' captions and field labels come from the frames' own table; the panel translates
// them from its list, which must name every one, or the English panel shows Chinese.
TEST(CustomPanelTexts, EveryBuilderCaptionAndFieldLabelIsListedForTheTranslation) {
    std::set<std::string_view> listed;
    for (const char* text : BuilderTexts()) {
        listed.insert(text);
    }
    // Each caption and each field label must be in the list; a failing field is reported with its
    // builder's caption.
    for (const BuilderDescription& builder : BuilderDescriptions()) {
        EXPECT_TRUE(listed.contains(builder.caption)) << builder.caption;
        for (const BuilderField& field : builder.fields) {
            EXPECT_TRUE(listed.contains(field.label)) << builder.caption << ": " << field.label;
        }
    }
}

} // namespace
} // namespace parklane::test
