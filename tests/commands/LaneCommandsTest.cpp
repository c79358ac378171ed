// The lane command buttons from their settings to their steps: every button in both systems and
// every screen and voice type, with the bytes written out.
#include "commands/LaneCommands.h"

#include "protocol/FrameParser.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

namespace parklane::test {
namespace {

constexpr auto Simple = SystemType::Simple;
constexpr auto Standard = SystemType::Standard;

// Builds upper-case, space-separated hex with a space only between bytes, so one byte gives "0A"
// and no bytes give an empty string. The four-char buffer holds the two digits and the terminator.
std::string Hex(ByteView bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += text.empty() ? "" : " ";
        text += digits;
    }
    return text;
}

// A command's steps as text, one entry per step. A frame logged as its plain hex line reads
// "send <hex>"; any other log line is written after it.
std::vector<std::string> Steps(const LaneCommand& command) {
    // Each step variant maps to one text line, so a test can compare a whole command with one
    // EXPECT_EQ and see every step in the failure output.
    std::vector<std::string> steps;
    for (const CommandStep& step : command) {
        if (const auto* send = std::get_if<SendFrame>(&step)) {
            const std::string hex = Hex(send->frame);
            // A log line of exactly a space plus the hex prints as a bare "send <hex>". Any other
            // log line is added after " | log ". For example, the card-read rows log "发送 <ip>:
            // <hex>" and so show both parts.
            steps.push_back(send->logLine == " " + hex ? "send " + hex
                                                       : "send " + hex + " | log " + send->logLine);
        } else if (const auto* notice = std::get_if<LogNotice>(&step)) {
            steps.push_back("log " + notice->line);
        } else if (const auto* pause = std::get_if<Pause>(&step)) {
            // count() gives the duration's raw tick count, and the expected strings read it as
            // milliseconds.
            steps.push_back("pause " + std::to_string(pause->time.count()) + " ms");
        } else if (std::holds_alternative<OpenGateByCamera>(step)) {
            steps.push_back("camera opens the gate");
        } else if (const auto* refusal = std::get_if<Refusal>(&step)) {
            steps.push_back("refuse " + refusal->message);
        }
    }
    return steps;
}

// The one frame a command sends.
Bytes SentFrame(const LaneCommand& command) {
    // EXPECT rather than ASSERT, so a wrong command is reported and the caller still gets a value
    // to check.
    EXPECT_EQ(command.size(), 1U);
    // Checked before front(), because an empty command would otherwise be read past its end.
    const auto* send = command.empty() ? nullptr : std::get_if<SendFrame>(&command.front());
    EXPECT_NE(send, nullptr);
    // An empty Bytes stands in when no frame was sent, so the caller's own checks fail on it
    // instead of crashing.
    return send != nullptr ? send->frame : Bytes{};
}

// Relies on SentFrame, so it also reports a failure when the command has anything but exactly one
// send step.
ParsedFrame ParsedSentFrame(const LaneCommand& command) {
    return ParseFrame(SentFrame(command));
}

using Button = LaneCommand (*)(const LaneSettings&);

// One table case: the label, the button function, the settings it gets, and the steps it must
// return as Steps() text.
struct Row {
    const char* what;
    Button button;
    LaneSettings settings;
    std::vector<std::string> steps;
};

// gtest finds this overload by argument-dependent lookup and prints only the label for a failing
// parameter, instead of the struct's raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.what;
}

// The one step that the simple-system gate-close and card-read buttons produce, in place of any
// frame.
const std::string Notice = "log 简易系统不支持该功能";

