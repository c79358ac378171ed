// The saved frame buttons' file: a round trip, files refused whole with their reason, and the
// file kept when a write fails.
#include "frames/FrameButtons.h"

#include "KnownFrames.h"
#include "TempFolder.h"
#include "protocol/LogLines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace parklane {
namespace {

// Reads the whole file in binary, byte for byte; a missing file gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) {
    // Binary, so no line endings are changed; the temporary stream is flushed and closed when the
    // statement ends.
    std::ofstream(path, std::ios::binary) << text;
}

// Builder buttons with and without a repeat, a name with quotes that need escaping in JSON, typed
// hex with fill on, and typed hex with fill off and an hour's repeat; the last one's four bytes
// pass only because fill is off, since the same hex without a fill field is refused below.
std::vector<FrameButton> SampleButtons() {
    return {
        {.name = "开闸 5",
         .builder = "gate-open-controller",
         .values = {"1", "5"},
         .repeat = std::chrono::milliseconds(50)},
        {.name = "屏 \"引号\"", .builder = "one-line-direct", .values = {"254", "车位已满 请稍候"}},
        {.name = "读卡 0", .hex = "55 D5 44 00 00 00 00 00 00 00 00 A2 00 64 00 00", .fill = true},
        {.name = "原样",
         .hex = "55 D5 44 00",
         .fill = false,
         .repeat = std::chrono::milliseconds(3600000)},
    };
}

TEST(FrameButtons, RoundTripThroughTheirFile) {
    test::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder.File("frame-buttons.json");
    // An empty string from WriteFrameButtons means the write succeeded.
    ASSERT_EQ(WriteFrameButtons(path, SampleButtons()), "");
    const ButtonsRead read = ReadFrameButtons(path);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.buttons, SampleButtons());
    // Each button sends what it was saved as: the typed card read has its length and CRCs filled.
    EXPECT_EQ(HexLogLine(FrameOfButton(read.buttons[2]).frame),
              HexLogLine(test::FromHex("55 D5 44 00 00 00 00 00 05 5B E1 A2 00 64 7E A6")));
    // With fill off, the four typed bytes are sent unchanged; HexLogLine puts a space before each
    // byte.
    EXPECT_EQ(HexLogLine(FrameOfButton(read.buttons[3]).frame), " 55 D5 44 00");
    // Written again, the file is the same text: a copy on another PC reads the same.
    ASSERT_EQ(WriteFrameButtons(folder.File("copy.json"), read.buttons), "");
    // Writing the same buttons gives the same text, so the output does not depend on when or where
    // it was written.
    EXPECT_EQ(ReadText(folder.File("copy.json")), ReadText(path));
}

TEST(FrameButtons, AMissingFileHoldsNoButtons) {
    test::TempFolder folder;
    const ButtonsRead read = ReadFrameButtons(folder.File("none.json"));
    // A file that is not there is no error: the read is ok and holds no buttons.
    EXPECT_TRUE(read.ok());
    EXPECT_TRUE(read.buttons.empty());
}

TEST(FrameButtons, ABadFileIsRefusedWholeWithItsReason) {
    // A good first button comes before each bad one, so the error must name the second button, and
    // an empty result shows that even the good one is dropped.
    const std::string head = R"({"format": "parklane-frame-buttons", "version": 1, "buttons": [)"
                             R"({"name": "好", "hex": "0D"}, )";
    struct Case {
        std::string text;
        const char* reason; // a part of the error
    };
    const Case cases[] = {
        {"{\n  \"buttons\": [\n  }", "line 3"},
        {"", "不是 JSON"},
        {R"({"buttons": []})", "不是帧按钮文件"},
        {R"({"format": "parklane-frame-buttons", "version": 2, "buttons": []})", "版本 2"},
        {R"({"format": "parklane-frame-buttons", "version": 1, "buttons": {}})", "\"buttons\""},
        {head + R"({"name": "坏", "builder": "gate-ajar", "values": []}]})",
         "第 2 个按钮 \"坏\": 没有名为 \"gate-ajar\" 的帧"},
        {head + R"({"name": "远", "builder": "gate-close-controller", "values": ["-1"]}]})",
         "第 2 个按钮 \"远\": 控制器地址(ADDRESS)"},
        {head + R"({"name": "快", "hex": "0D", "repeatMs": 10}]})", "重复间隔 10 毫秒"},
        {head + R"({"name": "乱", "hex": "0G"}]})", "第 2 个按钮 \"乱\""},
        {head + R"({"name": "", "hex": "0D"}]})", "第 2 个按钮: 没有名字"},
        {head + R"({"name": "无", "hex": ""}]})", "没有字节"},
        {head + R"({"name": "短", "hex": "55 D5 44 00"}]})", "至少 14 字节"},
        {head + R"({"name": 5, "hex": "0D"}]})", "第 2 个按钮"},
        {head + R"(7]})", "第 2 个按钮"},
    };
    for (const Case& c : cases) {
        const ButtonsRead read = ParseFrameButtons(c.text);
        EXPECT_FALSE(read.ok()) << c.text;
        EXPECT_TRUE(read.buttons.empty()) << c.text;
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.text << "\n" << read.error;
    }
}

// A FIFO with no writer would block a plain read, so it must be refused by its type; a file one
// byte over MaxButtonsFileSize is refused by its size.
TEST(FrameButtons, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    test::TempFolder folder;
    const std::string fifo = folder.File("fifo.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadFrameButtons(fifo).error, "不是普通文件");
    const std::string big = folder.File("big.json");
    WriteText(big, std::string(MaxButtonsFileSize + 1, ' '));
    EXPECT_NE(ReadFrameButtons(big).error.find("超过"), std::string::npos);
}

TEST(FrameButtons, AFailedWriteSaysWhyAndKeepsTheFileThatWasThere) {
    test::TempFolder folder;
    // A folder that does not exist gives the system's reason as the error text.
    EXPECT_EQ(WriteFrameButtons(folder.File("missing/frame-buttons.json"), SampleButtons()),
              "No such file or directory");
    const std::string path = folder.File("frame-buttons.json");
    ASSERT_EQ(WriteFrameButtons(path, SampleButtons()), "");
    const std::string before = ReadText(path);
    // The folder is made read-only so the write cannot succeed; root passes permission checks, so
    // the expectation is skipped there.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0500), 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(WriteFrameButtons(path, {}), "Permission denied");
    }
    // Write permission is given back so the file can be read and the temporary folder removed.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0700), 0);
    // The failed write left the earlier file's contents as they were.
    EXPECT_EQ(ReadText(path), before);
}

} // namespace
} // namespace parklane
