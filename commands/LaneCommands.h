// What each lane command button does: from the settings read off the window's controls to the
// frames it sends, the lines it logs and the pauses it makes. No Qt, no I/O.
#pragma once

#include "protocol/Bytes.h"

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

// 开闸: the camera opens the gate in the simple system; the controller is sent open argument 5.
LaneCommand GateOpenCommand(const LaneSettings& settings);
// 关闸: the simple system has no close and logs the notice; the controller is sent the close.
LaneCommand GateCloseCommand(const LaneSettings& settings);
// 显示屏: sample texts laid out for the chosen screen type.
LaneCommand TextScreenCommand(const LaneSettings& settings);
// 数字屏: the space count, byte for byte, to the numeric screen; refused beyond ScreenFrameLimit.
LaneCommand SpaceCountCommand(const LaneSettings& settings);
// 语音1: the welcome announcement in the chosen voice type.
LaneCommand Voice1Command(const LaneSettings& settings);
// 语音2: the fee announcement; both recorded voice types send the fixed code list.
LaneCommand Voice2Command(const LaneSettings& settings);
// 读智能卡, and each tick of automatic polling: the card-read request with its send line.
LaneCommand CardReadCommand(const LaneSettings& settings);
// 测试: three fixed frames to controller 1 with pauses between them; reads no setting.
LaneCommand SelfTestCommand();

} // namespace parklane
