// What the virtual lane says, on the video and in its activity lines, in both of the console's
// languages: the built-in English of the command-line lane and the console's own Chinese.
#include "camera/virtual/VirtualCamera.h"

#include "protocol/ControllerFrame.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

namespace parklane {
namespace {

// One case of the table below: act drives a fresh lane and returns the text that lane reported.
// english only has to be the start of the English text, while chinese must match the Chinese text
// exactly.
struct Said {
    const char* name;
    std::function<std::string(VirtualLane&)> act;
    std::string english;
    std::string chinese;
};

// The frame is taken by value, so the caller's bytes stay as built. XOR with 0x01 toggles the
// lowest bit of the byte at the given index, so exactly one byte differs from the original.
Bytes Flipped(Bytes frame, std::size_t at) {
    frame[at] ^= 0x01;
    return frame;
}

TEST(LaneTexts, EveryEventInEnglishAndInChinese) {
    // Turns a frame into an act that feeds it to the lane and keeps only the event text of the
    // result. The frame is captured by copy, so the English and the Chinese lane get the same
    // bytes.
    const auto receive = [](Bytes frame) {
        return [frame](VirtualLane& lane) { return lane.Receive(frame).event; };
    };
    const Said cases[] = {
        {"card at the reader",
         [](VirtualLane& lane) { return lane.PresentCard(Card{.id = 0x1234567890}); },
         "card 1234567890 at the reader", "读卡器处有卡 1234567890"},
        {"card taken",
         [](VirtualLane& lane) {
             // A card is presented first so that RemoveCard has one to take. Only RemoveCard's
             // text is returned and checked.
             lane.PresentCard(Card{.id = 0x0102030405});
             return lane.RemoveCard();
         },
         "card 0102030405 taken from the reader", "卡 0102030405 已从读卡器取走"},
        {"no card to take", [](VirtualLane& lane) { return lane.RemoveCard(); },
         "no card at the reader", "读卡器处无卡"},
        {"card read, no card", receive(BuildCardReadControllerFrame(1, 100)),
         "card read (argument 100): no card at the reader, word reply sent",
         "读卡（参数 100）：读卡器处无卡，已发单字应答"},
        {"card read, card",
         [](VirtualLane& lane) {
             // With a card at the reader, the same read frame gets the card reply instead of the
             // word reply, as the two expected texts show.
             lane.PresentCard(Card{.id = 0x9A12345678});
             return lane.Receive(BuildCardReadControllerFrame(1, 7)).event;
         },
         "card read (argument 7): card reply sent, card 9A12345678",
         "读卡（参数 7）：已发卡应答，卡号 9A12345678"},
        {"gate frame", receive(BuildGateOpenControllerFrame(1, 5)), "gate opened (argument 5)",
         "道闸已打开（参数 5）"},
        {"gate closed frame", receive(BuildGateCloseControllerFrame(1)), "gate closed",
         "道闸已关闭"},
        {"gate by the camera", [](VirtualLane& lane) { return lane.OpenGate("x"); },
         "gate opened (x)", "道闸已打开（x）"},
        {"one-line screen", receive(BuildOneLineControllerFrame(1, 254, ToGbk("欢迎"))),
         "screen 254: \"欢迎\"", "显示屏 254：“欢迎”"},
        {"multi-line screen", receive(BuildTwoLineControllerFrame(1, ToGbk("一"), ToGbk("二"))),
         "screen lines: 1 \"一\", 2 \"二\"", "多行屏：1 “一”，2 “二”"},
        {"speech on a board", receive(BuildSpeechControllerFrame(1, 98, ToGbk("请通行"))),
         "announcement on board 98: \"请通行\"", "语音播报（语音板 98）：“请通行”"},
        {"other controller", receive(BuildGateOpenControllerFrame(2, 5)),
         "frame ignored: addressed to controller 2, this lane's controller is 1",
         "帧已忽略：发给控制器 2，本车道的控制器是 1"},
        {"header CRC", receive(Flipped(BuildGateOpenControllerFrame(1, 5), 9)),
         "frame ignored: header CRC is", "帧已忽略：帧头 CRC 错误"},
        {"word reply", receive(BuildWordReplyFrame(1, 0)),
         "frame ignored: a word reply (0xE3) is the controller's own answer",
         "帧已忽略：单字应答 (0xE3) 是控制器自己发出的应答"},
        {"no bytes", receive({}), "frame ignored: no bytes", "帧已忽略：没有字节"},
    };
    // Each case runs on two newly made lanes, so a card or gate state left by one case never
    // reaches another.
    for (const Said& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualLane english;
        const std::string inEnglish = c.act(english);
        // The English of the command-line lane: the parser's own sentence after a fault.
        EXPECT_EQ(inEnglish.rfind(c.english, 0), 0u) << inEnglish;
        // The returned text is also kept in the model as lastEvent; both paths must agree.
        EXPECT_EQ(english.model().lastEvent, inEnglish);

        VirtualLane chinese;
        // Without SetWords the lane speaks English; with the console's words every text below is
        // compared whole.
        chinese.SetWords(ConsoleLaneWords());
        const std::string inChinese = c.act(chinese);
        EXPECT_EQ(inChinese, c.chinese);
        EXPECT_EQ(chinese.model().lastEvent, inChinese);
    }
}

// The console's words follow the translation installed when they are made.
class Marking : public QTranslator {
public:
    // An empty result counts as no translation, so texts of other contexts keep their source.
    // Texts of the VirtualLane context come back wrapped in angle brackets, e.g. "帧体 CRC 错误"
    // becomes "<帧体 CRC 错误>".
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QByteArray(context) != "parklane::VirtualLane") {
            return {};
        }
        return QStringLiteral("<%1>").arg(QString::fromUtf8(source));
    }
    // This translator loads no file, and installTranslator reports failure for a translator that
    // is empty, so it must claim not to be empty.
    bool isEmpty() const override { return false; }
};

TEST(LaneTexts, TheConsolesWordsComeThroughItsTranslation) {
    Marking translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    // The words are read while the translator is installed, so they keep the marked texts after it
    // is removed.
    const LaneWords words = ConsoleLaneWords();
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(words.cardPresented, "<读卡器处有卡 %1>");
    EXPECT_EQ(words.problems.at(FrameProblemKind::BodyCrc), "<帧体 CRC 错误>");
    // Made again after removal, the same word comes out without the brackets.
    EXPECT_EQ(ConsoleLaneWords().cardPresented, "读卡器处有卡 %1");
}

} // namespace
} // namespace parklane