// Every button is called with each row's settings and must produce exactly that row's steps. An
// empty step list, as in the standard four-line screen row, means the button returns nothing at
// all. Rows with a non-numeric address expect the same frame as the default address.
const Row Rows[] = {
    // 开闸
    {"gate open, simple: the camera opens it",
     GateOpenCommand,
     {.system = Simple},
     {"camera opens the gate"}},
    {"gate open, standard, default address",
     GateOpenCommand,
     {.system = Standard},
     {"send 55 D5 44 00 00 00 01 00 04 0E AA D0 05 2E F8"}},
    {"gate open, address 0",
     GateOpenCommand,
     {.system = Standard, .controllerAddress = "0"},
     {"send 55 D5 44 00 00 00 00 00 04 D2 F0 D0 05 2E F8"}},
    {"gate open, address 16",
     GateOpenCommand,
     {.system = Standard, .controllerAddress = "16"},
     {"send 55 D5 44 00 00 00 10 00 04 47 75 D0 05 2E F8"}},
    {"gate open, address not a number",
     GateOpenCommand,
     {.system = Standard, .controllerAddress = "x"},
     {"send 55 D5 44 00 00 00 01 00 04 0E AA D0 05 2E F8"}},

    // 关闸
    {"gate close, simple: notice only", GateCloseCommand, {.system = Simple}, {Notice}},
    {"gate close, standard, default address",
     GateCloseCommand,
     {.system = Standard},
     {"send 55 D5 44 00 00 00 01 00 03 B1 DE D1 83 C8"}},
    {"gate close, address 16",
     GateCloseCommand,
     {.system = Standard, .controllerAddress = "16"},
     {"send 55 D5 44 00 00 00 10 00 03 F8 01 D1 83 C8"}},

    // 显示屏
    {"screen, simple, one line, default code",
     TextScreenCommand,
     {.system = Simple, .screenType = ScreenType::OneLine},
     {"send FE 20 B5 DA D2 BB D0 D0 20 D2 BB D0 D0 C6 C1 0D"}},
    {"screen, simple, one line, code 255",
     TextScreenCommand,
     {.system = Simple, .screenType = ScreenType::OneLine, .screenCode = "255"},
     {"send FF 20 B5 DA D2 BB D0 D0 20 D2 BB D0 D0 C6 C1 0D"}},
    {"screen, simple, two lines",
     TextScreenCommand,
     {.system = Simple, .screenType = ScreenType::TwoLines, .screenCode = "255"},
     {"send 01 20 B5 DA D2 BB D0 D0 20 C1 BD D0 D0 C6 C1 0D 02 20 B5 DA B6 FE D0 D0 20 C1 BD D0 "
      "D0 C6 C1 0D"}},
    {"screen, simple, three lines",
     TextScreenCommand,
     {.system = Simple, .screenType = ScreenType::ThreeLines},
     {"send 01 20 B5 DA D2 BB D0 D0 20 C8 FD D0 D0 C6 C1 0D 02 20 B5 DA B6 FE D0 D0 20 C8 FD D0 "
      "D0 C6 C1 0D 03 20 B5 DA C8 FD D0 D0 20 C8 FD D0 D0 C6 C1 0D"}},
    {"screen, simple, four lines",
     TextScreenCommand,
     {.system = Simple, .screenType = ScreenType::FourLines},
     {"send 01 20 B5 DA D2 BB D0 D0 20 CB C4 D0 D0 C6 C1 0D 02 20 B5 DA B6 FE D0 D0 20 CB C4 D0 "
      "D0 C6 C1 0D 03 20 B5 DA C8 FD D0 D0 20 CB C4 D0 D0 C6 C1 0D 04 20 B5 DA CB C4 D0 D0 20 CB "
      "C4 D0 D0 C6 C1 0D"}},
    {"screen, standard, one line, default code",
     TextScreenCommand,
     {.system = Standard, .screenType = ScreenType::OneLine},
     {"send 55 D5 44 00 00 00 01 00 13 30 CE A6 FE 20 B5 DA D2 BB D0 D0 20 D2 BB D0 D0 C6 C1 0D "
      "8B C1"}},
    {"screen, standard, two lines",
     TextScreenCommand,
     {.system = Standard, .screenType = ScreenType::TwoLines},
     {"send 55 D5 44 00 00 00 01 00 26 1E A8 A6 01 00 D4 C1 42 31 32 33 34 35 0D 02 20 CE DE D0 "
      "E8 C8 A1 BF A8 20 B3 B5 C5 C6 D7 D4 B6 AF CA B6 B1 F0 0D 93 1B"}},
    {"screen, standard, two lines ignore the screen code",
     TextScreenCommand,
     {.system = Standard, .screenType = ScreenType::TwoLines, .screenCode = "1"},
     {"send 55 D5 44 00 00 00 01 00 26 1E A8 A6 01 00 D4 C1 42 31 32 33 34 35 0D 02 20 CE DE D0 "
      "E8 C8 A1 BF A8 20 B3 B5 C5 C6 D7 D4 B6 AF CA B6 B1 F0 0D 93 1B"}},
    {"screen, standard, three lines",
     TextScreenCommand,
     {.system = Standard, .screenType = ScreenType::ThreeLines},
     {"send 55 D5 44 00 00 00 01 00 3E D7 34 A6 01 00 D4 C1 42 31 32 33 34 35 0D 02 20 CE DE D0 "
      "E8 C8 A1 BF A8 20 B3 B5 C5 C6 D7 D4 B6 AF CA B6 B1 F0 0D 03 20 D2 BB B3 B5 D2 BB B8 CB 20 "
      "B3 E5 B8 CB BA F3 B9 FB D7 D4 B8 BA 0D 89 5C"}},
    {"screen, standard, four lines: nothing",
     TextScreenCommand,
     {.system = Standard, .screenType = ScreenType::FourLines},
     {}},

    // 数字屏
    {"space count, simple",
     SpaceCountCommand,
     {.system = Simple, .spaceCount = "158"},
     {"send FE 00 31 35 38 0D"}},
    {"space count, simple, screen 1",
     SpaceCountCommand,
     {.system = Simple, .screenCode = "1", .spaceCount = "158"},
     {"send 01 00 31 35 38 0D"}},
    {"space count, standard defaults to screen 250",
     SpaceCountCommand,
     {.system = Standard, .spaceCount = "158"},
     {"send 55 D5 44 00 00 00 01 00 09 EB 71 A6 FA 00 31 35 38 0D AC 6B"}},
    {"space count, simple, empty", SpaceCountCommand, {.system = Simple}, {"send FE 00 0D"}},
    {"space count, standard, empty",
     SpaceCountCommand,
     {.system = Standard},
     {"send 55 D5 44 00 00 00 01 00 06 1C 89 A6 FA 00 0D 2D CE"}},
    {"space count goes as typed, in GBK",
     SpaceCountCommand,
     {.system = Simple, .screenCode = "120", .spaceCount = " 空位 123"},
     {"send 78 20 20 BF D5 CE BB 20 31 32 33 0D"}},

    // 语音1
    {"voice 1, simple, speech",
     Voice1Command,
     {.system = Simple, .voiceType = VoiceType::Speech, .voiceBoard = "98"},
     {"send 05 12 62 FD 00 0B 01 01 BB B6 D3 AD B9 E2 C1 D9 C6 0D"}},
    {"voice 1, simple, speech, board 110",
     Voice1Command,
     {.system = Simple, .voiceType = VoiceType::Speech, .voiceBoard = "110"},
     {"send 05 12 6E FD 00 0B 01 01 BB B6 D3 AD B9 E2 C1 D9 C6 0D"}},
    {"voice 1, simple, codes",
     Voice1Command,
     {.system = Simple, .voiceType = VoiceType::Recorded, .voiceBoard = "98"},
     {"send 05 12 62 02 14 03 13 04 12 05 11 00 0D"}},
    {"voice 1, simple, plate codes",
     Voice1Command,
     {.system = Simple, .voiceType = VoiceType::RecordedPlate, .voiceBoard = "98"},
     {"send 05 12 62 3A 13 00 06 07 05 01 F2 F2 F2"}},
    {"voice 1, standard, speech",
     Voice1Command,
     {.system = Standard, .voiceType = VoiceType::Speech, .voiceBoard = "98"},
     {"send 55 D5 44 00 00 00 01 00 1F 5C 04 A7 62 FD 00 18 01 01 5B 6E 31 5D D4 C1 42 39 38 58 "
      "35 38 20 BB B6 D3 AD B9 E2 C1 D9 AF DB 3C"}},
    {"voice 1, standard, codes",
     Voice1Command,
     {.system = Standard, .voiceType = VoiceType::Recorded, .voiceBoard = "98"},
     {"send 55 D5 44 00 00 00 01 00 0C 46 26 A7 28 02 14 03 13 04 12 05 11 92 97"}},
    {"voice 1, standard, plate codes",
     Voice1Command,
     {.system = Standard, .voiceType = VoiceType::RecordedPlate, .voiceBoard = "98"},
     {"send 55 D5 44 00 00 00 01 00 0D CF 37 A7 62 3B 10 08 11 03 01 02 F2 F2 59 C8"}},

    // 语音2
    {"voice 2, simple, speech",
     Voice2Command,
     {.system = Simple, .voiceType = VoiceType::Speech, .voiceBoard = "98"},
     {"send 05 12 62 FD 00 17 01 01 D4 C1 42 38 41 38 38 38 20 C7 EB BD BB B7 D1 31 36 38 D4 AA "
      "D1 0D"}},
    {"voice 2, simple, codes",
     Voice2Command,
     {.system = Simple, .voiceType = VoiceType::Recorded, .voiceBoard = "98"},
     {"send 05 12 62 02 14 03 13 04 12 05 11 00 0D"}},
    {"voice 2, simple, plate type sends the codes",
     Voice2Command,
     {.system = Simple, .voiceType = VoiceType::RecordedPlate, .voiceBoard = "98"},
     {"send 05 12 62 02 14 03 13 04 12 05 11 00 0D"}},
    {"voice 2, standard, speech",
     Voice2Command,
     {.system = Standard, .voiceType = VoiceType::Speech, .voiceBoard = "98"},
     {"send 55 D5 44 00 00 00 01 00 1B 78 42 A7 62 FD 00 14 01 01 5B 6E 32 5D C7 EB BD BB B7 D1 "
      "31 38 2E 38 38 D4 AA A6 8C 19"}},
    {"voice 2, standard, codes",
     Voice2Command,
     {.system = Standard, .voiceType = VoiceType::Recorded, .voiceBoard = "98"},
     {"send 55 D5 44 00 00 00 01 00 0C 46 26 A7 28 02 14 03 13 04 12 05 11 92 97"}},
    {"voice 2, standard, plate type sends the codes",
     Voice2Command,
     {.system = Standard, .voiceType = VoiceType::RecordedPlate, .voiceBoard = "98"},
     {"send 55 D5 44 00 00 00 01 00 0C 46 26 A7 28 02 14 03 13 04 12 05 11 92 97"}},

    // 读智能卡 (and each poll)
    {"card read, simple: notice only", CardReadCommand, {.system = Simple}, {Notice}},
    {"card read, standard, default address",
     CardReadCommand,
     {.system = Standard, .cameraIp = "192.168.1.100"},
     {"send 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6 | log 发送 192.168.1.100: 55 D5 44 00 "
      "00 00 01 00 05 87 BB A2 00 64 7E A6"}},
    {"card read, address 0, IP as typed",
     CardReadCommand,
     {.system = Standard, .controllerAddress = "0", .cameraIp = "10.1.2.3"},
     {"send 55 D5 44 00 00 00 00 00 05 5B E1 A2 00 64 7E A6 | log 发送 10.1.2.3: 55 D5 44 00 00 "
      "00 00 00 05 5B E1 A2 00 64 7E A6"}},
};

