// The TCP and serial-port links against real loopback peers: a QTcpServer and a socat
// pseudo-terminal pair.
#include "camera/links/DeviceLink.h"
#include "LinkTestSupport.h"
#include "PtyPair.h"
#include "TestFailure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace parklane;
using namespace parklane::test;

namespace {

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
    EXPECT_EQ(OpenNow(*link, "127.0.0.1"), QString());
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(WaitForState(*link, LinkState::Open));

    const QByteArray frame = QByteArray::fromHex("55D544000000010003B1DED183C8");
    EXPECT_EQ(SendNow(*link, frame), QString());
    ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= frame.size(); }));
    EXPECT_EQ(peer->readAll(), frame);

    // A 28-byte reply written in two pieces arrives complete, in order, nothing doubled.
    QSignalSpy spy(link.get(), &ByteLine::Received);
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

TEST_F(TcpLinkTest, PeerClosingIsNoticedAtOnceAndTheLinkReconnectsByItself) {
    EXPECT_EQ(OpenNow(*link, "127.0.0.1"), QString());
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(WaitForState(*link, LinkState::Open));
    peer->close();
    // Noticed without any command being given.
    ASSERT_TRUE(WaitForState(*link, LinkState::Reconnecting));
    EXPECT_EQ(link->status().reason, QStringLiteral("对方已关闭连接"));
    const QString refused = SendNow(*link, QByteArray("\x01"));
    EXPECT_TRUE(refused.contains("断开")) << refused.toStdString();

    // The server still listens: the first attempt, a second later, brings the same connection's
    // line back, and the refused byte was never sent.
    QTcpSocket* peer2 = Accept();
    ASSERT_NE(peer2, nullptr);
    ASSERT_TRUE(WaitForState(*link, LinkState::Open));
    EXPECT_EQ(SendNow(*link, QByteArray("\x02")), QString());
    ASSERT_TRUE(WaitFor([&] { return peer2->bytesAvailable() == 1; }));
    EXPECT_EQ(peer2->readAll(), QByteArray("\x02"));
    EXPECT_EQ(CloseNow(*link), QString());
    EXPECT_EQ(link->openConnections(), 0);
    EXPECT_EQ(link->status().state, LinkState::Closed);
}

TEST_F(TcpLinkTest, ARefusedConnectionNamesTheAddressAndIsTriedAgain) {
    const quint16 port = server.serverPort();
    server.close(); // nothing listens there any more
    EXPECT_EQ(OpenNow(*link, "127.0.0.1"),
              QString()); // done at once; the outcome shows in the state
    ASSERT_TRUE(WaitForState(*link, LinkState::Reconnecting));
    const LinkStatus status = link->status();
    EXPECT_TRUE(status.reason.contains(QStringLiteral("127.0.0.1:%1").arg(port)))
        << status.reason.toStdString();
    EXPECT_EQ(status.attempt, 1);
    EXPECT_EQ(status.link, QStringLiteral("TCP 127.0.0.1:%1").arg(port));
    // "断开" ends the attempts.
    EXPECT_EQ(CloseNow(*link), QString());
    EXPECT_EQ(link->status().state, LinkState::Closed);
    QTest::qWait(1500);
    EXPECT_EQ(link->status().state, LinkState::Closed);
}

