// The real lanectl binary run as a process: outputs, exit status and one-line usage errors.
#include "tools/BuildCommand.h"

#include "KnownFrames.h"
#include "ShellRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace parklane::lanectl {
namespace {

// Holds the shell's exit status for the command, lanectl's standard output, and its standard error
// read back from a file.
struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Wraps an argument in single quotes for a POSIX shell. Nothing can be escaped inside single
// quotes, so each quote in the text is written as close, backslash-quote, reopen: it's becomes
// 'it'\''s'.
std::string ShellQuoted(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs lanectl with the arguments, standard output read through a pipe and standard error
// through a file. `redirect` is shell text put after the arguments ("< FILE", ">&-").
ProcessResult Lanectl(const std::vector<std::string>& args, const std::string& redirect = "") {
    // One file per test process: CTest runs the tests of this binary side by side.
    const std::string errPath =
        ::testing::TempDir() + "lanectl_stderr_" + std::to_string(getpid()) + ".txt";
    std::string command = LANECTL_PATH;
    for (const std::string& arg : args) {
        command += " " + ShellQuoted(arg);
    }
    // The redirect comes before 2>, so ">&-" closes only standard output while standard error
    // still goes to the file. Example: lanectl 'crc' '31' >/dev/full
    // 2>'/tmp/lanectl_stderr_42.txt'.
    command += " " + redirect + " 2>" + ShellQuoted(errPath);
    const test::ShellRun shell = test::RunShell(command);
    ProcessResult run{shell.status, shell.out, {}};
    // The file is read back whole through rdbuf. If it was never created, err stays empty.
    std::ifstream err(errPath);
    std::ostringstream text;
    text << err.rdbuf();
    run.err = text.str();
    // Removing the file leaves nothing behind once the run has been read.
    std::remove(errPath.c_str());
    return run;
}

TEST(LanectlBinary, BuildPrintsEveryKnownFrame) {
    // For each known frame, build followed by that frame's arguments must print exactly its hex
    // and one newline, with nothing on standard error.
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
    // crc accepts hex with spaces, or spread over several arguments. hexline prints each byte as a
    // space and two upper-case digits. plate-codes prints one code per character with a count:
    // seven for the seven-character plate, six for the six-character one.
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
        // Only the first two arguments are named on a failure, which is enough to tell the cases
        // apart.
        EXPECT_EQ(run.status, 0) << c.args[0] << " " << c.args[1] << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args[1];
    }
}

TEST(LanectlBinary, DecodePrintsOnlyTheMembersItFilled) {
    // Two 00 bytes come before the 55, so decode must search the block for the reply. The last
    // message in this test spells out that search.
    const std::string card = "0000 55 D5 44 00 00 00 01 00 11 22 ED A2 78 56 34 12 9A 01 F4 06 "
                             "11 22 33 00 00 00 F3 63";
    ProcessResult run = Lanectl({"decode", "--json", card});
    EXPECT_EQ(run.status, 0);
    // The members come in a fixed order, so the whole JSON line is compared as one string.
    EXPECT_EQ(run.out, "{\"result\":0,\"command\":162,\"address\":1,\"card\":\"9A12345678\","
                       "\"value\":500,\"bits01\":2,\"bit2\":1,\"b20\":17,\"b21\":34,\"b22\":51}\n");

    run = Lanectl({"decode", "55 D5 44 00 00 00 02 00 05 E3 54 E3 01 F4 85 77"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "result: 0\ncommand: 227 (E3 word-reply)\naddress: 2\nword: 500\n");

    // A card reply cut short: command and address are read before the size is found wanting.
    run = Lanectl({"decode", "--json", "55 D5 44 00 00 00 01 00 11 22 ED A2 78"});
    // A block that holds no whole reply gives exit status 1, and its reason is still written to
    // standard output.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "{\"result\":1,\"command\":162,\"address\":1,\"reason\":\"the card reply "
                       "is cut short: a card reply has 28 bytes\"}\n");

    // A lone 00 byte does not start with 55 and holds no 55 D5, so no reply is found at all.
    run = Lanectl({"decode", "00"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "result: 1\nreason: no reply in the block: it does not start with 55 and "
                       "holds no 55 D5 with A2 or E3 eleven bytes on\n");
}

TEST(LanectlBinary, DecodeOfAReplyWithAWrongCrcOrLengthIsAFaultWithoutItsFields) {
    // The card reply above with its card's most significant byte changed from 9A to 9B: the
    // decoder still reads it (result 0), but the body CRC no longer agrees.
    const std::string changed = "55 D5 44 00 00 00 01 00 11 22 ED A2 78 56 34 12 9B 01 F4 06 11 "
                                "22 33 00 00 00 F3 63";
    ProcessResult run = Lanectl({"decode", changed});
    EXPECT_EQ(run.status, 1);
    // The plain form puts the fault first, then only what was read before the check failed: result
    // and command, but no card or value.
    EXPECT_EQ(run.out, "fault: body CRC is 63F3 (bytes F3 63), expected 4FD4 (bytes D4 4F)\n"
                       "result: 0\ncommand: 162 (A2 card-read)\n");
    run = Lanectl({"decode", "--json", changed});
    EXPECT_EQ(run.status, 1);
    // In JSON the faults come first as an array, followed by the same two members.
    EXPECT_EQ(run.out, "{\"faults\":[\"body CRC is 63F3 (bytes F3 63), expected 4FD4 (bytes D4 "
                       "4F)\"],\"result\":0,\"command\":162}\n");
    // A word reply whose length field calls for its body CRC, which never came.
    run = Lanectl({"decode", "55 D5 44 00 00 00 02 00 05 E3 54 E3 01 F4"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "fault: the reply is cut short: its length field calls for 16 bytes, the "
                       "block holds 14 bytes from its 55\nresult: 0\ncommand: 227 (E3 "
                       "word-reply)\n");
    // The word 500 that the full reply carries must not show up anywhere once the fault is found.
    EXPECT_EQ(run.out.find("500"), std::string::npos);
}

// --language zh_CN says the same in Chinese, with the same exit status; JSON keeps its keys.
TEST(LanectlBinary, DecodeAndParseSpeakChineseWhenAsked) {
    const std::string changed = "55 D5 44 00 00 00 01 00 11 22 ED A2 78 56 34 12 9B 01 F4 06 11 "
                                "22 33 00 00 00 F3 63";
    ProcessResult run = Lanectl({"decode", "--language", "zh_CN", changed});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "错误: 数据校验 CRC 为 63F3 (字节 F3 63), 应为 4FD4 (字节 D4 4F)\n"
                       "结果: 0\n命令: 162 (A2 读卡)\n");
    // Only the fault text is translated. The JSON keys stay in English.
    run = Lanectl({"decode", "--json", "--language", "zh_CN", changed});
    EXPECT_EQ(run.out, "{\"faults\":[\"数据校验 CRC 为 63F3 (字节 F3 63), 应为 4FD4 (字节 D4 "
                       "4F)\"],\"result\":0,\"command\":162}\n");
    run = Lanectl({"parse", "--language", "zh_CN", "55D5440000000100042646D001A3CC"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("类型: 控制器\n有效: 否\n地址: 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("命令: 208 (D0 开闸)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("问题: 帧头校验 CRC 为 4626 (字节 26 46), 应为 AA0E (字节 0E AA)\n"),
              std::string::npos)
        << run.out;
    // --language en gives the English wording back.
    run = Lanectl({"parse", "--language", "en", "55D5440000000100042646D001A3CC"});
    EXPECT_NE(run.out.find("problem: header CRC is 4626 (bytes 26 46)"), std::string::npos);
    // The keys and the commandName value stay in English. Only the problem text changes language.
    run = Lanectl({"parse", "--json", "--language", "zh_CN", "55D5440000000100042646D001A3CC"});
    EXPECT_NE(run.out.find("{\"kind\":\"controller\",\"valid\":false,\"problems\":[\"帧头校验"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"commandName\":\"gate-open\""), std::string::npos) << run.out;
}

TEST(LanectlBinary, ParseReportsFieldsAndProblems) {
    ProcessResult run = Lanectl({"parse", "55D5440000000100040EAAD0052EF8"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Each checked field is followed by whether it matches, and gate-argument is read from the
    // one-byte payload 05.
    EXPECT_EQ(run.out, "kind: controller\n"
                       "valid: yes\n"
                       "address: 1\n"
                       "length: 4 (matches)\n"
                       "header-crc: AA0E (matches)\n"
                       "command: 208 (D0 gate-open)\n"
                       "payload: 05\n"
                       "body-crc: F82E (matches)\n"
                       "gate-argument: 5\n");

    // A check byte of FF where FE is expected makes the frame invalid and gives exit status 1, but
    // the other speech fields are still reported.
    run = Lanectl({"parse", "--json", "05 12 62 FD 00 03 01 01 FF 0D"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "{\"kind\":\"direct-voice\",\"valid\":false,\"problems\":[\"speech check byte is FF, "
              "expected FE\"],\"voiceBoard\":98,\"speech\":{\"lengthField\":3,\"lengthMatches\":"
              "true,\"text\":\"\",\"bytes\":\"\",\"check\":255,\"expectedCheck\":254,"
              "\"checkMatches\":false}}\n");

    run = Lanectl({"parse", "01 20 31 0D"});
    EXPECT_EQ(run.status, 1);
    // The width flag 20 does not match the 00 expected for a one-byte text. That one problem makes
    // the frame invalid.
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
    // Numbers are checked against the int range, so -2147483649 is one below its minimum. COUNT
    // must be zero or more and no larger than the codes given: 9 against two codes is refused.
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
        // The last argument names the case, and "(none)" stands for the case with no arguments.
        const std::string what = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(run.status, 2) << what;
        EXPECT_EQ(run.out, "") << what;
        // rfind with position 0 is a starts-with test: the message must open with "lanectl: "
        // followed by the case's text.
        EXPECT_EQ(run.err.rfind(std::string("lanectl: ") + c.message, 0), 0u)
            << what << ": " << run.err;
        // A subcommand's usage error points to that subcommand's help.
        if (!c.args.empty() && c.args[0] != "frob") {
            EXPECT_NE(run.err.find("; lanectl help " + c.args[0] + " shows its usage\n"),
                      std::string::npos)
                << run.err;
        }
        // Exactly one newline is allowed, and the next line checks that it ends the text, so the
        // message is a single line.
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
        // Each form from BuildForms must appear as a whole line, with its name and its argument
        // text.
        for (const BuildForm& form : BuildForms()) {
            const std::string line =
                "lanectl build " + std::string(form.name) + " " + form.arguments + "\n";
            EXPECT_NE(run.out.find(line), std::string::npos) << args[0] << ": " << line;
        }
        EXPECT_NE(run.out.find("lanectl build plate-codes TEXT"), std::string::npos);
    }
    // These forms are checked only in the top-level help.
    const ProcessResult top = Lanectl({"--help"});
    for (const char* form :
         {"lanectl crc HEX...", "lanectl hexline HEX...", "lanectl decode [--json] HEX...",
          "lanectl parse [--json] HEX...", "lanectl --version"}) {
        EXPECT_NE(top.out.find(form), std::string::npos) << form;
    }
}

TEST(LanectlBinary, HelpForEachCommandEitherWay) {
    std::vector<const char*> names = {"crc", "build", "hexline", "decode", "parse"};
#ifdef LANECTL_WITH_LINKS
    // send and sim exist only in the build with the Qt layers.
    names.insert(names.end(), {"send", "sim", "camera"});
#endif
    for (const char* name : names) {
        // help NAME, NAME --help and NAME -h must all give the same kind of usage text.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"help", name}, std::vector<std::string>{name, "--help"},
              std::vector<std::string>{name, "-h"}}) {
            const ProcessResult run = Lanectl(args);
            EXPECT_EQ(run.status, 0) << args[0] << " " << args[1] << ": " << run.err;
            EXPECT_EQ(run.err, "") << args[0] << " " << args[1];
            // The usage text must start with "Usage:" and name the command followed by a space.
            EXPECT_EQ(run.out.rfind("Usage:", 0), 0u) << run.out;
            EXPECT_NE(run.out.find(std::string("lanectl ") + name + " "), std::string::npos)
                << run.out;
        }
    }
    const ProcessResult decode = Lanectl({"help", "decode"});
    EXPECT_NE(decode.out.find("--file PATH"), std::string::npos) << decode.out;
    // An unknown name, or more than one name after help, is a usage error with status 2.
    EXPECT_EQ(Lanectl({"help", "frob"}).status, 2);
    EXPECT_EQ(Lanectl({"help", "crc", "decode"}).status, 2);
}

TEST(LanectlBinary, UsageErrorsShowWhatWasTypedWithoutItsControlCharacters) {
    // ESC and BEL must come out as \x1B and \x07 escapes in upper-case hex, so the terminal gets
    // no control sequence. The printable [2J between them stays as typed.
    const ProcessResult run = Lanectl({"frob\x1b[2J\x07"});
    EXPECT_EQ(run.status, 2);
    // An unknown top-level command points to --help, not to the help of a subcommand.
    EXPECT_EQ(run.err, "lanectl: unknown COMMAND 'frob\\x1B[2J\\x07'; lanectl --help lists the "
                       "commands\n");
}

TEST(LanectlBinary, OutputThatCannotBeWrittenIsAFailure) {
    // A short output fails in the last flush; a line of 6000 characters fails in a write before
    // it, as it outgrows the output's buffer. Both must name the system's reason.
    const std::string longHex(4000, 'A');
    struct Case {
        const char* redirect;
        const char* reason;
    };
    for (const Case& c :
         {Case{">/dev/full", "No space left on device"}, Case{">&-", "Bad file descriptor"}}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"crc", "31"}, std::vector<std::string>{"--help"},
              std::vector<std::string>{"decode", "00"},
              std::vector<std::string>{"hexline", longHex}}) {
            const ProcessResult run = Lanectl(args, c.redirect);
            // Every command, including --help, must turn the failed write into exit status 1 and
            // exactly one message line.
            EXPECT_EQ(run.status, 1) << args[0] << " " << c.redirect;
            EXPECT_EQ(run.err,
                      std::string("lanectl: cannot write to standard output: ") + c.reason + "\n")
                << args[0] << " " << c.redirect;
        }
    }
}

TEST(LanectlBinary, OutputToAPipeWhoseReaderHasGoneIsAFailureNotASignal) {
    const std::string base = ::testing::TempDir() + "lanectl_pipe_" + std::to_string(getpid());
    {
        // Far more output than a pipe holds: lanectl still writes after its reader has gone.
        std::ofstream lines(base + ".txt");
        // Each 00 line decodes to a no-reply message, so 20000 lines give far more output than the
        // pipe can hold.
        for (int i = 0; i < 20000; ++i) {
            lines << "00\n";
        }
    }
    // The output goes into true, which exits without reading it. $? inside the braces is lanectl's
    // own status, saved to a file because the pipeline's status is that of true.
    const test::ShellRun run = test::RunShell(
        "{ " + std::string(LANECTL_PATH) + " decode --file " + ShellQuoted(base + ".txt") + " 2>" +
        ShellQuoted(base + ".err") + "; echo $? >" + ShellQuoted(base + ".status") + "; } | true");
    // Status 0 is true's status. lanectl's own status is read from the file below.
    EXPECT_EQ(run.status, 0);
    std::ifstream status(base + ".status");
    std::ifstream err(base + ".err");
    // echo writes the status followed by a newline, so exit 1 reads back as "1\n".
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(status), {}), "1\n");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}),
              "lanectl: cannot write to standard output: Broken pipe\n");
    for (const char* suffix : {".txt", ".err", ".status"}) {
        std::remove((base + suffix).c_str());
    }
}

