// The real lanectl binary run as a process: outputs, exit status and one-line usage errors.
#include "BuildCommand.h"

#include "KnownFrames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace parklane::lanectl {
namespace {

struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ShellQuoted(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs lanectl with the arguments, standard output read through a pipe and standard error
// through a file.
ProcessResult Lanectl(const std::vector<std::string>& args) {
    // One file per test process: CTest runs the tests of this binary side by side.
    const std::string errPath =
        ::testing::TempDir() + "lanectl_stderr_" + std::to_string(getpid()) + ".txt";
    std::string command = LANECTL_PATH;
    for (const std::string& arg : args) {
        command += " " + ShellQuoted(arg);
    }
    command += " 2>" + ShellQuoted(errPath);
    ProcessResult run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, n);
    }
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(errPath);
    std::ostringstream text;
    text << err.rdbuf();
    run.err = text.str();
    std::remove(errPath.c_str());
    return run;
}

TEST(LanectlBinary, BuildPrintsEveryKnownFrame) {
    for (const test::KnownFrame& frame : test::KnownFrames()) {
        std::vector<std::string> args = {"build"};
        args.insert(args.end(), frame.lanectl.begin(), frame.lanectl.end());
        const ProcessResult run = Lanectl(args);
        EXPECT_EQ(run.status, 0) << frame.what << ": " << run.err;
        EXPECT_EQ(run.out, std::string(frame.hex) + "\n") << frame.what;
        EXPECT_EQ(run.err, "") << frame.what;
    }
}

