// Text and JSON reports of decoded replies and parsed frames.
#include "tools/FrameReports.h"

#include "protocol/ControllerFrame.h"
#include "protocol/HexText.h"
#include "protocol/LaneFrames.h"
#include "tools/Arguments.h"

#include <nlohmann/json.hpp>

namespace parklane::lanectl {

namespace {

using Json = nlohmann::ordered_json;

std::string Dump(const Json& json) {
    // Texts come from FromGbk and are valid UTF-8; replacing keeps a report from ever failing.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// A device text for a text line: control characters shown as \xNN so that they cannot move
// the terminal's cursor.
std::string Printable(const std::string& utf8) {
    // Only bytes below 0x20 and the byte 0x7F are escaped. Bytes from 0x80 up pass through
    // untouched, so the multi-byte sequences of Chinese text stay whole. A line feed, for example,
    // comes out as \x followed by HexByte(0x0A) instead of ending the line.
    std::string s;
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            s += "\\x" + HexByte(u);
        } else {
            s.push_back(c);
        }
    }
    return s;
}

// The reports' texts, English and Chinese side by side. The JSON's keys and names are the same
// in every language; only its sentences (problems, faults, reasons) follow the language.
namespace says {
// Each Wording holds the English text first and the Chinese second. Pick takes one of them by
// language, and Say also puts its arguments, in order, where %1, %2 and so on stand.
constexpr Wording Matches{" (matches)", " (相符)"};
constexpr Wording Expected{" (expected %1)", " (应为 %1)"};
constexpr Wording FaultyCard{"faulty card reply: ", "卡号应答有错: "};
constexpr Wording FaultyWord{"faulty word reply: ", "数值应答有错: "};
constexpr Wording CardLine{"card reply: address=%1 card=%2 value=%3 bits01=%4 bit2=%5 b20=%6 "
                           "b21=%7 b22=%8",
                           "卡号应答: 地址=%1 卡号=%2 数值=%3 bits01=%4 bit2=%5 b20=%6 b21=%7 "
                           "b22=%8"};
constexpr Wording WordLine{"word reply: address=%1 word=%2", "数值应答: 地址=%1 数值=%2"};
constexpr Wording NoReply{"no reply: %1", "没有应答: %1"};
constexpr Wording Valid{", valid", ", 有效"};
constexpr Wording NotValid{", not valid", ", 无效"};
constexpr Wording AddressIs{", address %1", ", 地址 %1"};
constexpr Wording CommandIs{", command %1", ", 命令 %1"};
constexpr Wording Yes{"yes", "是"};
constexpr Wording No{"no", "否"};
constexpr Wording Controller{"controller", "控制器"};
constexpr Wording DirectVoice{"direct-voice", "直连语音"};
constexpr Wording DirectScreen{"direct-screen", "直连屏显"};
constexpr Wording Unknown{"unknown", "未知"};
// Keys of the text reports.
constexpr Wording Kind{"kind", "类型"};
constexpr Wording ValidKey{"valid", "有效"};
constexpr Wording Address{"address", "地址"};
constexpr Wording Length{"length", "长度"};
constexpr Wording HeaderCrc{"header-crc", "帧头校验"};
constexpr Wording Command{"command", "命令"};
constexpr Wording Payload{"payload", "数据"};
constexpr Wording BodyCrc{"body-crc", "数据校验"};
// The %1 here is the screen line's number counted from 1, so the second line's keys read
// line2-code, line2-width-flag and so on.
constexpr Wording LineCode{"line%1-code", "第%1行-代码"};
constexpr Wording LineWidthFlag{"line%1-width-flag", "第%1行-宽度标志"};
constexpr Wording LineText{"line%1-text", "第%1行-文字"};
constexpr Wording LineBytes{"line%1-bytes", "第%1行-字节"};
constexpr Wording VoiceBoard{"voice-board", "语音板"};
constexpr Wording SpeechLength{"speech-length", "语音长度"};
constexpr Wording SpeechText{"speech-text", "语音文字"};
constexpr Wording SpeechBytes{"speech-bytes", "语音字节"};
constexpr Wording SpeechCheck{"speech-check", "语音校验"};
constexpr Wording VoiceCodeForm{"voice-code-form", "语音代码形式"};
constexpr Wording VoiceCodes{"voice-codes", "语音代码"};
constexpr Wording GateArgument{"gate-argument", "开闸参数"};
constexpr Wording CardReadArgument{"card-read-argument", "读卡参数"};
constexpr Wording Problem{"problem", "问题"};
constexpr Wording Fault{"fault", "错误"};
constexpr Wording Result{"result", "结果"};
constexpr Wording Card{"card", "卡号"};
constexpr Wording Value{"value", "数值"};
constexpr Wording Word{"word", "数值"};
constexpr Wording Reason{"reason", "原因"};
} // namespace says

// Lines of "key: value", the keys in the report's language.
class TextReport {
public:
    explicit TextReport(TextLanguage lang) : lang_(lang) {}
    // A Wording key is picked in the report's language. A plain string key, such as bits01, is
    // written the same in every language.
    void Add(const Wording& key, const std::string& value) { Add(Pick(lang_, key), value); }
    void Add(const std::string& key, const std::string& value) {
        text_ += key + ": " + value + "\n";
    }
    // Moves the text out and leaves the report's own text unspecified, so it is called once, at
    // the end.
    std::string Take() { return std::move(text_); }

private:
    TextLanguage lang_;
    std::string text_;
};

// Only the suffix is made here, and the caller writes the value before it. A length field of 12
// that matches shows as "12 (matches)"; one that does not, with 14 expected, shows as "12
// (expected 14)".
std::string Agreement(TextLanguage lang, bool matches, const std::string& expected) {
    return matches ? Pick(lang, says::Matches) : Say(lang, says::Expected, {expected});
}

// The command is written in decimal, then in hex inside brackets, followed by its name when
// CommandNameIn knows one. For example, 208 named gate-open gives "208 (D0 gate-open)". A command
// with no name gets the hex alone inside the brackets.
std::string CommandText(TextLanguage lang, std::uint8_t command) {
    const std::string name = CommandNameIn(lang, command);
    return std::to_string(command) + " (" + HexByte(command) + (name.empty() ? "" : " " + name) +
           ")";
}

// The members a decoded reply of this command fills.
ReplyMembers MembersOfReply(std::uint8_t command) {
    // The first flag is always set, so every reply shows its command and address. The other two
    // flags depend only on the command byte, not on what the frame held.
    return {true, command == CmdCardRead, command == CmdWordReply};
}

// Keys are English in every language, and ordered_json keeps them in the order they are set here,
// with command and address first. The card goes through CardNumberText; the other members stay
// JSON numbers.
void AddReplyJson(Json& json, const ControllerReply& r, const ReplyMembers& m) {
    if (m.command) {
        json["command"] = r.command;
        json["address"] = r.address;
    }
    if (m.card) {
        json["card"] = CardNumberText(r.card);
        json["value"] = r.value;
        json["bits01"] = r.bits01;
        json["bit2"] = r.bit2;
        json["b20"] = r.b20;
        json["b21"] = r.b21;
        json["b22"] = r.b22;
    }
    if (m.word)
        json["word"] = r.word;
}

// This gives the same members as AddReplyJson, in the same order, but as text lines. Command,
// address, card, value and word get keys in the report's language, while bits01, bit2, b20, b21
// and b22 keep one name in every language.
void AddReplyText(TextLanguage lang, TextReport& text, const ControllerReply& r,
                  const ReplyMembers& m) {
    if (m.command) {
        text.Add(says::Command, CommandText(lang, r.command));
        text.Add(says::Address, std::to_string(r.address));
    }
    if (m.card) {
        text.Add(says::Card, CardNumberText(r.card));
        text.Add(says::Value, std::to_string(r.value));
        text.Add("bits01", std::to_string(r.bits01));
        text.Add("bit2", std::to_string(r.bit2));
        text.Add("b20", std::to_string(r.b20));
        text.Add("b21", std::to_string(r.b21));
        text.Add("b22", std::to_string(r.b22));
    }
    if (m.word)
        text.Add(says::Word, std::to_string(r.word));
}

// The switch handles every enumerator. None, and any value outside the enumerators, ends at the
// return below as "none".
const char* VoiceCodeFormName(VoiceCodeForm form) {
    switch (form) {
    case VoiceCodeForm::Codes:
        return "codes";
    case VoiceCodeForm::Codes2:
        return "codes2";
    case VoiceCodeForm::None:
        break;
    }
    return "none";
}

// How far a controller frame of this many bytes could be read: a cut frame shows what it holds.
struct ControllerExtent {
    // Each flag says whether the frame is long enough to hold that field. A 7-byte frame shows its
    // address, a 9-byte frame its length as well, and an 11-byte frame its header CRC too. The
    // command needs more than ControllerHeaderSize bytes, and the body at least
    // ControllerOverhead.
    bool address, length, headerCrc, command, body;
    explicit ControllerExtent(std::size_t size)
        : address(size > 6), length(size > 8), headerCrc(size > 10),
          command(size > ControllerHeaderSize), body(size >= ControllerOverhead) {}
};

// The kind as the text reports name it: FrameKindName in English.
std::string KindText(TextLanguage lang, FrameKind kind) {
    // Unknown, and any value outside the enumerators, gives the Unknown wording. Unlike
    // FrameKindName, these names follow the language.
    switch (kind) {
    case FrameKind::Controller:
        return Pick(lang, says::Controller);
    case FrameKind::DirectVoice:
        return Pick(lang, says::DirectVoice);
    case FrameKind::DirectScreen:
        return Pick(lang, says::DirectScreen);
    case FrameKind::Unknown:
        break;
    }
    return Pick(lang, says::Unknown);
}

// Only the texts of the faults, in their order, are kept; they fill the JSON "faults" array.
std::vector<std::string> FaultTexts(const CheckedReply& checked) {
    std::vector<std::string> texts;
    for (const FrameProblem& fault : checked.faults) {
        texts.push_back(fault.text);
    }
    return texts;
}

} // namespace