// Parameterised over Row, so each table entry runs as its own test case.
class ButtonTest : public ::testing::TestWithParam<Row> {};

TEST_P(ButtonTest, DoesWhatItsSettingsCallFor) {
    const Row& row = GetParam();
    // The steps are compared as text, so a mismatch shows the differing hex bytes directly.
    EXPECT_EQ(Steps(row.button(row.settings)), row.steps);
}

// ValuesIn copies every element of Rows into its own instance, and PrintTo supplies each
// instance's label.
INSTANTIATE_TEST_SUITE_P(LaneCommands, ButtonTest, ::testing::ValuesIn(Rows));

// The self test takes no settings, and its three frames and two pauses are fixed, 100 ms and then
// 300 ms.
TEST(LaneCommandsTest, SelfTestSendsThreeFixedFramesWithPausesBetween) {
    EXPECT_EQ(Steps(SelfTestCommand()),
              (std::vector<std::string>{
                  "send 55 D5 44 00 00 00 01 00 0C 46 26 A7 28 01 15 00 00 00 00 00 00 17 1A",
                  "pause 100 ms",
                  "send 55 D5 44 00 00 00 01 00 1E D5 15 A6 01 00 D4 C1 42 38 43 33 31 32 0D 02 "
                  "00 30 CA B1 30 B7 D6 0D 03 00 30 2E 30 30 0D 8C F3",
                  "pause 300 ms",
                  "send 55 D5 44 00 00 00 01 00 0C 46 26 A7 30 00 00 00 00 00 00 00 00 9C 5E",
              }));
}

