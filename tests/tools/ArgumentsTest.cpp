// lanectl's readers of hex bytes and numbers.
#include "tools/Arguments.h"

#include "protocol/LogLines.h"

#include <gtest/gtest.h>

namespace parklane::lanectl {
namespace {

// Runs call and returns the text of the UsageError it throws. A call that returns normally gives
// "(no usage error)", which no expected message equals, so a fault that is not raised fails the
// comparison. Exceptions of any other type leave the test uncaught.
std::string UsageMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const UsageError& e) {
        return e.what();
    }
    return "(no usage error)";
}

// Expected bytes are written as HexLogLine renders them: each byte as a blank and two upper-case
// digits, so no bytes at all give "". Blanks and tabs inside or around a group are skipped,
// lower-case digits read like upper-case ones, and an empty argument adds nothing.
TEST(ParseHexArguments, BytesWithOrWithoutBlanksAcrossArguments) {
    struct Case {
        std::vector<std::string> args;
        const char* bytes;
    };
    const Case cases[] = {
        {{"55D544"}, " 55 D5 44"},
        {{"55 D5 44"}, " 55 D5 44"},
        {{"55", "D5", "44"}, " 55 D5 44"},
        {{"55d5", "  44\t0a "}, " 55 D5 44 0A"},
        {{""}, ""},
        {{"", "FF"}, " FF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexLogLine(ParseHexArguments(c.args)), c.bytes) << c.args[0];
    }
}

// A fault quotes the blank-separated group it lies in, not the whole argument. So the lone "4" of
// "55 D5 4" is the group named. A character outside ASCII is reported through its group, without
// naming the character on its own.
TEST(ParseHexArguments, FaultsNameTheGroup) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"55D"}, "odd number of hex digits in '55D': every byte takes two"},
        {{"55 D5 4"}, "odd number of hex digits in '4': every byte takes two"},
        // Digits of two groups are not joined into one byte.
        {{"5 5"}, "odd number of hex digits in '5': every byte takes two"},
        {{"55", "G0"}, "'G' in 'G0' is not a hex digit"},
        {{"0x55"}, "'x' in '0x55' is not a hex digit"},
        {{"55,D5"}, "',' in '55,D5' is not a hex digit"},
        {{"粤"}, "'粤' holds a character that is not a hex digit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsageMessage([&] { ParseHexArguments(c.args); }), c.message) << c.args[0];
    }
}

// Values wrap modulo 256: 256 gives 0, 257 gives 1, 0x1FF gives 255, and the top of the unsigned
// 32-bit range (4294967295 or 0xFFFFFFFF) gives 255. A leading zero does not mean octal, so "007"
// is 7. The prefix takes either case of x.
TEST(ParseByteArgument, DecimalOrHexKeepingTheLowEightBits) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {{"0", 0},   {"16", 16},          {"255", 255},       {"256", 0},
                          {"257", 1}, {"0x10", 16},        {"0XfE", 254},      {"0x1FF", 255},
                          {"007", 7}, {"4294967295", 255}, {"0xFFFFFFFF", 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParseByteArgument(c.text, "ADDRESS"), c.value) << c.text;
    }
}

// Empty text, a bare 0x, hex digits without 0x, any sign, and one past 4294967295 all fail with
// one message. It is built from the field name handed in and the text in quotes.
TEST(ParseByteArgument, FaultsNameTheFieldAndTheRange) {
    const std::string range =
        " is not a number from 0 to 4294967295 (decimal, or hex after 0x; the low eight bits are "
        "sent)";
    for (const char* text : {"", "0x", "1a", "+1", "4294967296", "-1", "-x"}) {
        EXPECT_EQ(UsageMessage([&] { ParseByteArgument(text, "ADDRESS"); }),
                  "ADDRESS '" + std::string(text) + "'" + range)
            << text;
    }
}