// Faults come first, then result, which is 0 when a reply was decoded and 1 when not. A faulty
// frame stops after its command line, so none of its read members is printed. Otherwise the
// members marked in decoded.filled follow, and a reason line closes a block that has no reply.
std::string ReplyText(const CheckedReply& checked, TextLanguage lang) {
    const DecodedReply& decoded = checked.decoded;
    TextReport text(lang);
    for (const FrameProblem& fault : checked.faults) {
        text.Add(says::Fault, fault.text);
    }
    text.Add(says::Result, decoded.decoded() ? "0" : "1");
    if (checked.faulty()) {
        text.Add(says::Command, CommandText(lang, decoded.reply.command));
        return text.Take();
    }
    AddReplyText(lang, text, decoded.reply, decoded.filled);
    if (!decoded.decoded()) {
        text.Add(says::Reason, NoReplyReasonText(decoded.reason, lang));
    }
    return text.Take();
}

std::string ReplyJson(const CheckedReply& checked, TextLanguage lang) {
    const DecodedReply& decoded = checked.decoded;
    Json json;
    // Insertion order is kept, so on a faulty frame "faults" is the first key, and only "result"
    // and "command" follow it.
    if (checked.faulty()) {
        json["faults"] = FaultTexts(checked);
        json["result"] = 0;
        json["command"] = decoded.reply.command;
        return Dump(json);
    }
    json["result"] = decoded.decoded() ? 0 : 1;
    AddReplyJson(json, decoded.reply, decoded.filled);
    if (!decoded.decoded()) {
        json["reason"] = NoReplyReasonText(decoded.reason, lang);
    }
    return Dump(json);
}

