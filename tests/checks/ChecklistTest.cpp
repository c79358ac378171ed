// Checklist files: what they are read into, what is refused before a run (with the line), the
// plan of repeats, the reply matcher, and the shipped checklists.
#include "checks/Checklist.h"

#include "commands/FrameForms.h"
#include "protocol/LaneFrames.h"

#include <gtest/gtest.h>

#include <set>

namespace parklane {
namespace {

// Returns the ChecklistError's message and, when line is given, writes the error's line into it.
// Text that reads without error returns a marker that does not start with "lane.toml:", so every
// case's prefix check fails on it.
std::string Refusal(const std::string& text, int* line = nullptr) {
    try {
        ReadChecklist(text, "lane.toml");
    } catch (const ChecklistError& e) {
        if (line != nullptr) {
            *line = e.line();
        }
        return e.what();
    }
    return "(read without error)";
}

const std::string Head = "name = \"验收\"\nversion = \"2\"\n";

TEST(ReadChecklist, ReadsEveryStepKindWithItsFields) {
    const Checklist c = ReadChecklist(Head + R"(system = "standard"
controller_address = 3
[[step]]
name = "读卡"
kind = "send"
command = "card-read"
expect = "word"
word = 0
reply_address = 3
timeout_ms = 250
stop_on_failure = true
[[step]]
name = "开闸帧"
kind = "send"
builder = "gate-open-controller"
args = [3, "5"]
[[step]]
name = "原始帧"
kind = "send"
hex = "55 D5 44"
expect = "none"
[[step]]
name = "问"
kind = "ask"
question = "语音播报了吗?"
[[step]]
name = "等"
kind = "wait"
ms = 0
[[step]]
name = "组"
kind = "repeat"
times = 2
  [[step.steps]]
  name = "识别"
  kind = "recognition"
  [[step.steps]]
  name = "车牌"
  kind = "plates"
  count = 5
  min_accuracy = 0.9
[[step]]
name = "抓图"
kind = "snapshot"
min_bytes = 2048
)",
                                      "lane.toml");
    EXPECT_EQ(c.name, "验收");
    EXPECT_EQ(c.version, "2");
    EXPECT_EQ(c.system, SystemType::Standard);
    // The address is kept as text "3", even though the file gives a number.
    EXPECT_EQ(c.controllerAddress, "3");
    ASSERT_EQ(c.steps.size(), 7u);
    const CheckStep& read = c.steps[0];
    EXPECT_EQ(read.line, 5);
    EXPECT_EQ(read.command, LaneCommandName::CardRead);
    EXPECT_EQ(read.expect.wanted, ReplyWanted::Word);
    EXPECT_EQ(read.expect.word, 0);
    EXPECT_EQ(read.expect.address, 3);
    // timeout is a duration; 250 is milliseconds.
    EXPECT_EQ(read.timeout.count(), 250);
    EXPECT_TRUE(read.stopOnFailure);
    // A builder with its args, which mix an integer and a string, must give the same bytes as
    // calling the builder directly.
    EXPECT_EQ(c.steps[1].frame, BuildGateOpenControllerFrame(3, 5));
    EXPECT_EQ(c.steps[2].frame, (Bytes{0x55, 0xD5, 0x44}));
    EXPECT_EQ(c.steps[2].expect.wanted, ReplyWanted::None);
    EXPECT_EQ(c.steps[3].question, "语音播报了吗?");
    // The [[step.steps]] tables become the repeat step's own steps, in file order.
    EXPECT_EQ(c.steps[5].steps.at(1).count, 5);
    EXPECT_DOUBLE_EQ(c.steps[5].steps.at(1).minAccuracy, 0.9);
    EXPECT_EQ(c.steps[6].minBytes, 2048);

