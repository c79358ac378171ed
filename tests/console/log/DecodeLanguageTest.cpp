// The decode pane and the tool tips in both of the console's languages: English exactly as
// lanectl and scripts read it, Chinese with no English word left but code names and hex.
#include "console/log/LineDecode.h"

#include "protocol/ControllerFrame.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <gtest/gtest.h>

#include <regex>

namespace parklane {
namespace {

const Bytes CardReplyFrame = BuildControllerFrame(
    1, CmdCardRead, Bytes{0x22, 0x04, 0x1C, 0x5E, 0xAB, 0x00, 0x64, 0x05, 1, 2, 3, 0, 0, 0});

// The lowest bit of the last byte is flipped. The expected text shows the result: the body CRC
// reads 909B (bytes 9B 90) where 919B (bytes 9B 91) was expected.
Bytes WithBadBodyCrc(Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
}

// A short session with one line of each kind the installer meets: a card read and its reply, a
// screen text in GBK, a direct voice frame, a reply from an address that was not asked, a reply
// with a wrong CRC, and bytes that are no frame at all, sent and received.
class DecodeLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        Add(LineDirection::Sent, BuildCardReadControllerFrame(1, 100));
        Add(LineDirection::Received, CardReplyFrame);
        Add(LineDirection::Sent,
            BuildTwoLineControllerFrame(1, ToGbk("欢迎光临"), ToGbk("车位158")));
        Add(LineDirection::Sent, BuildSpeechDirectFrame(98, ToGbk("欢迎光临")));
        Add(LineDirection::Sent, BuildCardReadControllerFrame(2, 100));
        Add(LineDirection::Received, CardReplyFrame);
        Add(LineDirection::Sent, BuildCardReadControllerFrame(1, 100));
        Add(LineDirection::Received, WithBadBodyCrc(CardReplyFrame));
        Add(LineDirection::Sent, Bytes{0x01, 0x02, 0x03});
        Add(LineDirection::Received, Bytes{0x01, 0x02, 0x03});
    }
    // Each line is stamped 20 ms after the one before, on both the wall clock and the relative
    // clock. That is why every reply in the expected text comes "after 20 ms". For example, index
    // 1 gets 20 ms and index 2 gets 40 ms.
    void Add(LineDirection direction, Bytes bytes) {
        const auto ms = static_cast<std::int64_t>(lines.size()) * 20;
        timeline.Append(direction, "192.168.1.100", bytes, 1'800'000'000'000 + ms, ms);
        lines.push_back(std::move(bytes));
    }
    // The decode finds any line's bytes through its index in lines, which matches the timeline's
    // index because Add appends to both.
    std::string Pane(std::size_t line, TextLanguage language) const {
        return DecodePaneText(
            timeline, line, [this](std::size_t i) { return ByteView(lines[i]); }, language);
    }
    // A line the timeline marks as from the wrong address gets the distrusted summary, as on index
    // 5, "card reply from 1, 未采信: 地址不符". Every other line gets the plain summary for its
    // direction.
    std::string Summary(std::size_t line, TextLanguage language) const {
        return timeline[line].wrongAddress()
                   ? DistrustedReplySummary(lines[line], language)
                   : DecodeSummary(lines[line], timeline[line].direction(), language);
    }

    // Filled only by Add, so its index i and the index of lines always name the same line.
    LogTimeline timeline;
    std::vector<Bytes> lines;
};

// The words in a text that are neither hex, a builder's name, "CRC" nor "ms".
std::vector<std::string> EnglishWords(const std::string& text) {
    // A word is a letter followed by any letters or digits, so "A2" and "BB87" count as one word
    // each.
    static const std::regex word("[A-Za-z][A-Za-z0-9]*");
    // A word is let through only when it matches one of these whole: an uppercase hex run, a
    // Build... name, "CRC" or "ms".
    static const std::regex allowed("[0-9A-F]+|Build[A-Za-z0-9]+|CRC|ms");
    std::vector<std::string> found;
    // Every word match is tried against the allowed forms; whatever fails is collected.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word);
         it != std::sregex_iterator(); ++it) {
        if (!std::regex_match(it->str(), allowed)) {
            found.push_back(it->str());
        }
    }
    return found;
}