std::string ReplySummaryLine(const CheckedReply& checked, TextLanguage lang) {
    const DecodedReply& d = checked.decoded;
    const ControllerReply& r = d.reply;
    // The prefix uses the card wording only for a card reply; a word reply and a block of no kind
    // both get the word wording. The faults follow, joined by "; ": two faults a and b give
    // "faulty card reply: a; b".
    if (checked.faulty()) {
        std::string line =
            Pick(lang, d.kind == ReplyKind::Card ? says::FaultyCard : says::FaultyWord);
        for (std::size_t i = 0; i < checked.faults.size(); ++i) {
            line += (i == 0 ? "" : "; ") + checked.faults[i].text;
        }
        return line;
    }
    // A card reply fills all eight places of CardLine in order, and a word reply fills the two
    // places of WordLine. ReplyKind::None and any other value give an empty text.
    switch (d.kind) {
    case ReplyKind::Card:
        return Say(lang, says::CardLine,
                   {std::to_string(r.address), CardNumberText(r.card), std::to_string(r.value),
                    std::to_string(r.bits01), std::to_string(r.bit2), std::to_string(r.b20),
                    std::to_string(r.b21), std::to_string(r.b22)});
    case ReplyKind::Word:
        return Say(lang, says::WordLine, {std::to_string(r.address), std::to_string(r.word)});
    case ReplyKind::None:
        break;
    }
    return {};
}

