// The log as the installer's instrument, in the window on the virtual camera: times and marks in
// the gutter, the decode pane, find, save, clear, copy with times, and a recorded session that
// tshark reads as the console decodes it.
#include "Tshark.h"
#include "console/MessageLog.h"
#include "console/log/LogInstrument.h"
#include "console/utVideoStream.h"
#include "protocol/ControllerFrame.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace parklane::test {
namespace {

const QString Camera = QStringLiteral("192.168.1.100");

// What a card read shows in one language: its command column, the start of its tool tip, a piece
// of its decode pane, and a word of the other language that the pane must not hold.
struct LanguageTexts {
    QString commandColumn, tip, pane, notInPane;
};

class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(files.isValid());
        LinkOptions options;
        options.carIntervalSeconds = 0.0;
        session = std::make_unique<LaneSession>(
            LaneSession::Setup{.link = LinkAddress{},
                               .linkOptions = options,
                               .pictureDir = files.path(),
                               .clock = [](std::chrono::milliseconds, std::function<void()> then) {
                                   QTimer::singleShot(0, std::move(then));
                               }});
        ConsoleSeams seams;
        seams.session = session.get();
        seams.showMessage = [this](QWidget*, const QString& text, std::function<void()> closed) {
            messages << text;
            closed();
        };
        if (language) {
            seams.language = *language;
        }
        window = std::make_unique<TfmVideoStream>(std::move(seams));
        window->show();
        instrument = window->findChild<LogInstrument*>(QStringLiteral("logInstrument"));
        ASSERT_NE(instrument, nullptr);
        LogInstrument::Dialogs dialogs;
        dialogs.confirm = [this](QWidget*, const QString& question) {
            questions << question;
            return answer;
        };
        dialogs.showMessage = [this](QWidget*, const QString& text) { messages << text; };
        instrument->setDialogs(dialogs);
        log = window->findChild<MessageLog*>(QStringLiteral("memMessage"));
        Click("BitBtn1");
        ASSERT_TRUE(session->connected());
    }
    void Click(const char* name) {
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session->busy(); }, 5000));
    }
    void Trigger(const char* action) {
        auto* a = log->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    // A car at the barrier, so that a card read is answered with a card reply.
    void CarWithCard() {
        Click("BitBtn2");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !window->findChild<QLineEdit*>("edtPlate")->text().isEmpty(); }, 5000));
    }
    // A card read sent and selected: its command column, the tool tip over its line and the
    // decode pane hold the texts of the window's language.
    void ShowOneCardRead(const LanguageTexts& texts) {
        Click("rgpSystemType_1");
        Click("BitBtn8");
        ASSERT_GE(log->lineCount(), 1);
        EXPECT_EQ(instrument->GutterCommand(0), texts.commandColumn);
        const QPoint at(5, log->lineHeight() / 2);
        ASSERT_EQ(log->lineAt(at.y()), 0);
        QHelpEvent help(QEvent::ToolTip, at, log->viewport()->mapToGlobal(at));
        QApplication::sendEvent(log->viewport(), &help);
        EXPECT_TRUE(QToolTip::text().startsWith(texts.tip)) << QToolTip::text().toStdString();
        QToolTip::hideText();
        auto* pane = window->findChild<QPlainTextEdit*>(QStringLiteral("pnlDecode"));
        ASSERT_NE(pane, nullptr);
        log->selectLines(0, 0);
        const QString decoded = pane->toPlainText();
        EXPECT_TRUE(decoded.contains(texts.pane)) << decoded.toStdString();
        EXPECT_FALSE(decoded.contains(texts.notInPane)) << decoded.toStdString();
    }
    qsizetype WaitForReceiveLine() {
        qsizetype found = -1;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                for (qsizetype i = 0; i < log->lineCount(); ++i) {
                    if (log->line(i).startsWith(QStringLiteral("接收 "))) {
                        found = i;
                        return true;
                    }
                }
                return false;
            },
            5000));
        return found;
    }

    QTemporaryDir files;
    std::unique_ptr<LaneSession> session;
    QStringList messages;
    QStringList questions;
    bool answer = true;
    // The window's language when the test chooses one; else the console's.
    std::optional<ConsoleLanguage> language;
    std::unique_ptr<TfmVideoStream> window;
    LogInstrument* instrument = nullptr;
    MessageLog* log = nullptr;
};

