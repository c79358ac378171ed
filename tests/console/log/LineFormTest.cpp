// What the log keeps of a line, and the line's text made again from it.
#include "console/log/LineForm.h"

#include "protocol/LogLines.h"

#include <gtest/gtest.h>

#include <string>

namespace parklane {
namespace {

// A 16-byte card-read frame whose hex text is used in every line form below.
const Bytes CardRead = {0x55, 0xD5, 0x44, 0x00, 0x00, 0x00, 0x01, 0x00,
                        0x05, 0x87, 0xBB, 0xA2, 0x00, 0x64, 0x7E, 0xA6};

// For each case EntryOfLine picks a form and a label, the IP text of send and receive lines.
// LineText must then rebuild the exact text and LineTextSize its length. Any text that no form
// reproduces, such as lower-case hex, other bytes or a missing colon or closing blank, is kept as
// TextAndBytes with its text as given.
TEST(LineForm, EveryLineIsKeptAsItsBytesOrItsTextAndComesBackExactly) {
    // The frame's first three bytes, 55 D5 44.
    const Bytes three(CardRead.begin(), CardRead.begin() + 3);
    struct Case {
        const char* name;
        std::string text;
        Bytes bytes;
        LineForm form;
        std::string label;
    };
    const Case cases[] = {
        {"hex line", HexLogLine(CardRead), CardRead, LineForm::Hex, ""},
        {"card read send line", CardReadSendLine("192.168.1.100", CardRead), CardRead,
         LineForm::CardReadSend, "192.168.1.100"},
        // An IP text that looks like the hex part cannot shift where the bytes begin.
        {"send line, IP text ending in hex", CardReadSendLine("cam: 55 D5", CardRead), CardRead,
         LineForm::CardReadSend, "cam: 55 D5"},
        {"send line, empty IP text", CardReadSendLine("", three), three, LineForm::CardReadSend,
         ""},
        {"receive line", ReceiveLine("192.168.1.100", CardRead), CardRead, LineForm::Receive,
         "192.168.1.100"},
        {"receive line, IP text ending in hex", ReceiveLine("AB: CD ", three), three,
         LineForm::Receive, "AB: CD "},
        {"receive line on a serial port", ReceiveLine("/dev/ttyUSB0", three), three,
         LineForm::Receive, "/dev/ttyUSB0"},
        {"notice", std::string(SimpleSystemNotice), {}, LineForm::Text, ""},
        {"line with no bytes that looks like hex", " 55 D5", {}, LineForm::Text, ""},
        {"empty receive line", ReceiveLine("10.0.0.1", {}), {}, LineForm::Text, ""},
        // Texts that do not show their bytes in any of the forms keep the text as given.
        {"lower-case hex", " 55 d5 44", three, LineForm::TextAndBytes, ""},
        {"other bytes", HexLogLine(CardRead), three, LineForm::TextAndBytes, ""},
        {"receive line without its last blank", "接收 1.2.3.4: 55 D5 44", three,
         LineForm::TextAndBytes, ""},
        {"send line without its colon", "发送 1.2.3.4 55 D5 44", three, LineForm::TextAndBytes, ""},
        {"a text of its own", "发送失败", three, LineForm::TextAndBytes, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogEntry entry = EntryOfLine(c.text, c.bytes);
        EXPECT_EQ(entry.form, c.form);
        EXPECT_EQ(entry.label, c.label);
        EXPECT_EQ(Bytes(entry.bytes.begin(), entry.bytes.end()), c.bytes);
        EXPECT_EQ(LineText(entry), c.text);
        EXPECT_EQ(LineTextSize(entry), c.text.size());
    }
}

// AppendLineHead writes the line up to and including the colon. AppendLineHex appends at most the
// given count of bytes, each as a blank and two upper-case hex digits.
TEST(LineForm, HeadAndFirstBytesAreTheStartOfTheLine) {
    const LogEntry send = CardReadSendEntry("1.2.3.4", CardRead);
    std::string head;
    AppendLineHead(head, send);
    EXPECT_EQ(head, "发送 1.2.3.4:");
    AppendLineHex(head, send, 2);
    EXPECT_EQ(head, "发送 1.2.3.4: 55 D5");
    const LogEntry receive = ReceiveEntry("1.2.3.4", CardRead);
    std::string start;
    AppendLineHead(start, receive);
    // Asking for 100 bytes of a 16-byte frame appends all of them, and the receive line then comes
    // out whole, its closing blank included.
    AppendLineHex(start, receive, 100);
    EXPECT_EQ(start, ReceiveLine("1.2.3.4", CardRead));
}

} // namespace
} // namespace parklane