    std::vector<std::string> labels;
    // Planning unrolls each repeat: top-level steps keep their number, and inner steps are
    // numbered parent.child with (pass/times). The whole inner sequence runs once per pass, e.g.
    // 6.1 (1/2), 6.2 (1/2), then 6.1 (2/2), 6.2 (2/2); the next step is still 7.
    for (const PlannedStep& p : PlanChecklist(c)) {
        labels.push_back(p.label + " " + p.step->name);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"1 读卡", "2 开闸帧", "3 原始帧", "4 问", "5 等",
                                                "6.1 (1/2) 识别", "6.2 (1/2) 车牌",
                                                "6.1 (2/2) 识别", "6.2 (2/2) 车牌", "7 抓图"}));
}

TEST(ReadChecklist, RefusesWhatARunWouldTripOnWithTheLine) {
    struct Case {
        const char* what;
        std::string text;
        int line;
        const char* message;
    };
    const auto step = [](const std::string& body) {
        return Head + "[[step]]\nname = \"s\"\n" + body;
    };
    const Case cases[] = {
        {"unknown kind", step("kind = \"dance\"\n"), 5, "unknown kind 'dance'"},
        {"builder that does not exist", step("kind = \"send\"\nbuilder = \"gate-fly\"\n"), 6,
         "no builder 'gate-fly'"},
        {"argument out of range",
         step("kind = \"send\"\nbuilder = \"gate-open-controller\"\nargs = [1, \"99999999999\"]\n"),
         7, "ARGUMENT"},
        {"missing argument", step("kind = \"send\"\nbuilder = \"gate-close-controller\"\n"), 6,
         "missing ADDRESS"},
        {"word out of range",
         step("kind = \"send\"\nhex = \"00\"\nexpect = \"word\"\nword = 70000\n"), 8,
         "word 70000 is out of range"},
        {"word that only a word reply can carry",
         step("kind = \"send\"\nhex = \"00\"\nexpect = \"card\"\nword = 1\n"), 8,
         "word can only be met by expect = \"word\""},
        {"confirm without a reply to wait for",
         step("kind = \"send\"\ncommand = \"gate-open\"\nconfirm_by_card_read = true\n"), 3,
         "needs an expected reply"},
        {"two things to send", step("kind = \"send\"\nhex = \"00\"\ncommand = \"gate-open\"\n"), 3,
         "one of command, builder"},
        {"bad hex", step("kind = \"send\"\nhex = \"5G\"\n"), 3, "'G' in '5G' is not a hex digit"},
        {"misspelt key", step("kind = \"send\"\nhex = \"00\"\ntimout_ms = 5\n"), 7,
         "unknown key 'timout_ms'"},
        {"time-out of zero", step("kind = \"send\"\nhex = \"00\"\ntimeout_ms = 0\n"), 7,
         "timeout_ms 0 is out of range"},
        {"screen on the wrong command",
         step("kind = \"send\"\ncommand = \"gate-open\"\nscreen = \"one-line\"\n"), 3,
         "screen belongs to"},
        {"ask without a question", step("kind = \"ask\"\n"), 3, "needs its question"},
        {"empty repeat", step("kind = \"repeat\"\ntimes = 2\n"), 3, "needs its steps"},
        {"confidence beyond 1", step("kind = \"plates\"\nmin_confidence = 1.5\n"), 6,
         "min_confidence is out of range"},
        {"not TOML", Head + "[[step]\n", 3, ""},
        {"no steps", Head, 1, "has no step"},
    };
    // Each refusal must contain its fragment, start with "lane.toml:<line>: " and carry the same
    // line in the error itself.
    for (const Case& c : cases) {
        int line = -1;
        const std::string message = Refusal(c.text, &line);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        // For the "not TOML" case the empty fragment is found anywhere, so only this prefix and
        // the line check it.
        EXPECT_EQ(message.rfind("lane.toml:" + std::to_string(c.line) + ": ", 0), 0u)
            << c.what << ": " << message;
        EXPECT_EQ(line, c.line) << c.what;
    }
}

