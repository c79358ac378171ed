// Logs saved by the console, as text and as CSV, read back by the real lanectl binary.
#include "console/log/LineDecode.h"
#include "console/log/LogExport.h"
#include "protocol/LogLines.h"

#include "protocol/ControllerFrame.h"
#include "protocol/LaneFrames.h"

#include "ShellRun.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace parklane {
namespace {

// lanectl with the arguments, standard error with standard output.
test::ShellRun Lanectl(const std::string& args) {
    return test::RunShell(std::string(LANECTL_PATH) + " " + args + " 2>&1");
}

// A session as the console logs it: a card read and its reply, a notice, and a screen frame whose
// text holds a line feed and a comma, so that its summary is a quoted CSV field over two lines.
class SavedLog : public ::testing::Test {
protected:
    void SetUp() override {
        const Bytes read = BuildControllerFrame(1, CmdCardRead, Bytes{0x00, 0x64});
        const Bytes reply = BuildControllerFrame(
            1, CmdCardRead,
            Bytes{0x78, 0x56, 0x34, 0x12, 0x9A, 0x01, 0xF4, 0x06, 0x11, 0x22, 0x33, 0, 0, 0});
        const Bytes screen = BuildOneLineDirectFrame(1, Bytes{'A', ',', 0x0A, 'B'});
        Add(LineDirection::Sent, read, CardReadSendLine("192.168.1.100", read));
        Add(LineDirection::Received, reply, ReceiveLine("192.168.1.100", reply));
        Add(LineDirection::Notice, {}, std::string(SimpleSystemNotice));
        Add(LineDirection::Sent, screen, HexLogLine(screen));
    }
    void Add(LineDirection direction, const Bytes& bytes, std::string text) {
        const auto at = static_cast<std::int64_t>(texts.size()) * 20;
        timeline.Append(direction, "192.168.1.100", bytes, 1'800'000'000'000 + at, 100 + at);
        summaries.push_back(direction == LineDirection::Notice ? text
                                                               : DecodeSummary(bytes, direction));
        texts.push_back(std::move(text));
        bytesOf.push_back(bytes);
    }
    // The log saved in the format, at a path of its own.
    std::string Save(SaveFormat format, const char* name) {
        const LogSource source{&timeline,
                               [this](std::size_t i) { return std::string_view(texts[i]); },
                               [this](std::size_t i) { return ByteView(bytesOf[i]); },
                               [this](std::size_t i) { return summaries[i]; }, &events};
        const std::string path = folder.File(name);
        std::ofstream file(path, std::ios::binary);
        EXPECT_TRUE(WriteLog(format, source, 0, texts.size() - 1, [&](std::string_view bytes) {
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return bool(file);
        }));
        return path;
    }

    LogTimeline timeline;
    // A plate between the reply and the notice: the CSV keeps it there, the text form leaves it.
    std::vector<LaneEvent> events = {
        {1'800'000'000'030, 130, 2, LaneEventKind::Plate, "192.168.1.100", "京A12345"}};
    std::vector<std::string> texts;
    std::vector<std::string> summaries;
    std::vector<Bytes> bytesOf;
    test::TempFolder folder;
};

TEST_F(SavedLog, LanectlReadsEveryLineOfTheTextAndTheCsvTheConsoleSaves) {
    ASSERT_NE(summaries[3].find('\n'), std::string::npos) << "the CSV must hold a multi-line field";
    for (const std::string& path :
         {Save(SaveFormat::Text, "log.txt"), Save(SaveFormat::Csv, "log.csv")}) {
        const bool csv = path.ends_with(".csv");
        const std::string event = csv ? "event: 车牌: 京A12345\n" : "";
        test::ShellRun run = Lanectl("parse --file '" + path + "'");
        EXPECT_EQ(run.status, 0) << path << "\n" << run.out;
        EXPECT_EQ(run.out, "controller, valid, address 1, command A2 card-read\n"
                           "controller, valid, address 1, command A2 card-read\n" +
                               event +
                               "notice: 简易系统不支持该功能\n"
                               "direct-screen, valid\n")
            << path;
        run = Lanectl("decode --file '" + path + "'");
        // The card read itself is no reply.
        EXPECT_EQ(run.status, 1) << path;
        EXPECT_EQ(
            run.out,
            "no reply: the card reply is cut short: a card reply has 28 bytes\n"
            "card reply: address=1 card=9A12345678 value=500 bits01=2 bit2=1 b20=17 b21=34 "
            "b22=51\n" +
                event +
                "notice: 简易系统不支持该功能\n"
                "no reply: no reply in the block: it does not start with 55 and holds no 55 D5 "
                "with A2 or E3 eleven bytes on\n")
            << path;
        // As JSON, each line with the time and direction the file gives it.
        run = Lanectl("decode --json --file '" + path + "'");
        const std::string at = "{\"time\":\"" + DateTimeText(1'800'000'000'000 + 20);
        EXPECT_NE(run.out.find(at + "\",\"direction\":\"received\",\"result\":0,"),
                  std::string::npos)
            << run.out;
        run = Lanectl("parse --json --file '" + path + "'");
        EXPECT_NE(
            run.out.find("\",\"direction\":\"notice\",\"notice\":\"简易系统不支持该功能\"}\n"),
            std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("\",\"direction\":\"sent\",\"kind\":\"controller\""),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("\",\"direction\":\"event\",\"event\":\"车牌: 京A12345\"}\n") !=
                      std::string::npos,
                  csv)
            << run.out;
    }
}

} // namespace
} // namespace parklane
