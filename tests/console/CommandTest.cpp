// Lane commands from the click to the bytes the camera sends and the line in the log.
#include "ConsoleFixture.h"
#include "console/Translations.h"

#include "protocol/FrameParser.h"
#include "protocol/LogLines.h"

#include <QTimer>

namespace parklane::test {
namespace {

struct FrameCase {
    const char* label;
    const char* button;
    int system;          // rgpSystemType
    int type;            // rgpVoiceType for voice buttons, RadioGroup1 otherwise
    const char* control; // cmbxControl item, "" for nothing chosen
    const char* screen;  // cmbxScreen item, "" for nothing chosen
    const char* voice;   // cmbxVoice item, "" to keep "98"
    const char* frame;   // hexadecimal, as sent and as logged
};

void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.label;
}

// Every list, edit box and radio choice that a lane command reads, each from a click to the bytes
// sent and the line logged; every other combination is in the commands' own table.
const FrameCase Frames[] = {
    {"gate open, address 16", "BitBtn3", 1, 0, "16", "", "",
     "55 D5 44 00 00 00 10 00 04 47 75 D0 05 2E F8"},
    {"gate close, standard, default address", "Button3", 1, 0, "", "", "",
     "55 D5 44 00 00 00 01 00 03 B1 DE D1 83 C8"},
    {"screen, simple, one line, screen 255", "Button1", 0, 0, "", "255", "",
     "FF 20 B5 DA D2 BB D0 D0 20 D2 BB D0 D0 C6 C1 0D"},
    {"screen, standard, two lines", "Button1", 1, 1, "", "", "",
     "55 D5 44 00 00 00 01 00 26 1E A8 A6 01 00 D4 C1 42 31 32 33 34 35 0D 02 20 CE DE D0 E8 C8 "
     "A1 BF A8 20 B3 B5 C5 C6 D7 D4 B6 AF CA B6 B1 F0 0D 93 1B"},
    {"space count, standard", "Button5", 1, 0, "", "", "",
     "55 D5 44 00 00 00 01 00 09 EB 71 A6 FA 00 31 35 38 0D AC 6B"},
    {"voice 1, simple, speech, board 110", "Button2", 0, 0, "", "", "110",
     "05 12 6E FD 00 0B 01 01 BB B6 D3 AD B9 E2 C1 D9 C6 0D"},
    {"voice 1, simple, codes", "Button2", 0, 1, "", "", "",
     "05 12 62 02 14 03 13 04 12 05 11 00 0D"},
    {"voice 1, standard, plate codes", "Button2", 1, 2, "", "", "",
     "55 D5 44 00 00 00 01 00 0D CF 37 A7 62 3B 10 08 11 03 01 02 F2 F2 59 C8"},
    {"voice 2, standard, speech", "BitBtn5", 1, 0, "", "", "",
     "55 D5 44 00 00 00 01 00 1B 78 42 A7 62 FD 00 14 01 01 5B 6E 32 5D C7 EB BD BB B7 D1 31 38 2E "
     "38 38 D4 AA A6 8C 19"},
};

class FrameTest : public ConsoleTest, public ::testing::WithParamInterface<FrameCase> {
protected:
    // Makes the choices of the window that the case's command reads.
    void ChooseFor(const FrameCase& c) {
        ChooseSystem(c.system);
        const bool voiceButton =
            QByteArray(c.button) == "Button2" || QByteArray(c.button) == "BitBtn5";
        if (voiceButton) {
            ChooseVoiceType(c.type);
        } else {
            ChooseScreenType(c.type);
        }
        Choose("cmbxControl", c.control);
        Choose("cmbxScreen", c.screen);
        Choose("cmbxVoice", c.voice);
    }
};

TEST_P(FrameTest, SendsTheFrameThenLogsIt) {
    const FrameCase& c = GetParam();
    ChooseFor(c);
    // The line is logged once the frame is sent, never before.
    qsizetype linesAtSend = -1;
    camera.onCall = [&](const CameraCall&) { linesAtSend = Log()->lineCount(); };
    Click(c.button);

    EXPECT_EQ(linesAtSend, 0);
    ASSERT_EQ(camera.sentHex(), QStringList{QString::fromLatin1(c.frame)});
    const CameraCall& send = camera.calls.back();
    EXPECT_EQ(send.count, send.bytes.size());
    EXPECT_EQ(LogLines(), QStringList{QLatin1Char(' ') + QString::fromLatin1(c.frame)});
    EXPECT_TRUE(messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Commands, FrameTest, ::testing::ValuesIn(Frames));

// The same commands with the window in English: the frames and the texts they carry to the
// lane's devices, and the log's lines, are the lane's and never the window's language.
class EnglishFrameTest : public FrameTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            InstallTranslations(*QCoreApplication::instance(), ConsoleLanguage::English).isEmpty());
        FrameTest::SetUp();
    }
    void TearDown() override {
        FrameTest::TearDown();
        RemoveTranslations(*QCoreApplication::instance());
    }
};

