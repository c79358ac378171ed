// A commissioning checklist: its steps as read from its TOML file, the run plan with the repeats
// laid out, and the matcher of the replies a step waits for. No Qt, no I/O.
#pragma once

#include "commands/LaneCommands.h"
#include "protocol/Bytes.h"
#include "protocol/ControllerReply.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace parklane {

enum class StepKind {
    Send,        // frames out, and a reply (or none) expected
    Ask,         // a question only the operator's eyes and ears can answer
    Recognition, // a recognition asked of the camera, its plate expected
    Plates,      // N plates read, with a least confidence or read accuracy
    Snapshot,    // a snapshot of at least a given size
    Wait,        // a pause
    Repeat,      // a group of steps run N times
};

// What a send step waits for after its last frame.
enum class ReplyWanted {
    Nothing, // no wait: the step passes once its frames are sent
    Card,    // a card reply
    Word,    // a word reply (with a value, when given)
    Any,     // a card or a word reply
    None,    // no reply within the time: a reply fails the step
};

struct ReplyMatcher {
    ReplyWanted wanted = ReplyWanted::Nothing;
    std::optional<std::uint16_t> word;    // with Word: the value the reply must carry
    std::optional<std::uint16_t> address; // the controller that must answer
};

// The lane commands of the window's buttons, as a send step names them.
enum class LaneCommandName {
    GateOpen,
    GateClose,
    TextScreen,
    SpaceCount,
    Voice1,
    Voice2,
    CardRead,
    SelfTest,
};

struct CheckStep {
    StepKind kind = StepKind::Send;
    std::string name;
    int line = 0; // where the step stands in its file
    bool stopOnFailure = false;
    std::chrono::milliseconds timeout{1000};

    // Send: a lane command with the lane's settings (and the step's screen and voice type), or
    // the frame built from a form and its arguments, or hex bytes.
    std::optional<LaneCommandName> command;
    std::optional<ScreenType> screenType;
    std::optional<VoiceType> voiceType;
    std::optional<std::string> spaceCount;
    Bytes frame; // built when the file is read, so that a bad form fails before the run
    // After the frames, a card read to the lane's controller, whose reply is then matched: a
    // controller answers no screen or voice frame, so its answer to a read shows it took them.
    bool confirmByCardRead = false;
    ReplyMatcher expect;

    // Ask.
    std::string question;

    // Plates: how many, and the least confidence the camera gives (0 to 1) or share read right.
    int count = 1;
    double minConfidence = 0;
    double minAccuracy = 0;

    // Snapshot.
    std::int64_t minBytes = 1;

    // Wait.
    std::chrono::milliseconds pause{0};

    // Repeat.
    int times = 1;
    std::vector<CheckStep> steps;
};

struct Checklist {
    std::string name;
    std::string version;
    std::optional<SystemType> system; // the system type it was written for
    std::string controllerAddress;    // the lane's controller, as the window's control gives it
    bool stopOnFailure = false;
    std::vector<CheckStep> steps;
    std::string source; // the file it was read from, for messages
};

// A checklist that cannot be run: what() is "SOURCE:LINE: what is wrong".
class ChecklistError : public std::runtime_error {
public:
    ChecklistError(const std::string& source, int line, const std::string& problem)
        : std::runtime_error(source + ":" + std::to_string(line) + ": " + problem), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// Reads a checklist from its TOML text. Everything a run could trip on is refused here with the
// line: an unknown step kind or key, a form that does not exist or arguments it refuses, numbers
// out of range, a reply matcher that cannot be met. Nothing is sent for a refused file.
Checklist ReadChecklist(std::string_view text, const std::string& source);

// The default checklist of a system type, as shipped: its text and its name.
std::string_view DefaultChecklistText(SystemType system);
std::string DefaultChecklistName(SystemType system);
Checklist DefaultChecklist(SystemType system);

// One step as a run meets it: repeats laid out, each pass of a group numbered.
struct PlannedStep {
    const CheckStep* step = nullptr;
    std::string label; // "3", "5.2", and "5.2 (2/3)" for the second of three passes
};
// The steps of a run in order; the checklist must outlive the plan.
std::vector<PlannedStep> PlanChecklist(const Checklist& checklist);

// The settings a lane command of a step is built from: the lane's, with the step's screen,
// voice and space count in place of the lane's where it gives them.
LaneSettings StepSettings(const CheckStep& step, LaneSettings lane);
// The lane command of a send step (empty for a step that names none).
LaneCommand StepCommand(const CheckStep& step, const LaneSettings& lane);

// Whether a decoded block meets the matcher (never for Nothing or None, which wait for no reply).
bool ReplyMatches(const ReplyMatcher& matcher, const DecodedReply& reply);
// "a word reply 0x0000 from controller 1", "any reply": the matcher in words, for a failure.
std::string DescribeMatcher(const ReplyMatcher& matcher);
// "card reply from controller 1, card 0x…": what a decoded reply held.
std::string DescribeReply(const DecodedReply& reply);

// The words of a kind as the file spells them ("send", "ask", …).
const char* StepKindName(StepKind kind);

} // namespace parklane
