// Capture files of the log, read back by tshark with the lane dissector: every packet must say
// what the console's own parser and reply decoder say of the same bytes.
#include "Tshark.h"
#include "console/log/CaptureRecorder.h"
#include "console/log/LogExport.h"

#include "protocol/ControllerFrame.h"
#include "protocol/ControllerReply.h"
#include "protocol/FrameParser.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"
#include "protocol/LogLines.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parklane {
namespace {

// The one link every sample line travels on; each tshark packet is checked against it as that
// line's link.
constexpr char Camera[] = "192.168.1.100";
// Base wall-clock time in milliseconds; the tests place each line or event a few, or a hundred,
// milliseconds after it.
constexpr std::int64_t Wall = 1'800'000'000'000;

// One log line as the console keeps it: its direction, the text it wrote, and the bytes that text
// stands for, so tshark's reading of the bytes can be checked against both.
struct Line {
    LineDirection direction;
    std::string text;
    Bytes bytes;
};

// The text is built from the frame before the frame is moved into the result, so both hold the
// same bytes.
Line Sent(Bytes frame) {
    std::string text = HexLogLine(frame);
    return {LineDirection::Sent, std::move(text), std::move(frame)};
}

// A receive line carries the camera's address in its text, unlike the plain hex form of a sent
// line.
Line Received(Bytes block) {
    std::string text = ReceiveLine(Camera, block);
    return {LineDirection::Received, std::move(text), std::move(block)};
}

// Thirteen lines, whose order the test below relies on: index 5 is the broken header CRC, index 6
// the broken body CRC, and index 0 a clean screen frame. Then come a notice with no bytes, an
// empty receive and a 6000-byte block.
std::vector<Line> SampleLines() {
    const Bytes cardReply = BuildControllerFrame(
        1, CmdCardRead, Bytes{0x22, 0x04, 0x1C, 0x5E, 0xAB, 0x00, 0x64, 0x05, 1, 2, 3, 0, 0, 0});
    // Flipping every bit of byte 9 is expected to show up in tshark as a header CRC fault on
    // packet 5.
    Bytes badHeader = BuildGateCloseControllerFrame(2);
    badHeader[9] ^= 0xFF;
    // Flipping the lowest bit of the last byte is expected to show up as a body CRC fault on
    // packet 6.
    Bytes badBody = BuildGateOpenControllerFrame(1, 3);
    badBody.back() ^= 0x01;
    const std::uint8_t word[] = {0x01, 0xF4};
    // Two zero bytes ahead of a whole card reply, so the reply does not start the block.
    Bytes stray = {0x00, 0x00};
    stray.insert(stray.end(), cardReply.begin(), cardReply.end());
    // Built once so that the send line's text and its bytes come from the same frame.
    const Bytes cardRead = BuildCardReadControllerFrame(1, 100);
    return {
        Sent(BuildThreeLineControllerFrame(1, ToGbk("粤B8C312"), ToGbk("0时0分"), ToGbk("0.00"))),
        {LineDirection::Sent, CardReadSendLine(Camera, cardRead), cardRead},
        Received(cardReply),
        Received(stray),
        Received(BuildControllerFrame(1, CmdWordReply, word)),
        Sent(badHeader),
        Sent(badBody),
        Sent(BuildSpeechControllerFrame(1, 98, ToGbk("欢迎光临"))),
        Sent(BuildSpeechDirectFrame(98, ToGbk("一路顺风"))),
        Sent(BuildTwoLineDirectFrame(1, ToGbk("欢迎光临"), 2, ToGbk("车位158"))),
        {LineDirection::Notice, std::string(SimpleSystemNotice), {}},
        Received({}),
        // A line of several thousand bytes.
        Received(Bytes(6000, 0x5A)),
    };
}

// Every sample line goes through WriteLog in the capture format. The file must then give one
// tshark packet per line, including the notice and the empty lines, each agreeing with the
// console's own decode.
TEST(CaptureFile, TsharkWithTheDissectorReadsWhatTheConsoleDecodes) {
    const std::vector<Line> lines = SampleLines();
    LogTimeline timeline;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // 100 ms apart: no two blocks are joined.
        timeline.Append(lines[i].direction, Camera, lines[i].bytes, Wall + 100 * i, 100 * i);
    }
    // The source finds each line's text and bytes by its index in lines; the last member is left
    // empty.
    const LogSource source{&timeline,
                           [&](std::size_t i) { return std::string_view(lines[i].text); },
                           [&](std::size_t i) { return ByteView(lines[i].bytes); },
                           {}};
    QTemporaryDir dir;
    const QString path = dir.filePath("session.pcapng");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The range runs from the first line to the last index. The sink returns false when the file
    // takes fewer bytes than it was given.
    ASSERT_TRUE(WriteLog(SaveFormat::Capture, source, 0, lines.size() - 1, [&](std::string_view s) {
        return file.write(s.data(), static_cast<qint64>(s.size())) == static_cast<qint64>(s.size());
    }));
    // Closed before tshark reads it, so everything written is on disk.
    file.close();