TEST_P(EnglishFrameTest, SendsTheSameFrameWhateverTheLanguage) {
    // The window is in English: its own captions came through the translation.
    ASSERT_EQ(Find<QAbstractButton>("BitBtn3")->text(), QStringLiteral("Open gate"));
    const FrameCase& c = GetParam();
    ChooseFor(c);
    Click(c.button);
    EXPECT_EQ(camera.sentHex(), QStringList{QString::fromLatin1(c.frame)});
    EXPECT_EQ(LogLines(), QStringList{QLatin1Char(' ') + QString::fromLatin1(c.frame)});
    EXPECT_TRUE(messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Commands, EnglishFrameTest, ::testing::ValuesIn(Frames));

ParsedFrame SentFrame(const RecordingLine& camera) {
    const QByteArray& bytes = camera.calls.back().bytes;
    return ParseFrame(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size())));
}

QStringList ScreenTexts(const ParsedFrame& frame) {
    QStringList texts;
    for (const ScreenLine& line : frame.screenLines) {
        texts << QString::number(line.code) + QLatin1Char(':') +
                     QString::fromStdString(line.textUtf8);
    }
    return texts;
}

TEST_F(ConsoleTest, ScreenLayoutsOfEveryScreenType) {
    struct Layout {
        int system;
        int screenType;
        std::size_t bytes;
        QStringList lines; // code:text
    };
    const Layout layouts[] = {
        {0, 1, 32, {"1:第一行 两行屏", "2:第二行 两行屏"}},
        {0, 2, 48, {"1:第一行 三行屏", "2:第二行 三行屏", "3:第三行 三行屏"}},
        {0, 3, 64, {"1:第一行 四行屏", "2:第二行 四行屏", "3:第三行 四行屏", "4:第四行 四行屏"}},
        {1, 2, 73, {"1:粤B12345", "2:无需取卡 车牌自动识别", "3:一车一杆 冲杆后果自负"}},
    };
    Choose("cmbxControl", "16");
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.bytes);
        ChooseSystem(layout.system);
        ChooseScreenType(layout.screenType);
        Click("Button1");
        const ParsedFrame frame = SentFrame(camera);
        EXPECT_TRUE(frame.valid);
        EXPECT_EQ(camera.calls.back().bytes.size(), static_cast<qsizetype>(layout.bytes));
        EXPECT_EQ(ScreenTexts(frame), layout.lines);
        if (layout.system == 1) {
            EXPECT_EQ(frame.address, 16);
            EXPECT_EQ(frame.lengthField, 0x3E);
        }
        EXPECT_EQ(LogLines().last(),
                  QLatin1Char(' ') +
                      QString::fromLatin1(camera.calls.back().bytes.toHex(' ').toUpper()));
    }
}

TEST_F(ConsoleTest, SpaceCountGoesAsTypedInGbk) {
    SetText("edtSpaceCount", QStringLiteral(" 空位 123"));
    ChooseSystem(0);
    Choose("cmbxScreen", "120");
    Click("Button5");
    EXPECT_EQ(camera.sentHex(), QStringList{"78 20 20 BF D5 CE BB 20 31 32 33 0D"});
}

TEST_F(ConsoleTest, SpaceCountTooLongIsRefusedInAMessage) {
    // 510 bytes of text make a 513-byte frame, one more than a screen takes.
    ChooseSystem(0);
    SetText("edtSpaceCount", QString(510, QLatin1Char('9')));
    Click("Button5");
    EXPECT_TRUE(camera.calls.empty());
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_EQ(messages,
              QStringList{"数字屏的文字太长：这一帧有 513 字节，超过了 512 字节的上限，没有"
                          "发送。请缩短车位数。"});
}