TEST(LaneCommandsTest, NothingHappensWithoutAChoice) {
    // Fills every text setting and leaves the system unset, so the first loop isolates the missing
    // system as the only reason for an empty command.
    const LaneSettings everyList = {.controllerAddress = "1",
                                    .screenCode = "254",
                                    .voiceBoard = "98",
                                    .spaceCount = "158",
                                    .cameraIp = "10.1.2.3"};
    for (Button button : {GateOpenCommand, GateCloseCommand, TextScreenCommand, SpaceCountCommand,
                          Voice1Command, Voice2Command, CardReadCommand}) {
        LaneSettings settings = everyList;
        // The screen and voice types are set here so that only the missing system explains an
        // empty result, not a missing type.
        settings.screenType = ScreenType::OneLine;
        settings.voiceType = VoiceType::Speech;
        EXPECT_TRUE(button(settings).empty()); // no system type chosen
    }
    // The second loop sets the system but leaves the screen and voice types unset. Only the three
    // buttons that need one of those types are checked.
    for (SystemType system : {Simple, Standard}) {
        LaneSettings settings = everyList;
        settings.system = system;
        EXPECT_TRUE(TextScreenCommand(settings).empty()); // no screen type
        EXPECT_TRUE(Voice1Command(settings).empty());     // no voice type
        EXPECT_TRUE(Voice2Command(settings).empty());
    }
}