TEST_F(LogWindowTest, RecordedAndSavedSessionReadByTsharkAsTheConsoleDecodesIt) {
    const QString recorded = files.filePath(QStringLiteral("recorded.pcapng"));
    ASSERT_EQ(instrument->StartRecording(recorded), QString());
    CarWithCard();
    Click("rgpSystemType_1");
    Click("BitBtn3");       // 开闸
    Click("Button3");       // 关闸
    Click("RadioGroup1_2"); // 三行屏
    Click("Button1");       // 显示屏
    Click("Button2");       // 语音1
    Click("BitBtn8");       // 读智能卡
    ASSERT_GE(WaitForReceiveLine(), 0);
    Click("rgpSystemType_0");
    Click("Button1");
    Click("Button2");
    Click("BitBtn8"); // the simple system's notice
    const QString saved = files.filePath(QStringLiteral("saved.pcapng"));
    ASSERT_EQ(instrument->SaveTo(saved, SaveFormat::Capture, false), QString());

    for (const QString& path : {recorded, saved}) {
        SCOPED_TRACE(path.toStdString());
        TsharkResult read = ReadCapture(path);
        ASSERT_TRUE(read.ran) << read.errors.toStdString();
        ASSERT_EQ(read.exitCode, 0) << read.errors.toStdString();
        // The lane's events (the plates, the link's state) stand among the lines as packets of
        // their own; the lines read as the console decodes them.
        std::vector<std::map<QString, QString>> packets = read.packets;
        const auto events = std::erase_if(
            packets, [](const auto& packet) { return !packet.at("parklane.event").isEmpty(); });
        EXPECT_GT(events, 0u);
        EXPECT_LE(events, instrument->events().size());
        read.packets = std::move(packets);
        ASSERT_EQ(static_cast<qsizetype>(read.packets.size()), log->lineCount());
        bool sawText = false;
        for (qsizetype i = 0; i < log->lineCount(); ++i) {
            ExpectAgreesWithConsole(read.packets[static_cast<std::size_t>(i)],
                                    instrument->timeline()[static_cast<std::size_t>(i)].direction(),
                                    log->line(i).toStdString(),
                                    log->store().entry(static_cast<std::size_t>(i)).bytes, Camera);
            sawText = sawText ||
                      !read.packets[static_cast<std::size_t>(i)].at("parklane.line.text").isEmpty();
        }
        EXPECT_TRUE(sawText);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(LogWindowTest, GutterShowsTimesLatencyAndNoAnswerWithoutChangingTheLines) {
    CarWithCard();
    Click("rgpSystemType_1");
    Click("BitBtn8");
    const qsizetype reply = WaitForReceiveLine();
    ASSERT_EQ(reply, 1);
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    EXPECT_TRUE(clock.match(instrument->GutterTime(0)).hasMatch())
        << instrument->GutterTime(0).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ ms$"))
                    .match(instrument->GutterMark(reply))
                    .hasMatch())
        << instrument->GutterMark(reply).toStdString();
    EXPECT_TRUE(
        instrument->Summary(reply).startsWith(QStringLiteral("卡号应答 (来自地址 1): 卡号 ")));

    // A gate command expects no answer: none comes, and its line stays unmarked.
    instrument->SetReplyTimeout(std::chrono::milliseconds(100));
    Click("BitBtn3");
    const qsizetype gate = log->lineCount() - 1;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !instrument->timeline().NextDeadline().has_value(); }, 5000));
    EXPECT_EQ(instrument->GutterMark(gate), QString());
    EXPECT_EQ(log->lineCount(), gate + 1);
    EXPECT_TRUE(log->line(gate).startsWith(QStringLiteral(" 55 D5 44")));
    EXPECT_EQ(instrument->GutterMark(0), QString()); // the answered card read

    // The pane shows the selected line's decode; the request names its answer.
    auto* pane = window->findChild<QPlainTextEdit*>(QStringLiteral("pnlDecode"));
    ASSERT_NE(pane, nullptr);
    log->selectLines(reply, reply);
    EXPECT_TRUE(pane->toPlainText().contains(QStringLiteral("应答第 1 行 (控制器 1 读卡")))
        << pane->toPlainText().toStdString();
    EXPECT_TRUE(pane->toPlainText().contains(QStringLiteral("应答解码: 卡号应答 (结果 0)")));
    log->selectLines(gate, gate);
    EXPECT_TRUE(
        pane->toPlainText().contains(QStringLiteral("构造函数: BuildGateOpenControllerFrame")));
    EXPECT_FALSE(pane->toPlainText().contains(QStringLiteral("无应答")));

    Trigger("actionShowTimes");
    EXPECT_FALSE(instrument->gutterShown());
    Trigger("actionShowTimes");
    EXPECT_TRUE(instrument->gutterShown());
}