TEST(LanectlBinary, CrcHexlineAndPlateCodes) {
    struct Case {
        std::vector<std::string> args;
        const char* out;
    };
    const Case cases[] = {
        {{"crc", "313233343536373839"}, "6F91\n"},
        {{"crc", "61 62 63"}, "61DA\n"},
        {{"crc", ""}, "FFFF\n"},
        {{"crc", "D5 44 00", "00 00 01 00 03"}, "DEB1\n"},
        {{"hexline", "55d544"}, " 55 D5 44\n"},
        {{"hexline", ""}, "\n"},
        {{"build", "plate-codes", "湘E06751"}, "3A 13 00 06 07 05 01 count=7\n"},
        {{"build", "plate-codes", "B12345"}, "10 01 02 03 04 05 count=6\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult run = Lanectl(c.args);
        EXPECT_EQ(run.status, 0) << c.args[0] << " " << c.args[1] << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args[1];
    }
}

TEST(LanectlBinary, DecodePrintsOnlyTheMembersItFilled) {
    const std::string card = "0000 55 D5 44 00 00 00 01 00 11 00 00 A2 78 56 34 12 9A 01 F4 06 "
                             "11 22 33 00 00 00 00 00";
    ProcessResult run = Lanectl({"decode", "--json", card});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "{\"result\":0,\"command\":162,\"address\":1,\"card\":\"9A12345678\","
                       "\"value\":500,\"bits01\":2,\"bit2\":1,\"b20\":17,\"b21\":34,\"b22\":51}\n");

    run = Lanectl({"decode", "55 D5 44 00 00 00 02 00 05 00 00 E3 01 F4"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "result: 0\ncommand: 227 (E3 word-reply)\naddress: 2\nword: 500\n");

    // A card reply cut short: command and address are read before the size is found wanting.
    run = Lanectl({"decode", "--json", "55 D5 44 00 00 00 01 00 11 00 00 A2 78"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "{\"result\":1,\"command\":162,\"address\":1,\"reason\":\"the card reply "
                       "is cut short: a card reply has 28 bytes\"}\n");

    run = Lanectl({"decode", "00"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "result: 1\nreason: no reply in the block: it does not start with 55 and "
                       "holds no 55 D5 with A2 or E3 eleven bytes on\n");
}

TEST(LanectlBinary, ParseReportsFieldsAndProblems) {
    ProcessResult run = Lanectl({"parse", "55D5440000000100040EAAD0052EF8"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "kind: controller\n"
                       "valid: yes\n"
                       "address: 1\n"
                       "length: 4 (matches)\n"
                       "header-crc: AA0E (matches)\n"
                       "command: 208 (D0 gate-open)\n"
                       "payload: 05\n"
                       "body-crc: F82E (matches)\n"
                       "gate-argument: 5\n");

    run = Lanectl({"parse", "--json", "05 12 62 FD 00 03 01 01 FF 0D"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "{\"kind\":\"direct-voice\",\"valid\":false,\"problems\":[\"speech check byte is FF, "
              "expected FE\"],\"voiceBoard\":98,\"speech\":{\"lengthField\":3,\"lengthMatches\":"
              "true,\"text\":\"\",\"bytes\":\"\",\"check\":255,\"expectedCheck\":254,"
              "\"checkMatches\":false}}\n");

    run = Lanectl({"parse", "01 20 31 0D"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "kind: direct-screen\n"
                       "valid: no\n"
                       "line1-code: 01\n"
                       "line1-width-flag: 20 (expected 00)\n"
                       "line1-text: 1\n"
                       "line1-bytes: 31\n"
                       "problem: line 1: width flag is 20, expected 00 for a text of 1 byte\n");
}

TEST(LanectlBinary, UsageErrorsAreOneLineOnStandardErrorWithExitTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "missing COMMAND"},
        {{"frob"}, "unknown COMMAND 'frob'"},
        {{"crc"}, "crc: missing HEX"},
        {{"crc", "55D"}, "crc: odd number of hex digits in '55D'"},
        {{"hexline", "5Z"}, "hexline: 'Z' in '5Z' is not a hex digit"},
        {{"decode", "--json"}, "decode: missing HEX"},
        {{"decode", "--yaml", "55"}, "decode: unknown option '--yaml'"},
        {{"parse", "0 1"}, "parse: odd number of hex digits in '0'"},
        {{"build"}, "build: missing NAME"},
        {{"build", "gate-open"}, "build: unknown NAME 'gate-open'"},
        {{"build", "gate-open-controller", "1"}, "build: gate-open-controller: missing ARGUMENT"},
        {{"build", "gate-open-controller", "1", "5", "6"},
         "build: gate-open-controller: unexpected argument '6'"},
        {{"build", "card-read-controller", "1", "-2147483649"},
         "build: card-read-controller: ARGUMENT '-2147483649' is not a number from -2147483648 "
         "to 2147483647"},
        {{"build", "voice-code-direct", "98", "-1", "1"},
         "build: voice-code-direct: COUNT '-1' is not a count from 0 to 2147483647"},
        {{"build", "voice-code-direct", "98", "9", "1", "2"},
         "build: voice-code-direct: COUNT 9 is larger than the 2 codes given"},
        {{"build", "plate-codes"}, "build: plate-codes: missing TEXT"},
    };
    for (const Case& c : cases) {
        const ProcessResult run = Lanectl(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(run.status, 2) << what;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_EQ(run.err.rfind(std::string("lanectl: ") + c.message, 0), 0u)
            << what << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
        EXPECT_EQ(run.err.back(), '\n') << what;
    }
}

TEST(LanectlBinary, HelpListsEveryForm) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"build", "--help"}}) {
        const ProcessResult run = Lanectl(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        for (const BuildForm& form : BuildForms()) {
            const std::string line =
                "lanectl build " + std::string(form.name) + " " + form.arguments + "\n";
            EXPECT_NE(run.out.find(line), std::string::npos) << args[0] << ": " << line;
        }
        EXPECT_NE(run.out.find("lanectl build plate-codes TEXT"), std::string::npos);
    }
    const ProcessResult top = Lanectl({"--help"});
    for (const char* form : {"lanectl crc HEX...", "lanectl hexline HEX...",
                             "lanectl decode [--json] HEX...", "lanectl parse [--json] HEX..."}) {
        EXPECT_NE(top.out.find(form), std::string::npos) << form;
    }
}

} // namespace
} // namespace parklane::lanectl