TEST(LaneCommandsTest, VoiceBoardDefaultsWhenNoBoardIsChosen) {
    struct Case {
        Button button;
        SystemType system;
        VoiceType voice;
        std::optional<std::uint8_t> board; // as the frame carries it
    };
    // The defaults the cases pin down are board 98 on the simple system, 1 for standard speech and
    // 97 for standard plate codes. A standard recorded frame carries no board, so the parser
    // returns nullopt for it.
    const Case cases[] = {
        {Voice1Command, Simple, VoiceType::Speech, 98},
        {Voice1Command, Simple, VoiceType::Recorded, 98},
        {Voice1Command, Simple, VoiceType::RecordedPlate, 98},
        {Voice2Command, Simple, VoiceType::Speech, 98},
        {Voice1Command, Standard, VoiceType::Speech, 1},
        {Voice2Command, Standard, VoiceType::Speech, 1},
        {Voice1Command, Standard, VoiceType::RecordedPlate, 97},
        // The controller's fixed code list carries no board.
        {Voice1Command, Standard, VoiceType::Recorded, std::nullopt},
    };
    for (const Case& c : cases) {
        // Folds the two enum values into one number, so a failing case can be told apart as long
        // as the voice values stay under ten.
        SCOPED_TRACE(static_cast<int>(c.system) * 10 + static_cast<int>(c.voice));
        const ParsedFrame frame =
            ParsedSentFrame(c.button({.system = c.system, .voiceType = c.voice}));
        EXPECT_TRUE(frame.valid);
        EXPECT_EQ(frame.voiceBoard, c.board);
    }
}

