// Reading a checklist's TOML file into steps, refusing before the run what the run would trip on.
#include "checks/Checklist.h"

#include "checks/DefaultChecklists.h"
#include "commands/FrameForms.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace parklane {

namespace {

using std::chrono::milliseconds;

// The longest a step may wait: an hour without an answer is a dead line, not a slow one.
constexpr std::int64_t MaxMilliseconds = 3'600'000;
// The most passes a repeat step may ask for through its times key.
constexpr int MaxTimes = 10'000;
// The most plates a plates step may ask for through its count key.
constexpr int MaxPlates = 1'000;

// Pairs a kind as the file spells it with its StepKind; the same table serves reading, error
// messages and StepKindName's reverse lookup.
struct KindWord {
    const char* word;
    StepKind kind;
};
// The order here is the order the choices are listed in when a kind is refused.
constexpr std::array<KindWord, 7> KindWords = {{
    {"send", StepKind::Send},
    {"ask", StepKind::Ask},
    {"recognition", StepKind::Recognition},
    {"plates", StepKind::Plates},
    {"snapshot", StepKind::Snapshot},
    {"wait", StepKind::Wait},
    {"repeat", StepKind::Repeat},
}};

struct CommandWord {
    const char* word;
    LaneCommandName command;
};
// Spellings of the command key; matching is exact and case-sensitive, so "Gate-Open" is refused.
constexpr std::array<CommandWord, 8> CommandWords = {{
    {"gate-open", LaneCommandName::GateOpen},
    {"gate-close", LaneCommandName::GateClose},
    {"text-screen", LaneCommandName::TextScreen},
    {"space-count", LaneCommandName::SpaceCount},
    {"voice1", LaneCommandName::Voice1},
    {"voice2", LaneCommandName::Voice2},
    {"card-read", LaneCommandName::CardRead},
    {"self-test", LaneCommandName::SelfTest},
}};

// Joins the spellings with ", " and no separator before the first, e.g. "send, ask, recognition,
// plates, snapshot, wait, repeat".
template <typename Word> std::string Choices(const Word& words) {
    std::string text;
    for (const auto& w : words) {
        text += (text.empty() ? "" : ", ") + std::string(w.word);
    }
    return text;
}

// The line where the node starts in the parsed text, taken from the source region the TOML parser
// records.
int LineOf(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
}

// Reads one table of the file, its keys checked against those the table may have.
class TableReader {
public:
    // Holds references only, so the table and the source text must outlive the reader.
    TableReader(const toml::table& table, const std::string& source)
        : table_(table), source_(source) {}

    // Points the error at the given node's line, or at the table's own line when no node is given.
    [[noreturn]] void Fail(const std::string& problem, const toml::node* at = nullptr) const {
        throw ChecklistError(source_, LineOf(at != nullptr ? *at : table_), problem);
    }

    // Every accessor goes through here, so a key counts as known once it is asked for, even when
    // it is absent; End relies on that.
    const toml::node* Find(std::string_view key) {
        known_.emplace_back(key);
        return table_.get(key);
    }