TEST_F(LogWindowTest, OnlyTheCardReadIsMarkedUnansweredWhateverButtonSent) {
    instrument->SetReplyTimeout(std::chrono::milliseconds(50));
    auto* control = window->findChild<QComboBox*>(QStringLiteral("cmbxControl"));
    ASSERT_NE(control, nullptr);
    // Controller 2 is not on the virtual lane, so even the card read gets no answer there.
    control->setCurrentIndex(control->findText(QStringLiteral("2")));
    const struct {
        const char* system;
        const char* button;
        bool expectsReply;
    } cases[] = {
        {"rgpSystemType_1", "Button1", false}, // 显示屏
        {"rgpSystemType_1", "Button2", false}, // 语音1
        {"rgpSystemType_1", "BitBtn5", false}, // 语音2
        {"rgpSystemType_1", "BitBtn3", false}, // 开闸
        {"rgpSystemType_1", "Button3", false}, // 关闸
        {"rgpSystemType_1", "Button5", false}, // 数字屏
        {"rgpSystemType_1", "BitBtn6", false}, // 测试
        // The simple car park's direct frames; its gate is the camera's own output, no frame.
        {"rgpSystemType_0", "Button1", false}, // 显示屏
        {"rgpSystemType_0", "Button2", false}, // 语音1
        {"rgpSystemType_0", "BitBtn5", false}, // 语音2
        {"rgpSystemType_0", "Button5", false}, // 数字屏
        {"rgpSystemType_1", "BitBtn8", true},  // 读智能卡
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " " + c.button);
        Click(c.system);
        const qsizetype before = log->lineCount();
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        button->click(); // 测试 is hidden, so no mouse reaches it
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session->busy(); }, 5000));
        ASSERT_GT(log->lineCount(), before);
        // Every request held has run out of time once nothing waits.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !instrument->timeline().NextDeadline().has_value(); }, 5000));
        qsizetype marked = 0;
        for (qsizetype i = before; i < log->lineCount(); ++i) {
            marked += instrument->GutterMark(i) == QStringLiteral("无应答") ? 1 : 0;
        }
        EXPECT_EQ(marked, c.expectsReply ? 1 : 0);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(LogWindowTest, FaultyRepliesAreMarkedInTheGutterTheTipAndThePaneWithNoFieldRead) {
    // A card reply from controller 2 whose card byte 9A came as 9B (the decoder still reads it,
    // result 0), and a sound card reply from controller 1, which was not asked.
    const Bytes fromOne = BuildControllerFrame(
        1, CmdCardRead,
        Bytes{0x78, 0x56, 0x34, 0x12, 0x9A, 0x01, 0xF4, 0x06, 0x11, 0x22, 0x33, 0, 0, 0});
    const struct {
        const char* name;
        QByteArray block;
        QString mark;
        QString summaryStart;
        QString fault; // leads the pane
        QString decoder;
    } cases[] = {
        {"wrong CRC",
         QByteArray::fromHex("55D5440000000200 114602A2785634129B01F406112233000000F363"),
         QStringLiteral("帧错误"), QStringLiteral("卡号应答有错: 数据校验 CRC"),
         QStringLiteral("\n错误: 数据校验 CRC 为 63F3"),
         QStringLiteral("应答解码: 卡号应答 (结果 0), 未读取: 帧有错误")},
        {"another address",
         QByteArray(reinterpret_cast<const char*>(fromOne.data()),
                    static_cast<qsizetype>(fromOne.size())),
         QStringLiteral("地址不符"), QStringLiteral("卡号应答 (来自地址 1), 未采信: 地址不符"),
         QStringLiteral("\n错误: 地址不符: 应答来自地址 1，而第 1 行询问的是地址 2"),
         QStringLiteral("应答解码: 卡号应答 (结果 0), 未采信: 地址不符")},
    };
    instrument->SetReplyTimeout(std::chrono::milliseconds(100));
    Click("rgpSystemType_1");
    // Card reads for controller 2, which the virtual lane does not have: nothing answers them
    // but the blocks below.
    auto* control = window->findChild<QComboBox*>(QStringLiteral("cmbxControl"));
    ASSERT_NE(control, nullptr);
    control->setCurrentIndex(control->findText(QStringLiteral("2")));
    auto* pane = window->findChild<QPlainTextEdit*>(QStringLiteral("pnlDecode"));
    ASSERT_NE(pane, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        instrument->ClearLog();
        Click("BitBtn8");
        emit session->line()->Received(Camera, c.block);
        const qsizetype reply = WaitForReceiveLine();
        ASSERT_EQ(reply, 1);
        EXPECT_EQ(instrument->GutterMark(reply), c.mark);
        EXPECT_TRUE(instrument->Summary(reply).startsWith(c.summaryStart))
            << instrument->Summary(reply).toStdString();
        EXPECT_TRUE(instrument->Summary(reply).endsWith("(" + c.mark + ")"));
        EXPECT_FALSE(instrument->Summary(reply).contains(QStringLiteral("12345678")));
        // It answers nothing: the card read runs out of time.
        EXPECT_TRUE(QTest::qWaitFor([&] { return instrument->GutterMark(0) == "无应答"; }, 5000));

        log->selectLines(reply, reply);
        const QString text = pane->toPlainText();
        const qsizetype fault = text.indexOf(c.fault);
        EXPECT_GT(fault, 0) << text.toStdString();
        EXPECT_LT(fault, text.indexOf(QStringLiteral("\n字节数: 28"))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.decoder)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("12345678"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("卡号: "))) << text.toStdString();
    }
}

