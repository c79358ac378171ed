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
#include <iterator>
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
                               [this](std::size_t i) { return summaries[i]; },
                               &events,
                               language};
        const std::string path = folder.File(name);
        std::ofstream file(path, std::ios::binary);
        EXPECT_TRUE(WriteLog(format, source, 0, texts.size() - 1, [&](std::string_view bytes) {
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return bool(file);
        }));
        return path;
    }

    // The window's language: the direction words of the text form, and the summaries.
    void SetLanguage(TextLanguage chosen) {
        language = chosen;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (timeline[i].direction() != LineDirection::Notice) {
                summaries[i] = DecodeSummary(bytesOf[i], timeline[i].direction(), language);
            }
        }
    }
    static std::string Contents(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    TextLanguage language = TextLanguage::English;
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

// A Chinese console writes 发送/接收/提示 and Chinese summaries; lanectl reads the lines, their
// times and their directions as from an English one, and old English files still read.
TEST_F(SavedLog, LanectlReadsTheLogsAChineseConsoleSaves) {
    SetLanguage(TextLanguage::Chinese);
    const std::string text = Save(SaveFormat::Text, "日志.txt");
    const std::string csv = Save(SaveFormat::Csv, "日志.csv");
    const std::string written = Contents(text);
    EXPECT_NE(written.find("\t发送\t发送 192.168.1.100:"), std::string::npos) << written;
    EXPECT_NE(written.find("\t接收\t接收 192.168.1.100: "), std::string::npos) << written;
    EXPECT_NE(written.find("\t提示\t简易系统不支持该功能"), std::string::npos) << written;
    EXPECT_EQ(written.find("\tsent\t"), std::string::npos) << written;
    // The CSV's header and direction column are machine-read and stay; its summaries are Chinese.
    const std::string table = Contents(csv);
    EXPECT_NE(table.find("time,monotonic_ms,direction,link,bytes,line,summary,latency_ms\r\n"),
              std::string::npos);
    EXPECT_NE(table.find(",sent,192.168.1.100,"), std::string::npos) << table;
    EXPECT_NE(table.find(",\"控制器 1 读卡, 校验正确\","), std::string::npos) << table;

    for (const std::string& path : {text, csv}) {
        SCOPED_TRACE(path);
        const std::string event = path == csv ? "event: 车牌: 京A12345\n" : "";
        test::ShellRun run = Lanectl("parse --file '" + path + "'");
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out, "controller, valid, address 1, command A2 card-read\n"
                           "controller, valid, address 1, command A2 card-read\n" +
                               event +
                               "notice: 简易系统不支持该功能\n"
                               "direct-screen, valid\n");
        run = Lanectl("parse --language zh_CN --file '" + path + "'");
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "控制器, 有效, 地址 1, 命令 A2 读卡");
        run = Lanectl("parse --json --file '" + path + "'");
        const auto at = [](int ms) {
            return "{\"time\":\"" + DateTimeText(1'800'000'000'000 + ms) + "\",\"direction\":";
        };
        for (const std::string& line :
             {at(0) + "\"sent\",\"kind\":\"controller\"", at(20) + "\"received\",\"kind\"",
              at(40) + "\"notice\",\"notice\":\"简易系统不支持该功能\"}\n",
              at(60) + "\"sent\",\"kind\":\"direct-screen\""}) {
            EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
        }
    }
}

} // namespace
} // namespace parklane