// Unlike ParseByteArgument, a sign is kept, even before 0x, and nothing past int32 wraps:
// 0x80000000 is refused, not read as negative. The lowest value is written -2147483647 - 1 because
// 2147483648 does not fit an int before it is negated.
TEST(ParseInt32Argument, TheWholeSigned32BitRangeAndNoMore) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {{"0", 0},
                          {"-1", -1},
                          {"100", 100},
                          {"0x1234", 0x1234},
                          {"-0x10", -16},
                          {"2147483647", 2147483647},
                          {"0x7FFFFFFF", 2147483647},
                          {"-2147483648", -2147483647 - 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParseInt32Argument(c.text, "ARGUMENT"), c.value) << c.text;
    }
    // Out-of-range, sign-only and fractional texts all fail with the same message naming the
    // field.
    for (const char* text :
         {"2147483648", "-2147483649", "0x80000000", "99999999999999999999999", "-", "1.5"}) {
        EXPECT_EQ(UsageMessage([&] { ParseInt32Argument(text, "ARGUMENT"); }),
                  "ARGUMENT '" + std::string(text) +
                      "' is not a number from -2147483648 to 2147483647 (decimal, or hex after "
                      "0x)");
    }
}

// Options are taken out wherever they stand, and the other arguments keep their order in rest.
// With no --language the language is English. file stays unset when --file is absent and holds "-"
// when that is given.
TEST(TakeInputOptions, FindsTheOptionsAnywhereAndRefusesOthers) {
    const std::vector<std::string> args = {"55", "--json", "D5"};
    const InputOptions o = TakeInputOptions(args);
    EXPECT_EQ(o.rest, (std::vector<std::string>{"55", "D5"}));
    EXPECT_TRUE(o.json);
    EXPECT_FALSE(o.file);
    const std::vector<std::string> file = {"--file", "-", "--json"};
    EXPECT_EQ(TakeInputOptions(file).file, "-");
    EXPECT_EQ(o.language, TextLanguage::English);
    const std::vector<std::string> chinese = {"--language", "zh_CN", "55"};
    EXPECT_EQ(TakeInputOptions(chinese).language, TextLanguage::Chinese);
    EXPECT_EQ(TakeInputOptions(chinese).rest, (std::vector<std::string>{"55"}));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // An option without its value, an unknown option, or --file together with hex arguments is a
    // usage error. Each message names what is known or what is needed.
    const Case cases[] = {
        {{"--xml", "55"}, "unknown option '--xml' (--json, --file and --language are known here)"},
        {{"--file"}, "--file needs a PATH (- for standard input)"},
        {{"--file", "a.txt", "55"}, "give either HEX... or --file PATH, not both"},
        {{"--language"}, "--language needs a LANG (en or zh_CN)"},
        {{"--language", "fr", "55"}, "language 'fr' is not known; give en or zh_CN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsageMessage([&] { TakeInputOptions(c.args); }), c.message) << c.args[0];
    }
}

// A copied log line may carry a time, a tab or blank, a leading word, and an address ended by its
// last colon and a blank. All of that is dropped and only the bytes after it are read, with
// trailing blanks ignored. A line with nothing after the address gives no bytes.
TEST(BytesOfLogLine, TakesEveryFormTheLogShows) {
    struct Case {
        const char* line;
        const char* bytes;
    };
    const Case cases[] = {
        {" 55 D5 44", " 55 D5 44"},
        {"55D544", " 55 D5 44"},
        {"发送 192.168.1.100: 55 D5 44 00", " 55 D5 44 00"},
        {"接收 192.168.1.100: 55 D5 44 ", " 55 D5 44"},
        {"接收 192.168.1.100: ", ""},
        {"09:15:02.431\t接收 127.0.0.1: 55 D5 ", " 55 D5"},
        {"09:15:02.431\t 55 D5", " 55 D5"},
        // The shell split the copied line at its blanks and lanectl joined it again.
        {"09:15:02.431 接收 127.0.0.1: 55", " 55"},
        // An IP text with colons of its own: the last colon ends it.
        {"接收 fe80::1: 0A ", " 0A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexLogLine(BytesOfLogLine(c.line)), c.bytes) << c.line;
    }
    // Text that is neither hex bytes nor such a prefix fails as a group with a non-hex character.
    // A time with a one-digit hour is not taken as a prefix, so its colon is the character
    // reported.
    EXPECT_EQ(UsageMessage([] { BytesOfLogLine("简易系统不支持该功能"); }),
              "'简易系统不支持该功能' holds a character that is not a hex digit");
    EXPECT_EQ(UsageMessage([] { BytesOfLogLine("9:15:02.431\t55"); }),
              "':' in '9:15:02.431' is not a hex digit");
}

} // namespace
} // namespace parklane::lanectl
