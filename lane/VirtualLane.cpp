// The lane controller, the direct-frame screens and voice board, the gate and the card reader.
#include "lane/VirtualLane.h"

#include "protocol/ControllerFrame.h"
#include "protocol/FrameParser.h"
#include "protocol/HexText.h"
#include "protocol/LaneFrames.h"
#include "protocol/LogLines.h"

#include <algorithm>

namespace parklane {

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Problems(const ParsedFrame& f, const char* fallback) {
    if (f.problems.empty()) {
        return fallback;
    }
    std::string text;
    for (const FrameProblem& p : f.problems) {
        if (!text.empty()) {
            text += "; ";
        }
        text += p.text;
    }
    return text;
}

LaneResult Ignored(const std::string& why) {
    return {"frame ignored: " + why, {}, false};
}

// The voice codes read through the plate table. The 0xF2 form pads with a byte that is no
// code, so its trailing pad is silence; in the 0x00 form a 0x00 is the code of "0" and is read.
std::string SpokenCodes(const Bytes& codes, VoiceCodeForm form) {
    std::size_t end = codes.size();
    if (form == VoiceCodeForm::Codes2) {
        while (end > 0 && codes[end - 1] == VoiceCode2Pad) {
            --end;
        }
    }
    std::string text;
    for (std::size_t i = 0; i < end; ++i) {
        const std::string character = CharacterOfVoiceCode(codes[i]);
        if (character.empty()) {
            text += '[';
            text += std::to_string(codes[i]);
            text += ']';
        } else {
            text += character;
        }
    }
    return text;
}

} // namespace

Bytes BuildCardReplyFrame(std::uint8_t address, const Card& card) {
    Bytes payload;
    for (int i = 0; i < 5; ++i) {
        payload.push_back(static_cast<std::uint8_t>(card.id >> (8 * i)));
    }
    payload.push_back(static_cast<std::uint8_t>(card.value >> 8));
    payload.push_back(static_cast<std::uint8_t>(card.value & 0xFF));
    payload.push_back(static_cast<std::uint8_t>((card.bits01 & 0x03) | (card.bit2 ? 0x04 : 0x00)));
    payload.push_back(card.b20);
    payload.push_back(card.b21);
    payload.push_back(card.b22);
    payload.insert(payload.end(), 3, 0x00); // offsets 23..25: nothing the readers look at
    return BuildControllerFrame(address, CmdCardRead, payload);
}

Bytes BuildWordReplyFrame(std::uint8_t address, std::uint16_t value) {
    const std::uint8_t payload[] = {static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value & 0xFF)};
    return BuildControllerFrame(address, CmdWordReply, payload);
}

VirtualLane::VirtualLane(std::uint8_t controllerAddress) : address_(controllerAddress) {}

void VirtualLane::SetVoiceBoard(std::optional<std::uint8_t> board) {
    voiceBoard_ = board;
}

std::string VirtualLane::Record(std::string event) {
    model_.lastEvent = event;
    ++model_.revision;
    return event;
}

LaneResult VirtualLane::Receive(ByteView frame) {
    LaneResult result;
    if (frame.empty()) {
        result = Ignored("no bytes");
    } else {
        const ParsedFrame f = ParseFrame(frame);
        switch (f.kind) {
        case FrameKind::Controller:
            result = ReceiveController(f);
            break;
        case FrameKind::DirectScreen:
            result = f.valid ? ShowScreen(f) : Ignored(Problems(f, "not a screen frame"));
            break;
        case FrameKind::DirectVoice:
            result = f.valid ? Announce(f) : Ignored(Problems(f, "not a voice frame"));
            break;
        case FrameKind::Unknown:
            result = Ignored(Problems(f, "not a lane frame"));
            break;
        }
    }
    Record(result.event);
    return result;
}

LaneResult VirtualLane::ReceiveController(const ParsedFrame& f) {
    // The address byte is only to be trusted once the header CRC agrees, so the frame's own
    // faults are reported first.
    if (!f.valid) {
        return Ignored(Problems(f, "not a valid controller frame"));
    }
    if (f.address != address_) {
        return Ignored("addressed to controller " + std::to_string(f.address) +
                       ", this lane's controller is " + std::to_string(address_));
    }
    switch (f.command) {
    case CmdScreenText:
        return ShowScreen(f);
    case CmdVoice:
        return Announce(f);
    case CmdGateOpen:
        model_.gateOpen = true;
        model_.gateArgument = f.gateArgument;
        return {
            "gate opened (argument " + std::to_string(f.gateArgument.value_or(0)) + ")", {}, true};
    case CmdGateClose:
        model_.gateOpen = false;
        return {"gate closed", {}, true};
    case CmdCardRead:
        return ReadCard(f);
    case CmdWordReply:
        return Ignored("a word reply (0xE3) is the controller's own answer");
    default:
        return Ignored("command 0x" + HexByte(f.command) + " is not one this controller knows");
    }
}

