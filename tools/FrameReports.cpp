// Text and JSON reports of decoded replies and parsed frames.
#include "FrameReports.h"

#include "Arguments.h"
#include "ControllerFrame.h"
#include "LaneFrames.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <limits>

namespace parklane::lanectl {

namespace {

using Json = nlohmann::ordered_json;

std::string Hex(std::uint64_t value, int digits) {
    char s[24];
    std::snprintf(s, sizeof s, "%0*llX", digits, static_cast<unsigned long long>(value));
    return s;
}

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
            s += "\\x" + Hex(u, 2);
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
    return std::to_string(command) + " (" + Hex(command, 2) + (name.empty() ? "" : " " + name) +
           ")";
}

ReplyMembers MembersOfReply(std::uint8_t command) {
    ReplyMembers m;
    m.command = m.address = true;
    m.card = command == CmdCardRead;
    m.word = command == CmdWordReply;
    return m;
}

void AddReplyJson(Json& json, const ControllerReply& r, const ReplyMembers& m) {
    if (m.command)
        json["command"] = r.command;
    if (m.address)
        json["address"] = r.address;
    if (m.card) {
        json["card"] = Hex(r.card, 10);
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
    if (m.command)
        text.Add("command", CommandText(r.command));
    if (m.address)
        text.Add("address", std::to_string(r.address));
    if (m.card) {
        text.Add("card", Hex(r.card, 10));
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

} // namespace

DecodeOutcome DecodeReply(ByteView block) {
    ControllerReply low;
    ControllerReply high;
    high.command = high.b20 = high.b21 = high.b22 = high.bits01 = high.bit2 = 0xFF;
    high.address = high.value = high.word = 0xFFFF;
    // Larger than any 40-bit card number, so a filled card always differs from it.
    high.card = std::numeric_limits<std::uint64_t>::max();
    DecodeOutcome outcome;
    outcome.result = DecodeControllerReply(block, low);
    DecodeControllerReply(block, high);
    outcome.reply = low;
    outcome.filled.command = low.command == high.command;
    outcome.filled.address = low.address == high.address;
    outcome.filled.card = low.card == high.card;
    outcome.filled.word = low.word == high.word;
    return outcome;
}

std::string ReplyText(const DecodeOutcome& outcome) {
    TextReport text;
    text.Add("result", std::to_string(outcome.result));
    AddReplyText(text, outcome.reply, outcome.filled);
    return text.Take();
}

std::string ReplyJson(const DecodeOutcome& outcome) {
    Json json;
    json["result"] = outcome.result;
    AddReplyJson(json, outcome.reply, outcome.filled);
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
            text.Add("header-crc", Hex(f.headerCrc, 4) +
                                       Agreement(f.headerCrcMatches, Hex(f.expectedHeaderCrc, 4)));
        }
        if (has.command)
            text.Add("command", CommandText(f.command));
        if (has.body) {
            text.Add("payload", FormatHex(f.payload));
            text.Add("body-crc",
                     Hex(f.bodyCrc, 4) + Agreement(f.bodyCrcMatches, Hex(f.expectedBodyCrc, 4)));
        }
    }
    for (std::size_t i = 0; i < f.screenLines.size(); ++i) {
        const ScreenLine& line = f.screenLines[i];
        const std::string key = "line" + std::to_string(i + 1);
        text.Add(key + "-code", Hex(line.code, 2));
        text.Add(key + "-width-flag",
                 Hex(line.widthFlag, 2) +
                     Agreement(line.widthFlagMatches, Hex(ScreenWidthFlag(line.text.size()), 2)));
        text.Add(key + "-text", Printable(line.textUtf8));
        text.Add(key + "-bytes", FormatHex(line.text));
    }
    if (f.voiceBoard)
        text.Add("voice-board", std::to_string(*f.voiceBoard));
    if (f.speech) {
        const SpeechBlock& s = *f.speech;
        text.Add("speech-length",
                 std::to_string(s.lengthField) +
                     Agreement(s.lengthMatches, std::to_string(s.text.size() + 3)));
        text.Add("speech-text", Printable(s.textUtf8));
        text.Add("speech-bytes", FormatHex(s.text));
        text.Add("speech-check",
                 Hex(s.check, 2) + Agreement(s.checkMatches, Hex(s.expectedCheck, 2)));
    }
    if (f.voiceCodeForm != VoiceCodeForm::None || !f.voiceCodes.empty()) {
        text.Add("voice-code-form", VoiceCodeFormName(f.voiceCodeForm));
        text.Add("voice-codes", FormatHex(f.voiceCodes));
    }
    if (f.gateArgument)
        text.Add("gate-argument", std::to_string(*f.gateArgument));
    if (f.cardReadArgument)
        text.Add("card-read-argument", std::to_string(*f.cardReadArgument));
    if (f.reply) {
        // The command and the address already have their lines.
        ReplyMembers m = MembersOfReply(f.reply->command);
        m.command = m.address = false;
        AddReplyText(text, *f.reply, m);
    }
    for (const std::string& problem : f.problems) {
        text.Add("problem", problem);
    }
    return text.Take();
}

std::string ParsedFrameJson(ByteView input, const ParsedFrame& f) {
    Json json;
    json["kind"] = FrameKindName(f.kind);
    json["valid"] = f.valid;
    json["problems"] = f.problems;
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
            json["payload"] = FormatHex(f.payload);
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
            l["bytes"] = FormatHex(line.text);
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
        speech["bytes"] = FormatHex(s.text);
        speech["check"] = s.check;
        speech["expectedCheck"] = s.expectedCheck;
        speech["checkMatches"] = s.checkMatches;
        json["speech"] = std::move(speech);
    }
    if (f.voiceCodeForm != VoiceCodeForm::None || !f.voiceCodes.empty()) {
        json["voiceCodeForm"] = VoiceCodeFormName(f.voiceCodeForm);
        json["voiceCodes"] = FormatHex(f.voiceCodes);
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
