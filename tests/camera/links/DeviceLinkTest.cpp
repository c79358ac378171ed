// The TCP and serial-port links against real loopback peers: a QTcpServer and a socat
// pseudo-terminal pair.
#include "DeviceLink.h"
#include "PtyPair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace parklane;

namespace {

// Runs the event loop until pred holds or the time is up.
template <typename Pred> bool WaitFor(Pred pred, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return pred();
}

QByteArray Collected(const QSignalSpy& spy) {
    QByteArray all;
    for (const auto& args : spy) {
        all += args.at(1).toByteArray();
    }
    return all;
}

class TcpLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        link = MakeTcpLink(server.serverPort(), std::chrono::milliseconds(2000));
    }
    QTcpSocket* Accept() {
        if (!WaitFor([&] { return server.hasPendingConnections(); })) {
            return nullptr;
        }
        return server.nextPendingConnection();
    }
    QTcpServer server;
    std::unique_ptr<DeviceLink> link;
};

TEST_F(TcpLinkTest, SendsBytesAndDeliversEveryReceivedBlockInOrder) {
    const std::int32_t h = link->Connect("127.0.0.1", 0);
    EXPECT_NE(h, 0);
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    link->Configure(h, 1, 1);

    const std::uint8_t frame[] = {0x55, 0xD5, 0x44, 0x00, 0x00, 0x00, 0x01,
                                  0x00, 0x03, 0xB1, 0xDE, 0xD1, 0x83, 0xC8};
    link->SerialSend(h, frame, sizeof frame);
    ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= qint64(sizeof frame); }));
    EXPECT_EQ(peer->readAll(), QByteArray(reinterpret_cast<const char*>(frame), sizeof frame));

    // A 28-byte reply written in two pieces arrives complete, in order, nothing doubled.
    QSignalSpy spy(link.get(), &CameraSdk::TransSerialPort);
    QByteArray reply(28, '\0');
    for (int i = 0; i < reply.size(); ++i) {
        reply[i] = static_cast<char>(0x40 + i);
    }
    peer->write(reply.left(11));
    peer->flush();
    ASSERT_TRUE(WaitFor([&] { return Collected(spy).size() >= 11; }));
    peer->write(reply.mid(11));
    peer->flush();
    ASSERT_TRUE(WaitFor([&] { return Collected(spy).size() >= 28; }));
    EXPECT_EQ(Collected(spy), reply);
    EXPECT_EQ(spy.first().at(0).toString(), "127.0.0.1");
}

TEST_F(TcpLinkTest, PeerClosingIsNoticedAndConnectingAgainWorks) {
    const std::int32_t h = link->Connect("127.0.0.1", 0);
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    peer->close();
    const std::uint8_t byte[] = {0x01};
    ASSERT_TRUE(WaitFor([&] {
        try {
            link->SerialSend(h, byte, 1);
            return false;
        } catch (const CameraError&) {
            return true;
        }
    }));
    try {
        link->SerialSend(h, byte, 1);
        FAIL() << "send on a closed connection must fail";
    } catch (const CameraError& e) {
        EXPECT_TRUE(e.text().contains("断开")) << e.text().toStdString();
    }
    const std::int32_t h2 = link->Connect("127.0.0.1", 0);
    EXPECT_NE(h2, h);
    QTcpSocket* peer2 = Accept();
    ASSERT_NE(peer2, nullptr);
    link->SerialSend(h2, byte, 1);
    EXPECT_TRUE(WaitFor([&] { return peer2->bytesAvailable() == 1; }));
    link->Disconnect(h);
    link->Disconnect(h2);
    EXPECT_EQ(link->openConnections(), 0);
}

TEST_F(TcpLinkTest, RefusedConnectionNamesTheAddress) {
    const quint16 port = server.serverPort();
    server.close(); // nothing listens there any more
    try {
        link->Connect("127.0.0.1", 0);
        FAIL() << "connect to a closed port must fail";
    } catch (const CameraError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("127.0.0.1:%1").arg(port)))
            << e.text().toStdString();
    }
}

TEST_F(TcpLinkTest, CameraOperationsAndUnknownHandlesFailClearly) {
    const std::int32_t h = link->Connect("127.0.0.1", 0);
    QString a, b;
    QByteArray buffer;
    std::int32_t length = 0;
    EXPECT_THROW(link->Trigger(h, a, b, buffer, PictureCapacity, length), CameraError);
    EXPECT_THROW(link->Capture(h, buffer, PictureCapacity, length), CameraError);
    EXPECT_THROW(link->OpenGate(h), CameraError);
    const std::uint8_t byte[] = {0x01};
    for (std::int32_t unknown : {0, h + 100}) {
        EXPECT_THROW(link->SerialSend(unknown, byte, 1), CameraError);
        EXPECT_THROW(link->Disconnect(unknown), CameraError);
    }
    link->Disconnect(h);
    EXPECT_THROW(link->SerialSend(h, byte, 1), CameraError);
}

// A pseudo-terminal pair from socat: the link opens one end, the test the other.
class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ready()) << "socat is needed for the serial tests"; }
    test::PtyPair pty;
    const QString& linkEnd = pty.a();
    const QString& peerEnd = pty.b();
};

TEST_F(SerialLinkTest, BytesCrossThePseudoTerminalBothWays) {
    auto link = MakeSerialLink(linkEnd, 115200);
    const std::int32_t h = link->Connect("192.0.2.7", 0);
    QSerialPort peer(peerEnd);
    ASSERT_TRUE(peer.open(QIODevice::ReadWrite)) << peer.errorString().toStdString();

    const std::uint8_t frame[] = {0x05, 0x12, 0x62, 0x02, 0x14, 0x03, 0x13,
                                  0x04, 0x12, 0x05, 0x11, 0x00, 0x0D};
    link->SerialSend(h, frame, sizeof frame);
    QByteArray got;
    ASSERT_TRUE(WaitFor([&] {
        got += peer.readAll();
        return got.size() >= qsizetype(sizeof frame);
    }));
    EXPECT_EQ(got, QByteArray(reinterpret_cast<const char*>(frame), sizeof frame));

    QSignalSpy spy(link.get(), &CameraSdk::TransSerialPort);
    const QByteArray reply = QByteArray::fromHex("55D544000000010005");
    peer.write(reply);
    peer.flush();
    ASSERT_TRUE(WaitFor([&] { return Collected(spy).size() >= reply.size(); }));
    EXPECT_EQ(Collected(spy), reply);
    EXPECT_EQ(spy.first().at(0).toString(), "192.0.2.7"); // the typed IP text, whatever it is
}

TEST_F(SerialLinkTest, VanishingPortGivesAnErrorNotACrash) {
    auto link = MakeSerialLink(linkEnd, 9600);
    const std::int32_t h = link->Connect("x", 0);
    pty.Close();
    const std::uint8_t byte[] = {0x01};
    // The loss is noticed either at once or by the next send; it is never silent.
    EXPECT_TRUE(WaitFor([&] {
        try {
            link->SerialSend(h, byte, 1);
            return false;
        } catch (const CameraError&) {
            return true;
        }
    }));
}

TEST(SerialLink, MissingPortIsAClearError) {
    auto link = MakeSerialLink("/dev/parklane-no-such-port", 9600);
    try {
        link->Connect("x", 0);
        FAIL() << "opening a missing port must fail";
    } catch (const CameraError& e) {
        EXPECT_TRUE(e.text().contains("/dev/parklane-no-such-port")) << e.text().toStdString();
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