TEST_F(ConsoleTest, VoiceAddressesComeFromTheirLists) {
    Choose("cmbxControl", "16");
    Choose("cmbxVoice", "110");
    ChooseVoiceType(2);
    Click("Button2");
    ParsedFrame frame = SentFrame(camera);
    EXPECT_EQ(frame.address, 0x10);
    EXPECT_EQ(frame.voiceBoard, std::optional<std::uint8_t>(110));
    // The standard fixed code list carries no board address: the list is not read.
    ChooseVoiceType(1);
    Click("BitBtn5");
    frame = SentFrame(camera);
    EXPECT_EQ(frame.address, 0x10);
    EXPECT_FALSE(frame.voiceBoard.has_value());
    EXPECT_EQ(frame.voiceCodes, (Bytes{0x28, 2, 20, 3, 19, 4, 18, 5, 17}));
}

TEST_F(ConsoleTest, SimpleSystemGateAndCardReader) {
    ChooseSystem(0);
    Choose("cmbxControl", "5");
    Click("BitBtn3"); // the camera opens the gate itself
    Click("Button3");
    Click("BitBtn8");
    EXPECT_EQ(camera.operations(), QStringList{"OpenGate"});
    const QString notice = QString::fromUtf8(SimpleSystemNotice.data(),
                                             static_cast<qsizetype>(SimpleSystemNotice.size()));
    EXPECT_EQ(notice, QStringLiteral("简易系统不支持该功能"));
    EXPECT_EQ(LogLines(), QStringList({notice, notice}));
}

TEST_F(ConsoleTest, CardReadSendsTheRequestAndLogsTheSendLine) {
    Click("BitBtn8");
    Choose("cmbxControl", "0");
    SetText("edtCameraIP", QStringLiteral("10.1.2.3"));
    Click("BitBtn8");
    EXPECT_EQ(camera.sentHex(), QStringList({"55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6",
                                             "55 D5 44 00 00 00 00 00 05 5B E1 A2 00 64 7E A6"}));
    EXPECT_EQ(LogLines(),
              QStringList({"发送 192.168.1.100: 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6",
                           "发送 10.1.2.3: 55 D5 44 00 00 00 00 00 05 5B E1 A2 00 64 7E A6"}));
}

TEST_F(ConsoleTest, SelfTestSendsItsThreeFramesWithItsPauses) {
    const QStringList frames = {
        "55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 17 1A",
        "55 D5 44 00 00 00 01 00 1E D5 15 A6 01 00 D4 C1 42 38 43 33 31 32 0D 02 00 30 CA B1 30 B7 "
        "D6 0D 03 00 30 2E 30 30 0D 8C F3",
        "55 D5 44 00 00 00 01 00 0C 46 26 A7 30 00 00 00 00 00 00 00 00 9C 5E",
    };
    // The sequence reads no setting: the simple system and another address change nothing.
    for (int system : {1, 0}) {
        SCOPED_TRACE(system);
        camera.calls.clear();
        pauses.clear();
        const qsizetype before = Log()->lineCount();
        ChooseSystem(system);
        Choose("cmbxControl", "9");
        // Record what had been sent when each pause began.
        std::vector<qsizetype> sentAtPause;
        onPause = [&] { sentAtPause.push_back(static_cast<qsizetype>(camera.calls.size())); };
        Find<QAbstractButton>("BitBtn6")->click(); // the button is hidden
        Deliver();
        EXPECT_EQ(camera.sentHex(), frames);
        EXPECT_EQ(pauses, (std::vector<int>{100, 300}));
        EXPECT_EQ(sentAtPause, (std::vector<qsizetype>{1, 2}));
        const QStringList lines = LogLines().mid(before);
        ASSERT_EQ(lines.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(lines[i], QLatin1Char(' ') + frames[i]);
        }
        EXPECT_EQ(lines[0].size(), 69);
        EXPECT_EQ(lines[1].size(), 123);
        EXPECT_EQ(lines[2].size(), 69);
    }
}

