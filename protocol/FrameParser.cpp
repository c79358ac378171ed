// Reading of controller frames, direct voice frames and direct screen frames, field by field.
#include "protocol/FrameParser.h"

#include "protocol/ControllerFrame.h"
#include "protocol/GbkText.h"
#include "protocol/HexText.h"
#include "protocol/LaneFrames.h"
#include "protocol/Wording.h"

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
// 28 - 14 = 14 payload bytes: a card reply frame without its envelope.
constexpr std::size_t CardReplyPayloadSize = CardReplySize - ControllerOverhead;
constexpr std::size_t WordReplyPayloadSize = 2;
// Two to three lines on the controller screen, up to four on a direct screen; more only raises a
// ScreenLineCount problem, and the lines are still kept.
constexpr std::size_t MaxControllerScreenLines = 3;
constexpr std::size_t MaxDirectScreenLines = 4;

// The parser's problem texts, English and Chinese side by side.
namespace says {
// %1 is the CRC in hex, %2 its low byte and %3 its high byte, matching the order the bytes stand
// in the frame.
constexpr Wording CrcBytes{"%1 (bytes %2 %3)", "%1 (字节 %2 %3)"};
constexpr Wording FrameShort{": the frame is %1 short of what its length field calls for",
                             ": 帧比长度字段所要求的少 %1"};
// OneFollows and SomeFollow differ only in the English verb; LengthShortfall picks one by the
// count.
constexpr Wording OneFollows{": %1 follows the end its length field calls for",
                             ": 长度字段所指的结尾之后还有 %1"};
constexpr Wording SomeFollow{": %1 follow the end its length field calls for",
                             ": 长度字段所指的结尾之后还有 %1"};
constexpr Wording LineCut{"line %1 is cut short: it has a code but no width flag",
                          "第 %1 行不完整: 有代码但没有宽度标志"};
constexpr Wording WidthFlag{"line %1: width flag is %2, expected %3 for a text of %4",
                            "第 %1 行: 宽度标志为 %2, %4的文字应为 %3"};
constexpr Wording LineUnclosed{"line %1 has no closing 0D", "第 %1 行没有结尾的 0D"};
constexpr Wording LineCount{"%1 carries at most %2 lines, this one %3",
                            "%1最多 %2 行, 此帧有 %3 行"};
constexpr Wording DirectScreenFrame{"a direct screen frame", "直连屏显帧"};
constexpr Wording ControllerScreenFrame{"a controller screen frame", "控制器屏显帧"};
constexpr Wording SpeechCut{
    "speech block is cut short: %1, a speech block has at least 6 (FD, length, 01 01, check byte)",
    "语音块不完整: %1, 语音块至少 6 字节 (FD、长度、01 01、校验字节)"};
constexpr Wording SpeechLength{"speech length field is %1, expected %2 for a text of %3",
                               "语音长度字段为 %1, %3的文字应为 %2"};
constexpr Wording SpeechMarker{"speech block carries %1 after its length, expected 01 01",
                               "语音块长度之后为 %1, 应为 01 01"};
constexpr Wording SpeechCheck{"speech check byte is %1, expected %2", "语音校验字节为 %1, 应为 %2"};
constexpr Wording ControllerCut{"controller frame is cut short: %1, a controller frame has at "
                                "least 14",
                                "控制器帧不完整: %1, 控制器帧至少 14 字节"};
constexpr Wording CutCallsFor{"; its length field calls for %1", "; 其长度字段要求 %1"};
constexpr Wording FixedBytes{"bytes 3 to %1 are %2, expected %3", "第 3 至 %1 字节为 %2, 应为 %3"};
constexpr Wording LengthField{"length field is %1, expected %2 for a frame of %3%4",
                              "长度字段为 %1, %3的帧应为 %2%4"};
constexpr Wording HeaderCrc{"header CRC is %1, expected %2", "帧头校验 CRC 为 %1, 应为 %2"};
constexpr Wording BodyCrc{"body CRC is %1, expected %2", "数据校验 CRC 为 %1, 应为 %2"};
constexpr Wording DirectVoiceCut{
    "direct voice frame is cut short: %1, 05 12 and the voice-board "
    "address must be followed by a speech block or nine voice codes",
    "直连语音帧不完整: %1, 05 12 和语音板地址之后应有语音块或九个语音代码"};
constexpr Wording DirectSpeechClosing{"direct speech frame closes with %1, expected 0D",
                                      "直连语音合成帧以 %1 结尾, 应为 0D"};
constexpr Wording DirectVoiceShape{
    "direct voice frame of %1 is neither a speech frame (FD after the voice-board address) nor a "
    "13-byte code frame",
    "%1的直连语音帧既不是语音合成帧 (语音板地址之后为 FD), 也不是 13 字节的代码帧"};
constexpr Wording DirectCodesClosing{
    "direct voice code frame closes with %1, expected 0D (pad 00) or F2 (pad F2)",
    "直连语音代码帧以 %1 结尾, 应为 0D (填充 00) 或 F2 (填充 F2)"};
constexpr Wording NotALaneFrame{
    "not a lane frame: it starts neither with 55 D5 44 (controller) nor with 05 12 (direct "
    "voice), and holds no 0D that would close a screen line",
    "不是车道帧: 既不以 55 D5 44 (控制器) 开头, 也不以 05 12 (直连语音) 开头, 也没有可结束屏显行的 "
    "0D"};
// %1 is the command's name, %2 the byte count found, and %3 one of the Expect texts below.
constexpr Wording PayloadSize{"%1 payload has %2, expected %3", "%1数据为 %2, 应为 %3"};
constexpr Wording ExpectOne{"1", "1 字节"};
constexpr Wording ExpectNone{"none", "无"};
constexpr Wording ExpectCard{"2 (a request) or at least 14 (a card reply)",
                             "2 字节 (请求) 或至少 14 字节 (卡号应答)"};
constexpr Wording ExpectWord{"at least 2", "至少 2 字节"};
constexpr Wording GateArgument{"gate-open argument is 0, expected 1 to 255",
                               "开闸参数为 0, 应为 1 至 255"};
constexpr Wording UnknownCommand{"command byte %1 is not a command of the lane",
                                 "命令字节 %1 不是车道的命令"};
constexpr Wording ReplyUndecodable{"the reply decoder could not read this %1 frame",
                                   "应答解码器无法读取此%1帧"};
constexpr Wording EmptyScreen{"screen-text payload is empty, expected one to three screen lines",
                              "屏显数据为空, 应有一至三行"};
constexpr Wording LineNumber{"line %1 carries code %2, expected its line number %3",
                             "第 %1 行的代码为 %2, 应为其行号 %3"};
constexpr Wording VoiceShape{
    "voice payload of %1 is neither a code list (9 bytes), a voice-board address and a code list "
    "(10 bytes) nor a voice-board address and a speech block (FD after the address)",
    "%1的语音数据既不是代码表 (9 字节), 也不是语音板地址加代码表 (10 字节), "
    "也不是语音板地址加语音块 (地址之后为 FD)"};
constexpr Wording EmptyInput{"input is empty", "输入为空"};
constexpr Wording TooLong{"input of %1 is longer than any lane frame (%2 bytes at most)",
                          "%1的输入超过任何车道帧的长度 (最多 %2 字节)"};
constexpr Wording Unreadable{"the frame could not be read: %1", "无法读取该帧: %1"};
constexpr Wording CardReplyLength{"length field is %1, a card reply has at least %2",
                                  "长度字段为 %1, 卡号应答至少为 %2"};
constexpr Wording WordReplyLength{"length field is %1, a word reply has at least %2",
                                  "长度字段为 %1, 数值应答至少为 %2"};
constexpr Wording ReplyCut{"the reply is cut short: its length field calls for %1, the block "
                           "holds %2 from its 55",
                           "应答不完整: 其长度字段要求 %1, 数据块从 55 起只有 %2"};
} // namespace says