// For each chosen line, the Chinese summary must start with the given text and the pane must hold
// each given part. Neither may contain an English word outside the allowed forms.
TEST_F(DecodeLanguage, ChineseSaysEverythingInChineseButCodeNamesAndHex) {
    // line is the 0-based index, summary is a prefix of the expected summary, and inPane lists
    // substrings the pane must contain.
    struct Case {
        std::size_t line;
        const char* summary;
        std::vector<const char*> inPane;
    };
    // Indices 4 and 6 are left out; they are plain card reads like index 0, apart from the address
    // on index 4.
    const Case cases[] = {
        {0,
         "控制器 1 读卡, 校验正确",
         {"发送: 链路 192.168.1.100", "类型: 控制器帧 (标准停车场)",
          "构造函数: BuildCardReadControllerFrame", "命令: A2 读卡", "读卡参数: 100",
          "由第 2 行应答, 用时 20 ms", "结论: 所有长度、CRC 和校验字节均相符"}},
        {1,
         "卡号应答 (来自地址 1): 卡号 AB5E1C0422",
         {"接收: 链路 192.168.1.100", "应答第 1 行 (控制器 1 读卡, 校验正确), 用时 20 ms",
          "应答解码: 卡号应答 (结果 0)", "卡号: AB5E1C0422"}},
        {2,
         "控制器 1 屏显: 欢迎光临 | 车位158, 校验正确",
         {"命令: A6 屏显", "第 1 行: 代码 01, 宽度标志 00 (相符), 文字 \"欢迎光临\""}},
        {3,
         "直连语音 语音合成: 欢迎光临",
         {"类型: 直连语音帧 (简易停车场)", "语音板: 98", "语音合成: \"欢迎光临\""}},
        {5,
         "卡号应答 (来自地址 1), 未采信: 地址不符",
         {"错误: 地址不符: 应答来自地址 1，而第 5 行询问的是地址 2",
          "应答解码: 卡号应答 (结果 0), 未采信: 地址不符"}},
        {7,
         "卡号应答有错: 数据校验 CRC 为",
         {"错误: 数据校验 CRC 为", "应答解码: 卡号应答 (结果 0), 未读取: 帧有错误", "数据校验: "}},
        {8, "不是车道帧: 既不以 55 D5 44 (控制器) 开头", {"类型: 不是车道帧", "问题: 不是车道帧"}},
        {9, "没有应答: 数据块中没有应答", {"应答解码: 没有应答 (结果 1): 数据块中没有应答"}},
    };
    for (const Case& c : cases) {
        // The trace shows the 1-based number that the pane itself uses for the line.
        SCOPED_TRACE("line " + std::to_string(c.line + 1));
        const std::string summary = Summary(c.line, TextLanguage::Chinese);
        const std::string pane = Pane(c.line, TextLanguage::Chinese);
        // rfind from position 0 returns 0 only when the summary starts with the expected text.
        EXPECT_EQ(summary.rfind(c.summary, 0), 0u) << summary;
        for (const char* part : c.inPane) {
            EXPECT_NE(pane.find(part), std::string::npos) << part << "\n" << pane;
        }
        EXPECT_EQ(EnglishWords(summary), std::vector<std::string>()) << summary;
        EXPECT_EQ(EnglishWords(pane), std::vector<std::string>()) << pane;
    }
    // A reply whose CRC is wrong shows none of what it read, in Chinese too.
    EXPECT_EQ(Pane(7, TextLanguage::Chinese).find("AB5E1C0422"), std::string::npos);
    // The command name is given in Chinese, both for a controller card read and for a direct voice
    // frame.
    EXPECT_EQ(CommandNameOf(lines[0], TextLanguage::Chinese), "读卡");
    EXPECT_EQ(CommandNameOf(lines[3], TextLanguage::Chinese), "直连语音");
}

// Every line's summary and decode pane in English, as the console and lanectl have always written
// them.
const char* const ExpectedEnglish = R"(controller 1 card-read, CRCs good
Sent on 192.168.1.100 at <time> (line 1)
Answered by line 2 after 20 ms
Bytes: 16
Kind: controller frame (standard car park)
Builder: BuildCardReadControllerFrame
Address: 1
Length: 5 (matches)
Header CRC: BB87, expected BB87: good
Command: A2 card-read
Payload: 00 64
Body CRC: A67E, expected A67E: good
Card-read argument: 100
Verdict: every length, CRC and check byte agrees
card reply from 1: card AB5E1C0422
Received on 192.168.1.100 at <time> (line 2)
Answers line 1 (controller 1 card-read, CRCs good) after 20 ms
Bytes: 28
Reply decoder: card reply (result 0)
Address: 1
Card: AB5E1C0422
Value: 100
Bits 0 and 1: 1
Bit 2: 1
Bytes 20, 21, 22: 1, 2, 3

