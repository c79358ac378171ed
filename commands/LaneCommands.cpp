// The lane command buttons, each from its settings to its steps.
#include "commands/LaneCommands.h"

#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"
#include "protocol/LogLines.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace parklane {

using namespace std::chrono_literals;

namespace {

// The fixed code list that both voice buttons send to a recorded-voice board.
constexpr std::array<std::uint8_t, 9> DirectVoiceCodes = {2, 20, 3, 19, 4, 18, 5, 17, 0};
// The list sent through a controller: the same eight codes as DirectVoiceCodes, led by 0x28
// instead of ending in 0. Both lists are sent with a count of 9, so every entry goes out.
constexpr std::array<std::uint8_t, 9> ControllerVoiceCodes = {0x28, 2, 20, 3, 19, 4, 18, 5, 17};
// The card-read argument the console always sends.
constexpr std::int32_t CardReadArgument = 100;
// The gate-open argument the console always sends.
constexpr std::int32_t GateOpenArgument = 5;

// Maps a radio button's id onto an enum whose values run from 0 to `last` without gaps. Both -1
// (no button chosen) and any id past `last` give nothing. For example, with ScreenType and last
// FourLines (3), id 2 gives ThreeLines and id 4 gives nothing.
template <class Choice> std::optional<Choice> ChoiceOfId(int id, Choice last) {
    if (id < 0 || id > static_cast<int>(last)) {
        return std::nullopt;
    }
    return static_cast<Choice>(id);
}

// A number from a control that goes into a one-byte field keeps its low eight bits.
std::uint8_t ReadByte(std::string_view text, int fallback) {
    // The cast keeps the low eight bits: "300" gives 44 and "-1" gives 255. A text that
    // ReadDecimal refuses gives the fallback, which is cut the same way.
    return static_cast<std::uint8_t>(ReadDecimal(text, fallback));
}

// Every controller frame takes its address from cmbxControl, or 1 when that text is empty or not a
// number.
std::uint8_t ControllerAddress(const LaneSettings& settings) {
    return ReadByte(settings.controllerAddress, 1);
}

// The log line is made from the frame before the frame is moved into the step, so the line shows
// exactly the bytes that are sent.
SendFrame SendStep(Bytes frame) {
    std::string line = HexLogLine(frame);
    return {std::move(frame), std::move(line)};
}

// A command that sends one frame and logs its hex line.
LaneCommand Send(Bytes frame) {
    // A one-step command. SelfTestCommand needs several steps, so it uses SendStep directly.
    return {SendStep(std::move(frame))};
}

// The announcements of one voice button. Without a plate, the recorded-voice types 1 and 2 both
// send the fixed code list.
struct VoiceSamples {
    std::string_view simpleSpeech;
    std::string_view standardSpeech;
    std::string_view simplePlate;
    std::string_view standardPlate;
    // Only 语音1 sets this. When it is false, VoiceCommand turns a RecordedPlate choice into
    // Recorded, so the two plate views are never read.
    bool withPlate = false;
};

// The refusal of a frame longer than its device takes: cutting an installer's text would put
// words on the lane that nobody typed.
Refusal TooLong(const char* device, std::size_t size, std::size_t limit) {
    // The operator's message names the device, the frame's byte count and the limit. As a Refusal
    // step it ends the command before anything is sent.
    return {std::string(device) + "的文字太长：这一帧有 " + std::to_string(size) +
            " 字节，超过了 " + std::to_string(limit) + " 字节的上限，没有发送。请缩短文字。"};
}

LaneCommand SendScreen(Bytes frame) {
    // The limit is checked on the whole built frame, so it counts the builder's own bytes as well
    // as the GBK text.
    if (frame.size() > ScreenFrameLimit) {
        return {TooLong("显示屏", frame.size(), ScreenFrameLimit)};
    }
    return Send(std::move(frame));
}

// A speech frame of `overhead` bytes besides its text, checked before it is built: a text too
// long for the speech block's length field is refused like any other too long for the board.
template <class Build>
LaneCommand SendSpeech(const Bytes& text, std::size_t overhead, Build build) {
    // The check runs before the builder. The caller supplies the overhead: 10 for a direct speech
    // frame, 21 for a controller one. Example: a direct frame with a 505-byte text comes to 515,
    // over 512, and is refused; a 502-byte text comes to exactly 512 and is sent.
    if (text.size() + overhead > VoiceFrameLimit) {
        return {TooLong("语音", text.size() + overhead, VoiceFrameLimit)};
    }
    return Send(build(text));
}

LaneCommand SimpleVoiceCommand(const LaneSettings& settings, VoiceType voice,
                               const VoiceSamples& samples) {
    // The board address defaults to 98 on the camera's line. The standard system uses other
    // defaults: 1 for speech and 97 for plate codes.
    const std::uint8_t board = ReadByte(settings.voiceBoard, 98);
    switch (voice) {
    case VoiceType::Speech:
        return SendSpeech(ToGbk(samples.simpleSpeech), 10,
                          [&](const Bytes& text) { return BuildSpeechDirectFrame(board, text); });
    case VoiceType::Recorded:
        return Send(BuildVoiceCodeDirectFrame(board, DirectVoiceCodes, 9));
    case VoiceType::RecordedPlate: {
        // The plate is converted to GBK and then to voice codes; only the first plate.count codes
        // are sent.
        const VoiceCodes plate = PlateToVoiceCodes(ToGbk(samples.simplePlate));
        return Send(BuildVoiceCode2DirectFrame(board, plate.codes, plate.count));
    }
    }
    // Reached only for a VoiceType value outside the enumerators. The result is an empty command,
    // which does nothing.
    return {};
}

LaneCommand StandardVoiceCommand(const LaneSettings& settings, VoiceType voice,
                                 const VoiceSamples& samples) {
    const std::uint8_t address = ControllerAddress(settings);
    switch (voice) {
    case VoiceType::Speech:
        // A controller speech frame has 21 bytes besides its text. The board address inside it
        // defaults to 1.
        return SendSpeech(ToGbk(samples.standardSpeech), 21, [&](const Bytes& text) {
            return BuildSpeechControllerFrame(address, ReadByte(settings.voiceBoard, 1), text);
        });
    case VoiceType::Recorded:
        // The fixed list goes to the controller's own board: no board address is read.
        return Send(BuildVoiceCodeControllerFrame(address, ControllerVoiceCodes, 9));
    case VoiceType::RecordedPlate: {
        const VoiceCodes plate = PlateToVoiceCodes(ToGbk(samples.standardPlate));
        // The board address for plate codes defaults to 97 behind a controller.
        return Send(BuildVoiceCode2ControllerFrame(address, ReadByte(settings.voiceBoard, 97),
                                                   plate.codes, plate.count));
    }
    }
    return {};
}

LaneCommand VoiceCommand(const LaneSettings& settings, const VoiceSamples& samples) {
    // With no system or no voice type chosen, the button does nothing. It returns an empty
    // command, not a Refusal.
    if (!settings.system || !settings.voiceType) {
        return {};
    }
    VoiceType voice = *settings.voiceType;
    // Only 语音1 carries a plate sample. For 语音2 a RecordedPlate choice falls back to the fixed code
    // list.
    if (voice == VoiceType::RecordedPlate && !samples.withPlate) {
        voice = VoiceType::Recorded;
    }
    // Simple sends straight to the board on the camera's line; any other system value is treated
    // as Standard.
    return *settings.system == SystemType::Simple ? SimpleVoiceCommand(settings, voice, samples)
                                                  : StandardVoiceCommand(settings, voice, samples);
}

LaneCommand SimpleTextScreenCommand(const LaneSettings& settings, ScreenType screen,
                                    const CommandTexts& t) {
    switch (screen) {
    case ScreenType::OneLine:
        // The one-line direct screen's code defaults to 254.
        return SendScreen(
            BuildOneLineDirectFrame(ReadByte(settings.screenCode, 254), ToGbk(t.simpleOneLine)));
    case ScreenType::TwoLines:
        // Each text is given its line number, 1 to 4. The multi-line direct frames take no screen
        // code.
        return SendScreen(
            BuildTwoLineDirectFrame(1, ToGbk(t.simpleTwoLines[0]), 2, ToGbk(t.simpleTwoLines[1])));
    case ScreenType::ThreeLines:
        return SendScreen(BuildThreeLineDirectFrame(1, ToGbk(t.simpleThreeLines[0]), 2,
                                                    ToGbk(t.simpleThreeLines[1]), 3,
                                                    ToGbk(t.simpleThreeLines[2])));
    case ScreenType::FourLines:
        return SendScreen(BuildFourLineDirectFrame(
            1, ToGbk(t.simpleFourLines[0]), 2, ToGbk(t.simpleFourLines[1]), 3,
            ToGbk(t.simpleFourLines[2]), 4, ToGbk(t.simpleFourLines[3])));
    }
    return {};
}

LaneCommand StandardTextScreenCommand(const LaneSettings& settings, ScreenType screen,
                                      const CommandTexts& t) {
    const std::uint8_t address = ControllerAddress(settings);
    switch (screen) {
    case ScreenType::OneLine:
        // The controller's one-line screen shows simpleOneLine as well. Its screen code defaults
        // to 254 here but to 250 in SpaceCountCommand.
        return SendScreen(BuildOneLineControllerFrame(address, ReadByte(settings.screenCode, 254),
                                                      ToGbk(t.simpleOneLine)));
    case ScreenType::TwoLines:
        // The multi-line controller frames take the controller's address but no line numbers and
        // no screen code.
        return SendScreen(BuildTwoLineControllerFrame(address, ToGbk(t.standardTwoLines[0]),
                                                      ToGbk(t.standardTwoLines[1])));
    case ScreenType::ThreeLines:
        return SendScreen(BuildThreeLineControllerFrame(address, ToGbk(t.standardThreeLines[0]),
                                                        ToGbk(t.standardThreeLines[1]),
                                                        ToGbk(t.standardThreeLines[2])));
    case ScreenType::FourLines:
        // The controller has no four-line form: nothing is sent, so nothing is logged.
        return {};
    }
    return {};
}

} // namespace

