// Decode summaries and decode-pane fields of log lines.
#include "console/log/LineDecode.h"

#include "protocol/ControllerFrame.h"
#include "protocol/ControllerReply.h"
#include "protocol/HexText.h"
#include "protocol/LaneFrames.h"

namespace parklane {

namespace {

const char* const ScreenBuilders[2][4] = {
    {"BuildOneLineDirectFrame", "BuildTwoLineDirectFrame", "BuildThreeLineDirectFrame",
     "BuildFourLineDirectFrame"},
    {"BuildOneLineControllerFrame", "BuildTwoLineControllerFrame", "BuildThreeLineControllerFrame",
     ""},
};

std::string CrcVerdict(std::uint16_t got, std::uint16_t expected, bool matches) {
    return HexNumber(got, 4) + ", expected " + HexNumber(expected, 4) +
           (matches ? ": good" : ": BAD");
}

std::string Agreement(bool matches, const std::string& expected) {
    return matches ? " (matches)" : " (expected " + expected + ")";
}

std::string KindText(FrameKind kind) {
    switch (kind) {
    case FrameKind::Controller:
        return "controller frame (standard car park)";
    case FrameKind::DirectScreen:
        return "direct screen frame (simple car park)";
    case FrameKind::DirectVoice:
        return "direct voice frame (simple car park)";
    case FrameKind::Unknown:
        break;
    }
    return "not a lane frame";
}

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

std::string ReplyKindText(const DecodedReply& d) {
    return d.kind == ReplyKind::Card ? "card reply" : "word reply";
}

std::string FaultsText(const CheckedReply& checked) {
    std::string text;
    for (const FrameProblem& fault : checked.faults) {
        text += (text.empty() ? "" : "; ") + fault.text;
    }
    return text;
}

std::string ReplySummary(const CheckedReply& checked) {
    const DecodedReply& d = checked.decoded;
    if (checked.faulty()) {
        return "faulty " + ReplyKindText(d) + ": " + FaultsText(checked);
    }
    const std::string from = " from " + std::to_string(d.reply.address);
    if (d.kind == ReplyKind::Card) {
        return "card reply" + from + ": card " + CardNumberText(d.reply.card);
    }
    return "word reply" + from + ": " + std::to_string(d.reply.word);
}

std::string CommandNameOfParsed(const ParsedFrame& f) {
    switch (f.kind) {
    case FrameKind::Controller:
        return f.commandName.empty() ? HexByte(f.command) : f.commandName;
    case FrameKind::DirectScreen:
        return "direct-screen";
    case FrameKind::DirectVoice:
        return "direct-voice";
    case FrameKind::Unknown:
        break;
    }
    return {};
}

std::string FrameSummary(const ParsedFrame& f) {
    switch (f.kind) {
    case FrameKind::Controller: {
        std::string s = "controller " + std::to_string(f.address) + " " +
                        (f.commandName.empty() ? HexByte(f.command) : f.commandName);
        if (!f.screenLines.empty()) {
            s += ": " + ScreenTexts(f);
        } else if (f.speech) {
            s += ": " + f.speech->textUtf8;
        }
        return s + (f.valid ? ", CRCs good" : ", " + f.problems.front().text);
    }
    case FrameKind::DirectScreen:
        return "direct screen: " + ScreenTexts(f) + (f.valid ? "" : ", " + f.problems.front().text);
    case FrameKind::DirectVoice:
        return std::string("direct voice") +
               (f.speech ? " speech: " + f.speech->textUtf8 : " codes: " + HexBytes(f.voiceCodes)) +
               (f.valid ? "" : ", " + f.problems.front().text);
    case FrameKind::Unknown:
        break;
    }
    return f.problems.empty() ? "not a lane frame" : f.problems.front().text;
}

class Fields {
public:
    void Add(std::string name, std::string value) {
        fields_.push_back({std::move(name), std::move(value)});
    }
    std::vector<DecodeField> Take() { return std::move(fields_); }

private:
    std::vector<DecodeField> fields_;
};

void AddReplyFields(Fields& out, const CheckedReply& checked, bool distrusted) {
    const DecodedReply& d = checked.decoded;
    if (!d.decoded()) {
        out.Add("Reply decoder",
                "no reply (result 1): " + std::string(NoReplyReasonText(d.reason)));
        return;
    }
    const std::string stray =
        d.start > 0 ? ", after " + std::to_string(d.start) + " stray bytes" : "";
    if (checked.faulty()) {
        // The decoder reads a reply without checking it: what it read from a corrupted frame is
        // not the controller's answer, so none of it is shown as read.
        out.Add("Reply decoder",
                ReplyKindText(d) + " (result 0)" + stray + ", not read: its frame has a fault");
        return;
    }
    if (distrusted) {
        out.Add("Reply decoder", ReplyKindText(d) + " (result 0)" + stray + ", 未采信: 地址不符");
        return;
    }
    out.Add("Reply decoder", ReplyKindText(d) + " (result 0)" + stray);
    out.Add("Address", std::to_string(d.reply.address));
    if (d.kind == ReplyKind::Card) {
        out.Add("Card", CardNumberText(d.reply.card));
        out.Add("Value", std::to_string(d.reply.value));
        out.Add("Bits 0 and 1", std::to_string(d.reply.bits01));
        out.Add("Bit 2", std::to_string(d.reply.bit2));
        out.Add("Bytes 20, 21, 22", std::to_string(d.reply.b20) + ", " +
                                        std::to_string(d.reply.b21) + ", " +
                                        std::to_string(d.reply.b22));
    } else {
        out.Add("Word", std::to_string(d.reply.word) + " (" + HexNumber(d.reply.word, 4) + ")");
    }
}

void AddFrameFields(Fields& out, ByteView bytes, const ParsedFrame& f, bool distrusted) {
    out.Add("Kind", KindText(f.kind));
    const std::string builder = BuilderOf(f);
    if (!builder.empty()) {
        out.Add("Builder", builder);
    }
    if (f.kind == FrameKind::Controller) {
        const std::size_t size = bytes.size();
        if (size > 6) {
            out.Add("Address", std::to_string(f.address));
        }
        if (size >= ControllerOverhead) {
            out.Add("Length",
                    std::to_string(f.lengthField) +
                        Agreement(f.lengthMatches, std::to_string(size - ControllerHeaderSize)));
        }
        if (size > 10) {
            out.Add("Header CRC", CrcVerdict(f.headerCrc, f.expectedHeaderCrc, f.headerCrcMatches));
        }
        if (size > ControllerHeaderSize) {
            out.Add("Command", HexByte(f.command) + " " +
                                   (f.commandName.empty() ? "(unknown)" : f.commandName));
        }
        if (size >= ControllerOverhead) {
            out.Add("Payload", HexBytes(f.payload));
            out.Add("Body CRC", CrcVerdict(f.bodyCrc, f.expectedBodyCrc, f.bodyCrcMatches));
        }
    }
    for (std::size_t i = 0; i < f.screenLines.size(); ++i) {
        const ScreenLine& line = f.screenLines[i];
        out.Add("Line " + std::to_string(i + 1),
                "code " + HexByte(line.code) + ", width flag " + HexByte(line.widthFlag) +
                    Agreement(line.widthFlagMatches, HexByte(ScreenWidthFlag(line.text.size()))) +
                    ", text \"" + line.textUtf8 + "\" (" + HexBytes(line.text) + ")");
    }
    if (f.voiceBoard) {
        out.Add("Voice board", std::to_string(*f.voiceBoard));
    }
    if (f.speech) {
        const SpeechBlock& s = *f.speech;
        out.Add("Speech", "\"" + s.textUtf8 + "\" (" + HexBytes(s.text) + ")");
        out.Add("Speech length", std::to_string(s.lengthField) +
                                     Agreement(s.lengthMatches, std::to_string(s.text.size() + 3)));
        out.Add("Speech check", HexByte(s.check) + ", expected " + HexByte(s.expectedCheck) +
                                    (s.checkMatches ? ": good" : ": BAD"));
    }
    if (f.voiceCodeForm != VoiceCodeForm::None || !f.voiceCodes.empty()) {
        std::string chars;
        for (std::uint8_t code : f.voiceCodes) {
            chars += CharacterOfVoiceCode(code);
        }
        out.Add("Voice codes", HexBytes(f.voiceCodes) + (chars.empty() ? "" : " (" + chars + ")"));
    }
    if (f.gateArgument) {
        out.Add("Gate-open argument", std::to_string(*f.gateArgument));
    }
    if (f.cardReadArgument) {
        out.Add("Card-read argument", std::to_string(*f.cardReadArgument));
    }
    if (f.reply && f.kind == FrameKind::Controller && f.valid && !distrusted) {
        if (f.reply->command == CmdCardRead) {
            out.Add("Card", CardNumberText(f.reply->card));
        } else {
            out.Add("Word", std::to_string(f.reply->word));
        }
    }
    for (const FrameProblem& problem : f.problems) {
        out.Add("Problem", problem.text);
    }
    if (f.valid) {
        out.Add("Verdict", "every length, CRC and check byte agrees");
    }
}

} // namespace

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

std::string CommandNameOf(ByteView frame) {
    return CommandNameOfParsed(ParseFrame(frame));
}

std::vector<std::string> KnownCommandNames() {
    std::vector<std::string> names = {"direct-screen", "direct-voice", HexByte(0xFF)};
    for (int command = 0; command <= 0xFF; ++command) {
        if (const char* name = CommandName(static_cast<std::uint8_t>(command))) {
            names.emplace_back(name);
        }
    }
    return names;
}

std::string DecodeSummary(ByteView bytes, LineDirection direction) {
    if (direction == LineDirection::Notice) {
        return "notice";
    }
    if (direction == LineDirection::Received) {
        const CheckedReply reply = CheckReply(bytes);
        if (reply.decoded.decoded()) {
            return ReplySummary(reply);
        }
        return "no reply: " + std::string(NoReplyReasonText(reply.decoded.reason));
    }
    return FrameSummary(ParseFrame(bytes));
}

std::string DistrustedReplySummary(ByteView bytes) {
    const DecodedReply d = DecodeReply(bytes);
    if (!d.decoded()) {
        return DecodeSummary(bytes, LineDirection::Received);
    }
    return ReplyKindText(d) + " from " + std::to_string(d.reply.address) + ", 未采信: 地址不符";
}

std::vector<DecodeField> DecodeFields(ByteView bytes, LineDirection direction,
                                      const std::string& distrust) {
    Fields out;
    if (direction == LineDirection::Notice) {
        out.Add("Kind", "notice of the console: nothing was sent");
        return out.Take();
    }
    if (direction == LineDirection::Received) {
        // A reply with a wrong CRC or length says so before anything else.
        const CheckedReply reply = CheckReply(bytes);
        if (!distrust.empty()) {
            out.Add("Fault", distrust);
        }
        for (const FrameProblem& fault : reply.faults) {
            out.Add("Fault", fault.text);
        }
        out.Add("Bytes", std::to_string(bytes.size()));
        AddReplyFields(out, reply, !distrust.empty());
        out.Add("Read as one frame", "");
    } else {
        out.Add("Bytes", std::to_string(bytes.size()));
    }
    AddFrameFields(out, bytes, ParseFrame(bytes), !distrust.empty());
    auto fields = out.Take();
    return fields;
}

namespace {
std::string LineNumber(std::size_t line) {
    return "line " + std::to_string(line + 1);
}
} // namespace

std::string DecodePaneText(const LogTimeline& timeline, std::size_t line,
                           const std::function<ByteView(std::size_t)>& bytesAt) {
    const LineRecord r = timeline[line];
    const LineDirection direction = r.direction();
    std::string text = std::string(direction == LineDirection::Sent       ? "Sent"
                                   : direction == LineDirection::Received ? "Received"
                                                                          : "Notice") +
                       " on " + timeline.LinkOf(line) + " at " + DateTimeText(r.wallMs) + " (" +
                       LineNumber(line) + ")\n";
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
            text += "Came in " + std::to_string(parts.lines.size()) + " parts (lines " + numbers +
                    "), read joined\n";
        }
        for (std::size_t part : parts.lines) {
            if (const auto request = timeline.RequestOf(part)) {
                text += "Answers " + LineNumber(*request) + " (" +
                        DecodeSummary(bytesAt(*request), LineDirection::Sent) + ") after " +
                        std::to_string(*timeline.LatencyOf(part)) + " ms\n";
            }
            if (const auto asked = timeline.AskedOf(part)) {
                const ParsedFrame request = ParseFrame(bytesAt(*asked));
                const DecodedReply reply = DecodeReply(bytes);
                distrust = "地址不符: 应答来自地址 " + std::to_string(reply.reply.address) +
                           "，而第 " + std::to_string(*asked + 1) + " 行询问的是地址 " +
                           std::to_string(request.address) + "，其字段不可信";
            }
        }
    } else if (direction == LineDirection::Sent) {
        if (const auto reply = timeline.ReplyTo(line)) {
            text += "Answered by " + LineNumber(*reply) + " after " +
                    std::to_string(*timeline.LatencyOf(*reply)) + " ms\n";
        } else if (r.noAnswer()) {
            text +=
                "无应答: no answer within " + std::to_string(timeline.timeout().count()) + " ms\n";
        }
    }
    for (const DecodeField& field : DecodeFields(bytes, direction, distrust)) {
        text +=
            field.value.empty() ? "\n" + field.name + "\n" : field.name + ": " + field.value + "\n";
    }
    return text;
}

} // namespace parklane