Read as one frame
Kind: controller frame (standard car park)
Address: 1
Length: 17 (matches)
Header CRC: ED22, expected ED22: good
Command: A2 card-read
Payload: 22 04 1C 5E AB 00 64 05 01 02 03 00 00 00
Body CRC: 919B, expected 919B: good
Card: AB5E1C0422
Verdict: every length, CRC and check byte agrees
controller 1 screen-text: 欢迎光临 | 车位158, CRCs good
Sent on 192.168.1.100 at <time> (line 3)
Bytes: 35
Kind: controller frame (standard car park)
Builder: BuildTwoLineControllerFrame
Address: 1
Length: 24 (matches)
Header CRC: 70E3, expected 70E3: good
Command: A6 screen-text
Payload: 01 00 BB B6 D3 AD B9 E2 C1 D9 0D 02 00 B3 B5 CE BB 31 35 38 0D
Body CRC: 50E3, expected 50E3: good
Line 1: code 01, width flag 00 (matches), text "欢迎光临" (BB B6 D3 AD B9 E2 C1 D9)
Line 2: code 02, width flag 00 (matches), text "车位158" (B3 B5 CE BB 31 35 38)
Verdict: every length, CRC and check byte agrees
direct voice speech: 欢迎光临
Sent on 192.168.1.100 at <time> (line 4)
Bytes: 18
Kind: direct voice frame (simple car park)
Builder: BuildSpeechDirectFrame
Voice board: 98
Speech: "欢迎光临" (BB B6 D3 AD B9 E2 C1 D9)
Speech length: 11 (matches)
Speech check: C6, expected C6: good
Verdict: every length, CRC and check byte agrees
controller 2 card-read, CRCs good
Sent on 192.168.1.100 at <time> (line 5)
Bytes: 16
Kind: controller frame (standard car park)
Builder: BuildCardReadControllerFrame
Address: 2
Length: 5 (matches)
Header CRC: 54E3, expected 54E3: good
Command: A2 card-read
Payload: 00 64
Body CRC: A67E, expected A67E: good
Card-read argument: 100
Verdict: every length, CRC and check byte agrees
card reply from 1, 未采信: 地址不符
Received on 192.168.1.100 at <time> (line 6)
Fault: 地址不符: 应答来自地址 1，而第 5 行询问的是地址 2，其字段不可信
Bytes: 28
Reply decoder: card reply (result 0), 未采信: 地址不符

Read as one frame
Kind: controller frame (standard car park)
Address: 1
Length: 17 (matches)
Header CRC: ED22, expected ED22: good
Command: A2 card-read
Payload: 22 04 1C 5E AB 00 64 05 01 02 03 00 00 00
Body CRC: 919B, expected 919B: good
Verdict: every length, CRC and check byte agrees
controller 1 card-read, CRCs good
Sent on 192.168.1.100 at <time> (line 7)
Bytes: 16
Kind: controller frame (standard car park)
Builder: BuildCardReadControllerFrame
Address: 1
Length: 5 (matches)
Header CRC: BB87, expected BB87: good
Command: A2 card-read
Payload: 00 64
Body CRC: A67E, expected A67E: good
Card-read argument: 100
Verdict: every length, CRC and check byte agrees
faulty card reply: body CRC is 909B (bytes 9B 90), expected 919B (bytes 9B 91)
Received on 192.168.1.100 at <time> (line 8)
Fault: body CRC is 909B (bytes 9B 90), expected 919B (bytes 9B 91)
Bytes: 28
Reply decoder: card reply (result 0), not read: its frame has a fault

Read as one frame
Kind: controller frame (standard car park)
Address: 1
Length: 17 (matches)
Header CRC: ED22, expected ED22: good
Command: A2 card-read
Payload: 22 04 1C 5E AB 00 64 05 01 02 03 00 00 00
Body CRC: 909B, expected 919B: BAD
Problem: body CRC is 909B (bytes 9B 90), expected 919B (bytes 9B 91)
not a lane frame: it starts neither with 55 D5 44 (controller) nor with 05 12 (direct voice), and holds no 0D that would close a screen line
Sent on 192.168.1.100 at <time> (line 9)
Bytes: 3
Kind: not a lane frame
Problem: not a lane frame: it starts neither with 55 D5 44 (controller) nor with 05 12 (direct voice), and holds no 0D that would close a screen line
no reply: no reply in the block: it does not start with 55 and holds no 55 D5 with A2 or E3 eleven bytes on
Received on 192.168.1.100 at <time> (line 10)
Bytes: 3
Reply decoder: no reply (result 1): no reply in the block: it does not start with 55 and holds no 55 D5 with A2 or E3 eleven bytes on

Read as one frame
Kind: not a lane frame
Problem: not a lane frame: it starts neither with 55 D5 44 (controller) nor with 05 12 (direct voice), and holds no 0D that would close a screen line
)";

// The summary and pane of all ten lines, joined, must equal ExpectedEnglish character for
// character. Each pane must also equal what the decode gives when no language is passed.
TEST_F(DecodeLanguage, EnglishIsTheTextScriptsRead) {
    std::string all;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        // The time as the machine's zone writes it stands as <time>.
        std::string pane = Pane(line, TextLanguage::English);
        // The pane holds the line's time as the machine's zone writes it. If that text is not
        // found, find gives npos and replace throws std::out_of_range, which fails the test.
        const std::string time = DateTimeText(timeline[line].wallMs);
        pane.replace(pane.find(time), time.size(), "<time>");
        // A newline follows each summary; as the expected text shows, each pane already ends with
        // one.
        all += Summary(line, TextLanguage::English) + "\n" + pane;
        // English is the default of every decode function.
        const std::string byDefault =
            DecodePaneText(timeline, line, [this](std::size_t i) { return ByteView(lines[i]); });
        // Calling without a language must give exactly the English pane.
        EXPECT_EQ(byDefault, Pane(line, TextLanguage::English));
    }
    // One comparison over the whole text, so any changed, added or reordered line fails here.
    EXPECT_EQ(all, ExpectedEnglish);
}

} // namespace
} // namespace parklane