TEST(LaneCommandsTest, AddressesAndCodesKeepTheirLowEightBits) {
    // Address "300" keeps only its low byte: 300 − 256 = 44.
    EXPECT_EQ(
        ParsedSentFrame(GateOpenCommand({.system = Standard, .controllerAddress = "300"})).address,
        44);
    // Screen code "510" becomes 510 & 0xFF = 254, written as the first byte 0xFE of the direct
    // frame.
    EXPECT_EQ(SentFrame(SpaceCountCommand({.system = Simple, .screenCode = "510"})).front(), 0xFE);
    // Other lists do not change the standard three-line layout; the address lands in its byte.
    const ParsedFrame threeLines = ParsedSentFrame(TextScreenCommand(
        {.system = Standard, .screenType = ScreenType::ThreeLines, .controllerAddress = "16"}));
    EXPECT_TRUE(threeLines.valid);
    EXPECT_EQ(threeLines.address, 16);
    // 0x3E is the same length byte the standard three-line row in the table expects with the
    // default address.
    EXPECT_EQ(threeLines.lengthField, 0x3E);
}

TEST(LaneCommandsTest, SpaceCountBeyondTheScreenFrameLimitIsRefusedNotCut) {
    struct Limit {
        SystemType system;
        std::size_t textBytes;
        bool sent;
    };
    // 509 bytes of text make a 512-byte direct frame, 495 a 512-byte controller frame.
    const Limit limits[] = {
        {Simple, 509, true}, {Simple, 510, false}, {Standard, 495, true}, {Standard, 496, false}};
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.textBytes);
        const LaneCommand command = SpaceCountCommand(
            {.system = limit.system, .spaceCount = std::string(limit.textBytes, '9')});
        if (limit.sent) {
            // At the limit the frame is sent whole, exactly ScreenFrameLimit bytes long.
            EXPECT_EQ(SentFrame(command).size(), ScreenFrameLimit);
        } else {
            // The frame overhead is 3 bytes for direct frames and 17 for controller frames. So 510
            // text bytes give 513, and 496 give 513, and that total appears in the refusal text.
            const std::size_t frameBytes = limit.textBytes + (limit.system == Simple ? 3 : 17);
            EXPECT_EQ(Steps(command),
                      std::vector<std::string>{
                          "refuse 数字屏的文字太长：这一帧有 " + std::to_string(frameBytes) +
                          " 字节，超过了 512 字节的上限，没有发送。请缩短车位数。"});
        }
    }
}