    // An absent key gives nullopt and the caller picks the default; a present key of the wrong
    // type is refused rather than ignored.
    std::optional<std::string> Text(std::string_view key) {
        const toml::node* node = Find(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        if (!node->is_string()) {
            Fail(std::string(key) + " must be a text in quotes", node);
        }
        return node->value<std::string>();
    }

    // Both bounds are inclusive: Whole("count", 1, 1000) on count = 0 fails with "count 0 is out
    // of range: from 1 to 1000".
    std::optional<std::int64_t> Whole(std::string_view key, std::int64_t min, std::int64_t max) {
        const toml::node* node = Find(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        if (!node->is_integer()) {
            Fail(std::string(key) + " must be a whole number", node);
        }
        const std::int64_t value = *node->value<std::int64_t>();
        if (value < min || value > max) {
            Fail(std::string(key) + " " + std::to_string(value) + " is out of range: from " +
                     std::to_string(min) + " to " + std::to_string(max),
                 node);
        }
        return value;
    }

    // is_number accepts an integer as well as a float, so min_confidence = 1 reads as 1.0;
    // infinity and NaN are refused along with values out of range.
    std::optional<double> Decimal(std::string_view key, double min, double max) {
        const toml::node* node = Find(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        if (!node->is_number()) {
            Fail(std::string(key) + " must be a number", node);
        }
        const double value = *node->value<double>();
        if (!std::isfinite(value) || value < min || value > max) {
            char range[64];
            // %g prints the bounds without trailing zeros, e.g. "from 0 to 1".
            std::snprintf(range, sizeof range, "from %g to %g", min, max);
            Fail(std::string(key) + " is out of range: " + range, node);
        }
        return value;
    }

    // Only a TOML boolean is taken; a quoted "true" is refused.
    std::optional<bool> Flag(std::string_view key) {
        const toml::node* node = Find(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        if (!node->is_boolean()) {
            Fail(std::string(key) + " must be true or false", node);
        }
        return node->value<bool>();
    }

    // Fails on a key the table may not have: a misspelt key would otherwise quietly change
    // nothing.
    void End() const {
        // Only keys passed to Find count as known, so every key a step kind accepts must be looked
        // up before End, even one that ends unused.
        for (const auto& [key, node] : table_) {
            if (std::find(known_.begin(), known_.end(), key.str()) == known_.end()) {
                Fail("unknown key " + QuotedForMessage(key.str()), &node);
            }
        }
    }

    const toml::table& table() const { return table_; }
    const std::string& source() const { return source_; }

private:
    const toml::table& table_;
    const std::string& source_;
    // Keys asked for so far; a key asked twice appears twice, which does not change what End
    // accepts.
    std::vector<std::string> known_;
};

// Reads a quoted word and returns the matching entry's member through the pointer-to-member, so
// one function serves KindWord::kind, CommandWord::command and Named::value.
template <typename Word, std::size_t N, typename Value>
std::optional<Value> Choose(TableReader& r, std::string_view key, const std::array<Word, N>& words,
                            Value Word::*member) {
    // The node is only kept so that the error can point at the key's line.
    const toml::node* node = r.Find(key);
    const std::optional<std::string> text = r.Text(key);
    if (!text) {
        return std::nullopt;
    }
    for (const auto& w : words) {
        if (*text == w.word) {
            return w.*member;
        }
    }
    // Fail never returns, so the end of the function is never reached without a value.
    r.Fail("unknown " + std::string(key) + " " + QuotedForMessage(*text) + " (" + Choices(words) +
               ")",
           node);
}

// The callers cast these numbers straight to their enums, so each number must equal the enumerator
// that the word stands for.
struct Named {
    const char* word;
    int value;
};
constexpr std::array<Named, 4> ScreenWords = {
    {{"one-line", 0}, {"two-lines", 1}, {"three-lines", 2}, {"four-lines", 3}}};
constexpr std::array<Named, 3> VoiceWords = {
    {{"speech", 0}, {"recorded", 1}, {"recorded-plate", 2}}};
constexpr std::array<Named, 2> SystemWords = {{{"simple", 0}, {"standard", 1}}};
// The numbers follow the declaration order of ReplyWanted: Nothing 0, Card 1, Word 2, Any 3, None
// 4.
constexpr std::array<Named, 5> ReplyWords = {
    {{"nothing", 0}, {"card", 1}, {"word", 2}, {"any", 3}, {"none", 4}}};

// Rejects 0 unless the caller lowers min, so only a wait step may have a zero; an absent key gives
// the fallback.
milliseconds Millis(TableReader& r, std::string_view key, milliseconds fallback,
                    std::int64_t min = 1) {
    const auto value = r.Whole(key, min, MaxMilliseconds);
    return value ? milliseconds(*value) : fallback;
}

// Integers are turned into decimal text, so args = ["1", 5] gives {"1", "5"}; any other element
// type is refused at that element's line.
std::vector<std::string> Arguments(TableReader& r, const toml::node* node) {
    const toml::array* array = node->as_array();
    if (array == nullptr) {
        r.Fail("args must be a list: args = [\"1\", \"5\"]", node);
    }
    std::vector<std::string> args;
    for (const toml::node& arg : *array) {
        if (arg.is_string()) {
            args.push_back(*arg.value<std::string>());
        } else if (arg.is_integer()) {
            args.push_back(std::to_string(*arg.value<std::int64_t>()));
        } else {
            r.Fail("each of args must be a text or a whole number", &arg);
        }
    }
    return args;
}

void ReadSend(TableReader& r, CheckStep& step) {
    step.command = Choose(r, "command", CommandWords, &CommandWord::command);
    // builder and args are looked up before the checks so that End counts them as known even when
    // a check below fails on another key.
    const toml::node* builder = r.Find("builder");
    const toml::node* args = r.Find("args");
    const std::optional<std::string> hex = r.Text("hex");
    // Exactly one frame source is allowed: command together with hex gives 2 and fails, and a step
    // with none of the three gives 0 and fails.
    const int given =
        int(step.command.has_value()) + int(builder != nullptr) + int(hex.has_value());
    if (given != 1) {
        r.Fail("a send step takes one of command, builder (with args) or hex");
    }
    if (args != nullptr && builder == nullptr) {
        r.Fail("args belong to a builder", args);
    }
    if (builder != nullptr) {
        // Text cannot give nullopt here because builder exists; a builder that is not a string is
        // refused inside Text.
        const std::string name = *r.Text("builder");
        const std::vector<std::string> list =
            args ? Arguments(r, args) : std::vector<std::string>{};
        try {
            // The frame is built while the file is read, so an unknown form or rejected arguments
            // fail before anything is sent.
            step.frame = BuildFrameByName(name, list);
        } catch (const FrameFormError& e) {
            // A null form means the name itself is unknown; otherwise the message adds the form's
            // argument description, and it points at args when the exception names a form.
            const FrameForm* form = FindFrameForm(name);
            r.Fail(form == nullptr ? "no builder " + QuotedForMessage(name)
                                   : std::string(e.what()) + " (args: " + form->arguments + ")",
                   e.form().empty() ? builder : (args ? args : builder));
        }
    }
    if (hex) {
        try {
            // The hex value is handed over as a single text; a parse error carries no node, so it
            // is reported at the step's line.
            step.frame = ParseHexTexts(std::vector<std::string>{*hex});
        } catch (const FrameFormError& e) {
            r.Fail(std::string("hex: ") + e.what());
        }
        if (step.frame.empty()) {
            r.Fail("hex holds no byte");
        }
    }
    if (const auto screen = Choose(r, "screen", ScreenWords, &Named::value)) {
        step.screenType = static_cast<ScreenType>(*screen);
    }
    if (const auto voice = Choose(r, "voice", VoiceWords, &Named::value)) {
        step.voiceType = static_cast<VoiceType>(*voice);
    }
    step.spaceCount = r.Text("space_count");
    step.confirmByCardRead = r.Flag("confirm_by_card_read").value_or(false);
    // Kept so that the reply_address error can point at expect; if expect is absent the error
    // falls back to the step's line.
    const toml::node* expectNode = r.Find("expect");
    if (const auto wanted = Choose(r, "expect", ReplyWords, &Named::value)) {
        step.expect.wanted = static_cast<ReplyWanted>(*wanted);
    }
    const toml::node* wordNode = r.Find("word");
    // The range 0 to 0xFFFF fits the uint16_t it is stored in; because wanted defaults to Nothing,
    // a word key without expect = "word" is refused.
    if (const auto word = r.Whole("word", 0, 0xFFFF)) {
        if (step.expect.wanted != ReplyWanted::Word) {
            r.Fail("word can only be met by expect = \"word\"", wordNode);
        }
        step.expect.word = static_cast<std::uint16_t>(*word);
    }
    if (const auto address = r.Whole("reply_address", 0, 0xFFFF)) {
        if (step.expect.wanted == ReplyWanted::Nothing || step.expect.wanted == ReplyWanted::None) {
            r.Fail("reply_address needs an expected reply", expectNode);
        }
        step.expect.address = static_cast<std::uint16_t>(*address);
    }
    // Only Nothing is refused here; expect = "none" passes this check.
    if (step.confirmByCardRead && step.expect.wanted == ReplyWanted::Nothing) {
        r.Fail("confirm_by_card_read needs an expected reply (expect)");
    }
    // An empty command also compares unequal, so screen is refused on builder and hex steps as
    // well.
    if (step.screenType && step.command != LaneCommandName::TextScreen) {
        r.Fail("screen belongs to command = \"text-screen\"");
    }
    if (step.voiceType && step.command != LaneCommandName::Voice1 &&
        step.command != LaneCommandName::Voice2) {
        r.Fail("voice belongs to command = \"voice1\" or \"voice2\"");
    }
    if (step.spaceCount && step.command != LaneCommandName::SpaceCount) {
        r.Fail("space_count belongs to command = \"space-count\"");
    }
}

// Declared ahead because ReadStep calls it for a repeat's inner steps and it calls ReadStep back.
std::vector<CheckStep> ReadSteps(const toml::node* node, const std::string& source, int depth);

CheckStep ReadStep(const toml::table& table, const std::string& source, int depth) {
    TableReader r(table, source);
    CheckStep step;
    step.line = LineOf(table);
    const toml::node* kindNode = r.Find("kind");
    // Checked first so the message lists the kinds; after this, Choose either returns a value or
    // throws, so the dereference below is safe.
    if (kindNode == nullptr) {
        r.Fail("a step needs its kind (" + Choices(KindWords) + ")");
    }
    step.kind = *Choose(r, "kind", KindWords, &KindWord::kind);
    // An empty name "" is refused just as a missing one is.
    step.name = r.Text("name").value_or("");
    if (step.name.empty()) {
        r.Fail("a step needs a name");
    }
    step.stopOnFailure = r.Flag("stop_on_failure").value_or(false);
    // Each kind reads only its own keys, so a key belonging to another kind stays unknown and End
    // refuses it, e.g. timeout_ms on an ask or wait step.
    switch (step.kind) {
    case StepKind::Send:
        ReadSend(r, step);
        // The fallback is the step's default of 1000 ms.
        step.timeout = Millis(r, "timeout_ms", step.timeout);
        break;
    case StepKind::Ask:
        step.question = r.Text("question").value_or("");
        if (step.question.empty()) {
            r.Fail("an ask step needs its question");
        }
        break;
    case StepKind::Recognition:
        step.timeout = Millis(r, "timeout_ms", milliseconds(5000));
        break;
    case StepKind::Plates:
        step.count = static_cast<int>(r.Whole("count", 1, MaxPlates).value_or(1));
        // 0 is the default, so no minimum is set unless the file gives one.
        step.minConfidence = r.Decimal("min_confidence", 0, 1).value_or(0);
        step.minAccuracy = r.Decimal("min_accuracy", 0, 1).value_or(0);
        step.timeout = Millis(r, "timeout_ms", milliseconds(5000));
        break;
    case StepKind::Snapshot:
        // 64 << 20 is 67,108,864 bytes, i.e. 64 MiB.
        step.minBytes = r.Whole("min_bytes", 1, std::int64_t{64} << 20).value_or(1);
        step.timeout = Millis(r, "timeout_ms", milliseconds(5000));
        break;
    case StepKind::Wait:
        // Checked here because Millis would quietly fall back; once ms is present, min 0 lets ms =
        // 0 through.
        if (r.Find("ms") == nullptr) {
            r.Fail("a wait step needs ms");
        }
        step.pause = Millis(r, "ms", milliseconds(0), 0);
        break;
    case StepKind::Repeat:
        step.times = static_cast<int>(r.Whole("times", 1, MaxTimes).value_or(1));
        // A missing steps key gives an empty list and is refused just below; depth + 1 lets
        // ReadSteps enforce the nesting limit.
        step.steps = ReadSteps(r.Find("steps"), source, depth + 1);
        if (step.steps.empty()) {
            r.Fail("a repeat step needs its steps ([[step.steps]])");
        }
        break;
    }
    // Runs last, after every key the kind accepts has been looked up.
    r.End();
    return step;
}

std::vector<CheckStep> ReadSteps(const toml::node* node, const std::string& source, int depth) {
    std::vector<CheckStep> steps;
    // An absent list is not an error here; each caller decides whether empty is allowed.
    if (node == nullptr) {
        return steps;
    }
    // The top list is depth 0 and each repeat adds 1, so four nested repeats read and a fifth is
    // refused at its steps.
    if (depth > 4) {
        throw ChecklistError(source, LineOf(*node), "repeats nest more than four deep");
    }
    // A single [step] table instead of an array of [[step]] tables lands here.
    const toml::array* array = node->as_array();
    if (array == nullptr) {
        throw ChecklistError(source, LineOf(*node), "steps are written as [[step]] tables");
    }
    for (const toml::node& item : *array) {
        const toml::table* table = item.as_table();
        if (table == nullptr) {
            throw ChecklistError(source, LineOf(item), "steps are written as [[step]] tables");
        }
        steps.push_back(ReadStep(*table, source, depth));
    }
    return steps;
}

// Flattens repeats depth-first into the run order; the repeat step itself never enters the plan,
// and each entry points into the checklist.
void Plan(const std::vector<CheckStep>& steps, const std::string& prefix, const std::string& pass,
          std::vector<PlannedStep>& plan) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Numbers are 1-based and carry the parents' numbers, e.g. the second step inside step 5
        // is "5.2".
        const std::string number = prefix + std::to_string(i + 1);
        const CheckStep& step = steps[i];
        if (step.kind != StepKind::Repeat) {
            plan.push_back({&step, number + pass});
            continue;
        }
        for (int t = 1; t <= step.times; ++t) {
            // For times = 3, the second pass labels its inner steps "5.1 (2/3)", "5.2 (2/3)".
            const std::string thisPass =
                step.times == 1 ? pass
                                : " (" + std::to_string(t) + "/" + std::to_string(step.times) + ")";
            Plan(step.steps, number + ".", pass + thisPass, plan);
        }
    }
}

std::string Hex4(unsigned value) {
    char text[8];
    // Masks to 16 bits and pads to four digits, e.g. 0x1A gives "0x001A"; 7 characters plus the
    // terminator fit the buffer.
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFU);
    return text;
}

} // namespace

Checklist ReadChecklist(std::string_view text, const std::string& source) {
    toml::table root;
    try {
        root = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        // Parse errors are rethrown with the parser's line so that callers catch one exception
        // type.
        throw ChecklistError(source, static_cast<int>(e.source().begin.line),
                             std::string(e.description()));
    }
    Checklist checklist;
    checklist.source = source;
    TableReader r(root, source);
    checklist.name = r.Text("name").value_or("");
    if (checklist.name.empty()) {
        throw ChecklistError(source, 1, "the checklist needs a name");
    }
    checklist.version = r.Text("version").value_or("");
    if (const auto system = Choose(r, "system", SystemWords, &Named::value)) {
        checklist.system = static_cast<SystemType>(*system);
    }
    // The address is stored as decimal text, e.g. 7 becomes "7".
    if (const auto address = r.Whole("controller_address", 0, 255)) {
        checklist.controllerAddress = std::to_string(*address);
    }
    checklist.stopOnFailure = r.Flag("stop_on_failure").value_or(false);
    checklist.steps = ReadSteps(r.Find("step"), source, 0);
    if (checklist.steps.empty()) {
        throw ChecklistError(source, 1, "the checklist has no step ([[step]])");
    }
    // Refuses unknown top-level keys in the same way End does for steps.
    r.End();
    return checklist;
}

std::string_view DefaultChecklistText(SystemType system) {
    // Any system type other than Simple gets the standard text.
    return system == SystemType::Simple ? SimpleChecklistText : StandardChecklistText;
}

std::string DefaultChecklistName(SystemType system) {
    return system == SystemType::Simple ? "simple.toml" : "standard.toml";
}

Checklist DefaultChecklist(SystemType system) {
    // The built-in text goes through the same reader, so an error in it surfaces as a
    // ChecklistError naming "simple.toml" or "standard.toml".
    return ReadChecklist(DefaultChecklistText(system), DefaultChecklistName(system));
}

std::vector<PlannedStep> PlanChecklist(const Checklist& checklist) {
    std::vector<PlannedStep> plan;
    Plan(checklist.steps, "", "", plan);
    return plan;
}

// lane is a copy, so the caller's settings stay as they were.
LaneSettings StepSettings(const CheckStep& step, LaneSettings lane) {
    if (step.screenType) {
        lane.screenType = step.screenType;
    }
    if (step.voiceType) {
        lane.voiceType = step.voiceType;
    }
    if (step.spaceCount) {
        lane.spaceCount = *step.spaceCount;
    }
    return lane;
}

LaneCommand StepCommand(const CheckStep& step, const LaneSettings& lane) {
    if (!step.command) {
        // Builder and hex steps name no command and get an empty LaneCommand.
        return {};
    }
    const LaneSettings settings = StepSettings(step, lane);
    switch (*step.command) {
    case LaneCommandName::GateOpen:
        return GateOpenCommand(settings);
    case LaneCommandName::GateClose:
        return GateCloseCommand(settings);
    case LaneCommandName::TextScreen:
        return TextScreenCommand(settings);
    case LaneCommandName::SpaceCount:
        return SpaceCountCommand(settings);
    case LaneCommandName::Voice1:
        return Voice1Command(settings);
    case LaneCommandName::Voice2:
        return Voice2Command(settings);
    case LaneCommandName::CardRead:
        return CardReadCommand(settings);
    case LaneCommandName::SelfTest:
        // The only command built without the lane's settings.
        return SelfTestCommand();
    }
    return {};
}

bool ReplyMatches(const ReplyMatcher& matcher, const DecodedReply& reply) {
    // An undecoded block matches no matcher, not even Any.
    if (!reply.decoded()) {
        return false;
    }
    // The address check comes before the kind check and applies to every wanted kind.
    if (matcher.address && reply.reply.address != *matcher.address) {
        return false;
    }
    switch (matcher.wanted) {
    case ReplyWanted::Card:
        return reply.kind == ReplyKind::Card;
    case ReplyWanted::Word:
        return reply.kind == ReplyKind::Word &&
               (!matcher.word || reply.reply.word == *matcher.word);
    case ReplyWanted::Any:
        return true;
    case ReplyWanted::Nothing:
    case ReplyWanted::None:
        return false;
    }
    return false;
}

std::string DescribeMatcher(const ReplyMatcher& matcher) {
    std::string text;
    switch (matcher.wanted) {
    case ReplyWanted::Card:
        text = "a card reply";
        break;
    case ReplyWanted::Word:
        // e.g. Word with word 0x12 and address 1 gives "a word reply 0x0012 from controller 1".
        text = matcher.word ? "a word reply " + Hex4(*matcher.word) : "a word reply";
        break;
    case ReplyWanted::Any:
        text = "a card or word reply";
        break;
    case ReplyWanted::None:
        // None and Nothing return early, so no address is ever appended to them.
        return "no reply";
    case ReplyWanted::Nothing:
        return "nothing";
    }
    if (matcher.address) {
        text += " from controller " + std::to_string(*matcher.address);
    }
    return text;
}

std::string DescribeReply(const DecodedReply& reply) {
    if (!reply.decoded()) {
        return NoReplyReasonText(reply.reason);
    }
    const std::string from = " from controller " + std::to_string(reply.reply.address);
    // Any decoded reply that is not a word reply is described as a card reply.
    if (reply.kind == ReplyKind::Word) {
        return "word reply " + Hex4(reply.reply.word) + from;
    }
    char card[32];
    // Pads the card to ten hex digits; the result fits the 32-byte buffer.
    std::snprintf(card, sizeof card, "0x%010llX",
                  static_cast<unsigned long long>(reply.reply.card));
    return "card reply" + from + ", card " + card + ", value " + std::to_string(reply.reply.value);
}

const char* StepKindName(StepKind kind) {
    for (const KindWord& w : KindWords) {
        if (w.kind == kind) {
            return w.word;
        }
    }
    // Reached only for a value that has no entry in KindWords.
    return "?";
}

} // namespace parklane