// Standard (1) is the last SystemType, so only ids 0 and 1 give a choice.
std::optional<SystemType> SystemTypeOfId(int id) {
    return ChoiceOfId(id, SystemType::Standard);
}

std::optional<ScreenType> ScreenTypeOfId(int id) {
    // Ids 0 to 3 give a choice; FourLines is the last.
    return ChoiceOfId(id, ScreenType::FourLines);
}

// Ids 0 to 2 give a choice; RecordedPlate is the last.
std::optional<VoiceType> VoiceTypeOfId(int id) {
    return ChoiceOfId(id, VoiceType::RecordedPlate);
}

int ReadDecimal(std::string_view text, int fallback) {
    // These are the six characters that isspace accepts in the C locale. An empty text, or one of
    // blanks only, gives the fallback.
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return fallback;
    }
    // Trims both ends, so "  42 \n" becomes "42". find_last_not_of cannot return npos here,
    // because a non-blank character was already found.
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    // from_chars takes a minus sign but not a plus sign.
    if (text.starts_with('+')) {
        // One leading plus sign is dropped. "+-5" is refused rather than read as -5, and "++5"
        // then fails in from_chars.
        text.remove_prefix(1);
        if (text.starts_with('-')) {
            return fallback;
        }
    }
    int value = 0;
    const char* end = text.data() + text.size();
    // Base 10 only, so "0x10" stops at the x and gives the fallback. A value outside int's range
    // gives result_out_of_range, which also yields the fallback.
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    // The whole trimmed text must be the number: "12ab" stops early and gives the fallback.
    return error == std::errc() && stop == end ? value : fallback;
}