TEST(LaneCommandsTest, EditedTextsGoIntoTheScreenAndVoiceFramesInPlaceOfTheSamples) {
    CommandTexts texts;
    texts.simpleOneLine = "车位已满";
    // Clears only the fourth line. The other three keep their sample texts, as the expected
    // four-line frame shows.
    texts.simpleFourLines[3] = "";
    texts.standardThreeLines = {"A", "B", "C"};
    texts.voice1SimpleSpeech = "请通行";
    texts.voice1StandardPlate = "京A1";
    texts.voice2StandardSpeech = "[n2]请交费5元";
    struct Case {
        LaneCommand command;
        Bytes frame;
    };
    // Only the system and the two types are set. The address, screen code and board take their
    // defaults, which is why the expected frames use 1, 254, 98 and 97.
    const auto settings = [](SystemType system, std::optional<ScreenType> screen,
                             std::optional<VoiceType> voice) {
        return LaneSettings{.system = system, .screenType = screen, .voiceType = voice};
    };
    // The expected frames come from the protocol builders with GBK-converted text, so the test
    // checks that the commands use the edited texts, not how the bytes are laid out.
    const auto gbk = [](std::string_view utf8) { return ToGbk(utf8); };
    const Case cases[] = {
        {TextScreenCommand(settings(Simple, ScreenType::OneLine, {}), texts),
         BuildOneLineDirectFrame(254, gbk("车位已满"))},
        {TextScreenCommand(settings(Standard, ScreenType::OneLine, {}), texts),
         BuildOneLineControllerFrame(1, 254, gbk("车位已满"))},
        {TextScreenCommand(settings(Simple, ScreenType::FourLines, {}), texts),
         BuildFourLineDirectFrame(1, gbk("第一行 四行屏"), 2, gbk("第二行 四行屏"), 3,
                                  gbk("第三行 四行屏"), 4, {})},
        {TextScreenCommand(settings(Standard, ScreenType::ThreeLines, {}), texts),
         BuildThreeLineControllerFrame(1, gbk("A"), gbk("B"), gbk("C"))},
        {Voice1Command(settings(Simple, {}, VoiceType::Speech), texts),
         BuildSpeechDirectFrame(98, gbk("请通行"))},
        {Voice1Command(settings(Standard, {}, VoiceType::RecordedPlate), texts),
         BuildVoiceCode2ControllerFrame(1, 97, Bytes{41, 15, 1}, 3)},
        {Voice2Command(settings(Standard, {}, VoiceType::Speech), texts),
         BuildSpeechControllerFrame(1, 1, gbk("[n2]请交费5元"))},
        // voice type 2 of 语音2 has no plate: the fixed code list, edited texts or not
        {Voice2Command(settings(Simple, {}, VoiceType::RecordedPlate), texts),
         BuildVoiceCodeDirectFrame(98, Bytes{2, 20, 3, 19, 4, 18, 5, 17, 0}, 9)},
    };
    for (const Case& c : cases) {
        // Compares the hex text instead of the raw bytes, so a failure prints a readable diff.
        EXPECT_EQ(Hex(SentFrame(c.command)), Hex(c.frame));
    }
}

TEST(LaneCommandsTest, TheSampleTextsAreWhatTheFormButtonsSend) {
    for (const SystemType system : {Simple, Standard}) {
        // Ids 0 to 3 cover every screen type. The voice id is capped at 2, so type 3 reuses
        // RecordedPlate.
        for (int type = 0; type < 4; ++type) {
            LaneSettings settings{.system = system,
                                  .screenType = ScreenTypeOfId(type),
                                  .voiceType = VoiceTypeOfId(std::min(type, 2))};
            // A default CommandTexts must give exactly the same steps as the overload that takes
            // no texts.
            EXPECT_EQ(Steps(TextScreenCommand(settings, CommandTexts{})),
                      Steps(TextScreenCommand(settings)));
            EXPECT_EQ(Steps(Voice1Command(settings, CommandTexts{})),
                      Steps(Voice1Command(settings)));
            EXPECT_EQ(Steps(Voice2Command(settings, CommandTexts{})),
                      Steps(Voice2Command(settings)));
        }
    }
}

