// The number rules: both ends of each range, malformed texts, no overflow however many digits,
// and messages that say the real range and never echo a control character.
#include "options/NumberRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace parklane {
namespace {

// Runs ParseNumber with the option name "--x" and returns the NumberError message. If nothing is
// thrown it returns the marker "(accepted)". One helper can thus both show that a text was refused
// and compare the exact wording. Any other exception type passes through and fails the test.
template <typename Rule> std::string Refusal(std::string_view text, const Rule& rule) {
    try {
        ParseNumber(text, rule, "--x");
    } catch (const NumberError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(NumberRules, WholeNumbersTakeBothEndsOfTheirRangeAndNothingBeyond) {
    struct Case {
        const WholeNumberRule& rule;
        const char* text;
        std::int64_t value;
    };
    // The accepted texts show that leading zeros stay decimal ("007" is 7), that the hex prefix
    // works in either case, that a minus sign is allowed before hex in Int32 ("-0x10" is -16), and
    // that "-0" reads as 0.
    const Case accepted[] = {
        {rules::Baud, "1", 1},
        {rules::Baud, "4000000", 4000000},
        {rules::Port, "65535", 65535},
        {rules::ListenPort, "0", 0},
        {rules::WaitMilliseconds, "007", 7},
        {rules::ByteField, "0xFFFFFFFF", 4294967295},
        {rules::ByteField, "0XfE", 254},
        {rules::Int32, "-2147483648", -2147483648LL},
        {rules::Int32, "-0x10", -16},
        {rules::Int32, "-0", 0},
        {rules::Int32, "2147483647", 2147483647},
        {rules::Count, "0", 0},
    };
    for (const Case& c : accepted) {
        // The text is streamed after the check, so a failure names the case that broke.
        EXPECT_EQ(ParseNumber(c.text, c.rule, "--x"), c.value) << c.text;
    }
    struct Refused {
        const WholeNumberRule& rule;
        const char* text;
    };
    // Each rule is tried one past each end and against malformed texts. The 32-digit Count text
    // checks that a long run of digits is refused rather than wrapping around into the range.
    const Refused refused[] = {
        {rules::Baud, "0"},
        {rules::Baud, "4000001"},
        {rules::Baud, "99999999"},
        {rules::Port, "0"},
        {rules::Port, "65536"},
        {rules::WaitMilliseconds, "-1"},
        {rules::WaitMilliseconds, "0x10"}, // hex only where the rule says so
        {rules::WaitMilliseconds, "1.5"},
        {rules::WaitMilliseconds, " 5"},
        {rules::WaitMilliseconds, "+5"},
        {rules::WaitMilliseconds, ""},
        {rules::ByteField, "4294967296"},
        {rules::ByteField, "-1"},
        {rules::ByteField, "0x"},
        {rules::Int32, "2147483648"},
        {rules::Int32, "-2147483649"},
        {rules::Int32, "-"},
        {rules::Count, "-1"},
        {rules::Count, "99999999999999999999999999999999"},
    };
    for (const Refused& c : refused) {
        // Any returned message other than the marker counts as a refusal. The exact wording is
        // checked separately below.
        EXPECT_EQ(Refusal(c.text, c.rule).find("(accepted)"), std::string::npos) << c.text;
    }
}

TEST(NumberRules, DecimalNumbersRefuseWhatIsNoFiniteNumberInRange) {
    // Exact floating-point equality is used on purpose, because 0.5 and these whole numbers are
    // exactly representable in a double.
    EXPECT_EQ(ParseNumber("0.5", rules::CarIntervalSeconds, "--x"), 0.5);
    EXPECT_EQ(ParseNumber("86400", rules::CarIntervalSeconds, "--x"), 86400);
    EXPECT_EQ(ParseNumber("2147483", rules::RunSeconds, "--x"), 2147483);
    for (const char* text :
         {"2147484", "-1", "nan", "inf", "-inf", "1e400", "", "1s", "0x10", " 1"}) {
        // Every refused text gives the same message shape: the option name, the text in quotes,
        // then the range. For the empty text this reads "--x '' is not …". 2147484 is the first
        // value above RunSeconds' top end of 2147483.
        EXPECT_EQ(Refusal(text, rules::RunSeconds),
                  "--x '" + std::string(text) + "' is not a number of seconds from 0 to 2147483")
            << text;
    }
}

TEST(NumberRules, MessagesSayTheRealRangeAndTheNotes) {
    EXPECT_EQ(Refusal("0", rules::Baud), "--x '0' is not a baud rate from 1 to 4000000");
    // The note in parentheses belongs to the rule, and it appears only after the range.
    EXPECT_EQ(Refusal("12x", rules::ByteField),
              "--x '12x' is not a number from 0 to 4294967295 (decimal, or hex after 0x; the low "
              "eight bits are sent)");
    EXPECT_EQ(Refusal("-3", rules::Count),
              "--x '-3' is not a count from 0 to 2147483647 (decimal, or hex after 0x)");
}

TEST(EscapedForMessage, ControlAndReorderingCharactersAreShownNotObeyed) {
    struct Case {
        std::string text;
        const char* shown;
    };
    const Case cases[] = {
        {"plain 粤B12345", "plain 粤B12345"},
        {"a\x1b[2Jb", "a\\x1B[2Jb"},
        {"tab\there\nnl\r", "tab\\x09here\\x0Anl\\x0D"},
        {"del\x7f", "del\\x7F"},
        {"c1 \xc2\x9b", "c1 \\u{009B}"},
        {"rtl \xe2\x80\xae!", "rtl \\u{202E}!"},
        {"bad \xff\xc3", "bad \\xFF\\xC3"},
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const Case& c : cases) {
        // The escaping that EscapedForMessage applies also happens inside refusal messages, so a
        // terminal control sequence in the option's text is printed as characters.
        EXPECT_EQ(EscapedForMessage(c.text), c.shown);
    }
    EXPECT_EQ(Refusal("\x1b]0;x\x07", rules::Baud),
              "--x '\\x1B]0;x\\x07' is not a baud rate from 1 to 4000000");
}

} // namespace
} // namespace parklane