// A 16-bit field as it reads and as its bytes stand, high byte first: "12 (00 0C)".
std::string BigEndianField(std::uint16_t v) {
    return std::to_string(v) + " (" + HexByte(static_cast<std::uint8_t>(v >> 8)) + " " +
           HexByte(static_cast<std::uint8_t>(v & 0xFF)) + ")";
}

// A CRC as it reads and as its bytes stand, low byte first: "2646 (bytes 46 26)".
std::string CrcField(TextLanguage lang, std::uint16_t crc) {
    // The low byte is shown first because both CRCs are stored low byte first.
    return Say(lang, says::CrcBytes,
               {HexNumber(crc, 4), HexByte(static_cast<std::uint8_t>(crc & 0xFF)),
                HexByte(static_cast<std::uint8_t>(crc >> 8))});
}

// What a wrong length field says about the frame: cut short, or followed by other bytes.
std::string LengthShortfall(TextLanguage lang, std::size_t calledFor, std::size_t size) {
    // The length field asks for more than is there: length field + 11 = 16 against a 15-byte frame
    // reads "1 byte short". The other way round the surplus is reported, with the singular wording
    // for one byte.
    if (calledFor > size) {
        return Say(lang, says::FrameShort, {ByteCountText(lang, calledFor - size)});
    }
    const std::size_t extra = size - calledFor;
    return Say(lang, extra == 1 ? says::OneFollows : says::SomeFollow,
               {ByteCountText(lang, extra)});
}