std::string ReplyLine(const CheckedReply& checked, TextLanguage lang) {
    // A decoded reply gives its summary line. Otherwise the line is "no reply: " followed by the
    // reason in the chosen language.
    return checked.decoded.decoded()
               ? ReplySummaryLine(checked, lang)
               : Say(lang, says::NoReply, {NoReplyReasonText(checked.decoded.reason, lang)});
}

std::string ParsedFrameLine(ByteView input, const ParsedFrame& f, TextLanguage lang) {
    std::string line = KindText(lang, f.kind) + Pick(lang, f.valid ? says::Valid : says::NotValid);
    // The extent is taken from the input's size, so a cut frame names only what it reached. It
    // shows the address once more than 6 bytes came, and the command once more than
    // ControllerHeaderSize bytes did. Frames of other kinds show neither.
    const ControllerExtent has(input.size());
    if (f.kind == FrameKind::Controller && has.address) {
        line += Say(lang, says::AddressIs, {std::to_string(f.address)});
    }
    if (f.kind == FrameKind::Controller && has.command) {
        const std::string name = CommandNameIn(lang, f.command);
        line += Say(lang, says::CommandIs, {HexByte(f.command) + (name.empty() ? "" : " " + name)});
    }
    // Problems follow a colon, joined by "; ", with control characters escaped. For example:
    // "controller, not valid, address 1: p; q".
    for (std::size_t i = 0; i < f.problems.size(); ++i) {
        line += (i == 0 ? ": " : "; ") + Printable(f.problems[i].text);
    }
    return line;
}

std::string ErrorJson(const std::string& message) {
    Json json;
    json["error"] = message;
    return Dump(json);
}

std::string WithLinePlace(const std::string& jsonLine, const std::string& time,
                          const std::string& direction) {
    if (time.empty() && direction.empty()) {
        return jsonLine;
    }
    // Parsing with no callback and with exceptions off gives a discarded value on bad input, and
    // that value is not an object. So text that is not JSON, and JSON that is not an object, both
    // come back unchanged.
    const Json read = Json::parse(jsonLine, nullptr, false);
    if (!read.is_object()) {
        return jsonLine;
    }
    Json json;
    // Time and direction are set first, so they lead the output. If the line has its own time or
    // direction, that value replaces the one set here but keeps the first place.
    if (!time.empty()) {
        json["time"] = time;
    }
    if (!direction.empty()) {
        json["direction"] = direction;
    }
    for (const auto& [key, value] : read.items()) {
        json[key] = value;
    }
    // The line is written again by Dump, so it ends in a newline even when the input line did not.
    return Dump(json);
}