// Qt words a refused connect where the socket is, in English unless its own Chinese happens to
// be loaded: the link words it itself, so the status bar of the Chinese console is Chinese either
// way, and with Qt's Chinese loaded it says the same.
TEST_F(TcpLinkTest, ARefusedConnectionIsToldInTheConsolesWordsWithOrWithoutQtsChinese) {
    const quint16 port = server.serverPort();
    server.close();
    QTranslator qtChinese;
    const bool haveQtChinese = qtChinese.load(QStringLiteral("qtbase_zh_CN"),
                                              QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QStringList reasons;
    for (const bool withQtChinese : {false, true}) {
        if (withQtChinese && !(haveQtChinese && QCoreApplication::installTranslator(&qtChinese))) {
            continue;
        }
        link = MakeTcpLink(port, std::chrono::milliseconds(2000));
        EXPECT_EQ(OpenNow(*link, "127.0.0.1"), QString());
        EXPECT_TRUE(WaitForState(*link, LinkState::Reconnecting));
        reasons << link->status().reason;
        QCoreApplication::removeTranslator(&qtChinese);
    }
    for (const QString& reason : reasons) {
        EXPECT_EQ(
            reason,
            QStringLiteral("无法连接 127.0.0.1:%1: 连接被拒绝（对方的这个端口没有程序在接受连接）")
                .arg(port));
    }
}

TEST(LinkFailureWords, KnownCodesInTheConsolesWordsOthersAsTheSystemSaysThem) {
    EXPECT_EQ(SocketFailureText(QAbstractSocket::RemoteHostClosedError, "The remote host closed"),
              QStringLiteral("对方已关闭连接"));
    EXPECT_EQ(SocketFailureText(QAbstractSocket::HostNotFoundError, "Host not found"),
              QStringLiteral("找不到这个主机"));
    EXPECT_EQ(SocketFailureText(QAbstractSocket::UnknownSocketError, "odd failure"),
              QStringLiteral("odd failure"));
    EXPECT_EQ(SerialFailureText(QSerialPort::ResourceError, "Input/output error"),
              QStringLiteral("串口不可用（适配器被拔出？）"));
    EXPECT_EQ(SerialFailureText(QSerialPort::UnknownError, "Inappropriate ioctl for device"),
              QStringLiteral("Inappropriate ioctl for device"));
}

// A listener whose backlog is full never answers a new connection: the connect needs its whole
// time-out, during which sends are refused rather than waited for.
TEST(TcpLink, ASilentAddressTimesOutInTheBackgroundAndSendsSayItIsConnecting) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(s);
    }
    auto link = MakeTcpLink(ntohs(address.sin_port), std::chrono::milliseconds(800));
    QElapsedTimer t;
    t.start();
    Answer<> opened;
    link->Open("127.0.0.1", opened.callback());
    opened.Given();
    EXPECT_LT(t.elapsed(), 500) << "open must not wait for the line";
    EXPECT_EQ(opened.Failure(), QString());
    EXPECT_EQ(link->status().state, LinkState::Connecting);
    EXPECT_EQ(SendNow(*link, QByteArray("\x01")), ConnectingText);
    ASSERT_TRUE(WaitForState(*link, LinkState::Reconnecting));
    EXPECT_TRUE(link->status().reason.contains("超时")) << link->status().reason.toStdString();
    EXPECT_EQ(CloseNow(*link), QString());
    for (const int s : fillers) {
        ::close(s);
    }
    ::close(listener);
}

TEST_F(TcpLinkTest, APeerThatStopsReadingMarksTheLineStalled) {
    EXPECT_EQ(OpenNow(*link, "127.0.0.1"), QString());
    QTcpSocket* peer = Accept();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(WaitForState(*link, LinkState::Open));
    peer->setReadBufferSize(1); // the peer takes almost nothing more
    EXPECT_EQ(SendNow(*link, QByteArray(4 << 20, '\x55')), QString());
    ASSERT_TRUE(WaitFor([&] { return link->status().stalled; }, 8000));
    EXPECT_EQ(link->status().state, LinkState::Open);
    const QString refused = SendNow(*link, QByteArray("\x01"));
    EXPECT_TRUE(refused.contains("发送受阻")) << refused.toStdString();
    EXPECT_EQ(CloseNow(*link), QString());
}

// A TCP line reaches the lane's devices and nothing else: there is no camera behind it, and
// bytes without a connection are refused.
TEST_F(TcpLinkTest, ALineHasNoCameraAndRefusesBytesWithoutAConnection) {
    EXPECT_EQ(link->camera(), nullptr);
    EXPECT_EQ(SendNow(*link, QByteArray("\x01")), NotConnectedText);
    EXPECT_EQ(OpenNow(*link, "127.0.0.1"), QString());
    ASSERT_TRUE(WaitForState(*link, LinkState::Open));
    EXPECT_EQ(link->camera(), nullptr);
    EXPECT_EQ(CloseNow(*link), QString());
    EXPECT_EQ(SendNow(*link, QByteArray("\x01")), NotConnectedText);
}

