// Decode summaries and decode-pane fields of log lines.
#include "console/log/LineDecode.h"

#include "protocol/ControllerFrame.h"
#include "protocol/ControllerReply.h"
#include "protocol/HexText.h"
#include "protocol/LaneFrames.h"
#include "protocol/Wording.h"

namespace parklane {

namespace {

// The decode's texts, English and Chinese side by side.
namespace says {
constexpr Wording CrcGood{"%1, expected %2: good", "%1, 应为 %2: 正确"};
constexpr Wording CrcBad{"%1, expected %2: BAD", "%1, 应为 %2: 错误"};
constexpr Wording Matches{" (matches)", " (相符)"};
constexpr Wording Expected{" (expected %1)", " (应为 %1)"};
constexpr Wording ControllerKind{"controller frame (standard car park)", "控制器帧 (标准停车场)"};
constexpr Wording DirectScreenKind{"direct screen frame (simple car park)",
                                   "直连屏显帧 (简易停车场)"};
constexpr Wording DirectVoiceKind{"direct voice frame (simple car park)",
                                  "直连语音帧 (简易停车场)"};
constexpr Wording NotALaneFrame{"not a lane frame", "不是车道帧"};
constexpr Wording CardReply{"card reply", "卡号应答"};
constexpr Wording WordReply{"word reply", "数值应答"};
constexpr Wording FaultyReply{"faulty %1: %2", "%1有错: %2"};
constexpr Wording CardReplyFrom{"card reply from %1: card %2", "卡号应答 (来自地址 %1): 卡号 %2"};
constexpr Wording WordReplyFrom{"word reply from %1: %2", "数值应答 (来自地址 %1): %2"};
constexpr Wording DirectScreenName{"direct-screen", "直连屏显"};
constexpr Wording DirectVoiceName{"direct-voice", "直连语音"};
constexpr Wording ControllerSummary{"controller %1 %2", "控制器 %1 %2"};
constexpr Wording CrcsGood{", CRCs good", ", 校验正确"};
constexpr Wording DirectScreenSummary{"direct screen: %1", "直连屏显: %1"};
constexpr Wording DirectVoiceSummary{"direct voice", "直连语音"};
constexpr Wording SpeechSummary{" speech: %1", " 语音合成: %1"};
constexpr Wording CodesSummary{" codes: %1", " 代码: %1"};
constexpr Wording ReplyDecoder{"Reply decoder", "应答解码"};
constexpr Wording NoReplyResult{"no reply (result 1): %1", "没有应答 (结果 1): %1"};
constexpr Wording StrayBytes{", after %1 stray bytes", ", 前有 %1 个多余字节"};
constexpr Wording ResultNotRead{"%1 (result 0)%2, not read: its frame has a fault",
                                "%1 (结果 0)%2, 未读取: 帧有错误"};
constexpr Wording ResultDistrusted{"%1 (result 0)%2, 未采信: 地址不符",
                                   "%1 (结果 0)%2, 未采信: 地址不符"};
constexpr Wording Result{"%1 (result 0)%2", "%1 (结果 0)%2"};
constexpr Wording Address{"Address", "地址"};
constexpr Wording Card{"Card", "卡号"};
constexpr Wording Value{"Value", "数值"};
constexpr Wording Bits01{"Bits 0 and 1", "位 0 和 1"};
constexpr Wording Bit2{"Bit 2", "位 2"};
constexpr Wording Bytes202122{"Bytes 20, 21, 22", "字节 20, 21, 22"};
constexpr Wording Word{"Word", "数值"};
constexpr Wording Kind{"Kind", "类型"};
constexpr Wording Builder{"Builder", "构造函数"};
constexpr Wording Length{"Length", "长度"};
constexpr Wording HeaderCrc{"Header CRC", "帧头校验"};
constexpr Wording Command{"Command", "命令"};
constexpr Wording Unknown{"(unknown)", "(未知)"};
constexpr Wording Payload{"Payload", "数据"};
constexpr Wording BodyCrc{"Body CRC", "数据校验"};
constexpr Wording Line{"Line %1", "第 %1 行"};
constexpr Wording LineFields{"code %1, width flag %2%3, text \"%4\" (%5)",
                             "代码 %1, 宽度标志 %2%3, 文字 \"%4\" (%5)"};
constexpr Wording VoiceBoard{"Voice board", "语音板"};
constexpr Wording Speech{"Speech", "语音合成"};
constexpr Wording SpeechLength{"Speech length", "语音长度"};
constexpr Wording SpeechCheck{"Speech check", "语音校验"};
constexpr Wording VoiceCodes{"Voice codes", "语音代码"};
constexpr Wording GateArgument{"Gate-open argument", "开闸参数"};
constexpr Wording CardReadArgument{"Card-read argument", "读卡参数"};
constexpr Wording Problem{"Problem", "问题"};
constexpr Wording Verdict{"Verdict", "结论"};
constexpr Wording AllAgree{"every length, CRC and check byte agrees",
                           "所有长度、CRC 和校验字节均相符"};
constexpr Wording Notice{"notice", "提示"};
constexpr Wording NoReply{"no reply: %1", "没有应答: %1"};
constexpr Wording DistrustedFrom{"%1 from %2, 未采信: 地址不符",
                                 "%1 (来自地址 %2), 未采信: 地址不符"};
constexpr Wording NoticeKind{"notice of the console: nothing was sent",
                             "控制台的提示: 没有发送任何内容"};
constexpr Wording Fault{"Fault", "错误"};
constexpr Wording ByteCount{"Bytes", "字节数"};
constexpr Wording ReadAsOne{"Read as one frame", "作为一帧读取"};
constexpr Wording LineNumber{"line %1", "第 %1 行"};
constexpr Wording SentOn{"Sent on %1 at %2 (%3)\n", "发送: 链路 %1, 时间 %2 (%3)\n"};
constexpr Wording ReceivedOn{"Received on %1 at %2 (%3)\n", "接收: 链路 %1, 时间 %2 (%3)\n"};
constexpr Wording NoticeOn{"Notice on %1 at %2 (%3)\n", "提示: 链路 %1, 时间 %2 (%3)\n"};
constexpr Wording CameInParts{"Came in %1 parts (lines %2), read joined\n",
                              "分 %1 段到达 (第 %2 行), 合并读取\n"};
constexpr Wording Answers{"Answers %1 (%2) after %3 ms\n", "应答%1 (%2), 用时 %3 ms\n"};
constexpr Wording AnsweredBy{"Answered by %1 after %2 ms\n", "由%1应答, 用时 %2 ms\n"};
constexpr Wording NoAnswerWithin{"无应答: no answer within %1 ms\n", "无应答: %1 ms 内没有应答\n"};
constexpr Wording Distrust{"地址不符: 应答来自地址 %1，而第 %2 行询问的是地址 %3，其字段不可信",
                           "地址不符: 应答来自地址 %1，而第 %2 行询问的是地址 %3，其字段不可信"};
} // namespace says

// Builder names by frame family and line count: row 0 holds direct-screen frames of one to four
// lines, row 1 controller frames of one to three. BuilderOf indexes [row][lines − 1], so a
// controller frame with two screen lines picks "BuildTwoLineControllerFrame". The empty fourth
// controller entry is never reached, because BuilderOf returns "" for more than three controller
// lines.
const char* const ScreenBuilders[2][4] = {
    {"BuildOneLineDirectFrame", "BuildTwoLineDirectFrame", "BuildThreeLineDirectFrame",
     "BuildFourLineDirectFrame"},
    {"BuildOneLineControllerFrame", "BuildTwoLineControllerFrame", "BuildThreeLineControllerFrame",
     ""},
};

// Both CRCs are shown as four hex digits. Whether they match is passed in rather than compared
// here, so the verdict always follows the parser's own comparison.
std::string CrcVerdict(TextLanguage lang, std::uint16_t got, std::uint16_t expected, bool matches) {
    return Say(lang, matches ? says::CrcGood : says::CrcBad,
               {HexNumber(got, 4), HexNumber(expected, 4)});
}

// Appended right after a field's own value. An agreeing field gets only " (matches)", and any
// other gets the value the parser expected: a length field of 12 where 14 was expected reads "12
// (expected 14)".
std::string Agreement(TextLanguage lang, bool matches, const std::string& expected) {
    return matches ? Pick(lang, says::Matches) : Say(lang, says::Expected, {expected});
}

// FrameKind::Unknown falls out of the switch to "not a lane frame".
std::string KindText(TextLanguage lang, FrameKind kind) {
    switch (kind) {
    case FrameKind::Controller:
        return Pick(lang, says::ControllerKind);
    case FrameKind::DirectScreen:
        return Pick(lang, says::DirectScreenKind);
    case FrameKind::DirectVoice:
        return Pick(lang, says::DirectVoiceKind);
    case FrameKind::Unknown:
        break;
    }
    return Pick(lang, says::NotALaneFrame);
}

// Joins the decoded text of every screen line in order, with " | " between lines and none before
// the first. A frame with no screen lines gives an empty text.
std::string ScreenTexts(const ParsedFrame& f) {
    std::string s;
    for (const ScreenLine& line : f.screenLines) {
        if (!s.empty()) {
            s += " | ";
        }
        s += line.textUtf8;
    }
    return s;
}

std::string ReplyKindText(TextLanguage lang, const DecodedReply& d) {
    return Pick(lang, d.kind == ReplyKind::Card ? says::CardReply : says::WordReply);
}

// Joins the reply checker's fault texts with "; ", in the order the checker listed them.
std::string FaultsText(const CheckedReply& checked) {
    std::string text;
    for (const FrameProblem& fault : checked.faults) {
        text += (text.empty() ? "" : "; ") + fault.text;
    }
    return text;
}

// A faulty reply names only its kind and its faults, never the address or values read from it. A
// sound one names the sender's address and then either the card number or the word, by the reply's
// kind.
std::string ReplySummary(TextLanguage lang, const CheckedReply& checked) {
    const DecodedReply& d = checked.decoded;
    if (checked.faulty()) {
        return Say(lang, says::FaultyReply, {ReplyKindText(lang, d), FaultsText(checked)});
    }
    const std::string from = std::to_string(d.reply.address);
    if (d.kind == ReplyKind::Card) {
        return Say(lang, says::CardReplyFrom, {from, CardNumberText(d.reply.card)});
    }
    return Say(lang, says::WordReplyFrom, {from, std::to_string(d.reply.word)});
}

// A controller command's name in the language, or its hex byte when it has none.
std::string ControllerCommandText(TextLanguage lang, std::uint8_t command) {
    const std::string name = CommandNameIn(lang, command);
    return name.empty() ? HexByte(command) : name;
}

// Gives an empty text for bytes the parser did not recognise as a lane frame, and CommandNameOf
// hands that on unchanged.
std::string CommandNameOfParsed(TextLanguage lang, const ParsedFrame& f) {
    switch (f.kind) {
    case FrameKind::Controller:
        return ControllerCommandText(lang, f.command);
    case FrameKind::DirectScreen:
        return Pick(lang, says::DirectScreenName);
    case FrameKind::DirectVoice:
        return Pick(lang, says::DirectVoiceName);
    case FrameKind::Unknown:
        break;
    }
    return {};
}

// For a frame that is not valid, the first problem's text replaces ", CRCs good", so an invalid
// frame must come with at least one problem because front() is read.
std::string FrameSummary(TextLanguage lang, const ParsedFrame& f) {
    const std::string problem = f.valid ? std::string() : ", " + f.problems.front().text;
    switch (f.kind) {
    case FrameKind::Controller: {
        std::string s = Say(lang, says::ControllerSummary,
                            {std::to_string(f.address), ControllerCommandText(lang, f.command)});
        // When a controller frame has both screen lines and speech, only the screen text goes into
        // the summary.
        if (!f.screenLines.empty()) {
            s += ": " + ScreenTexts(f);
        } else if (f.speech) {
            s += ": " + f.speech->textUtf8;
        }
        return s + (f.valid ? Pick(lang, says::CrcsGood) : problem);
    }
    case FrameKind::DirectScreen:
        return Say(lang, says::DirectScreenSummary, {ScreenTexts(f)}) + problem;
    case FrameKind::DirectVoice:
        return Pick(lang, says::DirectVoiceSummary) +
               (f.speech ? Say(lang, says::SpeechSummary, {f.speech->textUtf8})
                         : Say(lang, says::CodesSummary, {HexBytes(f.voiceCodes)})) +
               problem;
    // An unrecognised frame is summed up by the parser's first problem if it found one, otherwise
    // by the plain "not a lane frame".
    case FrameKind::Unknown:
        break;
    }
    return f.problems.empty() ? Pick(lang, says::NotALaneFrame) : f.problems.front().text;
}

class Fields {
public:
    explicit Fields(TextLanguage lang) : lang_(lang) {}
    void Add(const Wording& name, std::string value) {
        fields_.push_back({Pick(lang_, name), std::move(value)});
    }
    void Add(std::string name, std::string value) {
        fields_.push_back({std::move(name), std::move(value)});
    }
    std::vector<DecodeField> Take() { return std::move(fields_); }

private:
    TextLanguage lang_;
    std::vector<DecodeField> fields_;
};

// Always adds exactly one "Reply decoder" verdict. The early returns keep the address and values
// of an undecoded, faulty or distrusted reply out of the pane, so only a sound reply from the
// asked address shows what was read.
void AddReplyFields(TextLanguage lang, Fields& out, const CheckedReply& checked, bool distrusted) {
    const DecodedReply& d = checked.decoded;
    if (!d.decoded()) {
        out.Add(says::ReplyDecoder,
                Say(lang, says::NoReplyResult, {NoReplyReasonText(d.reason, lang)}));
        return;
    }
    // Counts the bytes in front of the reply's start: a start of 2 adds ", after 2 stray bytes" to
    // the verdict, and a start of 0 adds nothing.
    const std::string stray =
        d.start > 0 ? Say(lang, says::StrayBytes, {std::to_string(d.start)}) : "";
    if (checked.faulty()) {
        // The decoder reads a reply without checking it: what it read from a corrupted frame is
        // not the controller's answer, so none of it is shown as read.
        out.Add(says::ReplyDecoder,
                Say(lang, says::ResultNotRead, {ReplyKindText(lang, d), stray}));
        return;
    }
    if (distrusted) {
        out.Add(says::ReplyDecoder,
                Say(lang, says::ResultDistrusted, {ReplyKindText(lang, d), stray}));
        return;
    }
    out.Add(says::ReplyDecoder, Say(lang, says::Result, {ReplyKindText(lang, d), stray}));
    out.Add(says::Address, std::to_string(d.reply.address));
    // A card reply shows its card number, value, bits and bytes 20 to 22. A word reply shows its
    // word both in decimal and as four hex digits.
    if (d.kind == ReplyKind::Card) {
        out.Add(says::Card, CardNumberText(d.reply.card));
        out.Add(says::Value, std::to_string(d.reply.value));
        out.Add(says::Bits01, std::to_string(d.reply.bits01));
        out.Add(says::Bit2, std::to_string(d.reply.bit2));
        out.Add(says::Bytes202122, std::to_string(d.reply.b20) + ", " +
                                       std::to_string(d.reply.b21) + ", " +
                                       std::to_string(d.reply.b22));
    } else {
        out.Add(says::Word, std::to_string(d.reply.word) + " (" + HexNumber(d.reply.word, 4) + ")");
    }
}

// Each controller header field is added only when the frame's size reaches it: the address above 6
// bytes, the header CRC above 10, the command above the header size, and length, payload and body
// CRC at the full overhead. A cut-short frame therefore lists just the fields it actually holds.
void AddFrameFields(TextLanguage lang, Fields& out, ByteView bytes, const ParsedFrame& f,
                    bool distrusted) {
    out.Add(says::Kind, KindText(lang, f.kind));
    const std::string builder = BuilderOf(f);
    if (!builder.empty()) {
        out.Add(says::Builder, builder);
    }
    if (f.kind == FrameKind::Controller) {
        const std::size_t size = bytes.size();
        if (size > 6) {
            out.Add(says::Address, std::to_string(f.address));
        }
        if (size >= ControllerOverhead) {
            // The expected length is the frame's total size minus the controller header size.
            out.Add(says::Length, std::to_string(f.lengthField) +
                                      Agreement(lang, f.lengthMatches,
                                                std::to_string(size - ControllerHeaderSize)));
        }
        if (size > 10) {
            out.Add(says::HeaderCrc,
                    CrcVerdict(lang, f.headerCrc, f.expectedHeaderCrc, f.headerCrcMatches));
        }
        if (size > ControllerHeaderSize) {
            const std::string name = CommandNameIn(lang, f.command);
            out.Add(says::Command,
                    HexByte(f.command) + " " + (name.empty() ? Pick(lang, says::Unknown) : name));
        }
        if (size >= ControllerOverhead) {
            out.Add(says::Payload, HexBytes(f.payload));
            out.Add(says::BodyCrc,
                    CrcVerdict(lang, f.bodyCrc, f.expectedBodyCrc, f.bodyCrcMatches));
        }
    }
    // Screen lines are numbered from 1. Each width flag is compared with the one ScreenWidthFlag
    // gives for that line's GBK byte count.
    for (std::size_t i = 0; i < f.screenLines.size(); ++i) {
        const ScreenLine& line = f.screenLines[i];
        out.Add(
            Say(lang, says::Line, {std::to_string(i + 1)}),
            Say(lang, says::LineFields,
                {HexByte(line.code), HexByte(line.widthFlag),
                 Agreement(lang, line.widthFlagMatches, HexByte(ScreenWidthFlag(line.text.size()))),
                 line.textUtf8, HexBytes(line.text)}));
    }
    if (f.voiceBoard) {
        out.Add(says::VoiceBoard, std::to_string(*f.voiceBoard));
    }
    if (f.speech) {
        const SpeechBlock& s = *f.speech;
        out.Add(says::Speech, "\"" + s.textUtf8 + "\" (" + HexBytes(s.text) + ")");
        // The expected speech length field is the text's byte count plus 3: ten bytes of text
        // expect 13.
        out.Add(says::SpeechLength,
                std::to_string(s.lengthField) +
                    Agreement(lang, s.lengthMatches, std::to_string(s.text.size() + 3)));
        out.Add(says::SpeechCheck, Say(lang, s.checkMatches ? says::CrcGood : says::CrcBad,
                                       {HexByte(s.check), HexByte(s.expectedCheck)}));
    }
    // The voice codes field is shown when the parser found a code form, even one with no codes, or
    // when any codes exist. Characters are added in parentheses only when at least one code maps
    // to a non-empty character.
    if (f.voiceCodeForm != VoiceCodeForm::None || !f.voiceCodes.empty()) {
        std::string chars;
        for (std::uint8_t code : f.voiceCodes) {
            chars += CharacterOfVoiceCode(code);
        }
        out.Add(says::VoiceCodes,
                HexBytes(f.voiceCodes) + (chars.empty() ? "" : " (" + chars + ")"));
    }
    if (f.gateArgument) {
        out.Add(says::GateArgument, std::to_string(*f.gateArgument));
    }
    if (f.cardReadArgument) {
        out.Add(says::CardReadArgument, std::to_string(*f.cardReadArgument));
    }
    // Values the parser read into f.reply are listed only for a valid controller frame that is not
    // distrusted. The card number is shown when the reply's command is card-read, and the word
    // otherwise.
    if (f.reply && f.kind == FrameKind::Controller && f.valid && !distrusted) {
        if (f.reply->command == CmdCardRead) {
            out.Add(says::Card, CardNumberText(f.reply->card));
        } else {
            out.Add(says::Word, std::to_string(f.reply->word));
        }
    }
    for (const FrameProblem& problem : f.problems) {
        out.Add(says::Problem, problem.text);
    }
    // The closing verdict appears only when the parser marked the whole frame valid, after any
    // problems have been listed.
    if (f.valid) {
        out.Add(says::Verdict, Pick(lang, says::AllAgree));
    }
}

} // namespace

// A controller frame names a builder only when its contents match that builder's form: gate-open
// needs its argument, gate-close an empty payload, card-read its argument, and screen text one to
// three lines. Voice frames are chosen by speech first, then by code form, and the same holds for
// direct voice frames.
std::string BuilderOf(const ParsedFrame& f) {
    switch (f.kind) {
    case FrameKind::Controller:
        switch (f.command) {
        case CmdGateOpen:
            return f.gateArgument ? "BuildGateOpenControllerFrame" : "";
        case CmdGateClose:
            return f.payload.empty() ? "BuildGateCloseControllerFrame" : "";
        case CmdCardRead:
            return f.cardReadArgument ? "BuildCardReadControllerFrame" : "";
        case CmdScreenText:
            // The empty test comes before size() − 1, so the table is never indexed with a
            // wrapped-around size_t.
            return f.screenLines.empty() || f.screenLines.size() > 3
                       ? ""
                       : ScreenBuilders[1][f.screenLines.size() - 1];
        case CmdVoice:
            if (f.speech) {
                return "BuildSpeechControllerFrame";
            }
            if (f.voiceCodeForm == VoiceCodeForm::Codes) {
                return "BuildVoiceCodeControllerFrame";
            }
            return f.voiceCodeForm == VoiceCodeForm::Codes2 ? "BuildVoiceCode2ControllerFrame" : "";
        default:
            return "";
        }
    case FrameKind::DirectScreen:
        return f.screenLines.empty() || f.screenLines.size() > 4
                   ? ""
                   : ScreenBuilders[0][f.screenLines.size() - 1];
    case FrameKind::DirectVoice:
        if (f.speech) {
            return "BuildSpeechDirectFrame";
        }
        if (f.voiceCodeForm == VoiceCodeForm::Codes) {
            return "BuildVoiceCodeDirectFrame";
        }
        return f.voiceCodeForm == VoiceCodeForm::Codes2 ? "BuildVoiceCode2DirectFrame" : "";
    case FrameKind::Unknown:
        break;
    }
    return "";
}

// Parses the whole frame, because a direct frame's name comes from its kind rather than from a
// command byte.
std::string CommandNameOf(ByteView frame, TextLanguage language) {
    return CommandNameOfParsed(language, ParseFrame(frame, language));
}

// Starts with the two direct-frame names and the hex form of 0xFF, which stands in for the width
// of any unnamed command shown as hex. Every command byte from 0 to 0xFF that has a name follows.
std::vector<std::string> KnownCommandNames(TextLanguage language) {
    std::vector<std::string> names = {Pick(language, says::DirectScreenName),
                                      Pick(language, says::DirectVoiceName), HexByte(0xFF)};
    // The counter is an int so the loop can reach 0xFF and then stop; a uint8_t counter would wrap
    // to 0 and never end.
    for (int command = 0; command <= 0xFF; ++command) {
        const std::string name = CommandNameIn(language, static_cast<std::uint8_t>(command));
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

// Notices have no frame to read. Received bytes go to the reply checker, and sent bytes go to the
// frame parser.
std::string DecodeSummary(ByteView bytes, LineDirection direction, TextLanguage language) {
    if (direction == LineDirection::Notice) {
        return Pick(language, says::Notice);
    }
    if (direction == LineDirection::Received) {
        const CheckedReply reply = CheckReply(bytes, language);
        if (reply.decoded.decoded()) {
            return ReplySummary(language, reply);
        }
        return Say(language, says::NoReply, {NoReplyReasonText(reply.decoded.reason, language)});
    }
    return FrameSummary(language, ParseFrame(bytes, language));
}

// Decodes the reply without checking it, to name only its kind and its sender. If nothing decodes,
// it falls back to the ordinary received summary, which says why there is no reply.
std::string DistrustedReplySummary(ByteView bytes, TextLanguage language) {
    const DecodedReply d = DecodeReply(bytes);
    if (!d.decoded()) {
        return DecodeSummary(bytes, LineDirection::Received, language);
    }
    return Say(language, says::DistrustedFrom,
               {ReplyKindText(language, d), std::to_string(d.reply.address)});
}

// For received bytes the order is: distrust first, then the checker's faults, the byte count, the
// reply verdict, a "Read as one frame" heading, and then the parser's fields. Sent bytes get the
// byte count and then the parser's fields.
std::vector<DecodeField> DecodeFields(ByteView bytes, LineDirection direction,
                                      const std::string& distrust, TextLanguage language) {
    Fields out(language);
    if (direction == LineDirection::Notice) {
        out.Add(says::Kind, Pick(language, says::NoticeKind));
        return out.Take();
    }
    if (direction == LineDirection::Received) {
        // A reply with a wrong CRC or length says so before anything else.
        const CheckedReply reply = CheckReply(bytes, language);
        if (!distrust.empty()) {
            out.Add(says::Fault, distrust);
        }
        for (const FrameProblem& fault : reply.faults) {
            out.Add(says::Fault, fault.text);
        }
        out.Add(says::ByteCount, std::to_string(bytes.size()));
        AddReplyFields(language, out, reply, !distrust.empty());
        // This field has an empty value, so DecodePaneText prints it as a heading on a line of its
        // own between the reply's fields and the frame parser's.
        out.Add(says::ReadAsOne, "");
    } else {
        out.Add(says::ByteCount, std::to_string(bytes.size()));
    }
    AddFrameFields(language, out, bytes, ParseFrame(bytes, language), !distrust.empty());
    return out.Take();
}

// Writes the heading line first, then the reply's parts and request or the request's answer, and
// then every field from DecodeFields, one per line.
std::string DecodePaneText(const LogTimeline& timeline, std::size_t line,
                           const std::function<ByteView(std::size_t)>& bytesAt,
                           TextLanguage language) {
    const auto lineNumber = [language](std::size_t i) {
        return Say(language, says::LineNumber, {std::to_string(i + 1)});
    };
    const LineRecord r = timeline[line];
    const LineDirection direction = r.direction();
    std::string text = Say(language,
                           direction == LineDirection::Sent       ? says::SentOn
                           : direction == LineDirection::Received ? says::ReceivedOn
                                                                  : says::NoticeOn,
                           {timeline.LinkOf(line), DateTimeText(r.wallMs), lineNumber(line)});
    // bytesAt is never called for a notice line; its bytes stay empty.
    const ByteView shown = direction == LineDirection::Notice ? ByteView() : bytesAt(line);
    Bytes bytes(shown.begin(), shown.end());
    std::string distrust;
    if (direction == LineDirection::Received) {
        const ReplyParts parts = timeline.PartsOf(line);
        if (parts.lines.size() > 1) {
            // The reply is read whole: all its pieces, joined in order.
            bytes.clear();
            std::string numbers;
            for (std::size_t part : parts.lines) {
                const ByteView piece = bytesAt(part);
                bytes.insert(bytes.end(), piece.begin(), piece.end());
                numbers += (numbers.empty() ? "" : ", ") + std::to_string(part + 1);
            }
            text += Say(language, says::CameInParts, {std::to_string(parts.lines.size()), numbers});
        }
        // Each part is asked both for the request it answers and for a request whose address it
        // did not match. If several parts have one, the last part's mismatch is the one kept in
        // distrust.
        for (std::size_t part : parts.lines) {
            if (const auto request = timeline.RequestOf(part)) {
                text += Say(language, says::Answers,
                            {lineNumber(*request),
                             DecodeSummary(bytesAt(*request), LineDirection::Sent, language),
                             std::to_string(*timeline.LatencyOf(part))});
            }
            if (const auto asked = timeline.AskedOf(part)) {
                const ParsedFrame request = ParseFrame(bytesAt(*asked));
                // Decodes the joined bytes rather than this one part, so the address quoted is the
                // whole reply's.
                const DecodedReply reply = DecodeReply(bytes);
                distrust = Say(language, says::Distrust,
                               {std::to_string(reply.reply.address), std::to_string(*asked + 1),
                                std::to_string(request.address)});
            }
        }
    } else if (direction == LineDirection::Sent) {
        // A sent line reports the line that answered it and after how long. Failing that, when the
        // record is marked as unanswered, it reports the timeline's timeout in milliseconds;
        // otherwise it says nothing.
        if (const auto reply = timeline.ReplyTo(line)) {
            text += Say(language, says::AnsweredBy,
                        {lineNumber(*reply), std::to_string(*timeline.LatencyOf(*reply))});
        } else if (r.noAnswer()) {
            text +=
                Say(language, says::NoAnswerWithin, {std::to_string(timeline.timeout().count())});
        }
    }
    // A field with an empty value is written as a heading on its own line; every other field is
    // written as "name: value".
    for (const DecodeField& field : DecodeFields(bytes, direction, distrust, language)) {
        text +=
            field.value.empty() ? "\n" + field.name + "\n" : field.name + ": " + field.value + "\n";
    }
    return text;
}

} // namespace parklane