TEST(LaneCommandsTest, EditedTextsTooLongForTheirDeviceAreRefusedNotCut) {
    struct Case {
        LaneCommand command;
        const char* refusal;
    };
    CommandTexts texts;
    // The direct one-line overhead of 3 bytes makes 510 + 3 = 513, one byte past the limit.
    texts.simpleOneLine = std::string(510, 'A');          // 513-byte direct frame
    // Ten bytes of overhead make 502 + 10 = 512. That is exactly VoiceFrameLimit, so the frame is
    // sent.
    texts.voice1SimpleSpeech = std::string(502, 'A');     // 512 bytes: sent
    // The controller speech overhead is 21 bytes, and the refusal reports the full 70000 + 21 =
    // 70021.
    texts.voice1StandardSpeech = std::string(70000, 'A'); // beyond the speech length field too
    const Case cases[] = {
        {TextScreenCommand({.system = Simple, .screenType = ScreenType::OneLine}, texts),
         "refuse 显示屏的文字太长：这一帧有 513 字节，超过了 512 "
         "字节的上限，没有发送。请缩短文字。"},
        {Voice1Command({.system = Simple, .voiceType = VoiceType::Speech}, texts), nullptr},
        {Voice1Command({.system = Standard, .voiceType = VoiceType::Speech}, texts),
         "refuse 语音的文字太长：这一帧有 70021 字节，超过了 512 "
         "字节的上限，没有发送。请缩短文字。"},
    };
    for (const Case& c : cases) {
        // A null refusal marks the case that must send its frame at full size instead of being
        // refused.
        if (c.refusal == nullptr) {
            EXPECT_EQ(SentFrame(c.command).size(), VoiceFrameLimit);
        } else {
            EXPECT_EQ(Steps(c.command), std::vector<std::string>{c.refusal});
        }
    }
}

TEST(LaneCommandsTest, RadioIdsNameTheirChoices) {
    EXPECT_EQ(SystemTypeOfId(0), Simple);
    EXPECT_EQ(SystemTypeOfId(1), Standard);
    EXPECT_EQ(ScreenTypeOfId(0), ScreenType::OneLine);
    EXPECT_EQ(ScreenTypeOfId(3), ScreenType::FourLines);
    EXPECT_EQ(VoiceTypeOfId(2), VoiceType::RecordedPlate);
    // Negative ids and the first id past each list's last choice all give nullopt.
    for (int outside : {-1, -2}) {
        EXPECT_FALSE(SystemTypeOfId(outside).has_value());
        EXPECT_FALSE(ScreenTypeOfId(outside).has_value());
        EXPECT_FALSE(VoiceTypeOfId(outside).has_value());
    }
    EXPECT_FALSE(SystemTypeOfId(2).has_value());
    EXPECT_FALSE(ScreenTypeOfId(4).has_value());
    EXPECT_FALSE(VoiceTypeOfId(3).has_value());
}

TEST(ReadDecimalTest, DecimalWithTheCommandsDefault) {
    struct Case {
        const char* text;
        int fallback;
        int value;
    };
    // Shows that the whole string must be one base-10 int, with optional surrounding whitespace,
    // one sign and leading zeros allowed. Anything else falls back: a hex prefix, an inner space,
    // a lone or doubled sign, whitespace alone, non-ASCII digits, and values outside int range
    // such as 2147483648, which is INT_MAX + 1. INT_MIN itself is accepted.
    const Case cases[] = {
        {"16", 1, 16},
        {"0", 1, 0},
        {"", 1, 1},
        {"abc", 254, 254},
        {"0x10", 7, 7},
        {"99999999999", 3, 3},
        {"2147483647", 1, 2147483647},
        {"2147483648", 1, 1},
        {"-2147483648", 1, std::numeric_limits<int>::min()},
        {" 7\t", 1, 7},
        {"+7", 1, 7},
        {"-7", 1, -7},
        {"07", 1, 7},
        {"1 2", 5, 5},
        {"+", 5, 5},
        {"-", 5, 5},
        {"+-7", 5, 5},
        {" ", 5, 5},
        {"\xEF\xBC\x91\xEF\xBC\x96", 5, 5}, // "１６"
    };
    for (const Case& c : cases) {
        // Quotes the input on failure, so whitespace cases can be told apart.
        EXPECT_EQ(ReadDecimal(c.text, c.fallback), c.value) << '"' << c.text << '"';
    }
}

} // namespace
} // namespace parklane::test
