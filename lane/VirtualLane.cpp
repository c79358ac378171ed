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

// The voice codes read through the plate table. The 0xF2 form pads with a byte that is no
// code, so its trailing pad is silence; in the 0x00 form a 0x00 is the code of "0" and is read.
std::string SpokenCodes(const Bytes& codes, VoiceCodeForm form) {
    // In the 0xF2 form only a run of pad bytes at the very end is cut; a pad byte in the middle
    // goes to the table like any other code.
    std::size_t end = codes.size();
    if (form == VoiceCodeForm::Codes2) {
        while (end > 0 && codes[end - 1] == VoiceCode2Pad) {
            --end;
        }
    }
    std::string text;
    for (std::size_t i = 0; i < end; ++i) {
        const std::string character = CharacterOfVoiceCode(codes[i]);
        // A code the plate table has no character for is shown as its decimal value in brackets,
        // so code 200 becomes "[200]" and the announcement still shows that something was sent.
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
    // Five bytes of the identifier, least significant first: id 0x0102030405 gives 05 04 03 02 01,
    // and any bits above the fortieth are dropped.
    for (int i = 0; i < 5; ++i) {
        payload.push_back(static_cast<std::uint8_t>(card.id >> (8 * i)));
    }
    payload.push_back(static_cast<std::uint8_t>(card.value >> 8));
    payload.push_back(static_cast<std::uint8_t>(card.value & 0xFF));
    // Status byte: the two low bits come from bits01 and bit 2 from bit2, so bits 3 to 7 are
    // always zero.
    payload.push_back(static_cast<std::uint8_t>((card.bits01 & 0x03) | (card.bit2 ? 0x04 : 0x00)));
    payload.push_back(card.b20);
    payload.push_back(card.b21);
    payload.push_back(card.b22);
    payload.insert(payload.end(), 3, 0x00); // offsets 23..25: nothing the readers look at
    // The payload is 14 bytes, which the header comment places at offsets 12..25 of the 28-byte
    // frame; the wrapper adds the bytes before it and the body CRC after.
    return BuildControllerFrame(address, CmdCardRead, payload);
}

Bytes BuildWordReplyFrame(std::uint8_t address, std::uint16_t value) {
    // High byte first: 0x1234 goes out as 12 34, and NoCardWord as 00 00.
    const std::uint8_t payload[] = {static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value & 0xFF)};
    return BuildControllerFrame(address, CmdWordReply, payload);
}

VirtualLane::VirtualLane(std::uint8_t controllerAddress) : address_(controllerAddress) {}

void VirtualLane::SetVoiceBoard(std::optional<std::uint8_t> board) {
    voiceBoard_ = board;
}

// Every event line passes through here, acted on or ignored, so revision rises on each one and a
// watcher can tell the same line repeated from nothing happening.
std::string VirtualLane::Record(std::string event) {
    model_.lastEvent = event;
    ++model_.revision;
    return event;
}

LaneResult VirtualLane::Ignored(const std::string& why) const {
    // An ignored frame never carries reply bytes, and acted stays false.
    return {FillWords(words_.frameIgnored, {why}), {}, false};
}

// The fallback is used only when the parser listed no problem. Otherwise each problem is told in
// this table's words for its kind, else in the parser's own sentence, joined by problemSeparator.
std::string VirtualLane::Problems(const ParsedFrame& f, const std::string& fallback) const {
    if (f.problems.empty()) {
        return fallback;
    }
    std::string text;
    for (const FrameProblem& p : f.problems) {
        if (!text.empty()) {
            text += words_.problemSeparator;
        }
        const auto own = words_.problems.find(p.kind);
        text += own != words_.problems.end() ? own->second : p.text;
    }
    return text;
}

LaneResult VirtualLane::Receive(ByteView frame) {
    LaneResult result;
    // An empty chunk is refused before the parser sees it.
    if (frame.empty()) {
        result = Ignored(words_.noBytes);
    } else {
        const ParsedFrame f = ParseFrame(frame);
        switch (f.kind) {
        case FrameKind::Controller:
            result = ReceiveController(f);
            break;
        case FrameKind::DirectScreen:
            // Direct screen and voice frames are not checked against the controller address: only
            // their validity decides.
            result = f.valid ? ShowScreen(f) : Ignored(Problems(f, words_.notScreenFrame));
            break;
        case FrameKind::DirectVoice:
            result = f.valid ? Announce(f) : Ignored(Problems(f, words_.notVoiceFrame));
            break;
        case FrameKind::Unknown:
            result = Ignored(Problems(f, words_.notLaneFrame));
            break;
        }
    }
    // The event is recorded once here for every frame, so the handlers below only change the model
    // and return their line.
    Record(result.event);
    return result;
}

LaneResult VirtualLane::ReceiveController(const ParsedFrame& f) {
    // The address byte is only to be trusted once the header CRC agrees, so the frame's own
    // faults are reported first.
    if (!f.valid) {
        return Ignored(Problems(f, words_.notControllerFrame));
    }
    // For example, a valid frame for address 2 on a lane at address 1 is ignored with both numbers
    // in the line.
    if (f.address != address_) {
        return Ignored(FillWords(words_.otherController,
                                 {std::to_string(f.address), std::to_string(address_)}));
    }
    switch (f.command) {
    case CmdScreenText:
        return ShowScreen(f);
    case CmdVoice:
        return Announce(f);
    case CmdGateOpen:
        // The gate argument is stored as parsed, even when absent; the event line shows 0 when the
        // frame carried none.
        model_.gateOpen = true;
        model_.gateArgument = f.gateArgument;
        return {FillWords(words_.gateOpenedArgument, {std::to_string(f.gateArgument.value_or(0))}),
                {},
                true};
    case CmdGateClose:
        model_.gateOpen = false;
        return {words_.gateClosed, {}, true};
    case CmdCardRead:
        return ReadCard(f);
    case CmdWordReply:
        // A word reply only ever travels from the controller, so one arriving here is ignored.
        return Ignored(words_.wordReplyIsAnswer);
    default:
        return Ignored(FillWords(words_.unknownCommand, {HexByte(f.command)}));
    }
}

