// Reading of controller frames, direct voice frames and direct screen frames, field by field.
#include "protocol/FrameParser.h"

#include "protocol/ControllerFrame.h"
#include "protocol/GbkText.h"
#include "protocol/HexText.h"
#include "protocol/LaneFrames.h"

#include <algorithm>
#include <exception>

namespace parklane {

namespace {

constexpr std::uint8_t ControllerStart[] = {0x55, 0xD5, 0x44};
constexpr std::uint8_t DirectVoiceStart[] = {0x05, 0x12};
constexpr std::uint8_t LineEnd = 0x0D;
constexpr std::uint8_t SpeechStart = 0xFD;
// FD, two length bytes, 01, 01 ahead of the text and the check byte after it.
constexpr std::size_t SpeechBlockOverhead = 6;
// 05 12 board, nine codes, closing byte.
constexpr std::size_t DirectVoiceCodeFrameSize = 3 + VoiceCodeSlots + 1;
constexpr std::size_t CardRequestPayloadSize = 2;
constexpr std::size_t CardReplyPayloadSize = CardReplySize - ControllerOverhead;
constexpr std::size_t WordReplyPayloadSize = 2;
constexpr std::size_t MaxControllerScreenLines = 3;
constexpr std::size_t MaxDirectScreenLines = 4;

std::string ByteCount(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// A 16-bit field as it reads and as its bytes stand, high byte first: "12 (00 0C)".
std::string BigEndianField(std::uint16_t v) {
    return std::to_string(v) + " (" + HexByte(static_cast<std::uint8_t>(v >> 8)) + " " +
           HexByte(static_cast<std::uint8_t>(v & 0xFF)) + ")";
}

// A CRC as it reads and as its bytes stand, low byte first: "2646 (bytes 46 26)".
std::string CrcField(std::uint16_t crc) {
    return HexNumber(crc, 4) + " (bytes " + HexByte(static_cast<std::uint8_t>(crc & 0xFF)) + " " +
           HexByte(static_cast<std::uint8_t>(crc >> 8)) + ")";
}

// What a wrong length field says about the frame: cut short, or followed by other bytes.
std::string LengthShortfall(std::size_t calledFor, std::size_t size) {
    if (calledFor > size) {
        return ": the frame is " + ByteCount(calledFor - size) +
               " short of what its length field calls for";
    }
    const std::size_t extra = size - calledFor;
    return ": " + ByteCount(extra) + (extra == 1 ? " follows" : " follow") +
           " the end its length field calls for";
}

bool StartsWith(ByteView bytes, ByteView start) {
    return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

// True for 1 or 2 bytes that are the first bytes of a start: a frame cut right at its start.
bool IsCutStart(ByteView bytes, ByteView start) {
    return bytes.size() < start.size() && std::equal(bytes.begin(), bytes.end(), start.begin());
}

std::uint16_t BigEndian16(ByteView b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

std::uint16_t LittleEndian16(ByteView b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

class Reader {
public:
    explicit Reader(ParsedFrame& frame) : f_(frame) {}

    void Problem(FrameProblemKind kind, std::string sentence) {
        f_.problems.push_back({kind, std::move(sentence)});
    }

    // ---- Screen lines ------------------------------------------------------------------------

    // Blocks back to back: code, width flag, text up to the next 0D. A 0D inside a text cannot
    // be told from the end of its line, so each line ends at the first 0D after its width flag.
    void ReadScreenLines(ByteView b) {
        std::size_t pos = 0;
        while (pos < b.size()) {
            const std::size_t number = f_.screenLines.size() + 1;
            if (b.size() - pos < 2) {
                Problem(FrameProblemKind::ScreenLineCut,
                        "line " + std::to_string(number) +
                            " is cut short: it has a code but no width flag");
                return;
            }
            const auto textBegin = b.begin() + static_cast<std::ptrdiff_t>(pos + 2);
            const auto end = std::find(textBegin, b.end(), LineEnd);
            ScreenLine line;
            line.code = b[pos];
            line.widthFlag = b[pos + 1];
            line.text.assign(textBegin, end);
            line.textUtf8 = FromGbk(line.text);
            const std::uint8_t expected = ScreenWidthFlag(line.text.size());
            line.widthFlagMatches = line.widthFlag == expected;
            if (!line.widthFlagMatches) {
                Problem(FrameProblemKind::WidthFlag,
                        "line " + std::to_string(number) + ": width flag is " +
                            HexByte(line.widthFlag) + ", expected " + HexByte(expected) +
                            " for a text of " + ByteCount(line.text.size()));
            }
            f_.screenLines.push_back(std::move(line));
            if (end == b.end()) {
                Problem(FrameProblemKind::ScreenLineUnclosed,
                        "line " + std::to_string(number) + " has no closing 0D");
                return;
            }
            pos = static_cast<std::size_t>(end - b.begin()) + 1;
        }
    }

    void CheckLineCount(std::size_t most, const char* what) {
        if (f_.screenLines.size() > most) {
            Problem(FrameProblemKind::ScreenLineCount,
                    std::string(what) + " carries at most " + std::to_string(most) +
                        " lines, this one " + std::to_string(f_.screenLines.size()));
        }
    }

    // ---- Speech --------------------------------------------------------------------------------

    // A speech block whose own length field agrees with its size: FD, n + 3, 01 01, text, check.
    static bool IsSpeechBlock(ByteView block) {
        return block.size() >= SpeechBlockOverhead && block[0] == SpeechStart &&
               BigEndian16(block, 1) == block.size() - 3;
    }

    void ReadSpeechBlock(ByteView block) {
        if (block.size() < SpeechBlockOverhead) {
            Problem(FrameProblemKind::SpeechCut,
                    "speech block is cut short: " + ByteCount(block.size()) +
                        ", a speech block has at least 6 (FD, length, 01 01, check byte)");
            return;
        }
        SpeechBlock s;
        const std::size_t n = block.size() - SpeechBlockOverhead;
        s.lengthField = BigEndian16(block, 1);
        s.lengthMatches = s.lengthField == n + 3;
        if (!s.lengthMatches) {
            Problem(FrameProblemKind::SpeechLength,
                    "speech length field is " + BigEndianField(s.lengthField) + ", expected " +
                        BigEndianField(static_cast<std::uint16_t>(n + 3)) + " for a text of " +
                        ByteCount(n));
        }
        if (block[3] != 0x01 || block[4] != 0x01) {
            Problem(FrameProblemKind::SpeechMarker, "speech block carries " +
                                                        HexBytes(block.subspan(3, 2)) +
                                                        " after its length, expected 01 01");
        }
        const ByteView text = block.subspan(5, n);
        s.text.assign(text.begin(), text.end());
        s.textUtf8 = FromGbk(text);
        s.check = block.back();
        s.expectedCheck = SpeechCheckByte(block.first(block.size() - 1));
        s.checkMatches = s.check == s.expectedCheck;
        if (!s.checkMatches) {
            Problem(FrameProblemKind::SpeechCheck, "speech check byte is " + HexByte(s.check) +
                                                       ", expected " + HexByte(s.expectedCheck));
        }
        f_.speech = std::move(s);
    }

    void SetCodes(VoiceCodeForm form, ByteView codes) {
        f_.voiceCodeForm = form;
        f_.voiceCodes.assign(codes.begin(), codes.end());
    }

    // ---- Controller frames -------------------------------------------------------------------

    void ReadController(ByteView b) {
        f_.kind = FrameKind::Controller;
        const std::size_t size = b.size();
        if (size > 6) {
            f_.address = b[6];
        }
        if (size > 8) {
            f_.lengthField = BigEndian16(b, 7);
        }
        if (size < ControllerOverhead) {
            std::string s = "controller frame is cut short: " + ByteCount(size) +
                            ", a controller frame has at least 14";
            if (size > 8) {
                s += "; its length field calls for " + ByteCount(f_.lengthField + 11u);
            }
            Problem(FrameProblemKind::ControllerCut, s);
        }
        if (size > 10) {
            CheckHeaderCrc(b);
        }
        if (size > ControllerHeaderSize) {
            f_.command = b[ControllerHeaderSize];
            f_.commandName = CommandName(f_.command);
        }
        if (size < ControllerOverhead) {
            return;
        }

        const ByteView payload = b.subspan(ControllerHeaderSize + 1, size - ControllerOverhead);
        f_.payload.assign(payload.begin(), payload.end());
        const bool reply = IsReply(payload);
        // Offsets 3 to 5 are zero in every frame sent to the controller; a reply carries the
        // high byte of its address word at offset 5.
        const ByteView fixed = b.subspan(3, reply ? 2 : 3);
        if (std::any_of(fixed.begin(), fixed.end(), [](std::uint8_t x) { return x != 0; })) {
            Problem(FrameProblemKind::FixedBytes,
                    std::string("bytes 3 to ") + (reply ? "4 are " : "5 are ") + HexBytes(fixed) +
                        ", expected " + (reply ? "00 00" : "00 00 00"));
        }
        const auto expectedLength = static_cast<std::uint16_t>(size - ControllerHeaderSize);
        f_.lengthMatches = f_.lengthField == expectedLength;
        if (!f_.lengthMatches) {
            Problem(FrameProblemKind::LengthField,
                    "length field is " + BigEndianField(f_.lengthField) + ", expected " +
                        BigEndianField(expectedLength) + " for a frame of " + ByteCount(size) +
                        LengthShortfall(f_.lengthField + ControllerHeaderSize, size));
        }
        f_.bodyCrc = LittleEndian16(b, size - 2);
        f_.expectedBodyCrc =
            CalcCrc16(CrcSeed, CrcPolynomial, b, static_cast<int>(ControllerHeaderSize),
                      static_cast<int>(size - ControllerOverhead + 1));
        f_.bodyCrcMatches = f_.bodyCrc == f_.expectedBodyCrc;
        if (!f_.bodyCrcMatches) {
            Problem(FrameProblemKind::BodyCrc, "body CRC is " + CrcField(f_.bodyCrc) +
                                                   ", expected " + CrcField(f_.expectedBodyCrc));
        }
        ReadControllerPayload(b, payload);
    }

    // ---- Direct frames -------------------------------------------------------------------------

    void ReadDirectVoice(ByteView b) {
        f_.kind = FrameKind::DirectVoice;
        if (b.size() <= 3) {
            Problem(FrameProblemKind::DirectVoiceCut,
                    "direct voice frame is cut short: " + ByteCount(b.size()) +
                        ", 05 12 and the voice-board address must be followed by a speech block or "
                        "nine voice codes");
            if (b.size() == 3) {
                f_.voiceBoard = b[2];
            }
            return;
        }
        f_.voiceBoard = b[2];
        const ByteView body = b.subspan(3, b.size() - 4);
        const std::uint8_t last = b.back();
        const bool speech = IsSpeechBlock(body) || (b.size() != DirectVoiceCodeFrameSize &&
                                                    body.size() > 0 && body[0] == SpeechStart);
        if (speech) {
            ReadSpeechBlock(body);
            if (last != LineEnd) {
                Problem(FrameProblemKind::DirectVoiceClosing,
                        "direct speech frame closes with " + HexByte(last) + ", expected 0D");
            }
            return;
        }
        if (b.size() != DirectVoiceCodeFrameSize) {
            Problem(FrameProblemKind::DirectVoiceShape,
                    "direct voice frame of " + ByteCount(b.size()) +
                        " is neither a speech frame (FD after the voice-board address) nor a "
                        "13-byte code frame");
            return;
        }
        if (last == LineEnd) {
            SetCodes(VoiceCodeForm::Codes, body);
        } else if (last == VoiceCode2Pad) {
            SetCodes(VoiceCodeForm::Codes2, body);
        } else {
            f_.voiceCodes.assign(body.begin(), body.end());
            Problem(FrameProblemKind::DirectVoiceClosing,
                    "direct voice code frame closes with " + HexByte(last) +
                        ", expected 0D (pad 00) or F2 (pad F2)");
        }
    }

    void ReadDirectScreen(ByteView b) {
        // Without a 0D after a code and a width flag there is no screen line at all.
        if (b.size() < 3 || std::find(b.begin() + 2, b.end(), LineEnd) == b.end()) {
            Problem(FrameProblemKind::NotALaneFrame,
                    "not a lane frame: it starts neither with 55 D5 44 (controller) nor with "
                    "05 12 (direct voice), and holds no 0D that would close a screen line");
            return;
        }
        f_.kind = FrameKind::DirectScreen;
        ReadScreenLines(b);
        CheckLineCount(MaxDirectScreenLines, "a direct screen frame");
    }

private:
    // A card reply or a word reply, as opposed to a frame sent to the controller.
    bool IsReply(ByteView payload) const {
        return (f_.command == CmdCardRead && payload.size() >= CardReplyPayloadSize) ||
               (f_.command == CmdWordReply && payload.size() >= WordReplyPayloadSize);
    }

    void CheckHeaderCrc(ByteView b) {
        f_.headerCrc = LittleEndian16(b, 9);
        f_.expectedHeaderCrc = CalcCrc16(CrcSeed, CrcPolynomial, b, 1, 8);
        f_.headerCrcMatches = f_.headerCrc == f_.expectedHeaderCrc;
        if (!f_.headerCrcMatches) {
            Problem(FrameProblemKind::HeaderCrc, "header CRC is " + CrcField(f_.headerCrc) +
                                                     ", expected " +
                                                     CrcField(f_.expectedHeaderCrc));
        }
    }

    void WrongPayloadSize(std::size_t size, const std::string& expected) {
        Problem(FrameProblemKind::PayloadSize,
                f_.commandName + " payload has " + ByteCount(size) + ", expected " + expected);
    }

    void ReadControllerPayload(ByteView frame, ByteView p) {
        switch (f_.command) {
        case CmdGateOpen:
            if (p.size() != 1) {
                WrongPayloadSize(p.size(), "1");
                return;
            }
            f_.gateArgument = p[0];
            if (p[0] == 0) {
                Problem(FrameProblemKind::GateArgument,
                        "gate-open argument is 0, expected 1 to 255");
            }
            return;
        case CmdGateClose:
            if (!p.empty()) {
                WrongPayloadSize(p.size(), "none");
            }
            return;
        case CmdCardRead:
            if (p.size() == CardRequestPayloadSize) {
                f_.cardReadArgument = BigEndian16(p, 0);
            } else if (p.size() >= CardReplyPayloadSize) {
                ReadReply(frame);
            } else {
                WrongPayloadSize(p.size(), "2 (a request) or at least 14 (a card reply)");
            }
            return;
        case CmdWordReply:
            if (p.size() >= WordReplyPayloadSize) {
                ReadReply(frame);
            } else {
                WrongPayloadSize(p.size(), "at least 2");
            }
            return;
        case CmdScreenText:
            ReadControllerScreen(p);
            return;
        case CmdVoice:
            ReadControllerVoice(p);
            return;
        default:
            Problem(FrameProblemKind::UnknownCommand,
                    "command byte " + HexByte(f_.command) + " is not a command of the lane");
            return;
        }
    }

    void ReadReply(ByteView frame) {
        const DecodedReply decoded = DecodeReply(frame);
        if (decoded.decoded()) {
            f_.reply = decoded.reply;
        } else {
            Problem(FrameProblemKind::ReplyUndecodable,
                    "the reply decoder could not read this " + f_.commandName + " frame");
        }
    }

    void ReadControllerScreen(ByteView p) {
        if (p.empty()) {
            Problem(FrameProblemKind::EmptyScreenPayload,
                    "screen-text payload is empty, expected one to three screen lines");
            return;
        }
        ReadScreenLines(p);
        CheckLineCount(MaxControllerScreenLines, "a controller screen frame");
        // A frame of two or three lines numbers them itself; one line carries a screen code.
        if (f_.screenLines.size() < 2) {
            return;
        }
        for (std::size_t i = 0; i < f_.screenLines.size(); ++i) {
            const auto number = static_cast<std::uint8_t>(i + 1);
            if (f_.screenLines[i].code != number) {
                Problem(FrameProblemKind::ScreenLineNumber,
                        "line " + std::to_string(i + 1) + " carries code " +
                            HexByte(f_.screenLines[i].code) + ", expected its line number " +
                            HexByte(number));
            }
        }
    }

    // 9 bytes: a code list padded with 00. 10 bytes: a voice-board address and a code list
    // padded with F2. A voice-board address and FD: a speech block. A speech block of 2 or 3
    // text bytes has the size of a code list too; its own length field tells it apart.
    void ReadControllerVoice(ByteView p) {
        const bool speechAfterBoard =
            p.size() >= 2 &&
            (IsSpeechBlock(p.subspan(1)) ||
             (p.size() != VoiceCodeSlots && p.size() != VoiceCodeSlots + 1 && p[1] == SpeechStart));
        if (speechAfterBoard) {
            f_.voiceBoard = p[0];
            ReadSpeechBlock(p.subspan(1));
        } else if (p.size() == VoiceCodeSlots) {
            SetCodes(VoiceCodeForm::Codes, p);
        } else if (p.size() == VoiceCodeSlots + 1) {
            f_.voiceBoard = p[0];
            SetCodes(VoiceCodeForm::Codes2, p.subspan(1));
        } else {
            Problem(FrameProblemKind::VoicePayloadShape,
                    "voice payload of " + ByteCount(p.size()) +
                        " is neither a code list (9 bytes), a voice-board address and a code list "
                        "(10 bytes) nor a voice-board address and a speech block (FD after the "
                        "address)");
        }
    }

    ParsedFrame& f_;
};

} // namespace

ParsedFrame ParseFrame(ByteView bytes) {
    ParsedFrame f;
    Reader reader(f);
    try {
        if (bytes.empty()) {
            reader.Problem(FrameProblemKind::EmptyInput, "input is empty");
        } else if (bytes.size() > MaxParsedFrameSize) {
            reader.Problem(FrameProblemKind::InputTooLong, "input of " + ByteCount(bytes.size()) +
                                                               " is longer than any lane frame (" +
                                                               std::to_string(MaxParsedFrameSize) +
                                                               " bytes at most)");
        } else if (StartsWith(bytes, ControllerStart) || IsCutStart(bytes, ControllerStart)) {
            reader.ReadController(bytes);
        } else if (StartsWith(bytes, DirectVoiceStart) || IsCutStart(bytes, DirectVoiceStart)) {
            reader.ReadDirectVoice(bytes);
        } else {
            reader.ReadDirectScreen(bytes);
        }
    } catch (const std::exception& e) {
        reader.Problem(FrameProblemKind::Unreadable,
                       std::string("the frame could not be read: ") + e.what());
    }
    f.valid = f.kind != FrameKind::Unknown && f.problems.empty();
    return f;
}

std::vector<FrameProblem> ReplyFrameFaults(ByteView block, const DecodedReply& decoded) {
    std::vector<FrameProblem> faults;
    if (!decoded.decoded() || decoded.start + ControllerHeaderSize >= block.size()) {
        return faults;
    }
    const ByteView f = block.subspan(decoded.start);
    const std::uint16_t headerCrc = LittleEndian16(f, 9);
    const std::uint16_t expectedHeaderCrc = CalcCrc16(CrcSeed, CrcPolynomial, f, 1, 8);
    if (headerCrc != expectedHeaderCrc) {
        faults.push_back(
            {FrameProblemKind::HeaderCrc,
             "header CRC is " + CrcField(headerCrc) + ", expected " + CrcField(expectedHeaderCrc)});
    }
    // A card reply is read from 28 bytes, its body CRC among them; a word reply up to its value,
    // which its body CRC follows.
    const bool card = decoded.kind == ReplyKind::Card;
    const std::size_t least = card ? CardReplySize : WordReplySize + 2;
    const std::uint16_t lengthField = BigEndian16(f, 7);
    const std::size_t size = ControllerHeaderSize + lengthField;
    if (size < least) {
        faults.push_back(
            {FrameProblemKind::LengthField,
             "length field is " + BigEndianField(lengthField) + ", a " + (card ? "card" : "word") +
                 " reply has at least " +
                 BigEndianField(static_cast<std::uint16_t>(least - ControllerHeaderSize))});
        return faults;
    }
    if (size > f.size()) {
        faults.push_back({FrameProblemKind::ControllerCut,
                          "the reply is cut short: its length field calls for " + ByteCount(size) +
                              ", the block holds " + ByteCount(f.size()) + " from its 55"});
        return faults;
    }
    const std::uint16_t bodyCrc = LittleEndian16(f, size - 2);
    const std::uint16_t expectedBodyCrc =
        CalcCrc16(CrcSeed, CrcPolynomial, f, static_cast<int>(ControllerHeaderSize),
                  static_cast<int>(size - ControllerOverhead + 1));
    if (bodyCrc != expectedBodyCrc) {
        faults.push_back(
            {FrameProblemKind::BodyCrc,
             "body CRC is " + CrcField(bodyCrc) + ", expected " + CrcField(expectedBodyCrc)});
    }
    return faults;
}

CheckedReply CheckReply(ByteView block) {
    CheckedReply checked;
    checked.decoded = DecodeReply(block);
    checked.faults = ReplyFrameFaults(block, checked.decoded);
    return checked;
}

std::vector<std::string> ProblemTexts(const ParsedFrame& frame) {
    std::vector<std::string> texts;
    texts.reserve(frame.problems.size());
    for (const FrameProblem& problem : frame.problems) {
        texts.push_back(problem.text);
    }
    return texts;
}

const char* FrameKindName(FrameKind kind) {
    switch (kind) {
    case FrameKind::Controller:
        return "controller";
    case FrameKind::DirectVoice:
        return "direct-voice";
    case FrameKind::DirectScreen:
        return "direct-screen";
    case FrameKind::Unknown:
        break;
    }
    return "unknown";
}

} // namespace parklane