// A pseudo-terminal pair from socat: the link opens one end, the test the other.
class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ready()) << "socat is needed for the serial tests"; }
    PtyPair pty{FailTest};
    const QString& linkEnd = pty.a();
    const QString& peerEnd = pty.b();
};

TEST_F(SerialLinkTest, BytesCrossThePseudoTerminalBothWays) {
    auto link = MakeSerialLink(linkEnd, 115200);
    EXPECT_EQ(OpenNow(*link, "192.0.2.7"), QString());
    EXPECT_EQ(link->status().state, LinkState::Open); // a serial port opens at once
    EXPECT_EQ(link->status().link, QStringLiteral("串口 %1 115200 8N1").arg(linkEnd));
    QSerialPort peer(peerEnd);
    ASSERT_TRUE(peer.open(QIODevice::ReadWrite)) << peer.errorString().toStdString();

    const QByteArray frame = QByteArray::fromHex("0512620214031304120511000D");
    EXPECT_EQ(SendNow(*link, frame), QString());
    QByteArray got;
    ASSERT_TRUE(WaitFor([&] {
        got += peer.readAll();
        return got.size() >= frame.size();
    }));
    EXPECT_EQ(got, frame);

    QSignalSpy spy(link.get(), &ByteLine::Received);
    const QByteArray reply = QByteArray::fromHex("55D544000000010005");
    peer.write(reply);
    peer.flush();
    ASSERT_TRUE(WaitFor([&] { return Collected(spy).size() >= reply.size(); }));
    EXPECT_EQ(Collected(spy), reply);
    EXPECT_EQ(spy.first().at(0).toString(), "192.0.2.7"); // the typed IP text, whatever it is
}

TEST_F(SerialLinkTest, VanishingPortGivesAnErrorNotACrash) {
    auto link = MakeSerialLink(linkEnd, 9600);
    EXPECT_EQ(OpenNow(*link, "x"), QString());
    pty.Close();
    // The loss is noticed either at once or by the next send; it is never silent.
    EXPECT_TRUE(WaitFor([&] { return !SendNow(*link, QByteArray("\x01")).isEmpty(); }));
}

TEST(SerialLink, MissingPortIsAClearError) {
    auto link = MakeSerialLink("/dev/parklane-no-such-port", 9600);
    const QString failure = OpenNow(*link, "x");
    EXPECT_TRUE(failure.contains("/dev/parklane-no-such-port")) << failure.toStdString();
}

// Each thing that is not a usable serial port gives one clear text, and leaves nothing open:
// the same port opens afterwards.
TEST_F(SerialLinkTest, WhatIsNotAUsablePortIsRefusedWithOneClearText) {
    QTemporaryDir dir;
    QFile regular(dir.filePath("notes.txt"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();
    QSerialPort holder(peerEnd); // another program has the port
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    const struct {
        QString device;
        const char* text;
    } cases[] = {
        {dir.path(), "目录"},
        {regular.fileName(), "普通文件"},
        {peerEnd, "占用"},
        {"/dev/null", "/dev/null"},
    };
    for (const auto& c : cases) {
        auto link = MakeSerialLink(c.device, 9600);
        QSignalSpy changes(link.get(), &ByteLine::StatusChanged);
        const QString failure = OpenNow(*link, "x");
        EXPECT_TRUE(failure.startsWith(QStringLiteral("无法打开串口 %1: ").arg(c.device)))
            << failure.toStdString();
        EXPECT_TRUE(failure.contains(QString::fromUtf8(c.text))) << failure.toStdString();
        EXPECT_EQ(link->openConnections(), 0);
        EXPECT_EQ(link->status().state, LinkState::Closed);
        EXPECT_EQ(link->status().reason, failure);
    }
    holder.close();
    auto link = MakeSerialLink(peerEnd, 9600);
    EXPECT_EQ(OpenNow(*link, "x"), QString());
    EXPECT_EQ(link->status().state, LinkState::Open);
}

TEST(SerialLink, ReconnectPausesGrowToTenSeconds) {
    const int expected[] = {1000, 2000, 4000, 8000, 10000, 10000};
    for (int attempt = 1; attempt <= 6; ++attempt) {
        EXPECT_EQ(ReconnectDelay(attempt).count(), expected[attempt - 1]) << attempt;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