std::string NoticeJson(const std::string& text) {
    Json json;
    json["notice"] = text;
    return Dump(json);
}

std::string EventJson(const std::string& text) {
    Json json;
    json["event"] = text;
    return Dump(json);
}

// Kind and validity lead. The controller fields follow only for a controller frame, and only as
// far as ControllerExtent says the input reached.
std::string ParsedFrameText(ByteView input, const ParsedFrame& f, TextLanguage lang) {
    TextReport text(lang);
    text.Add(says::Kind, KindText(lang, f.kind));
    text.Add(says::ValidKey, Pick(lang, f.valid ? says::Yes : says::No));
    if (f.kind == FrameKind::Controller) {
        const ControllerExtent has(input.size());
        if (has.address)
            text.Add(says::Address, std::to_string(f.address));
        // The length is checked only once the whole body arrived. The expected value is the
        // input's size less ControllerHeaderSize. A cut frame shows its length field bare, with no
        // verdict.
        if (has.length && has.body) {
            text.Add(says::Length,
                     std::to_string(f.lengthField) +
                         Agreement(lang, f.lengthMatches,
                                   std::to_string(input.size() - ControllerHeaderSize)));
        } else if (has.length) {
            text.Add(says::Length, std::to_string(f.lengthField));
        }
        if (has.headerCrc) {
            // CRCs are printed as four hex digits. The expected CRC appears only when it differs
            // from the one read.
            text.Add(says::HeaderCrc,
                     HexNumber(f.headerCrc, 4) +
                         Agreement(lang, f.headerCrcMatches, HexNumber(f.expectedHeaderCrc, 4)));
        }
        if (has.command)
            text.Add(says::Command, CommandText(lang, f.command));
        if (has.body) {
            text.Add(says::Payload, HexBytes(f.payload));
            text.Add(says::BodyCrc,
                     HexNumber(f.bodyCrc, 4) +
                         Agreement(lang, f.bodyCrcMatches, HexNumber(f.expectedBodyCrc, 4)));
        }
    }
    // The expected width flag comes from ScreenWidthFlag of the line's raw byte count, not of its
    // UTF-8 text, whose length may differ.
    for (std::size_t i = 0; i < f.screenLines.size(); ++i) {
        const ScreenLine& line = f.screenLines[i];
        const std::string number = std::to_string(i + 1);
        text.Add(Say(lang, says::LineCode, {number}), HexByte(line.code));
        text.Add(Say(lang, says::LineWidthFlag, {number}),
                 HexByte(line.widthFlag) + Agreement(lang, line.widthFlagMatches,
                                                     HexByte(ScreenWidthFlag(line.text.size()))));
        text.Add(Say(lang, says::LineText, {number}), Printable(line.textUtf8));
        text.Add(Say(lang, says::LineBytes, {number}), HexBytes(line.text));
    }
    if (f.voiceBoard)
        text.Add(says::VoiceBoard, std::to_string(*f.voiceBoard));
    if (f.speech) {
        const SpeechBlock& s = *f.speech;
        // The expected speech length is the text's byte count plus 3, so a text of 10 bytes
        // expects a length field of 13.
        text.Add(says::SpeechLength,
                 std::to_string(s.lengthField) +
                     Agreement(lang, s.lengthMatches, std::to_string(s.text.size() + 3)));
        text.Add(says::SpeechText, Printable(s.textUtf8));
        text.Add(says::SpeechBytes, HexBytes(s.text));
        text.Add(says::SpeechCheck,
                 HexByte(s.check) + Agreement(lang, s.checkMatches, HexByte(s.expectedCheck)));
    }
    // The voice codes are shown whenever a form was found or codes are present. Codes with no form
    // therefore still show, under "none".
    if (f.voiceCodeForm != VoiceCodeForm::None || !f.voiceCodes.empty()) {
        text.Add(says::VoiceCodeForm, VoiceCodeFormName(f.voiceCodeForm));
        text.Add(says::VoiceCodes, HexBytes(f.voiceCodes));
    }
    if (f.gateArgument)
        text.Add(says::GateArgument, std::to_string(*f.gateArgument));
    if (f.cardReadArgument)
        text.Add(says::CardReadArgument, std::to_string(*f.cardReadArgument));
    if (f.reply) {
        // The command and the address already have their lines.
        ReplyMembers m = MembersOfReply(f.reply->command);
        m.command = false;
        AddReplyText(lang, text, *f.reply, m);
    }
    // Problems come last, one per line, after every field.
    for (const FrameProblem& problem : f.problems) {
        text.Add(says::Problem, problem.text);
    }
    return text.Take();
}

