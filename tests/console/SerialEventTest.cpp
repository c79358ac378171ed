// Blocks received on the camera's serial line become receive lines in the log.
#include "ConsoleFixture.h"

namespace parklane::test {
namespace {

// Turns a run of hex digit pairs with no separators into the raw bytes the camera would deliver.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex));
}

TEST_F(ConsoleTest, EveryReceivedBlockIsLoggedAsAReceiveLine) {
    struct Block {
        const char* label;
        QByteArray bytes;
        QString line;
    };
    const QByteArray cardReply = Hex("55D5440000000100171234A2785634129A0102070A0B0C0000000000");
    // Each block comes with its exact expected line: the sender's address, then every byte as two
    // upper-case hex digits and a blank. Stray, cut-short or empty blocks are logged as they came,
    // so an empty block leaves only the prefix.
    const Block blocks[] = {
        {"card reply", cardReply,
         "接收 192.168.1.100: 55 D5 44 00 00 00 01 00 17 12 34 A2 78 56 34 12 9A 01 02 07 0A 0B 0C "
         "00 00 00 00 00 "},
        {"word reply after stray bytes", Hex("000055D5440000000100051234E301F4AAAA"),
         "接收 192.168.1.100: 00 00 55 D5 44 00 00 00 01 00 05 12 34 E3 01 F4 AA AA "},
        {"card reply cut short", cardReply.left(27),
         "接收 192.168.1.100: 55 D5 44 00 00 00 01 00 17 12 34 A2 78 56 34 12 9A 01 02 07 0A 0B 0C "
         "00 00 00 00 "},
        {"not a reply", Hex("55D544"), "接收 192.168.1.100: 55 D5 44 "},
        {"empty block", QByteArray(), "接收 192.168.1.100: "},
    };
    for (const Block& block : blocks) {
        camera.emitSerial(QStringLiteral("192.168.1.100"), block.bytes);
    }
    // Events are handled later, on the window's thread, never inside the emitting call.
    EXPECT_EQ(Log()->lineCount(), 0);
    Deliver();
    QStringList expected;
    for (const Block& block : blocks) {
        expected << block.line;
    }
    // The lines must be logged in the order the blocks were emitted.
    EXPECT_EQ(LogLines(), expected);
    EXPECT_TRUE(messages.isEmpty());
    // Receiving a block must never send anything back to the camera.
    EXPECT_TRUE(camera.calls.empty());
}

TEST_F(ConsoleTest, ReceiveLineShowsEveryByteOfALargeBlockAndTheSendersAddress) {
    QByteArray block(1500, '\x55');
    block[1] = '\xD5';
    block[1499] = '\x01';
    camera.emitSerial(QStringLiteral("10.20.30.40"), block);
    Deliver();
    ASSERT_EQ(Log()->lineCount(), 1);
    const QString line = Log()->line(0);
    const QString prefix = QStringLiteral("接收 10.20.30.40: ");
    EXPECT_TRUE(line.startsWith(prefix));
    // Each byte takes three characters, so 1500 bytes add 4500 characters after the prefix. No
    // byte may be dropped or truncated.
    EXPECT_EQ(line.size(), prefix.size() + 1500 * 3);
    // Bytes 1497 and 1498 are still 0x55 and byte 1499 was set to 0x01, so the line's tail shows
    // the block's true end.
    EXPECT_TRUE(line.endsWith(QStringLiteral("55 55 01 ")));
}

} // namespace
} // namespace parklane::test
