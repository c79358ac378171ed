// "lanectl build" as a function: every known frame from its arguments, and the argument faults.
#include "tools/BuildCommand.h"

#include "KnownFrames.h"
#include "protocol/ControllerFrame.h"
#include "protocol/LogLines.h"

#include <gtest/gtest.h>

namespace parklane::lanectl {
namespace {

using test::FromHex;
using test::KnownFrame;

// Splits arguments as "lanectl build" gets them: the first names the form, and the rest reach it
// through Args as a span starting one past it. args.at(0) throws std::out_of_range on an empty
// list.
Bytes Build(const std::vector<std::string>& args) {
    return BuildFrameFromArguments(args.at(0), Args(args).subspan(1));
}

// Builds like Build but returns the UsageError's text. A build that succeeds gives "(no usage
// error)", which matches no expected message.
std::string UsageMessage(const std::vector<std::string>& args) {
    try {
        Build(args);
    } catch (const UsageError& e) {
        return e.what();
    }
    return "(no usage error)";
}

// Each known frame holds the lanectl arguments that should make it and its bytes in hex. Both
// sides go through HexLogLine, so a mismatch shows as readable bytes.
TEST(BuildFrameFromArguments, MakesEveryKnownFrame) {
    for (const KnownFrame& frame : test::KnownFrames()) {
        EXPECT_EQ(HexLogLine(Build(frame.lanectl)), HexLogLine(FromHex(frame.hex))) << frame.what;
    }
}

// Keeps forms and known frames in step: each form's name must be the first lanectl argument of
// some known frame. A form added without a frame fails here, and the fixed count fails whenever a
// form is added or removed.
TEST(BuildFrameFromArguments, EveryFormIsCoveredByAKnownFrame) {
    for (const BuildForm& form : BuildForms()) {
        const bool covered =
            std::any_of(test::KnownFrames().begin(), test::KnownFrames().end(),
                        [&](const KnownFrame& k) { return k.lanectl.at(0) == form.name; });
        EXPECT_TRUE(covered) << form.name;
    }
    EXPECT_EQ(BuildForms().size(), 17u);
}

// Each message starts with the form's name and ends with its usage in parentheses. In between is
// the fault of the argument reader, carrying the form's own field name, or a fault the form finds
// itself: missing or extra arguments, or a COUNT above the codes given.
TEST(BuildFrameFromArguments, FaultsNameTheFormAndShowItsUsage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"gate-open-controller", "1"},
         "gate-open-controller: missing ARGUMENT (usage: lanectl build gate-open-controller "
         "ADDRESS ARGUMENT)"},
        {{"gate-close-controller", "1", "2"},
         "gate-close-controller: unexpected argument '2' (usage: lanectl build "
         "gate-close-controller ADDRESS)"},
        {{"one-line-direct", "x", "TEXT"},
         "one-line-direct: CODE 'x' is not a number from 0 to 4294967295 (decimal, or hex after "
         "0x; the low eight bits are sent) (usage: lanectl build one-line-direct CODE TEXT)"},
        {{"four-line-direct", "1", "a", "2", "b", "3", "c", "4"},
         "four-line-direct: missing T4 (usage: lanectl build four-line-direct C1 T1 C2 T2 C3 T3 "
         "C4 T4)"},
        {{"card-read-controller", "1", "2147483648"},
         "card-read-controller: ARGUMENT '2147483648' is not a number from -2147483648 to "
         "2147483647 (decimal, or hex after 0x) (usage: lanectl build card-read-controller "
         "ADDRESS ARGUMENT)"},
        {{"voice-code-direct", "98", "3", "1", "2"},
         "voice-code-direct: COUNT 3 is larger than the 2 codes given (usage: lanectl build "
         "voice-code-direct BOARD COUNT [CODE...])"},
        {{"voice-code2-controller", "1", "98", "1"},
         "voice-code2-controller: COUNT 1 is larger than the 0 codes given (usage: lanectl build "
         "voice-code2-controller ADDRESS BOARD COUNT [CODE...])"},
        {{"voice-code-controller", "1", "1", "1", "-5"},
         "voice-code-controller: CODE '-5' is not a number from 0 to 4294967295 (decimal, or hex "
         "after 0x; the low eight bits are sent) (usage: lanectl build voice-code-controller "
         "ADDRESS COUNT [CODE...])"},
        // A negative COUNT would build a frame without a single code.
        {{"voice-code-direct", "1", "-1", "5"},
         "voice-code-direct: COUNT '-1' is not a count from 0 to 2147483647 (decimal, or hex "
         "after 0x) (usage: lanectl build voice-code-direct BOARD COUNT [CODE...])"},
        {{"controller", "1", "0xA6", "0D0"},
         "controller: odd number of hex digits in '0D0': every byte takes two (usage: lanectl "
         "build controller ADDRESS COMMAND [PAYLOAD-HEX...])"},
        {{"controller", "1"},
         "controller: missing COMMAND (usage: lanectl build controller ADDRESS COMMAND "
         "[PAYLOAD-HEX...])"},
        {{"gate-open"}, "unknown NAME 'gate-open'; lanectl build --help lists the forms"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsageMessage(c.args), c.message) << c.args[0];
    }
}

// With COUNT 0, the code 5 is left out of the frame. With COUNT 1 and codes 7 and 8, only 7 is
// sent. The comparison shows the result equals the raw controller frame with command 0xA7, where
// the unused places hold F2.
TEST(BuildFrameFromArguments, CountsUpToTheCodesGiven) {
    // COUNT is handed to the builder as it stands: 0 plays no code, fewer leaves the rest out.
    EXPECT_EQ(HexLogLine(Build({"voice-code-direct", "1", "0", "5"})),
              " 05 12 01 00 00 00 00 00 00 00 00 00 0D");
    EXPECT_EQ(HexLogLine(Build({"voice-code2-controller", "1", "0x62", "1", "7", "8"})),
              HexLogLine(Build({"controller", "1", "0xA7", "62 07 F2F2F2F2F2F2F2F2"})));
}

// A text of MaxControllerPayload characters, together with the frame's other payload bytes, no
// longer fits, so building it is a usage error. rfind at position 0 matches only a prefix, so the
// last check requires the form's name at the start.
TEST(BuildFrameFromArguments, ATextTooLongForItsFrameIsAUsageError) {
    const std::string longText(MaxControllerPayload, 'x');
    const std::string message = UsageMessage({"one-line-controller", "1", "1", longText});
    EXPECT_NE(message.find("does not fit the 16-bit length field"), std::string::npos) << message;
    EXPECT_EQ(message.rfind("one-line-controller: ", 0), 0u) << message;
}

// Each character of the plate gives one two-digit hex code, followed by count= and the number of
// codes. A lower-case letter gives the same code as its upper-case form, and an empty plate gives
// count=0 alone.
TEST(PlateCodesLine, CodesThenTheCount) {
    EXPECT_EQ(PlateCodesLine("湘E06751"), "3A 13 00 06 07 05 01 count=7");
    EXPECT_EQ(PlateCodesLine("粤B8C312"), "3B 10 08 11 03 01 02 count=7");
    EXPECT_EQ(PlateCodesLine("湘e06751"), "3A 13 00 06 07 05 01 count=7");
    EXPECT_EQ(PlateCodesLine("B12345"), "10 01 02 03 04 05 count=6");
    EXPECT_EQ(PlateCodesLine(""), "count=0");
}

} // namespace
} // namespace parklane::lanectl