// The keys and the kind name are English, and there is no language parameter. "problems" is
// written every time. Controller fields follow the same extent rules as the text report, except
// that lengthField appears once the length was reached, and lengthMatches only with the whole
// body.
std::string ParsedFrameJson(ByteView input, const ParsedFrame& f) {
    Json json;
    json["kind"] = FrameKindName(f.kind);
    json["valid"] = f.valid;
    json["problems"] = ProblemTexts(f);
    if (f.kind == FrameKind::Controller) {
        const ControllerExtent has(input.size());
        if (has.address)
            json["address"] = f.address;
        if (has.length)
            json["lengthField"] = f.lengthField;
        if (has.length && has.body)
            json["lengthMatches"] = f.lengthMatches;
        if (has.headerCrc) {
            // CRCs and the command are JSON numbers here, not hex text. Only the payload and the
            // byte fields are hex strings.
            json["headerCrc"] = f.headerCrc;
            json["expectedHeaderCrc"] = f.expectedHeaderCrc;
            json["headerCrcMatches"] = f.headerCrcMatches;
        }
        if (has.command) {
            json["command"] = f.command;
            json["commandName"] = f.commandName;
        }
        if (has.body) {
            json["bodyCrc"] = f.bodyCrc;
            json["expectedBodyCrc"] = f.expectedBodyCrc;
            json["bodyCrcMatches"] = f.bodyCrcMatches;
            json["payload"] = HexBytes(f.payload);
        }
    }
    if (!f.screenLines.empty()) {
        Json lines = Json::array();
        for (const ScreenLine& line : f.screenLines) {
            Json l;
            l["code"] = line.code;
            l["widthFlag"] = line.widthFlag;
            l["widthFlagMatches"] = line.widthFlagMatches;
            l["text"] = line.textUtf8;
            l["bytes"] = HexBytes(line.text);
            lines.push_back(std::move(l));
        }
        json["lines"] = std::move(lines);
    }
    if (f.voiceBoard)
        json["voiceBoard"] = *f.voiceBoard;
    if (f.speech) {
        const SpeechBlock& s = *f.speech;
        Json speech;
        speech["lengthField"] = s.lengthField;
        speech["lengthMatches"] = s.lengthMatches;
        speech["text"] = s.textUtf8;
        speech["bytes"] = HexBytes(s.text);
        speech["check"] = s.check;
        speech["expectedCheck"] = s.expectedCheck;
        speech["checkMatches"] = s.checkMatches;
        json["speech"] = std::move(speech);
    }
    if (f.voiceCodeForm != VoiceCodeForm::None || !f.voiceCodes.empty()) {
        json["voiceCodeForm"] = VoiceCodeFormName(f.voiceCodeForm);
        json["voiceCodes"] = HexBytes(f.voiceCodes);
    }
    if (f.gateArgument)
        json["gateArgument"] = *f.gateArgument;
    if (f.cardReadArgument)
        json["cardReadArgument"] = *f.cardReadArgument;
    // Unlike the text report, the reply object keeps its command and address, because it is
    // written as a separate object.
    if (f.reply) {
        Json reply;
        AddReplyJson(reply, *f.reply, MembersOfReply(f.reply->command));
        json["reply"] = std::move(reply);
    }
    return Dump(json);
}

} // namespace parklane::lanectl