QTimer* PollTimer(const LaneSession& session) {
    return session.findChild<QTimer*>(QStringLiteral("tmReadCard"));
}

TEST_F(ConsoleTest, CardPollingFollowsTheTickBox) {
    QTimer* timer = PollTimer(*session);
    ASSERT_NE(timer, nullptr);
    Click("chkReadCard");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);

    // A tick stops the timer while it polls and starts it again afterwards.
    bool activeDuringPoll = true;
    camera.onCall = [&](const CameraCall&) { activeDuringPoll = timer->isActive(); };
    window->tmReadCardTimer();
    Deliver();
    EXPECT_FALSE(activeDuringPoll);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(camera.sentHex(), QStringList{"55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6"});
    EXPECT_EQ(LogLines(),
              QStringList{"发送 192.168.1.100: 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6"});

    // In the simple system each tick writes the notice instead.
    ChooseSystem(0);
    window->tmReadCardTimer();
    Deliver();
    EXPECT_EQ(LogLines().last(), QStringLiteral("简易系统不支持该功能"));
    EXPECT_EQ(camera.calls.size(), 1U);
    EXPECT_TRUE(timer->isActive());

    Click("chkReadCard");
    EXPECT_FALSE(timer->isActive());
}

TEST_F(ConsoleTest, CardPollingRunsOnTheRealTimer) {
    QTimer* timer = PollTimer(*session);
    timer->setInterval(5); // keeps the test short; the window's own interval is checked above
    Click("chkReadCard");
    EXPECT_TRUE(QTest::qWaitFor([&] { return camera.calls.size() >= 3; }, 5000));
    Click("chkReadCard");
    const std::size_t polls = camera.calls.size();
    QTest::qWait(30);
    EXPECT_EQ(camera.calls.size(), polls);
    EXPECT_EQ(Log()->lineCount(), static_cast<qsizetype>(polls));
}

TEST_F(ConsoleTest, AfterAFailedPollTheNextWaitsAWholeIntervalAfterItsBoxCloses) {
    QTimer* timer = PollTimer(*session);
    holdBoxes = true;
    Click("chkReadCard");
    camera.failures["SerialSend"] = QStringLiteral("串口发送失败");
    window->tmReadCardTimer();
    Deliver();
    EXPECT_EQ(messages, QStringList{"串口发送失败"});
    EXPECT_TRUE(LogLines().isEmpty());
    // No poll is due while the box is open, however long the operator reads it.
    QTest::qWait(timer->interval() * 3 / 10);
    EXPECT_FALSE(timer->isActive());
    CloseBox();
    ASSERT_TRUE(timer->isActive());
    EXPECT_GT(timer->remainingTime(), timer->interval() * 9 / 10);

    camera.failures.clear();
    window->tmReadCardTimer();
    Deliver();
    EXPECT_EQ(camera.callsOf("SerialSend").size(), 2U);
    EXPECT_EQ(Log()->lineCount(), 1);
    EXPECT_TRUE(timer->isActive());

    // Unticked while a poll's box was open: polling stays off once it closes.
    camera.failures["SerialSend"] = QStringLiteral("串口发送失败");
    window->tmReadCardTimer();
    Deliver();
    Click("chkReadCard");
    CloseBox();
    EXPECT_FALSE(timer->isActive());
}

TEST_F(ConsoleTest, BoxesOpenOneAtATimeAndAPollWaitsForItsOwn) {
    QTimer* timer = PollTimer(*session);
    holdBoxes = true;
    Click("chkReadCard");
    camera.failures["SerialSend"] = QStringLiteral("串口发送失败");
    Click("BitBtn3"); // 开闸 fails: its box is open
    window->tmReadCardTimer();
    Deliver();
    // The poll's failure waits behind the open box; no second box is on screen.
    EXPECT_EQ(messages, QStringList{"串口发送失败"});
    EXPECT_EQ(openBoxes.size(), 1U);
    EXPECT_FALSE(timer->isActive());
    CloseBox();
    EXPECT_EQ(messages, QStringList({"串口发送失败", "串口发送失败"}));
    EXPECT_FALSE(timer->isActive());
    CloseBox();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(camera.callsOf("SerialSend").size(), 2U);
}

} // namespace
} // namespace parklane::test
