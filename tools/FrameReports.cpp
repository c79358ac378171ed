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

// Lines of "key: value".
class TextReport {
public:
    void Add(const std::string& key, const std::string& value) {
        text_ += key + ": " + value + "\n";
    }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

std::string Agreement(bool matches, const std::string& expected) {
    return matches ? " (matches)" : " (expected " + expected + ")";
}

std::string CommandText(std::uint8_t command) {
    const std::string name = CommandName(command);
    return std::to_string(command) + " (" + HexByte(command) + (name.empty() ? "" : " " + name) +
           ")";
}

// The members a decoded reply of this command fills.
ReplyMembers MembersOfReply(std::uint8_t command) {
    return {true, command == CmdCardRead, command == CmdWordReply};
}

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

void AddReplyText(TextReport& text, const ControllerReply& r, const ReplyMembers& m) {
    if (m.command) {
        text.Add("command", CommandText(r.command));
        text.Add("address", std::to_string(r.address));
    }
    if (m.card) {
        text.Add("card", CardNumberText(r.card));
        text.Add("value", std::to_string(r.value));
        text.Add("bits01", std::to_string(r.bits01));
        text.Add("bit2", std::to_string(r.bit2));
        text.Add("b20", std::to_string(r.b20));
        text.Add("b21", std::to_string(r.b21));
        text.Add("b22", std::to_string(r.b22));
    }
    if (m.word)
        text.Add("word", std::to_string(r.word));
}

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
    bool address, length, headerCrc, command, body;
    explicit ControllerExtent(std::size_t size)
        : address(size > 6), length(size > 8), headerCrc(size > 10),
          command(size > ControllerHeaderSize), body(size >= ControllerOverhead) {}
};

std::vector<std::string> FaultTexts(const CheckedReply& checked) {
    std::vector<std::string> texts;
    for (const FrameProblem& fault : checked.faults) {
        texts.push_back(fault.text);
    }
    return texts;
}

} // namespace

std::string ReplyText(const CheckedReply& checked) {
    const DecodedReply& decoded = checked.decoded;
    TextReport text;
    for (const FrameProblem& fault : checked.faults) {
        text.Add("fault", fault.text);
    }
    text.Add("result", decoded.decoded() ? "0" : "1");
    if (checked.faulty()) {
        text.Add("command", CommandText(decoded.reply.command));
        return text.Take();
    }
    AddReplyText(text, decoded.reply, decoded.filled);
    if (!decoded.decoded()) {
        text.Add("reason", NoReplyReasonText(decoded.reason));
    }
    return text.Take();
}

std::string ReplyJson(const CheckedReply& checked) {
    const DecodedReply& decoded = checked.decoded;
    Json json;
    if (checked.faulty()) {
        json["faults"] = FaultTexts(checked);
        json["result"] = 0;
        json["command"] = decoded.reply.command;
        return Dump(json);
    }
    json["result"] = decoded.decoded() ? 0 : 1;
    AddReplyJson(json, decoded.reply, decoded.filled);
    if (!decoded.decoded()) {
        json["reason"] = NoReplyReasonText(decoded.reason);
    }
    return Dump(json);
}

std::string ReplySummaryLine(const CheckedReply& checked) {
    const DecodedReply& d = checked.decoded;
    const ControllerReply& r = d.reply;
    if (checked.faulty()) {
        std::string line = std::string("faulty ") +
                           (d.kind == ReplyKind::Card ? "card reply" : "word reply") + ": ";
        for (std::size_t i = 0; i < checked.faults.size(); ++i) {
            line += (i == 0 ? "" : "; ") + checked.faults[i].text;
        }
        return line;
    }
    switch (d.kind) {
    case ReplyKind::Card:
        return "card reply: address=" + std::to_string(r.address) +
               " card=" + CardNumberText(r.card) + " value=" + std::to_string(r.value) +
               " bits01=" + std::to_string(r.bits01) + " bit2=" + std::to_string(r.bit2) +
               " b20=" + std::to_string(r.b20) + " b21=" + std::to_string(r.b21) +
               " b22=" + std::to_string(r.b22);
    case ReplyKind::Word:
        return "word reply: address=" + std::to_string(r.address) +
               " word=" + std::to_string(r.word);
    case ReplyKind::None:
        break;
    }
    return {};
}

std::string ReplyLine(const CheckedReply& checked) {
    return checked.decoded.decoded()
               ? ReplySummaryLine(checked)
               : std::string("no reply: ") + NoReplyReasonText(checked.decoded.reason);
}

