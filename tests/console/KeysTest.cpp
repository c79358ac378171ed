// The window's keys and tool tips: Enter in 摄像机IP connects, F5 to F8 run their buttons, every
// control explains itself, empty address lists show their default, and Esc ends bars and
// questions without doing what they offer.
#include "ConsoleFixture.h"
#include "console/log/LogFindBar.h"
#include "console/log/LogInstrument.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QStatusBar>

namespace parklane::test {
namespace {

class KeysTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // A key as the operator presses it, to whichever control has the focus.
    void Press(QWidget* focus, Qt::Key key) {
        focus->setFocus();
        QTest::keyClick(focus, key);
        Deliver();
    }
};

TEST_F(KeysTest, EnterInTheCameraIpConnectsAndFKeysRunTheirButtons) {
    SetText("edtCameraIP", QStringLiteral("127.0.0.1"));
    Press(Find<QLineEdit>("edtCameraIP"), Qt::Key_Return);
    ASSERT_FALSE(camera.calls.empty());
    EXPECT_EQ(camera.calls[0].operation, QStringLiteral("Connect"));
    EXPECT_EQ(camera.calls[0].ip, QStringLiteral("127.0.0.1"));

    ChooseSystem(1);
    const struct {
        Qt::Key key;
        const char* button;
        const char* operation; // what the camera is asked to do
        int command;           // the controller command sent, for SerialSend
    } keys[] = {
        {Qt::Key_F5, "BitBtn3", "SerialSend", 0xD0},
        {Qt::Key_F6, "Button3", "SerialSend", 0xD1},
        {Qt::Key_F7, "BitBtn2", "Trigger", 0},
        {Qt::Key_F8, "BitBtn7", "Capture", 0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.button);
        camera.calls.clear();
        // From the camera IP box, as from anywhere in the window.
        Press(Find<QLineEdit>("edtCameraIP"), k.key);
        ASSERT_FALSE(camera.calls.empty());
        EXPECT_EQ(camera.calls[0].operation, QString::fromLatin1(k.operation));
        if (k.command != 0) {
            ASSERT_GT(camera.calls[0].bytes.size(), 11);
            EXPECT_EQ(static_cast<std::uint8_t>(camera.calls[0].bytes[11]), k.command);
        }
        // Its tool tip names the key.
        const QString key = QKeySequence(k.key).toString(QKeySequence::NativeText);
        EXPECT_TRUE(Find<QAbstractButton>(k.button)->toolTip().endsWith("(" + key + ")"))
            << Find<QAbstractButton>(k.button)->toolTip().toStdString();
    }

    // A disabled button is not run by its key.
    camera.calls.clear();
    Find<QAbstractButton>("BitBtn3")->setEnabled(false);
    Press(Log(), Qt::Key_F5);
    EXPECT_TRUE(camera.calls.empty());
}

TEST_F(KeysTest, EveryButtonAndFieldHasATip) {
    QStringList missing;
    for (QWidget* control : Find<QWidget>("Panel4")->findChildren<QWidget*>()) {
        const bool isControl = qobject_cast<QAbstractButton*>(control) != nullptr ||
                               qobject_cast<QLineEdit*>(control) != nullptr ||
                               qobject_cast<QComboBox*>(control) != nullptr;
        // A combo box's own line edit is part of the box.
        if (isControl && qobject_cast<QComboBox*>(control->parentWidget()) == nullptr &&
            control->toolTip().isEmpty()) {
            missing << control->objectName();
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(Find<QLineEdit>("edtPlate")->toolTip().isEmpty());
}

TEST_F(KeysTest, EmptyAddressListsShowTheirDefaultAndStillCountAsNothingChosen) {
    auto* control = Find<QComboBox>("cmbxControl");
    auto* screen = Find<QComboBox>("cmbxScreen");
    EXPECT_EQ(control->placeholderText(), QStringLiteral("默认 1"));
    EXPECT_EQ(screen->placeholderText(), QStringLiteral("默认 254"));
    EXPECT_EQ(control->currentIndex(), -1);
    EXPECT_EQ(control->currentText(), QString());
    EXPECT_EQ(screen->currentText(), QString());

    Click("BitBtn1");
    ChooseSystem(1);
    Click("BitBtn3");
    ASSERT_EQ(camera.sentHex().size(), 1);
    EXPECT_EQ(camera.sentHex()[0].mid(18, 2), QStringLiteral("01")); // controller 1
}

TEST_F(KeysTest, EscClosesTheFindBar) {
    LogFindBar* bar = Find<LogInstrument>("logInstrument")->findBar();
    Log()->findChild<QAction*>(QStringLiteral("actionFind"))->trigger();
    ASSERT_TRUE(bar->isVisible());
    bar->edit()->setText(QStringLiteral("55 D5"));
    Press(bar->edit(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(bar->edit()->text().isEmpty());
}

// The question asked before saving a selection, as the product asks it: Esc saves nothing, and
// Enter takes its default, the selected lines.
TEST_F(KeysTest, EscOnTheSelectionQuestionIsNeitherAnswer) {
    const LogInstrument::Dialogs product = LogInstrument::ProductDialogs();
    const struct {
        Qt::Key key;
        std::optional<bool> answer;
    } presses[] = {{Qt::Key_Escape, std::nullopt}, {Qt::Key_Return, true}};
    for (const auto& press : presses) {
        std::optional<std::optional<bool>> answered;
        product.askSelectionOnly(window.get(),
                                 QStringLiteral("只保存选中的 4 行? 选\"否\"保存全部记录."),
                                 [&](std::optional<bool> answer) { answered = answer; });
        auto* box = window->findChild<QMessageBox*>(QStringLiteral("askSelectionOnly"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
        QTest::keyClick(box, press.key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 5000));
        EXPECT_EQ(*answered, press.answer);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(KeysTest, CancelledSelectionQuestionSavesNothingAndASaveIsToldInTheStatusBar) {
    auto* instrument = Find<LogInstrument>("logInstrument");
    for (int i = 0; i < 4; ++i) {
        instrument->AppendNotice("简易系统不支持该功能", "192.168.1.100");
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log.csv"));
    std::optional<bool> answer;
    LogInstrument::Dialogs dialogs;
    dialogs.chooseSaveFile = [&](QWidget*, SaveFormat& format) {
        format = SaveFormat::Text; // the name's .csv decides
        return path;
    };
    dialogs.askSelectionOnly = [&](QWidget*, const QString&,
                                   std::function<void(std::optional<bool>)> answered) {
        answered(answer);
    };
    dialogs.showMessage = [&](QWidget*, const QString& text) { messages << text; };
    instrument->setDialogs(dialogs);
    window->statusBar(); // as the program's link controls put it there
    Log()->selectLines(1, 2);
    auto* save = Log()->findChild<QAction*>(QStringLiteral("actionSave"));

    save->trigger();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());

    answer = false; // "否": the whole log
    save->trigger();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(ReadFile(path).contains("time,monotonic_ms,direction")); // CSV, as named
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("已保存 4 行记录 (CSV) 到 %1").arg(QDir::toNativeSeparators(path)));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(KeysTest, SaveDialogOpensInTheFolderOfTheLastSave) {
    const LogInstrument::Dialogs product = LogInstrument::ProductDialogs();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("first.txt"));
    QString openedIn;
    const auto answer = [&](const QString& chosen) {
        QTimer::singleShot(0, [&, chosen] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            openedIn = dialog->directory().absolutePath();
            if (chosen.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(chosen);
                static_cast<QDialog*>(dialog)->accept(); // as the Save button does
            }
        });
    };
    SaveFormat format = SaveFormat::Text;
    answer(path);
    EXPECT_EQ(product.chooseSaveFile(window.get(), format), path);
    EXPECT_EQ(openedIn, QDir::homePath());
    answer({});
    EXPECT_TRUE(product.chooseSaveFile(window.get(), format).isEmpty());
    EXPECT_EQ(openedIn, QDir(folder.path()).absolutePath());
    // A cancelled dialog leaves the folder as it was; recording opens there too.
    answer({});
    EXPECT_TRUE(product.chooseRecordFile(window.get()).isEmpty());
    EXPECT_EQ(openedIn, QDir(folder.path()).absolutePath());
}

} // namespace
} // namespace parklane::test