// The decode pane, the tool tip of a line and the command column in the window's language: the
// console's own Chinese by default, English when the console runs in English.
class EnglishLogWindowTest : public LogWindowTest {
protected:
    void SetUp() override {
        language = ConsoleLanguage::English;
        LogWindowTest::SetUp();
    }
};

TEST_F(LogWindowTest, DecodePaneAndToolTipAreChineseByDefault) {
    EXPECT_EQ(InstalledConsoleLanguage(), ConsoleLanguage::Chinese);
    EXPECT_EQ(instrument->language(), TextLanguage::Chinese);
    ShowOneCardRead({QStringLiteral("读卡"), QStringLiteral("控制器 1 读卡, 校验正确"),
                     QStringLiteral("类型: 控制器帧 (标准停车场)\n构造函数: "
                                    "BuildCardReadControllerFrame\n地址: 1"),
                     QStringLiteral("Kind")});
}

TEST_F(EnglishLogWindowTest, DecodePaneAndToolTipAreEnglishInEnglish) {
    EXPECT_EQ(instrument->language(), TextLanguage::English);
    ShowOneCardRead({QStringLiteral("card-read"),
                     QStringLiteral("controller 1 card-read, CRCs good"),
                     QStringLiteral("Kind: controller frame (standard car park)\nBuilder: "
                                    "BuildCardReadControllerFrame\nAddress: 1"),
                     QStringLiteral("类型")});
}