    // ReadCapture reports whether tshark ran, its exit code, its error output and one field map
    // per packet.
    const test::TsharkResult read = test::ReadCapture(path);
    ASSERT_TRUE(read.ran) << read.errors.toStdString();
    ASSERT_EQ(read.exitCode, 0) << read.errors.toStdString();
    ASSERT_EQ(read.packets.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        test::ExpectAgreesWithConsole(read.packets[i], lines[i].direction, lines[i].text,
                                      lines[i].bytes, Camera);
    }
    // Broken CRCs show in the expert info.
    EXPECT_TRUE(read.packets[5].at("_ws.expert.message").contains("header CRC"));
    EXPECT_TRUE(read.packets[6].at("_ws.expert.message").contains("body CRC"));
    EXPECT_FALSE(read.packets[0].at("_ws.expert.message").contains("CRC"));
}

// Events recorded between two frames must come back as their own packets, in the order they were
// recorded.
TEST(CaptureFile, EventsRecordedBetweenLinesReadAsEventsInTheirPlace) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("events.pcapng").toStdString();
    CaptureRecorder recorder;
    // The recorder's calls return an empty string on success and error text otherwise.
    ASSERT_EQ(recorder.Open(path), "");
    const Line gate = Sent(BuildGateOpenControllerFrame(1, 3));
    ASSERT_EQ(recorder.Record(Wall, gate.bytes, gate.direction, Camera, {}), "");
    ASSERT_EQ(recorder.RecordEvent({Wall + 5, 5, 1, LaneEventKind::Plate, Camera, "京A12345"}), "");
    ASSERT_EQ(recorder.RecordEvent({Wall + 6, 6, 1, LaneEventKind::Link, Camera,
                                    "TCP 连接中断: 对方关闭: 稍后重连"}),
              "");
    ASSERT_EQ(recorder.Record(Wall + 9, gate.bytes, gate.direction, Camera, {}), "");
    recorder.Close();

    const test::TsharkResult read = test::ReadCapture(QString::fromStdString(path));
    ASSERT_TRUE(read.ran) << read.errors.toStdString();
    ASSERT_EQ(read.exitCode, 0) << read.errors.toStdString();
    // Four packets: the gate frame, the two events, then the gate frame again.
    ASSERT_EQ(read.packets.size(), 4u);
    test::ExpectAgreesWithConsole(read.packets[0], gate.direction, gate.text, gate.bytes, Camera);
    EXPECT_EQ(read.packets[1].at("parklane.event.kind"), QStringLiteral("车牌"));
    EXPECT_EQ(read.packets[1].at("parklane.event"), QStringLiteral("京A12345"));
    EXPECT_EQ(read.packets[1].at("parklane.link"), QString::fromLatin1(Camera));
    // A text with ": " in it is kept whole.
    EXPECT_EQ(read.packets[2].at("parklane.event"),
              QStringLiteral("TCP 连接中断: 对方关闭: 稍后重连"));
    // An event packet carries no frame bytes.
    EXPECT_EQ(read.packets[1].at("frame.len"), QStringLiteral("0"));
    test::ExpectAgreesWithConsole(read.packets[3], gate.direction, gate.text, gate.bytes, Camera);
}

// Each line must be readable as soon as it is recorded, while the file is still open. A file cut
// short inside its last packet must still give every whole packet before it.
TEST(CaptureFile, RecordingIsReadableAfterEveryLineAndUpToACutFinalBlock) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("live.pcapng").toStdString();
    CaptureRecorder recorder;
    ASSERT_EQ(recorder.Open(path), "");
    const std::vector<Line> lines = SampleLines();
    // Only the first three sample lines: the screen frame, the card-read send line and the card
    // reply.
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(
            recorder.Record(Wall + i, lines[i].bytes, lines[i].direction, Camera, lines[i].text),
            "");
        // The file as it stands now, while the recorder still holds it open.
        const test::TsharkResult read = test::ReadCapture(test::Q(path));
        ASSERT_EQ(read.exitCode, 0) << read.errors.toStdString();
        ASSERT_EQ(read.packets.size(), i + 1);
        test::ExpectAgreesWithConsole(read.packets[i], lines[i].direction, lines[i].text,
                                      lines[i].bytes, Camera);
    }
    // A file cut inside its last packet, as by a power cut in the middle of a write.
    QFile file(test::Q(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Removing the last 10 bytes cuts into the third packet, the card reply.
    ASSERT_TRUE(file.resize(file.size() - 10));
    file.close();
    const test::TsharkResult cut = test::ReadCapture(test::Q(path));
    ASSERT_TRUE(cut.ran);
    // Only the two whole packets survive; packet 1 is the card-read send line, hence its command
    // name.
    ASSERT_EQ(cut.packets.size(), 2u) << cut.errors.toStdString();
    EXPECT_EQ(cut.packets[1].at("parklane.command_name"), "card-read");
}

} // namespace
} // namespace parklane
