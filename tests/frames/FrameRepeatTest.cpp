// A frame repeated on a lane session over a loopback TCP peer: one frame in flight while the peer
// answers slowly, the interval kept, and the repeat ended by a lost line, "断开" and the close.
#include "session/FrameRepeat.h"

#include "camera/links/LinkAddress.h"
#include "protocol/ControllerFrame.h"
#include "protocol/LaneFrames.h"
#include "session/LaneSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace parklane {
namespace {

using namespace std::chrono_literals;

template <typename Pred> bool WaitFor(Pred pred, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return pred();
}

// A serial device server stand-in on loopback: takes whole frames of a known size and answers
// each one after a delay, counting how many frames were ever waiting for their answer at once.
class SlowPeer : public QObject {
public:
    SlowPeer(int frameSize, std::chrono::milliseconds delay)
        : frameSize_(frameSize), delay_(delay) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            socket_ = server_.nextPendingConnection();
            connect(socket_, &QTcpSocket::readyRead, this, &SlowPeer::Read);
        });
    }
    quint16 port() const { return server_.serverPort(); }
    void Drop() {
        if (socket_) {
            socket_->abort();
        }
    }

    int frames = 0;               // whole frames received
    int answers = 0;              // answers sent
    int mostUnanswered = 0;       // the most frames that were waiting for their answer at one time
    std::vector<qint64> arrivals; // ms since the first frame

private:
    void Read() {
        buffer_ += socket_->readAll();
        while (buffer_.size() >= frameSize_) {
            buffer_.remove(0, frameSize_);
            if (frames++ == 0) {
                clock_.start();
            }
            arrivals.push_back(clock_.elapsed());
            mostUnanswered = std::max(mostUnanswered, frames - answers);
            if (delay_ < 0ms) {
                continue; // a peer that never answers
            }
            QTimer::singleShot(delay_, this, [this, socket = QPointer<QTcpSocket>(socket_)] {
                if (socket) {
                    // A word reply of the controller: no card at the reader.
                    const Bytes reply = BuildControllerFrame(1, CmdWordReply, Bytes{0, 0});
                    socket->write(reinterpret_cast<const char*>(reply.data()),
                                  static_cast<qint64>(reply.size()));
                    ++answers;
                }
            });
        }
    }

    QTcpServer server_;
    QPointer<QTcpSocket> socket_;
    QByteArray buffer_;
    QElapsedTimer clock_;
    int frameSize_;
    std::chrono::milliseconds delay_;
};

class FrameRepeatTest : public ::testing::Test {
protected:
    void Connect(quint16 port) {
        session = std::make_unique<LaneSession>(
            LaneSession::Setup{.link = ParseLinkAddress("tcp:" + std::to_string(port)),
                               .pictureDir = QDir::tempPath()});
        QObject::connect(session.get(), &LaneSession::FrameSent, session.get(),
                         [this] { ++logged; });
        session->Connect(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(WaitFor([&] { return session->linkStatus().state == LinkState::Open; }));
    }
    std::unique_ptr<LaneSession> session;
    int logged = 0;
};

TEST_F(FrameRepeatTest, OneFrameInFlightWhileThePeerAnswersSlowlyAndALostLineEndsIt) {
    const Bytes cardRead = BuildCardReadControllerFrame(1, 100);
    SlowPeer peer(static_cast<int>(cardRead.size()), 300ms);
    Connect(peer.port());
    FrameRepeat repeat(*session, cardRead, 50ms);
    QSignalSpy stopped(&repeat, &FrameRepeat::Stopped);
    repeat.Start();
    ASSERT_TRUE(WaitFor([&] { return peer.answers >= 4; }));
    EXPECT_EQ(peer.mostUnanswered, 1);
    // Each frame follows the answer to the one before, not the 50 ms of the interval.
    for (std::size_t i = 1; i < peer.arrivals.size(); ++i) {
        EXPECT_GE(peer.arrivals[i] - peer.arrivals[i - 1], 250) << i;
    }
    EXPECT_TRUE(repeat.running());
    EXPECT_GE(repeat.answered(), 3);

    peer.Drop();
    ASSERT_TRUE(WaitFor([&] { return !stopped.isEmpty(); }));
    EXPECT_FALSE(repeat.running());
    EXPECT_TRUE(stopped.at(0).at(0).toString().startsWith(QStringLiteral("线路已断开")))
        << stopped.at(0).at(0).toString().toStdString();
    // Every frame sent was logged once, and none goes after the end.
    EXPECT_EQ(logged, repeat.sent());
    EXPECT_FALSE(repeat.inFlight());
}

TEST_F(FrameRepeatTest, AFrameWithoutAnswerRepeatsAtItsIntervalUntilStopped) {
    const Bytes gateClose = BuildGateCloseControllerFrame(1);
    SlowPeer peer(static_cast<int>(gateClose.size()), -1ms);
    Connect(peer.port());
    FrameRepeat repeat(*session, gateClose, 50ms);
    QSignalSpy stopped(&repeat, &FrameRepeat::Stopped);
    repeat.Start();
    ASSERT_TRUE(WaitFor([&] { return peer.frames >= 5; }));
    repeat.Stop();
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_EQ(stopped.at(0).at(0).toString(), QString());
    for (std::size_t i = 1; i < peer.arrivals.size(); ++i) {
        EXPECT_GE(peer.arrivals[i] - peer.arrivals[i - 1], 40) << i; // never faster than asked
    }
    ASSERT_TRUE(WaitFor([&] { return !repeat.inFlight(); }));
    EXPECT_EQ(logged, repeat.sent());
}

TEST_F(FrameRepeatTest, DisconnectAndCloseEndTheRepeatAndNothingStartsWithoutAConnection) {
    const Bytes gateClose = BuildGateCloseControllerFrame(1);
    SlowPeer peer(static_cast<int>(gateClose.size()), -1ms);
    Connect(peer.port());
    FrameRepeat repeat(*session, gateClose, 50ms);
    QSignalSpy stopped(&repeat, &FrameRepeat::Stopped);

    repeat.Start();
    ASSERT_TRUE(WaitFor([&] { return peer.frames >= 2; }));
    session->Disconnect();
    ASSERT_TRUE(WaitFor([&] { return !stopped.isEmpty(); }));
    EXPECT_EQ(stopped.at(0).at(0).toString(), QStringLiteral("连接已断开"));
    EXPECT_FALSE(repeat.running());

    // Not connected: ends at once with the reason, and sends nothing.
    const int before = logged;
    repeat.Start();
    ASSERT_EQ(stopped.size(), 2);
    EXPECT_EQ(stopped.at(1).at(0).toString(), NotConnectedText);
    EXPECT_FALSE(repeat.inFlight());

    // Connected again, the window's close ends it.
    session->Connect(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(WaitFor([&] { return session->linkStatus().state == LinkState::Open; }));
    repeat.Start();
    ASSERT_TRUE(WaitFor([&] { return logged > before; }));
    bool closed = false;
    session->Close([&](const QString& failure) {
        EXPECT_EQ(failure, QString());
        closed = true;
    });
    ASSERT_EQ(stopped.size(), 3);
    EXPECT_EQ(stopped.at(2).at(0).toString(), QStringLiteral("车道已关闭"));
    ASSERT_TRUE(WaitFor([&] { return closed; }));
    EXPECT_FALSE(repeat.running());
}

} // namespace
} // namespace parklane

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