TEST_F(LogWindowTest, FindCopyWithTimesSaveAndClear) {
    Click("rgpSystemType_1");
    // Controller 2, which the virtual lane does not have: no reply comes between the lines, however
    // long the clicks take.
    auto* control = window->findChild<QComboBox*>(QStringLiteral("cmbxControl"));
    ASSERT_NE(control, nullptr);
    control->setCurrentIndex(control->findText(QStringLiteral("2")));
    Click("BitBtn8");
    Click("BitBtn3");
    Click("BitBtn8");
    const QStringList lines = log->lines();
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();

    // Find: hex bytes of the card read's header CRC, in both card-read lines.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keySequence(window.get(), QKeySequence::Find);
    LogFindBar* bar = instrument->findBar();
    ASSERT_TRUE(bar->isVisible());
    bar->edit()->setText(QStringLiteral("e3 54"));
    EXPECT_EQ(instrument->matchCount(), 2);
    EXPECT_EQ(log->selectionFirst(), 0);
    QTest::mouseClick(bar->findChild<QAbstractButton*>("btnFindNext"), Qt::LeftButton);
    EXPECT_EQ(log->selectionFirst(), 2);
    QTest::mouseClick(bar->findChild<QAbstractButton*>("btnFindNext"), Qt::LeftButton);
    EXPECT_EQ(log->selectionFirst(), 0);
    bar->edit()->setText(QStringLiteral("no such thing"));
    EXPECT_EQ(instrument->matchCount(), 0);
    EXPECT_TRUE(bar->status()->text().contains(QStringLiteral("不是十六进制字节")));

    // Copy with times: the clock, a TAB, the line exactly; plain copy stays the line alone.
    log->selectLines(0, 1);
    Trigger("actionCopyWithTimes");
    const QStringList copied = QApplication::clipboard()->text().split('\n');
    ASSERT_EQ(copied.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(copied[i], instrument->GutterTime(i) + '\t' + lines[i]);
    }
    log->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), lines[0] + '\n' + lines[1]);

    // Save: text of the selection; into a folder that is not there, an error naming the file.
    const QString text = files.filePath(QStringLiteral("log.txt"));
    ASSERT_EQ(instrument->SaveTo(text, SaveFormat::Text, true), QString());
    QFile saved(text);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(saved.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("\t发送\t") + lines[0]));
    const QString missing = files.filePath(QStringLiteral("missing/log.csv"));
    const QString error = instrument->SaveTo(missing, SaveFormat::Csv, false);
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(missing))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(log->lines(), lines);

    // Clear asks first; "no" keeps every line.
    answer = false;
    Trigger("actionClear");
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(log->lineCount(), 3);
    answer = true;
    Trigger("actionClear");
    EXPECT_EQ(log->lineCount(), 0);
    EXPECT_EQ(instrument->timeline().size(), 0u);
    Click("BitBtn8");
    // The log starts again with the new send; replies the lane sends meanwhile may follow it.
    const QStringList after = log->lines();
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.front(), lines[0]);
    for (const QString& line : after.mid(1)) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("接收 "))) << line.toStdString();
    }
}

TEST_F(LogWindowTest, SaveWritesTheFormatTheFileNameSays) {
    Click("rgpSystemType_1");
    Click("BitBtn3");
    struct Case {
        const char* name;
        SaveFormat filter;
        QByteArray start;
    };
    const Case cases[] = {
        {"log.csv", SaveFormat::Text, QByteArray("\xEF\xBB\xBFtime,monotonic_ms,direction,")},
        {"log.txt", SaveFormat::Csv, QByteArray()},
        {"log", SaveFormat::Csv, QByteArray("\xEF\xBB\xBFtime,monotonic_ms,direction,")},
    };
    for (const Case& c : cases) {
        const QString path = files.filePath(QString::fromLatin1(c.name));
        LogInstrument::Dialogs dialogs;
        dialogs.chooseSaveFile = [&](QWidget*, SaveFormat& format) {
            format = c.filter;
            return path;
        };
        dialogs.showMessage = [this](QWidget*, const QString& text) { messages << text; };
        instrument->setDialogs(dialogs);
        Trigger("actionSave");
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray bytes = saved.readAll();
        if (c.start.isEmpty()) {
            EXPECT_TRUE(bytes.contains("\t发送\t 55 D5 44")) << c.name << bytes.toStdString();
        } else {
            EXPECT_TRUE(bytes.startsWith(c.start)) << c.name << bytes.toStdString();
        }
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LogWindowTest, RecordFileThatCannotBeWrittenSaysSoOnceAndTheConsoleGoesOn) {
    const QString error =
        instrument->StartRecording(files.filePath(QStringLiteral("missing/rec.pcapng")));
    EXPECT_TRUE(error.contains(QStringLiteral("missing/rec.pcapng"))) << error.toStdString();
    EXPECT_FALSE(instrument->recording());
    // A FIFO with no reader is refused at once, with the reason, instead of waiting for one.
    const QString fifo = files.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString refused = instrument->StartRecording(fifo);
    EXPECT_TRUE(refused.contains(QStringLiteral("it is a FIFO, not a regular file")))
        << refused.toStdString();
    EXPECT_FALSE(instrument->recording());
    EXPECT_FALSE(log->findChild<QAction*>(QStringLiteral("actionRecord"))->isChecked());
    Click("rgpSystemType_1");
    Click("BitBtn8");
    EXPECT_EQ(log->lineCount(), 1);
}

} // namespace
} // namespace parklane::test