// The simple system has no controller. Its step asks the camera itself to open the gate, with no
// frame and no log line from this command.
LaneCommand GateOpenCommand(const LaneSettings& settings) {
    if (!settings.system) {
        return {};
    }
    if (*settings.system == SystemType::Simple) {
        return {OpenGateByCamera{}};
    }
    // The controller always gets GateOpenArgument (5) with the address from cmbxControl.
    return Send(BuildGateOpenControllerFrame(ControllerAddress(settings), GateOpenArgument));
}

LaneCommand GateCloseCommand(const LaneSettings& settings) {
    if (!settings.system) {
        return {};
    }
    if (*settings.system == SystemType::Simple) {
        // There is no close frame here: only SimpleSystemNotice is logged.
        return {LogNotice{std::string(SimpleSystemNotice)}};
    }
    return Send(BuildGateCloseControllerFrame(ControllerAddress(settings)));
}

LaneCommand TextScreenCommand(const LaneSettings& settings) {
    // Sends the default sample texts of CommandTexts.
    return TextScreenCommand(settings, CommandTexts{});
}

LaneCommand TextScreenCommand(const LaneSettings& settings, const CommandTexts& texts) {
    if (!settings.system || !settings.screenType) {
        return {};
    }
    return *settings.system == SystemType::Simple
               ? SimpleTextScreenCommand(settings, *settings.screenType, texts)
               : StandardTextScreenCommand(settings, *settings.screenType, texts);
}