bool StartsWith(ByteView bytes, ByteView start) {
    return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

// True for 1 or 2 bytes that are the first bytes of a start: a frame cut right at its start.
bool IsCutStart(ByteView bytes, ByteView start) {
    // A frame of just 55, or just 55 D5, is still sent to the controller reader, so it is reported
    // as cut short rather than as an unknown frame. The input is never empty here, because
    // ParseFrame checks for that first.
    return bytes.size() < start.size() && std::equal(bytes.begin(), bytes.end(), start.begin());
}

// Callers make sure both bytes exist: by size checks before the call, or by offsets that the frame
// size already covers.
std::uint16_t BigEndian16(ByteView b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

std::uint16_t LittleEndian16(ByteView b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Writes everything it reads into the caller's ParsedFrame as it goes, so a frame that stops part
// way still keeps the fields read before the fault, with problems in the order they were met.
class Reader {
public:
    Reader(ParsedFrame& frame, TextLanguage language) : f_(frame), lang_(language) {}

    std::string ByteCount(std::size_t n) const { return ByteCountText(lang_, n); }
    std::string Says(const Wording& wording, std::initializer_list<std::string_view> args = {}) {
        return Say(lang_, wording, args);
    }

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
            // A single byte left over is a code with no width flag, so the line is reported cut
            // and reading stops.
            if (b.size() - pos < 2) {
                Problem(FrameProblemKind::ScreenLineCut,
                        Says(says::LineCut, {std::to_string(number)}));
                return;
            }
            // The 0D search starts after the width flag, so a width flag that equals 0D is not
            // taken as the end of the line.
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
                        Says(says::WidthFlag, {std::to_string(number), HexByte(line.widthFlag),
                                               HexByte(expected), ByteCount(line.text.size())}));
            }
            // The line is stored before the closing 0D is checked, so an unclosed last line is
            // still shown with its text.
            f_.screenLines.push_back(std::move(line));
            if (end == b.end()) {
                Problem(FrameProblemKind::ScreenLineUnclosed,
                        Says(says::LineUnclosed, {std::to_string(number)}));
                return;
            }
            pos = static_cast<std::size_t>(end - b.begin()) + 1;
        }
    }

    void CheckLineCount(std::size_t most, const Wording& what) {
        if (f_.screenLines.size() > most) {
            Problem(FrameProblemKind::ScreenLineCount,
                    Says(says::LineCount, {Pick(lang_, what), std::to_string(most),
                                           std::to_string(f_.screenLines.size())}));
        }
    }

    // ---- Speech --------------------------------------------------------------------------------

    // A speech block whose own length field agrees with its size: FD, n + 3, 01 01, text, check.
    static bool IsSpeechBlock(ByteView block) {
        // The length field counts 01 01, the text and the check byte, that is size - 3: four text
        // bytes give a 10-byte block with length 00 07.
        return block.size() >= SpeechBlockOverhead && block[0] == SpeechStart &&
               BigEndian16(block, 1) == block.size() - 3;
    }

    void ReadSpeechBlock(ByteView block) {
        if (block.size() < SpeechBlockOverhead) {
            Problem(FrameProblemKind::SpeechCut, Says(says::SpeechCut, {ByteCount(block.size())}));
            return;
        }
        SpeechBlock s;
        // n is the text length: the block size less FD, the two length bytes, 01 01 and the check
        // byte.
        const std::size_t n = block.size() - SpeechBlockOverhead;
        s.lengthField = BigEndian16(block, 1);
        s.lengthMatches = s.lengthField == n + 3;
        // A wrong length field is reported and reading goes on, using the size actually present.
        if (!s.lengthMatches) {
            Problem(FrameProblemKind::SpeechLength,
                    Says(says::SpeechLength,
                         {BigEndianField(s.lengthField),
                          BigEndianField(static_cast<std::uint16_t>(n + 3)), ByteCount(n)}));
        }
        if (block[3] != 0x01 || block[4] != 0x01) {
            Problem(FrameProblemKind::SpeechMarker,
                    Says(says::SpeechMarker, {HexBytes(block.subspan(3, 2))}));
        }
        const ByteView text = block.subspan(5, n);
        s.text.assign(text.begin(), text.end());
        s.textUtf8 = FromGbk(text);
        s.check = block.back();
        // The expected check byte is computed over every byte of the block except the check byte
        // itself.
        s.expectedCheck = SpeechCheckByte(block.first(block.size() - 1));
        s.checkMatches = s.check == s.expectedCheck;
        if (!s.checkMatches) {
            Problem(FrameProblemKind::SpeechCheck,
                    Says(says::SpeechCheck, {HexByte(s.check), HexByte(s.expectedCheck)}));
        }
        // The speech block is stored even when its length, marker or check byte is wrong; each of
        // those has already been recorded as a problem.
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
        // Each field is read only once the bytes it needs are present, so a cut frame still shows
        // its address, length, header CRC and command.
        if (size > 6) {
            f_.address = b[6];
        }
        if (size > 8) {
            f_.lengthField = BigEndian16(b, 7);
        }
        if (size < ControllerOverhead) {
            std::string s = Says(says::ControllerCut, {ByteCount(size)});
            if (size > 8) {
                // Tells what the length field asked for: field + 11, the header size ahead of the
                // command.
                s += Says(says::CutCallsFor, {ByteCount(f_.lengthField + 11u)});
            }
            Problem(FrameProblemKind::ControllerCut, s);
        }
        // The header CRC sits at offsets 9 and 10, so it needs a size of at least 11.
        if (size > 10) {
            CheckHeaderCrc(b);
        }
        if (size > ControllerHeaderSize) {
            f_.command = b[ControllerHeaderSize];
            f_.commandName = CommandName(f_.command);
        }
        // Below 14 bytes there is no body CRC to check and no payload to read.
        if (size < ControllerOverhead) {
            return;
        }

        // The payload runs from offset 12 up to the body CRC: size - 14 bytes.
        const ByteView payload = b.subspan(ControllerHeaderSize + 1, size - ControllerOverhead);
        f_.payload.assign(payload.begin(), payload.end());
        // IsReply reads f_.command, so it must run after the command byte has been read above.
        const bool reply = IsReply(payload);
        // Offsets 3 to 5 are zero in every frame sent to the controller; a reply carries the
        // high byte of its address word at offset 5.
        const ByteView fixed = b.subspan(3, reply ? 2 : 3);
        // The message names the last fixed offset: 4 for a reply and 5 otherwise.
        if (std::any_of(fixed.begin(), fixed.end(), [](std::uint8_t x) { return x != 0; })) {
            Problem(FrameProblemKind::FixedBytes,
                    Says(says::FixedBytes,
                         {reply ? "4" : "5", HexBytes(fixed), reply ? "00 00" : "00 00 00"}));
        }
        // length = payload + 3 = size - 11; a 15-byte gate-open frame calls for 4.
        const auto expectedLength = static_cast<std::uint16_t>(size - ControllerHeaderSize);
        f_.lengthMatches = f_.lengthField == expectedLength;
        if (!f_.lengthMatches) {
            Problem(FrameProblemKind::LengthField,
                    Says(says::LengthField,
                         {BigEndianField(f_.lengthField), BigEndianField(expectedLength),
                          ByteCount(size),
                          LengthShortfall(lang_, f_.lengthField + ControllerHeaderSize, size)}));
        }
        f_.bodyCrc = LittleEndian16(b, size - 2);
        // The body CRC covers offset 11 onward, the command plus the payload (size - 13 bytes),
        // and is stored in the last two bytes.
        f_.expectedBodyCrc =
            CalcCrc16(CrcSeed, CrcPolynomial, b, static_cast<int>(ControllerHeaderSize),
                      static_cast<int>(size - ControllerOverhead + 1));
        f_.bodyCrcMatches = f_.bodyCrc == f_.expectedBodyCrc;
        if (!f_.bodyCrcMatches) {
            Problem(FrameProblemKind::BodyCrc,
                    Says(says::BodyCrc,
                         {CrcField(lang_, f_.bodyCrc), CrcField(lang_, f_.expectedBodyCrc)}));
        }
        // The payload is read even after a length or CRC problem, so those problems and any
        // problem in the payload are all listed.
        ReadControllerPayload(b, payload);
    }

    // ---- Direct frames -------------------------------------------------------------------------

    void ReadDirectVoice(ByteView b) {
        f_.kind = FrameKind::DirectVoice;
        // 05 12 and the board address alone carry no body; a 3-byte frame still yields its board.
        if (b.size() <= 3) {
            Problem(FrameProblemKind::DirectVoiceCut,
                    Says(says::DirectVoiceCut, {ByteCount(b.size())}));
            if (b.size() == 3) {
                f_.voiceBoard = b[2];
            }
            return;
        }
        f_.voiceBoard = b[2];
        // The body lies between the board address and the closing byte.
        const ByteView body = b.subspan(3, b.size() - 4);
        const std::uint8_t last = b.back();
        // A body whose own length field fits is always speech. Otherwise an FD at the start means
        // speech only when the frame is not 13 bytes, so a 13-byte frame with a wrong length field
        // is read as codes.
        const bool speech = IsSpeechBlock(body) || (b.size() != DirectVoiceCodeFrameSize &&
                                                    body.size() > 0 && body[0] == SpeechStart);
        if (speech) {
            ReadSpeechBlock(body);
            if (last != LineEnd) {
                Problem(FrameProblemKind::DirectVoiceClosing,
                        Says(says::DirectSpeechClosing, {HexByte(last)}));
            }
            return;
        }
        if (b.size() != DirectVoiceCodeFrameSize) {
            Problem(FrameProblemKind::DirectVoiceShape,
                    Says(says::DirectVoiceShape, {ByteCount(b.size())}));
            return;
        }
        // The closing byte picks the form of the codes: 0D for Codes, VoiceCode2Pad for Codes2.
        if (last == LineEnd) {
            SetCodes(VoiceCodeForm::Codes, body);
        } else if (last == VoiceCode2Pad) {
            SetCodes(VoiceCodeForm::Codes2, body);
        } else {
            // With any other closing byte the codes are kept but voiceCodeForm is not set, and the
            // closing byte is reported.
            f_.voiceCodes.assign(body.begin(), body.end());
            Problem(FrameProblemKind::DirectVoiceClosing,
                    Says(says::DirectCodesClosing, {HexByte(last)}));
        }
    }

    void ReadDirectScreen(ByteView b) {
        // Without a 0D after a code and a width flag there is no screen line at all.
        if (b.size() < 3 || std::find(b.begin() + 2, b.end(), LineEnd) == b.end()) {
            Problem(FrameProblemKind::NotALaneFrame, Says(says::NotALaneFrame));
            return;
        }
        f_.kind = FrameKind::DirectScreen;
        ReadScreenLines(b);
        CheckLineCount(MaxDirectScreenLines, says::DirectScreenFrame);
    }

