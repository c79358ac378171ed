// What each lane command button does: from the settings read off the window's controls to the
// frames it sends, the lines it logs and the pauses it makes. No Qt, no I/O.
#pragma once

#include "protocol/Bytes.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace parklane {

// How the lane is wired (系统类型): screens and voice boards directly on the camera's serial
// line, or a lane controller that takes addressed frames.
enum class SystemType { Simple = 0, Standard = 1 };
// How many lines the text screen has (屏类型).
enum class ScreenType { OneLine = 0, TwoLines = 1, ThreeLines = 2, FourLines = 3 };
// How the voice board announces (语音类型): text-to-speech, recorded clips, or recorded clips of a
// plate.
enum class VoiceType { Speech = 0, Recorded = 1, RecordedPlate = 2 };

// The choice named by a radio button's id (the enum's value), or nothing when no button is
// chosen (-1) or the id names no choice.
std::optional<SystemType> SystemTypeOfId(int id);
std::optional<ScreenType> ScreenTypeOfId(int id);
std::optional<VoiceType> VoiceTypeOfId(int id);

// A control's text as a decimal number (blanks around it allowed), or the fallback when it is
// empty, not a number or out of range.
int ReadDecimal(std::string_view text, int fallback);

// The window's settings as its controls give them when a button is pressed. Texts are UTF-8 and
// unconverted: each command applies its own defaults.
struct LaneSettings {
    std::optional<SystemType> system = {};
    std::optional<ScreenType> screenType = {};
    std::optional<VoiceType> voiceType = {};
    std::string controllerAddress = {}; // cmbxControl, empty when nothing is chosen
    std::string screenCode = {};        // cmbxScreen, empty when nothing is chosen
    std::string voiceBoard = {};        // cmbxVoice
    std::string spaceCount = {};        // edtSpaceCount
    std::string cameraIp = {};          // edtCameraIP
};

// Send a frame on the camera's serial line; once it is sent, append the log line.
struct SendFrame {
    Bytes frame;
    std::string logLine;
};
// Append a line to the log without sending anything.
struct LogNotice {
    std::string line;
};
// Block the window for a while, so that a device can finish the frame before the next.
struct Pause {
    std::chrono::milliseconds time;
};
// Ask the camera itself to open the gate.
struct OpenGateByCamera {};
// Tell the operator why nothing was sent.
struct Refusal {
    std::string message;
};

using CommandStep = std::variant<SendFrame, LogNotice, Pause, OpenGateByCamera, Refusal>;
// What a button does, step by step; empty when it does nothing. A step that fails ends it.
using LaneCommand = std::vector<CommandStep>;

// The texts that the screen and voice buttons send, UTF-8. The form's buttons always send the
// samples; an installer may edit a copy to send from the panel of own frames.
struct CommandTexts {
    // 显示屏, simple car park, by screen type: one to four lines (the one-line text also goes to
    // the controller's one-line screen).
    std::string simpleOneLine = "第一行 一行屏";
    std::array<std::string, 2> simpleTwoLines = {"第一行 两行屏", "第二行 两行屏"};
    std::array<std::string, 3> simpleThreeLines = {"第一行 三行屏", "第二行 三行屏",
                                                   "第三行 三行屏"};
    std::array<std::string, 4> simpleFourLines = {"第一行 四行屏", "第二行 四行屏", "第三行 四行屏",
                                                  "第四行 四行屏"};
    // 显示屏, standard car park: the two- and three-line screens.
    std::array<std::string, 2> standardTwoLines = {"粤B12345", "无需取卡 车牌自动识别"};
    std::array<std::string, 3> standardThreeLines = {"粤B12345", "无需取卡 车牌自动识别",
                                                     "一车一杆 冲杆后果自负"};
    // 语音1: the spoken welcome, and the plate read out as voice codes.
    std::string voice1SimpleSpeech = "欢迎光临";
    std::string voice1StandardSpeech = "[n1]粤B98X58 欢迎光临";
    std::string voice1SimplePlate = "湘E06751";
    std::string voice1StandardPlate = "粤B8C312";
    // 语音2: the spoken fee.
    std::string voice2SimpleSpeech = "粤B8A888 请交费168元";
    std::string voice2StandardSpeech = "[n2]请交费18.88元";
    bool operator==(const CommandTexts&) const = default;
};

// 开闸: the camera opens the gate in the simple system; the controller is sent open argument 5.
LaneCommand GateOpenCommand(const LaneSettings& settings);
// 关闸: the simple system has no close and logs the notice; the controller is sent the close.
LaneCommand GateCloseCommand(const LaneSettings& settings);
// 显示屏: sample texts laid out for the chosen screen type.
LaneCommand TextScreenCommand(const LaneSettings& settings);
// 显示屏 with the given texts; a frame longer than ScreenFrameLimit is refused, never cut.
LaneCommand TextScreenCommand(const LaneSettings& settings, const CommandTexts& texts);
// 数字屏: the space count, byte for byte, to the numeric screen; refused beyond ScreenFrameLimit.
LaneCommand SpaceCountCommand(const LaneSettings& settings);
// 语音1: the welcome announcement in the chosen voice type.
LaneCommand Voice1Command(const LaneSettings& settings);
// 语音2: the fee announcement; both recorded voice types send the fixed code list.
LaneCommand Voice2Command(const LaneSettings& settings);
// 语音1 and 语音2 with the given texts; a frame longer than VoiceFrameLimit is refused.
LaneCommand Voice1Command(const LaneSettings& settings, const CommandTexts& texts);
LaneCommand Voice2Command(const LaneSettings& settings, const CommandTexts& texts);
// The longest voice frame a voice board takes.
inline constexpr std::size_t VoiceFrameLimit = 512;
// 读智能卡, and each tick of automatic polling: the card-read request with its send line.
LaneCommand CardReadCommand(const LaneSettings& settings);
// 测试: three fixed frames to controller 1 with pauses between them; reads no setting.
LaneCommand SelfTestCommand();

} // namespace parklane