LaneResult VirtualLane::ShowScreen(const ParsedFrame& f) {
    if (f.screenLines.empty()) {
        return Ignored("no screen line in the frame");
    }
    if (f.screenLines.size() == 1) {
        const ScreenLine& line = f.screenLines.front();
        model_.screens[line.code] = line.textUtf8;
        return {"screen " + std::to_string(line.code) + ": " + Quoted(line.textUtf8), {}, true};
    }
    // Two or more blocks: each code is a line number of the multi-line screen.
    std::array<std::string, MultiLineScreenLines> lines;
    std::string shown;
    std::string skipped;
    int count = 0;
    for (const ScreenLine& line : f.screenLines) {
        if (line.code >= 1 && line.code <= MultiLineScreenLines) {
            lines[line.code - 1] = line.textUtf8;
            count = std::max(count, static_cast<int>(line.code));
            shown += (shown.empty() ? "" : ", ") + std::to_string(line.code) + " " +
                     Quoted(line.textUtf8);
        } else {
            skipped += (skipped.empty() ? "" : ", ") + std::to_string(line.code);
        }
    }
    if (count == 0) {
        return Ignored("line numbers " + skipped +
                       " are not lines of the multi-line screen (1 to " +
                       std::to_string(MultiLineScreenLines) + ")");
    }
    model_.multiLine = lines;
    model_.multiLineCount = count;
    std::string event = "screen lines: " + shown;
    if (!skipped.empty()) {
        event += " (line numbers " + skipped + " skipped: the screen has lines 1 to " +
                 std::to_string(MultiLineScreenLines) + ")";
    }
    return {event, {}, true};
}

LaneResult VirtualLane::Announce(const ParsedFrame& f) {
    if (voiceBoard_ && f.voiceBoard && *f.voiceBoard != *voiceBoard_) {
        return Ignored("voice board " + std::to_string(*f.voiceBoard) +
                       " is not on this lane (board " + std::to_string(*voiceBoard_) + " is)");
    }
    Announcement a;
    a.board = f.voiceBoard;
    std::string detail;
    if (f.speech) {
        a.kind = AnnouncementKind::Speech;
        a.text = f.speech->textUtf8;
    } else {
        a.kind = AnnouncementKind::VoiceCodes;
        a.codes = f.voiceCodes;
        a.text = SpokenCodes(f.voiceCodes, f.voiceCodeForm);
        detail = " (voice codes" + HexLogLine(f.voiceCodes) + ")";
    }
    std::string event = "announcement";
    if (a.board) {
        event += " on board " + std::to_string(*a.board);
    }
    event += ": " + Quoted(a.text) + detail;
    model_.announcement = std::move(a);
    ++model_.announcements;
    return {event, {}, true};
}

LaneResult VirtualLane::ReadCard(const ParsedFrame& f) {
    if (!f.cardReadArgument) {
        return Ignored("a card reply (0xA2 of 28 bytes) is the controller's own answer");
    }
    const std::string head = "card read (argument " + std::to_string(*f.cardReadArgument) + "): ";
    if (model_.card) {
        return {head + "card reply sent, card " + CardNumberText(model_.card->id),
                BuildCardReplyFrame(address_, *model_.card), true};
    }
    return {head + "no card at the reader, word reply sent",
            BuildWordReplyFrame(address_, NoCardWord), true};
}

std::string VirtualLane::OpenGate(const std::string& why) {
    model_.gateOpen = true;
    return Record("gate opened (" + why + ")");
}

std::string VirtualLane::CloseGate(const std::string& why) {
    model_.gateOpen = false;
    return Record("gate closed (" + why + ")");
}

std::string VirtualLane::PresentCard(const Card& card) {
    Card held = card;
    held.id &= MaxCardId;
    held.bits01 &= 0x03;
    model_.card = held;
    return Record("card " + CardNumberText(held.id) + " at the reader");
}

std::string VirtualLane::RemoveCard() {
    if (!model_.card) {
        return Record("no card at the reader");
    }
    const std::uint64_t id = model_.card->id;
    model_.card.reset();
    return Record("card " + CardNumberText(id) + " taken from the reader");
}

} // namespace parklane