private:
    // A card reply or a word reply, as opposed to a frame sent to the controller.
    bool IsReply(ByteView payload) const {
        // Only a card read or a word reply long enough to hold its reply payload counts; a 2-byte
        // card read is a request.
        return (f_.command == CmdCardRead && payload.size() >= CardReplyPayloadSize) ||
               (f_.command == CmdWordReply && payload.size() >= WordReplyPayloadSize);
    }

    void CheckHeaderCrc(ByteView b) {
        f_.headerCrc = LittleEndian16(b, 9);
        // Offsets 1 to 8, the same range that BuildControllerFrame uses.
        f_.expectedHeaderCrc = CalcCrc16(CrcSeed, CrcPolynomial, b, 1, 8);
        f_.headerCrcMatches = f_.headerCrc == f_.expectedHeaderCrc;
        if (!f_.headerCrcMatches) {
            Problem(FrameProblemKind::HeaderCrc,
                    Says(says::HeaderCrc,
                         {CrcField(lang_, f_.headerCrc), CrcField(lang_, f_.expectedHeaderCrc)}));
        }
    }

    void WrongPayloadSize(std::size_t size, const Wording& expected) {
        Problem(FrameProblemKind::PayloadSize,
                Says(says::PayloadSize,
                     {CommandNameIn(lang_, f_.command), ByteCount(size), Pick(lang_, expected)}));
    }

    // `frame` is the whole frame and `p` its payload; only the reply readers need the frame.
    void ReadControllerPayload(ByteView frame, ByteView p) {
        switch (f_.command) {
        case CmdGateOpen:
            if (p.size() != 1) {
                WrongPayloadSize(p.size(), says::ExpectOne);
                return;
            }
            f_.gateArgument = p[0];
            if (p[0] == 0) {
                Problem(FrameProblemKind::GateArgument, Says(says::GateArgument));
            }
            return;
        case CmdGateClose:
            if (!p.empty()) {
                WrongPayloadSize(p.size(), says::ExpectNone);
            }
            return;
        case CmdCardRead:
            // 2 bytes are a request and 14 or more a reply; 3 to 13 fit neither and are reported.
            if (p.size() == CardRequestPayloadSize) {
                f_.cardReadArgument = BigEndian16(p, 0);
            } else if (p.size() >= CardReplyPayloadSize) {
                // The whole frame is passed because DecodeReply reads from the 0x55; since the
                // frame starts with 0x55, the reply is taken at offset 0.
                ReadReply(frame);
            } else {
                WrongPayloadSize(p.size(), says::ExpectCard);
            }
            return;
        case CmdWordReply:
            if (p.size() >= WordReplyPayloadSize) {
                ReadReply(frame);
            } else {
                WrongPayloadSize(p.size(), says::ExpectWord);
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
                    Says(says::UnknownCommand, {HexByte(f_.command)}));
            return;
        }
    }

    void ReadReply(ByteView frame) {
        const DecodedReply decoded = DecodeReply(frame);
        // On failure f_.reply keeps its default values, and the decoder's reason is not passed on.
        if (decoded.decoded()) {
            f_.reply = decoded.reply;
        } else {
            Problem(FrameProblemKind::ReplyUndecodable,
                    Says(says::ReplyUndecodable, {CommandNameIn(lang_, f_.command)}));
        }
    }

    void ReadControllerScreen(ByteView p) {
        if (p.empty()) {
            Problem(FrameProblemKind::EmptyScreenPayload, Says(says::EmptyScreen));
            return;
        }
        ReadScreenLines(p);
        CheckLineCount(MaxControllerScreenLines, says::ControllerScreenFrame);
        // A frame of two or three lines numbers them itself; one line carries a screen code.
        if (f_.screenLines.size() < 2) {
            return;
        }
        for (std::size_t i = 0; i < f_.screenLines.size(); ++i) {
            const auto number = static_cast<std::uint8_t>(i + 1);
            if (f_.screenLines[i].code != number) {
                Problem(FrameProblemKind::ScreenLineNumber,
                        Says(says::LineNumber, {std::to_string(i + 1),
                                                HexByte(f_.screenLines[i].code), HexByte(number)}));
            }
        }
    }

    // 9 bytes: a code list padded with 00. 10 bytes: a voice-board address and a code list
    // padded with F2. A voice-board address and FD: a speech block. A speech block of 2 or 3
    // text bytes has the size of a code list too; its own length field tells it apart.
    void ReadControllerVoice(ByteView p) {
        // Only p[1] is read for FD, which the size check of 2 makes safe. Payloads of 9 or 10
        // bytes count as speech only through a matching length field; otherwise they are read as
        // codes.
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
                    Says(says::VoiceShape, {ByteCount(p.size())}));
        }
    }

    ParsedFrame& f_;
    TextLanguage lang_;
};

} // namespace

