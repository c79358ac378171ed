// The bytes of a log line read back from the text the console wrote.
#include "LineBytes.h"

#include "LogLines.h"

#include <gtest/gtest.h>

namespace parklane {
namespace {

const Bytes CardRead = {0x55, 0xD5, 0x44, 0x00, 0x00, 0x00, 0x01, 0x00,
                        0x05, 0x87, 0xBB, 0xA2, 0x00, 0x64, 0x7E, 0xA6};

TEST(LineBytes, EveryLineFormGivesBackItsBytes) {
    struct Case {
        const char* name;
        std::string text;
        LineDirection direction;
        Bytes bytes;
    };
    const Case cases[] = {
        {"hex line", HexLogLine(CardRead), LineDirection::Sent, CardRead},
        {"empty hex line", HexLogLine({}), LineDirection::Sent, {}},
        {"card read send line", CardReadSendLine("192.168.1.100", CardRead), LineDirection::Sent,
         CardRead},
        // An IP text that looks like the hex part cannot shift where the bytes begin.
        {"send line, IP text ending in hex", CardReadSendLine("cam: 55 D5", CardRead),
         LineDirection::Sent, CardRead},
        {"receive line", ReceiveLine("192.168.1.100", CardRead), LineDirection::Received, CardRead},
        {"receive line, IP text ending in hex",
         ReceiveLine("AB: CD ", {CardRead.data(), 3}),
         LineDirection::Received,
         {0x55, 0xD5, 0x44}},
        {"empty receive line", ReceiveLine("10.0.0.1", {}), LineDirection::Received, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = BytesOfLine(c.text, c.direction);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, c.bytes);
    }
    EXPECT_FALSE(BytesOfLine(SimpleSystemNotice, LineDirection::Notice).has_value());
}

} // namespace
} // namespace parklane
