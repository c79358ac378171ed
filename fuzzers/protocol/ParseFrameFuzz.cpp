// Fuzz target of the frame parser. Any input: it reads clean under the sanitizers, `valid` means
// no problems, and a valid frame is exactly what the builders make from the fields read. The same
// bytes as texts and codes: every frame the builders make from them is read back as valid.
#include "FuzzCheck.h"

#include "protocol/ControllerFrame.h"
#include "protocol/FrameParser.h"
#include "protocol/LaneFrames.h"

#include <algorithm>
#include <cstdint>

namespace {

using namespace parklane;

bool Equal(ByteView a, ByteView b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

Bytes Concat(std::initializer_list<ByteView> parts) {
    Bytes out;
    for (ByteView p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes ScreenLines(const ParsedFrame& f) {
    Bytes out;
    for (const ScreenLine& line : f.screenLines) {
        const Bytes block = BuildScreenLineBlock(line.code, line.text);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// The voice payload or direct voice body that the builders make from the voice fields read.
Bytes VoiceBody(const ParsedFrame& f) {
    const Bytes board = f.voiceBoard ? Bytes{*f.voiceBoard} : Bytes{};
    if (f.speech) {
        return Concat({board, BuildSpeechBlock(f.speech->text)});
    }
    return Concat({board, f.voiceCodes});
}

void CheckValidController(ByteView in, const ParsedFrame& f) {
    FUZZ_CHECK(in.size() >= ControllerOverhead);
    FUZZ_CHECK(f.lengthMatches && f.headerCrcMatches && f.bodyCrcMatches);
    Bytes rebuilt = BuildControllerFrame(f.address, f.command, f.payload);
    // A reply may carry the high byte of its address word at offset 5.
    if (in[5] != 0 && f.reply) {
        rebuilt[5] = in[5];
        const std::uint16_t crc = CalcCrc16(CrcSeed, CrcPolynomial, rebuilt, 1, 8);
        rebuilt[9] = static_cast<std::uint8_t>(crc & 0xFF);
        rebuilt[10] = static_cast<std::uint8_t>(crc >> 8);
    }
    FUZZ_CHECK(Equal(rebuilt, in));
    const Bytes& p = f.payload;
    switch (f.command) {
    case CmdScreenText:
        FUZZ_CHECK(f.screenLines.size() >= 1 && f.screenLines.size() <= 3);
        FUZZ_CHECK(Equal(ScreenLines(f), p));
        break;
    case CmdVoice:
        FUZZ_CHECK(f.speech || f.voiceCodeForm != VoiceCodeForm::None);
        FUZZ_CHECK(Equal(VoiceBody(f), p));
        break;
    case CmdGateOpen:
        FUZZ_CHECK(f.gateArgument && p.size() == 1 && p[0] == *f.gateArgument && p[0] != 0);
        break;
    case CmdGateClose:
        FUZZ_CHECK(p.empty());
        break;
    case CmdCardRead:
        FUZZ_CHECK((p.size() == 2 && f.cardReadArgument == (p[0] << 8 | p[1])) ||
                   (p.size() >= 14 && f.reply));
        break;
    case CmdWordReply:
        FUZZ_CHECK(f.reply && f.reply->word == (p[0] << 8 | p[1]));
        break;
    default:
        FUZZ_CHECK(false); // an unknown command is never valid
    }
}

void CheckValidDirectVoice(ByteView in, const ParsedFrame& f) {
    FUZZ_CHECK(f.voiceBoard);
    Bytes rebuilt;
    if (f.speech) {
        rebuilt = BuildSpeechDirectFrame(*f.voiceBoard, f.speech->text);
    } else if (f.voiceCodeForm == VoiceCodeForm::Codes) {
        rebuilt = BuildVoiceCodeDirectFrame(*f.voiceBoard, f.voiceCodes, 9);
    } else {
        FUZZ_CHECK(f.voiceCodeForm == VoiceCodeForm::Codes2);
        rebuilt = BuildVoiceCode2DirectFrame(*f.voiceBoard, f.voiceCodes, 9);
    }
    FUZZ_CHECK(Equal(rebuilt, in));
}

void CheckAnyInput(ByteView in) {
    const ParsedFrame f = ParseFrame(in);
    FUZZ_CHECK(f.valid == (f.kind != FrameKind::Unknown && f.problems.empty()));
    FUZZ_CHECK(f.valid || !f.problems.empty());
    if (in.size() > MaxParsedFrameSize) {
        FUZZ_CHECK(!f.valid);
    }
    if (!f.valid) {
        return;
    }
    switch (f.kind) {
    case FrameKind::Controller:
        CheckValidController(in, f);
        break;
    case FrameKind::DirectVoice:
        CheckValidDirectVoice(in, f);
        break;
    case FrameKind::DirectScreen:
        FUZZ_CHECK(f.screenLines.size() >= 1 && f.screenLines.size() <= 4);
        FUZZ_CHECK(Equal(ScreenLines(f), in));
        break;
    case FrameKind::Unknown:
        FUZZ_CHECK(false);
    }
}

ParsedFrame ParseValid(const Bytes& frame) {
    const ParsedFrame f = ParseFrame(frame);
    FUZZ_CHECK(f.valid);
    return f;
}

// Nine codes that also read as a speech block by their own length field: on the line they cannot
// be told from speech, so they are left out of the round trip.
bool LooksLikeSpeech(ByteView codes) {
    return codes.size() >= 3 && codes[0] == 0xFD &&
           static_cast<std::size_t>(codes[1] << 8 | codes[2]) == codes.size() - 3;
}

void CheckBuiltFrames(ByteView in) {
    const std::uint8_t board = in.empty() ? 0x62 : in[0];
    if (in.size() <= 491) {
        const ParsedFrame direct = ParseValid(BuildSpeechDirectFrame(board, in));
        FUZZ_CHECK(direct.speech && Equal(direct.speech->text, in));
        const ParsedFrame controller = ParseValid(BuildSpeechControllerFrame(1, board, in));
        FUZZ_CHECK(controller.speech && Equal(controller.speech->text, in));
    }
    // A screen text cannot hold a 0D: it would end its line.
    Bytes text(in.begin(), in.end());
    text.erase(std::remove(text.begin(), text.end(), 0x0D), text.end());
    if (text.size() <= 400) {
        const ParsedFrame f = ParseValid(BuildTwoLineControllerFrame(1, text, text));
        FUZZ_CHECK(f.screenLines.size() == 2 && Equal(f.screenLines[1].text, text));
        const ParsedFrame d =
            ParseValid(BuildFourLineDirectFrame(board, text, 2, {}, 3, text, 4, {}));
        FUZZ_CHECK(d.screenLines.size() == 4 && Equal(d.screenLines[2].text, text));
    }
    const ByteView codes = in.first(std::min<std::size_t>(in.size(), VoiceCodeSlots));
    const int count = static_cast<int>(codes.size());
    const Bytes list = BuildVoiceCodeList(codes, count, VoiceCodePad);
    const Bytes list2 = BuildVoiceCodeList(codes, count, VoiceCode2Pad);
    if (!LooksLikeSpeech(list)) {
        FUZZ_CHECK(
            Equal(ParseValid(BuildVoiceCodeDirectFrame(board, codes, count)).voiceCodes, list));
    }
    if (!LooksLikeSpeech(list2)) {
        FUZZ_CHECK(
            Equal(ParseValid(BuildVoiceCode2DirectFrame(board, codes, count)).voiceCodes, list2));
        FUZZ_CHECK(Equal(
            ParseValid(BuildVoiceCode2ControllerFrame(1, board, codes, count)).voiceCodes, list2));
    }
    if (!LooksLikeSpeech(ByteView(list).subspan(1))) {
        FUZZ_CHECK(
            Equal(ParseValid(BuildVoiceCodeControllerFrame(1, codes, count)).voiceCodes, list));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView in(data, size);
    CheckAnyInput(in);
    CheckBuiltFrames(in);
    return 0;
}