LaneCommand SpaceCountCommand(const LaneSettings& settings) {
    if (!settings.system) {
        return {};
    }
    // The count is sent as typed, converted to GBK and never read as a number, so any text reaches
    // the screen.
    const Bytes text = ToGbk(settings.spaceCount);
    // The numeric screen's code defaults to 254 on the camera's line, 250 behind a controller.
    Bytes frame = *settings.system == SystemType::Simple
                      ? BuildOneLineDirectFrame(ReadByte(settings.screenCode, 254), text)
                      : BuildOneLineControllerFrame(ControllerAddress(settings),
                                                    ReadByte(settings.screenCode, 250), text);
    // Checked on the built frame, after the defaults for the screen code and the address have been
    // applied.
    if (frame.size() > ScreenFrameLimit) {
        // Cutting the operator's text would put a number on the screen that nobody typed.
        return {Refusal{"数字屏的文字太长：这一帧有 " + std::to_string(frame.size()) +
                        " 字节，超过了 " + std::to_string(ScreenFrameLimit) +
                        " 字节的上限，没有发送。请缩短车位数。"}};
    }
    return Send(std::move(frame));
}

LaneCommand Voice1Command(const LaneSettings& settings) {
    // Sends the default sample texts.
    return Voice1Command(settings, CommandTexts{});
}

LaneCommand Voice2Command(const LaneSettings& settings) {
    return Voice2Command(settings, CommandTexts{});
}

LaneCommand Voice1Command(const LaneSettings& settings, const CommandTexts& texts) {
    // 语音1 is the only button with plate samples, so withPlate is true.
    return VoiceCommand(settings, {.simpleSpeech = texts.voice1SimpleSpeech,
                                   .standardSpeech = texts.voice1StandardSpeech,
                                   .simplePlate = texts.voice1SimplePlate,
                                   .standardPlate = texts.voice1StandardPlate,
                                   .withPlate = true});
}

LaneCommand Voice2Command(const LaneSettings& settings, const CommandTexts& texts) {
    // The plate views are empty and withPlate is false, so the plate voice type sends the fixed
    // code list.
    return VoiceCommand(settings, {.simpleSpeech = texts.voice2SimpleSpeech,
                                   .standardSpeech = texts.voice2StandardSpeech,
                                   .simplePlate = {},
                                   .standardPlate = {},
                                   .withPlate = false});
}

// Unlike the other controller commands, its log line comes from CardReadSendLine with the camera's
// IP, not from HexLogLine.
LaneCommand CardReadCommand(const LaneSettings& settings) {
    if (!settings.system) {
        return {};
    }
    if (*settings.system == SystemType::Simple) {
        return {LogNotice{std::string(SimpleSystemNotice)}};
    }
    // The argument is always CardReadArgument (100); the address follows cmbxControl.
    Bytes frame = BuildCardReadControllerFrame(ControllerAddress(settings), CardReadArgument);
    std::string line = CardReadSendLine(settings.cameraIp, frame);
    return {SendFrame{std::move(frame), std::move(line)}};
}

// Five steps: a voice frame of three codes, a 100 ms pause, a three-line screen frame with fixed
// texts, a 300 ms pause, and a one-code voice frame. All of them go to controller address 1, and
// none is checked against the frame limits.
LaneCommand SelfTestCommand() {
    constexpr std::array<std::uint8_t, 3> firstCodes = {0x28, 0x01, 0x15};
    constexpr std::array<std::uint8_t, 1> lastCodes = {0x30};
    return {
        SendStep(BuildVoiceCodeControllerFrame(1, firstCodes, 3)),
        Pause{100ms},
        SendStep(
            BuildThreeLineControllerFrame(1, ToGbk("粤B8C312"), ToGbk("0时0分"), ToGbk("0.00"))),
        Pause{300ms},
        SendStep(BuildVoiceCodeControllerFrame(1, lastCodes, 1)),
    };
}

} // namespace parklane
