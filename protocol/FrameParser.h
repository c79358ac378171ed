// A general reader of lane frames: tells controller frames, direct voice frames and direct
// screen frames apart and lists every field, for lanectl and for the virtual lane.
#pragma once

#include "protocol/Bytes.h"
#include "protocol/ControllerReply.h"
#include "protocol/Wording.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parklane {

// Input longer than this is refused as a whole: no lane frame is anywhere near it.
inline constexpr std::size_t MaxParsedFrameSize = 65535 + 11;

enum class FrameKind {
    Unknown,      // nothing recognisable: see problems
    Controller,   // 55 D5 44 … (standard car park)
    DirectVoice,  // 05 12 board … (simple car park's voice board)
    DirectScreen, // screen line blocks back to back (simple car park's screens)
};

enum class VoiceCodeForm {
    None,
    Codes,  // pad 0x00 (direct frame closes with 0x0D)
    Codes2, // pad 0xF2 (direct frame closes with 0xF2; controller form carries a board)
};

// What kind of fault a parser problem is; its text says the particulars in a plain sentence.
enum class FrameProblemKind {
    EmptyInput,         // nothing to read
    InputTooLong,       // longer than any lane frame
    NotALaneFrame,      // neither controller, direct voice nor direct screen
    Unreadable,         // the reader itself failed
    ControllerCut,      // fewer bytes than a controller frame has
    FixedBytes,         // offsets 3 to 5 are not zero
    LengthField,        // the length field disagrees with the frame's size
    HeaderCrc,          // header CRC disagrees
    BodyCrc,            // body CRC disagrees
    UnknownCommand,     // command byte of no lane device
    PayloadSize,        // payload of a size its command does not have
    GateArgument,       // gate-open argument 0
    ReplyUndecodable,   // a reply the reply decoder could not read
    ScreenLineCut,      // a code without its width flag
    ScreenLineUnclosed, // no closing 0D
    WidthFlag,          // width flag disagrees with the text's length
    ScreenLineCount,    // more lines than the frame carries
    ScreenLineNumber,   // a line of a multi-line frame not numbered in order
    EmptyScreenPayload, // a screen-text frame with no line
    DirectVoiceCut,     // 05 12 and little or nothing after
    DirectVoiceShape,   // neither a speech frame nor a code frame
    DirectVoiceClosing, // a direct voice frame's last byte is wrong
    VoicePayloadShape,  // a controller voice payload of no known form
    SpeechCut,          // shorter than a speech block
    SpeechLength,       // the speech block's length field disagrees
    SpeechMarker,       // not 01 01 after the speech length
    SpeechCheck,        // check byte disagrees
};

struct FrameProblem {
    FrameProblemKind kind;
    // "header CRC is 1234 (bytes 34 12), expected 2646 (bytes 46 26)", in the language the frame
    // was read in
    std::string text;
    bool operator==(const FrameProblem&) const = default;
};

struct ScreenLine {
    std::uint8_t code = 0;        // screen code in a one-line frame, line number otherwise
    std::uint8_t widthFlag = 0;   // as received
    bool widthFlagMatches = true; // widthFlag is what the text's length calls for
    Bytes text;                   // GBK bytes as received
    std::string textUtf8;         // decoded for display
};

struct SpeechBlock {
    std::uint16_t lengthField = 0; // as received (text bytes + 3 when right)
    bool lengthMatches = true;
    Bytes text;
    std::string textUtf8;
    std::uint8_t check = 0;         // as received
    std::uint8_t expectedCheck = 0; // XOR of the block's bytes before it
    bool checkMatches = true;
};

struct ParsedFrame {
    FrameKind kind = FrameKind::Unknown;
    // True when every length, CRC and check byte agrees and the payload fits its command.
    bool valid = false;
    // One per fault found, in the order found; empty when valid.
    std::vector<FrameProblem> problems;

    // Controller envelope (kind == Controller)
    std::uint8_t address = 0;
    std::uint16_t lengthField = 0;
    bool lengthMatches = false;
    std::uint16_t headerCrc = 0, expectedHeaderCrc = 0;
    bool headerCrcMatches = false;
    std::uint16_t bodyCrc = 0, expectedBodyCrc = 0;
    bool bodyCrcMatches = false;
    std::uint8_t command = 0;
    // "screen-text", "voice", …; empty for an unknown command. The name scripts read, in English
    // whatever the language: CommandNameIn gives it in the language of the texts.
    std::string commandName;
    Bytes payload;

    // Screens: 0xA6 payload or a direct screen frame
    std::vector<ScreenLine> screenLines;

    // Voice: 0xA7 payload or a direct voice frame
    std::optional<std::uint8_t> voiceBoard;
    std::optional<SpeechBlock> speech;
    VoiceCodeForm voiceCodeForm = VoiceCodeForm::None;
    Bytes voiceCodes; // the nine code places as received, pad bytes included

    // Gate and card reader requests
    std::optional<std::uint8_t> gateArgument;      // 0xD0
    std::optional<std::uint16_t> cardReadArgument; // 0xA2 of 16 bytes (a request)

    // Replies from the controller: 0xA2 of 28 bytes or more, 0xE3
    std::optional<ControllerReply> reply;
};

// Reads one frame that fills the whole input. Never reads outside the input and never throws.
// The problems' texts are in the language given; the fields are the same in every language.
ParsedFrame ParseFrame(ByteView bytes, TextLanguage language = TextLanguage::English);

// The faults of the controller frame that a decoded reply was read from: a header CRC or body CRC
// that disagrees, a length field that calls for fewer bytes than the reply has, or a frame cut
// short of what its length field calls for. The reply decoder checks none of them; a reply with
// any of them is a corrupted block whose fields are not to be taken as read. Empty when the frame
// is sound or when nothing was decoded. Bytes after the frame's end are not its fault.
std::vector<FrameProblem> ReplyFrameFaults(ByteView block, const DecodedReply& decoded,
                                           TextLanguage language = TextLanguage::English);

// What the reply decoder read from a block, with the faults of the frame it read it from.
struct CheckedReply {
    DecodedReply decoded;
    std::vector<FrameProblem> faults;
    // A reply was decoded from a sound frame: its fields can be taken as read.
    bool sound() const { return decoded.decoded() && faults.empty(); }
    // A reply was decoded, but its frame has a fault.
    bool faulty() const { return decoded.decoded() && !faults.empty(); }
};
CheckedReply CheckReply(ByteView block, TextLanguage language = TextLanguage::English);

// The texts of the frame's problems, in order.
std::vector<std::string> ProblemTexts(const ParsedFrame& frame);

// Names used in text output.
const char* FrameKindName(FrameKind kind);

} // namespace parklane