TEST(LanectlBinary, DecodeAndParseTakeLinesCopiedFromTheLog) {
    const std::string card = "55 D5 44 00 00 00 01 00 11 22 ED A2 78 56 34 12 9A 01 F4 06 11 22 33 "
                             "00 00 00 F3 63 ";
    // As copied, in one argument or split by the shell.
    ProcessResult run = Lanectl({"decode", "09:15:02.431\t接收 192.168.1.100: " + card});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("card: 9A12345678\n"), std::string::npos) << run.out;
    // The same kind of line split by the shell: the words before the hex arrive as separate
    // arguments and are skipped as well.
    run = Lanectl({"decode", "接收", "192.168.1.100:", "55", "D5", "44", "00", "00", "00", "02",
                   "00", "05", "E3", "54", "E3", "01", "F4", "85", "77"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("word: 500\n"), std::string::npos) << run.out;
    run = Lanectl({"parse", "发送 192.168.1.100: 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6"});
    EXPECT_EQ(run.status, 0) << run.err;
    // parse reads the sent frame from the log line and reports its argument as 100.
    EXPECT_NE(run.out.find("card-read-argument: 100\n"), std::string::npos) << run.out;
}

TEST(LanectlBinary, DecodeAndParseAFileOfLogLinesOneResultPerLine) {
    const std::string path =
        ::testing::TempDir() + "lanectl_log_" + std::to_string(getpid()) + ".txt";
    {
        // Binary mode keeps each \r\n exactly as written, so lanectl has to cope with the carriage
        // returns itself.
        std::ofstream log(path, std::ios::binary);
        log << "09:15:02.431\t发送 192.168.1.100: 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E "
               "A6\r\n"
            << "09:15:02.452\t接收 192.168.1.100: 55 D5 44 00 00 00 01 00 05 87 BB E3 00 00 F6 DF "
               "\r\n"
            << "09:15:03.000\t简易系统不支持该功能\r\n"
            << "\r\n"
            << " 55 D5 44 00 00 00 01 00 03 B1 DE D1 83 C9\n";
    }
    ProcessResult run = Lanectl({"decode", "--file", path});
    // Status 1 because some lines held no reply. Each line still gets its own result, the blank
    // line included.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              // A card read's request looks like a card reply cut short.
              "no reply: the card reply is cut short: a card reply has 28 bytes\n"
              "word reply: address=1 word=0\n"
              "error: '简易系统不支持该功能' holds a character that is not a hex digit\n"
              "no reply: no reply in the block: it does not start with 55 and holds no 55 D5 with "
              "A2 or E3 eleven bytes on\n"
              "no reply: the frame at the start of the block is not a reply: its command byte is "
              "neither A2 nor E3\n");
    // Errors for single lines go to standard output with the results, so standard error stays
    // empty.
    EXPECT_EQ(run.err, "");

    // Standard input, as JSON lines.
    run = Lanectl({"parse", "--json", "--file", "-"}, "< " + ShellQuoted(path));
    EXPECT_EQ(run.status, 1);
    const std::size_t lines =
        static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n'));
    // Five input lines give five JSON lines, one object each.
    EXPECT_EQ(lines, 5u) << run.out;
    // Each line says when and which way it went, where the line gives it.
    EXPECT_EQ(run.out.rfind("{\"time\":\"09:15:02.431\",\"direction\":\"sent\",\"kind\":"
                            "\"controller\",\"valid\":true,",
                            0),
              0u)
        << run.out;
    // The bare hex line has neither time nor direction, so its object starts with kind right after
    // the previous line's newline.
    EXPECT_NE(run.out.find("\n{\"kind\":\"controller\",\"valid\":false,"), std::string::npos)
        << run.out; // the bare hex line
    EXPECT_NE(run.out.find("{\"error\":\"'简易系统不支持该功能' holds"), std::string::npos)
        << run.out;

    run = Lanectl({"parse", "--file", path});
    // Without --json, parse gives one summary line per frame that includes its problem.
    EXPECT_NE(run.out.find("controller, not valid, address 1, command D1 gate-close: body CRC is "
                           "C983 (bytes 83 C9), expected C883 (bytes 83 C8)\n"),
              std::string::npos)
        << run.out;
    std::remove(path.c_str());

    run = Lanectl({"decode", "--file", "/nonexistent/parklane.log"});
    // A file that cannot be read gives exit status 1 and names the system's reason. A folder has
    // its own message.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "lanectl: cannot read '/nonexistent/parklane.log': No such file or "
                       "directory\n");
    EXPECT_EQ(Lanectl({"decode", "--file", "/"}).err, "lanectl: cannot read '/': it is a folder\n");
}

} // namespace
} // namespace parklane::lanectl