LaneResult VirtualLane::ShowScreen(const ParsedFrame& f) {
    if (f.screenLines.empty()) {
        return Ignored(words_.noScreenLine);
    }
    // A single block sets the screen its code names; screens is keyed by code, so a later text for
    // the same code replaces the earlier one.
    if (f.screenLines.size() == 1) {
        const ScreenLine& line = f.screenLines.front();
        model_.screens[line.code] = line.textUtf8;
        return {FillWords(words_.screenText, {std::to_string(line.code), line.textUtf8}), {}, true};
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
            shown += (shown.empty() ? "" : words_.listSeparator) +
                     FillWords(words_.screenLine, {std::to_string(line.code), line.textUtf8});
        } else {
            skipped += (skipped.empty() ? "" : words_.listSeparator) + std::to_string(line.code);
        }
    }
    // When no block had a usable line number the model is left as it was.
    if (count == 0) {
        return Ignored(
            FillWords(words_.noMultiLineLine, {skipped, std::to_string(MultiLineScreenLines)}));
    }
    // The whole multi-line screen is replaced, so a line this frame did not send becomes empty.
    model_.multiLine = lines;
    model_.multiLineCount = count;
    std::string event = FillWords(words_.screenLines, {shown});
    if (!skipped.empty()) {
        event += FillWords(words_.linesSkipped, {skipped, std::to_string(MultiLineScreenLines)});
    }
    return {event, {}, true};
}

LaneResult VirtualLane::Announce(const ParsedFrame& f) {
    // The filter applies only when both this lane and the frame name a board; a frame that names
    // none is announced whatever board is set.
    if (voiceBoard_ && f.voiceBoard && *f.voiceBoard != *voiceBoard_) {
        return Ignored(FillWords(words_.otherVoiceBoard,
                                 {std::to_string(*f.voiceBoard), std::to_string(*voiceBoard_)}));
    }
    Announcement a;
    a.board = f.voiceBoard;
    std::string detail;
    // Speech text is kept as sent; voice codes are read through the table, and the event line also
    // gets their bytes in hex.
    if (f.speech) {
        a.kind = AnnouncementKind::Speech;
        a.text = f.speech->textUtf8;
    } else {
        a.kind = AnnouncementKind::VoiceCodes;
        a.codes = f.voiceCodes;
        a.text = SpokenCodes(f.voiceCodes, f.voiceCodeForm);
        detail = FillWords(words_.voiceCodes, {HexLogLine(f.voiceCodes)});
    }
    std::string event =
        (a.board ? FillWords(words_.announcementOnBoard, {std::to_string(*a.board), a.text})
                 : FillWords(words_.announcement, {a.text})) +
        detail;
    // Only the latest announcement is kept; the counter rises on each so that the same
    // announcement twice is still seen.
    model_.announcement = std::move(a);
    ++model_.announcements;
    return {event, {}, true};
}

LaneResult VirtualLane::ReadCard(const ParsedFrame& f) {
    // A card-read frame with no request argument is the controller's own card reply, not a
    // request.
    if (!f.cardReadArgument) {
        return Ignored(words_.cardReplyIsAnswer);
    }
    const std::string argument = std::to_string(*f.cardReadArgument);
    // With a card at the reader the reply is the card reply frame, without one the word reply
    // carrying NoCardWord; the caller sends either after its delay.
    if (model_.card) {
        return {FillWords(words_.cardReplySent, {argument, CardNumberText(model_.card->id)}),
                BuildCardReplyFrame(address_, *model_.card), true};
    }
    return {FillWords(words_.noCardWordReply, {argument}),
            BuildWordReplyFrame(address_, NoCardWord), true};
}

// These calls do not go through Receive, so each records its own event line.
std::string VirtualLane::OpenGate(const std::string& why) {
    model_.gateOpen = true;
    return Record(FillWords(words_.gateOpenedWhy, {why}));
}

std::string VirtualLane::CloseGate(const std::string& why) {
    model_.gateOpen = false;
    return Record(FillWords(words_.gateClosedWhy, {why}));
}

std::string VirtualLane::PresentCard(const Card& card) {
    // The held card is trimmed to the reply's fields, id masked with MaxCardId and bits01 to two
    // bits, so the event line and later card replies show the same number.
    Card held = card;
    held.id &= MaxCardId;
    held.bits01 &= 0x03;
    model_.card = held;
    return Record(FillWords(words_.cardPresented, {CardNumberText(held.id)}));
}

std::string VirtualLane::RemoveCard() {
    // With no card present nothing changes, but the noCard line is still recorded.
    if (!model_.card) {
        return Record(words_.noCard);
    }
    const std::uint64_t id = model_.card->id;
    model_.card.reset();
    return Record(FillWords(words_.cardTaken, {CardNumberText(id)}));
}

} // namespace parklane