TEST(ReplyMatches, MeetsOnlyTheReplyItWaitsFor) {
    // Both replies come from address 1 and carry word 0. card copies word and changes only the
    // kind, and none is default-constructed.
    DecodedReply word;
    word.kind = ReplyKind::Word;
    word.reason = NoReplyReason::None;
    word.reply.address = 1;
    word.reply.word = 0;
    DecodedReply card = word;
    card.kind = ReplyKind::Card;
    const DecodedReply none;
    struct Case {
        ReplyMatcher matcher;
        bool word, card, none;
    };
    // Each matcher is wanted kind, word, address. Word with 7 fails because the reply's word is 0.
    // Any with address 2 fails because both replies come from address 1. The none column is false
    // on every row, even for ReplyWanted::None.
    const Case cases[] = {
        {{ReplyWanted::Any, {}, {}}, true, true, false},
        {{ReplyWanted::Card, {}, {}}, false, true, false},
        {{ReplyWanted::Word, {}, {}}, true, false, false},
        {{ReplyWanted::Word, 0, {}}, true, false, false},
        {{ReplyWanted::Word, 7, {}}, false, false, false},
        {{ReplyWanted::Any, {}, 2}, false, false, false},
        {{ReplyWanted::None, {}, {}}, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string what = DescribeMatcher(c.matcher);
        EXPECT_EQ(ReplyMatches(c.matcher, word), c.word) << what;
        EXPECT_EQ(ReplyMatches(c.matcher, card), c.card) << what;
        EXPECT_EQ(ReplyMatches(c.matcher, none), c.none) << what;
    }
}

// Every device of a lane of that type is sent to or asked about: each screen type, the space
// count, both kinds of voice, the gate, card read and self-test where the lane has a controller,
// the camera's recognition and snapshot.
TEST(DefaultChecklist, EachSystemTypeCoversEveryDevice) {
    // The same coverage is checked for both system types, each from its own default checklist.
    for (const SystemType system : {SystemType::Simple, SystemType::Standard}) {
        const Checklist c = DefaultChecklist(system);
        EXPECT_EQ(c.system, system);
        std::set<std::string> covered;
        for (const PlannedStep& p : PlanChecklist(c)) {
            const CheckStep& s = *p.step;
            covered.insert(StepKindName(s.kind));
            // Screen types and commands are recorded by their enum number, so "screen 3" in the
            // wanted set means that number.
            if (s.screenType) {
                covered.insert("screen " + std::to_string(static_cast<int>(*s.screenType)));
            }
            if (s.voiceType) {
                covered.insert(*s.voiceType == VoiceType::Speech ? "speech" : "recorded");
            }
            if (s.command) {
                covered.insert("command " + std::to_string(static_cast<int>(*s.command)));
                // Every command makes frames (or the camera's gate) with the checklist's lane.
                LaneSettings lane{.system = system,
                                  .screenType = ScreenType::OneLine,
                                  .voiceType = VoiceType::Speech};
                // Each command step must turn into something to send with such a lane.
                EXPECT_FALSE(StepCommand(s, lane).empty()) << s.name;
            }
        }
        std::set<std::string> wanted = {"ask",      "recognition", "plates",    "snapshot",
                                        "speech",   "recorded",    "screen 0",  "screen 1",
                                        "screen 2", "command 0",   "command 3", "command 7"};
        // The simple lane must also reach screen 3, and the standard lane commands 1 and 6, on top
        // of the shared set.
        if (system == SystemType::Simple) {
            wanted.insert("screen 3");
        } else {
            wanted.insert({"command 1", "command 6"});
        }
        for (const std::string& w : wanted) {
            // count returns 0 or 1, so a missing entry fails and names the checklist and the
            // lacking item.
            EXPECT_TRUE(covered.count(w)) << c.name << " lacks " << w;
        }
    }
}

} // namespace
} // namespace parklane