ParsedFrame ParseFrame(ByteView bytes, TextLanguage language) {
    ParsedFrame f;
    Reader reader(f, language);
    // Any std::exception thrown while reading becomes an Unreadable problem; fields filled before
    // it stay in the result.
    try {
        if (bytes.empty()) {
            reader.Problem(FrameProblemKind::EmptyInput, reader.Says(says::EmptyInput));
        } else if (bytes.size() > MaxParsedFrameSize) {
            reader.Problem(FrameProblemKind::InputTooLong,
                           reader.Says(says::TooLong, {reader.ByteCount(bytes.size()),
                                                       std::to_string(MaxParsedFrameSize)}));
        } else if (StartsWith(bytes, ControllerStart) || IsCutStart(bytes, ControllerStart)) {
            reader.ReadController(bytes);
        } else if (StartsWith(bytes, DirectVoiceStart) || IsCutStart(bytes, DirectVoiceStart)) {
            reader.ReadDirectVoice(bytes);
        } else {
            reader.ReadDirectScreen(bytes);
        }
    } catch (const std::exception& e) {
        reader.Problem(FrameProblemKind::Unreadable, reader.Says(says::Unreadable, {e.what()}));
    }
    // A frame is valid only when its kind was recognised and not one problem was recorded.
    f.valid = f.kind != FrameKind::Unknown && f.problems.empty();
    return f;
}