std::string ParsedFrameLine(ByteView input, const ParsedFrame& f) {
    std::string line = std::string(FrameKindName(f.kind)) + (f.valid ? ", valid" : ", not valid");
    const ControllerExtent has(input.size());
    if (f.kind == FrameKind::Controller && has.address) {
        line += ", address " + std::to_string(f.address);
    }
    if (f.kind == FrameKind::Controller && has.command) {
        line +=
            ", command " + HexByte(f.command) + (f.commandName.empty() ? "" : " " + f.commandName);
    }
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
    const Json read = Json::parse(jsonLine, nullptr, false);
    if (!read.is_object()) {
        return jsonLine;
    }
    Json json;
    if (!time.empty()) {
        json["time"] = time;
    }
    if (!direction.empty()) {
        json["direction"] = direction;
    }
    for (const auto& [key, value] : read.items()) {
        json[key] = value;
    }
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

std::string ParsedFrameText(ByteView input, const ParsedFrame& f) {
    TextReport text;
    text.Add("kind", FrameKindName(f.kind));
    text.Add("valid", f.valid ? "yes" : "no");
    if (f.kind == FrameKind::Controller) {
        const ControllerExtent has(input.size());
        if (has.address)
            text.Add("address", std::to_string(f.address));
        if (has.length && has.body) {
            text.Add("length", std::to_string(f.lengthField) +
                                   Agreement(f.lengthMatches,
                                             std::to_string(input.size() - ControllerHeaderSize)));
        } else if (has.length) {
            text.Add("length", std::to_string(f.lengthField));
        }
        if (has.headerCrc) {
            text.Add("header-crc",
                     HexNumber(f.headerCrc, 4) +
                         Agreement(f.headerCrcMatches, HexNumber(f.expectedHeaderCrc, 4)));
        }
        if (has.command)
            text.Add("command", CommandText(f.command));
        if (has.body) {
            text.Add("payload", HexBytes(f.payload));
            text.Add("body-crc", HexNumber(f.bodyCrc, 4) +
                                     Agreement(f.bodyCrcMatches, HexNumber(f.expectedBodyCrc, 4)));
        }
    }
    for (std::size_t i = 0; i < f.screenLines.size(); ++i) {
        const ScreenLine& line = f.screenLines[i];
        const std::string key = "line" + std::to_string(i + 1);
        text.Add(key + "-code", HexByte(line.code));
        text.Add(key + "-width-flag",
                 HexByte(line.widthFlag) +
                     Agreement(line.widthFlagMatches, HexByte(ScreenWidthFlag(line.text.size()))));
        text.Add(key + "-text", Printable(line.textUtf8));
        text.Add(key + "-bytes", HexBytes(line.text));
    }
    if (f.voiceBoard)
        text.Add("voice-board", std::to_string(*f.voiceBoard));
    if (f.speech) {
        const SpeechBlock& s = *f.speech;
        text.Add("speech-length",
                 std::to_string(s.lengthField) +
                     Agreement(s.lengthMatches, std::to_string(s.text.size() + 3)));
        text.Add("speech-text", Printable(s.textUtf8));
        text.Add("speech-bytes", HexBytes(s.text));
        text.Add("speech-check",
                 HexByte(s.check) + Agreement(s.checkMatches, HexByte(s.expectedCheck)));
    }
    if (f.voiceCodeForm != VoiceCodeForm::None || !f.voiceCodes.empty()) {
        text.Add("voice-code-form", VoiceCodeFormName(f.voiceCodeForm));
        text.Add("voice-codes", HexBytes(f.voiceCodes));
    }
    if (f.gateArgument)
        text.Add("gate-argument", std::to_string(*f.gateArgument));
    if (f.cardReadArgument)
        text.Add("card-read-argument", std::to_string(*f.cardReadArgument));
    if (f.reply) {
        // The command and the address already have their lines.
        ReplyMembers m = MembersOfReply(f.reply->command);
        m.command = false;
        AddReplyText(text, *f.reply, m);
    }
    for (const FrameProblem& problem : f.problems) {
        text.Add("problem", problem.text);
    }
    return text.Take();
}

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
    if (f.reply) {
        Json reply;
        AddReplyJson(reply, *f.reply, MembersOfReply(f.reply->command));
        json["reply"] = std::move(reply);
    }
    return Dump(json);
}

} // namespace parklane::lanectl