std::vector<FrameProblem> ReplyFrameFaults(ByteView block, const DecodedReply& decoded,
                                           TextLanguage lang) {
    std::vector<FrameProblem> faults;
    // No decoded reply, or no byte past the header, gives no faults. A decoded reply always has
    // its start with at least 14 bytes after it, so the header fields read below are there.
    if (!decoded.decoded() || decoded.start + ControllerHeaderSize >= block.size()) {
        return faults;
    }
    const ByteView f = block.subspan(decoded.start);
    const std::uint16_t headerCrc = LittleEndian16(f, 9);
    const std::uint16_t expectedHeaderCrc = CalcCrc16(CrcSeed, CrcPolynomial, f, 1, 8);
    if (headerCrc != expectedHeaderCrc) {
        faults.push_back({FrameProblemKind::HeaderCrc,
                          Say(lang, says::HeaderCrc,
                              {CrcField(lang, headerCrc), CrcField(lang, expectedHeaderCrc)})});
    }
    // A card reply is read from 28 bytes, its body CRC among them; a word reply up to its value,
    // which its body CRC follows.
    const bool card = decoded.kind == ReplyKind::Card;
    // A card reply needs 28 bytes and a word reply 16 (its 14 plus the body CRC); a word reply
    // with length field 4 gives 15 < 16 and is reported, with 00 05 as the least.
    const std::size_t least = card ? CardReplySize : WordReplySize + 2;
    const std::uint16_t lengthField = BigEndian16(f, 7);
    // The whole frame, from its 0x55 to its body CRC, as the length field calls for it.
    const std::size_t size = ControllerHeaderSize + lengthField;
    if (size < least) {
        faults.push_back(
            {FrameProblemKind::LengthField,
             Say(lang, card ? says::CardReplyLength : says::WordReplyLength,
                 {BigEndianField(lengthField),
                  BigEndianField(static_cast<std::uint16_t>(least - ControllerHeaderSize))})});
        // After a length fault or a cut frame the body CRC cannot be located, so it is not
        // checked; a header CRC fault found before is still returned.
        return faults;
    }
    if (size > f.size()) {
        faults.push_back({FrameProblemKind::ControllerCut,
                          Say(lang, says::ReplyCut,
                              {ByteCountText(lang, size), ByteCountText(lang, f.size())})});
        return faults;
    }
    // Same range as in ReadController: from the command byte to just ahead of the body CRC.
    const std::uint16_t bodyCrc = LittleEndian16(f, size - 2);
    const std::uint16_t expectedBodyCrc =
        CalcCrc16(CrcSeed, CrcPolynomial, f, static_cast<int>(ControllerHeaderSize),
                  static_cast<int>(size - ControllerOverhead + 1));
    if (bodyCrc != expectedBodyCrc) {
        faults.push_back(
            {FrameProblemKind::BodyCrc,
             Say(lang, says::BodyCrc, {CrcField(lang, bodyCrc), CrcField(lang, expectedBodyCrc)})});
    }
    return faults;
}

CheckedReply CheckReply(ByteView block, TextLanguage language) {
    CheckedReply checked;
    // Decoding has to come first: the fault check needs the reply's start and kind.
    checked.decoded = DecodeReply(block);
    checked.faults = ReplyFrameFaults(block, checked.decoded, language);
    return checked;
}

// Copies the texts in the order the problems were recorded.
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
    // Unknown, and any value outside the listed cases, gives "unknown".
    return "unknown";
}

} // namespace parklane
