// The window over real lines: --link tcp to a lanectl sim on a loopback port, and --link serial
// through a socat pseudo-terminal pair, with the sim as a separate process.
#include "PtyPair.h"
#include "TestFailure.h"
#include "camera/links/LinkAddress.h"
#include "console/ConsoleSeams.h"
#include "console/LinkControls.h"
#include "console/MessageLog.h"
#include "console/Translations.h"
#include "console/utVideoStream.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

namespace parklane::test {
namespace {

const QString Lanectl = QStringLiteral(LANECTL_PATH);

template <typename Pred> bool WaitUntil(Pred pred, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return pred();
}

// A helper process started by the test, its output collected, stopped by its process id. A
// lanectl sim must end cleanly: SIGTERM ends it with status 0 (or the status the test expects)
// and nothing on standard error.
class Peer {
public:
    Peer(const QString& program, const QStringList& args,
         QProcess::ProcessChannelMode channels = QProcess::SeparateChannels)
        : checkEnd_(program == Lanectl) {
        process_.setProcessChannelMode(channels);
        process_.start(program, args);
    }
    ~Peer() { Stop(); }
    void Stop() {
        if (stopped_) {
            return;
        }
        stopped_ = true;
        if (process_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
            if (!process_.waitForFinished(5000)) {
                ADD_FAILURE() << process_.program().toStdString() << " did not stop on SIGTERM";
                process_.kill();
                process_.waitForFinished(3000);
                return;
            }
        }
        if (checkEnd_) {
            const QString err = QString::fromUtf8(process_.readAllStandardError());
            EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit) << err.toStdString();
            EXPECT_EQ(process_.exitCode(), expectedStatus_) << err.toStdString();
            EXPECT_EQ(err, "");
        }
    }
    // The status the process is to end with (a sim whose serial port went away ends with 1).
    void ExpectStatus(int status) { expectedStatus_ = status; }
    QString Output() {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_;
    }
    bool WaitFor(const QString& text, int ms = 5000) {
        return WaitUntil([&] { return Output().contains(text); }, ms);
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QString output_;
    bool checkEnd_;
    bool stopped_ = false;
    int expectedStatus_ = 0;
};

quint16 FreeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class LaneLinkWindowTest : public ::testing::Test {
protected:
    void Open(const std::string& link, const QString& ip) {
        session = std::make_unique<LaneSession>(
            LaneSession::Setup{.link = ParseLinkAddress(link), .pictureDir = pictures.path()});
        QObject::connect(session.get(), &LaneSession::StateChanged, session.get(),
                         [this] { states.push_back(session->linkStatus().state); });
        ConsoleSeams seams;
        seams.session = session.get();
        seams.showMessage = [this](QWidget*, const QString& text, std::function<void()> closed) {
            messages << text;
            closed();
        };
        window = std::make_unique<TfmVideoStream>(std::move(seams));
        window->show();
        window->findChild<QLineEdit*>("edtCameraIP")->setText(ip);
        Connect();
    }
    // Presses "连接" and waits for the line to open. "连接" returns at once and a TCP line opens
    // in the background; a peer may have sent all it had and closed again by the time the test
    // looks, so what counts is that the line was open since the press.
    void Connect() {
        states.clear();
        Click("BitBtn1");
        ASSERT_TRUE(WaitUntil([&] {
            return std::find(states.begin(), states.end(), LinkState::Open) != states.end();
        })) << session->linkStatus().reason.toStdString();
    }
    void Click(const char* name) {
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return !session->busy(); }));
    }
    QStringList Log() const { return window->findChild<MessageLog*>("memMessage")->lines(); }
    // Every byte of every receive line, in order.
    QByteArray ReceivedBytes() const {
        QByteArray all;
        for (const QString& line : Log()) {
            if (line.startsWith(QStringLiteral("接收 "))) {
                all += QByteArray::fromHex(line.section(QStringLiteral(": "), 1).toLatin1());
            }
        }
        return all;
    }
    // Opens the gate, sends a screen, a voice and a card read in the standard system, and
    // checks that each reached the simulated lane and that the card reply came back.
    void DriveTheLane(Peer& sim, const QString& ip) {
        Click("BitBtn3"); // 开闸
        Click("Button1"); // 显示屏
        Click("Button2"); // 语音1
        Click("BitBtn8"); // 读智能卡
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        const QString cardReply = QStringLiteral("接收 %1: 55 D5 44 00 00 00 01 00 11").arg(ip);
        ASSERT_TRUE(WaitUntil([&] {
            const QStringList log = Log();
            return std::any_of(log.begin(), log.end(),
                               [&](const QString& l) { return l.startsWith(cardReply); });
        })) << Log().join('\n').toStdString();
        const QStringList log = Log();
        EXPECT_EQ(log[0], " 55 D5 44 00 00 00 01 00 04 0E AA D0 05 2E F8");
        EXPECT_EQ(
            log[3],
            QStringLiteral("发送 %1: 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6").arg(ip));
        ASSERT_TRUE(sim.WaitFor("card reply sent")) << sim.Output().toStdString();
        const QString out = sim.Output();
        EXPECT_TRUE(
            out.contains("received 55 D5 44 00 00 00 01 00 04 0E AA D0 05 2E F8: gate opened"))
            << out.toStdString();
        EXPECT_TRUE(out.contains("screen 254: \"第一行 一行屏\"")) << out.toStdString();
        EXPECT_TRUE(out.contains("粤B98X58")) << out.toStdString();
        EXPECT_TRUE(ReceivedBytes().contains(QByteArray::fromHex("A20504030201")))
            << "the card 0102030405 comes back least significant byte first";
    }

    QTemporaryDir pictures;
    QStringList messages;
    // The link's states since the last "连接", in order.
    std::vector<LinkState> states;
    std::unique_ptr<LaneSession> session;
    std::unique_ptr<TfmVideoStream> window;
};

TEST_F(LaneLinkWindowTest, TcpLinkDrivesALaneSimulatorAndSurvivesItsLoss) {
    // The sim takes a free port and names it; the lane comes back on the same port later.
    auto sim =
        std::make_unique<Peer>(Lanectl, QStringList{"sim", "--listen", "tcp:127.0.0.1:0",
                                                    "--car-interval", "0", "--card", "0102030405"});
    ASSERT_TRUE(sim->WaitFor("listening on")) << sim->Output().toStdString();
    const auto port = static_cast<quint16>(
        QRegularExpression(QStringLiteral("listening on tcp:127\\.0\\.0\\.1:(\\d+)"))
            .match(sim->Output())
            .captured(1)
            .toUInt());
    ASSERT_NE(port, 0) << sim->Output().toStdString();
    Open("tcp:" + std::to_string(port), "127.0.0.1");
    DriveTheLane(*sim, "127.0.0.1");

    // The peer goes away mid-session: the next command fails with a clear text and logs nothing.
    sim->Stop();
    const int before = static_cast<int>(Log().size());
    ASSERT_TRUE(WaitUntil([&] {
        messages.clear();
        Click("Button3"); // 关闸
        return !messages.isEmpty();
    }));
    EXPECT_TRUE(messages.last().contains("断开")) << messages.last().toStdString();
    EXPECT_LE(Log().size(), before + 1); // at most the close frame sent before the loss was seen

    // "连接" connects again once the lane is back.
    sim = std::make_unique<Peer>(Lanectl, QStringList{"sim", "--listen",
                                                      QStringLiteral("tcp:127.0.0.1:%1").arg(port),
                                                      "--car-interval", "0"});
    ASSERT_TRUE(sim->WaitFor("listening on"));
    messages.clear();
    Connect();
    Click("Button3");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(sim->WaitFor("gate closed")) << sim->Output().toStdString();
}

TEST_F(LaneLinkWindowTest, SerialLinkDrivesALaneSimulatorOverAPseudoTerminal) {
    PtyPair pty(FailTest);
    ASSERT_TRUE(pty.ready());
    const QString& a = pty.a();
    const QString& b = pty.b();
    Peer sim(Lanectl,
             {"sim", "--serial", b + ",115200", "--car-interval", "0", "--card", "0102030405"});
    ASSERT_TRUE(sim.WaitFor("listening on")) << sim.Output().toStdString();
    Open("serial:" + a.toStdString() + ",115200", "192.0.2.7");
    DriveTheLane(sim, "192.0.2.7");

    // The pseudo-terminal vanishes: a clear message, no crash, no hang.
    pty.Close();
    sim.ExpectStatus(1);
    ASSERT_TRUE(WaitUntil([&] {
        messages.clear();
        Click("BitBtn3");
        return !messages.isEmpty();
    }));
    EXPECT_TRUE(messages.last().contains("断开")) << messages.last().toStdString();
    // The sim notices its port going away too, and ends by itself.
    EXPECT_TRUE(WaitUntil([&] { return sim.process().state() == QProcess::NotRunning; }, 10000));
}

// The adapter is pulled out, and "连接" cannot open the port again: the window still holds the
// connection it had, "断开" closes it, and the window closes without a box.
TEST_F(LaneLinkWindowTest, AfterTheSerialPeerEndedAndConnectFailedDisconnectAndCloseWork) {
    PtyPair pty(FailTest);
    ASSERT_TRUE(pty.ready());
    Peer sim(Lanectl, {"sim", "--serial", pty.b() + ",115200", "--car-interval", "0"});
    ASSERT_TRUE(sim.WaitFor("listening on")) << sim.Output().toStdString();
    Open("serial:" + pty.a().toStdString() + ",115200", "192.0.2.7");

    pty.Close();
    sim.ExpectStatus(1);
    ASSERT_TRUE(WaitUntil([&] { return session->linkStatus().state == LinkState::Reconnecting; }));
    Click("BitBtn1");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("无法打开串口 %1: ").arg(pty.a())))
        << messages[0].toStdString();
    EXPECT_TRUE(session->connected());

    Click("BitBtn4");
    EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_FALSE(session->connected());
    EXPECT_EQ(session->linkStatus().state, LinkState::Closed);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return sim.process().state() == QProcess::NotRunning; }, 10000));
}

TEST_F(LaneLinkWindowTest, AFloodOfRandomBytesIsLoggedCompletelyAndInOrder) {
    // 200 kB of noise, pushed by socat as fast as loopback takes it.
    QByteArray noise(200'000, '\0');
    std::mt19937 random(7);
    for (char& c : noise) {
        c = static_cast<char>(random() & 0xFF);
    }
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(noise);
    file.flush();
    // socat takes a free port and names it once it listens.
    Peer flood("socat",
               {"-d", "-d", "-u", "FILE:" + file.fileName(), "TCP-LISTEN:0,bind=127.0.0.1"},
               QProcess::MergedChannels);
    const QRegularExpression listening(QStringLiteral("listening on AF=2 127\\.0\\.0\\.1:(\\d+)"));
    ASSERT_TRUE(WaitUntil([&] { return listening.match(flood.Output()).hasMatch(); }, 10000))
        << flood.Output().toStdString();
    const auto port = static_cast<quint16>(listening.match(flood.Output()).captured(1).toUInt());
    Open("tcp:" + std::to_string(port), "127.0.0.1");
    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return ReceivedBytes().size() >= noise.size(); }, 20000))
        << ReceivedBytes().size() << " of " << noise.size();
    EXPECT_EQ(ReceivedBytes(), noise);
    // The flooding peer sent all it had and ends by itself.
    ASSERT_TRUE(WaitUntil([&] { return flood.process().state() == QProcess::NotRunning; }))
        << flood.Output().toStdString();
    EXPECT_EQ(flood.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(flood.process().exitCode(), 0) << flood.Output().toStdString();
    // The window still answers: a click runs and is logged (the simple system's notice, as the
    // flooding peer has closed its end by now).
    Click("rgpSystemType_0");
    Click("Button3");
    EXPECT_EQ(Log().last(), QStringLiteral("简易系统不支持该功能"));
}

TEST(LaneLinkOption, UnreachableSerialDeviceServerIsAClearError) {
    const quint16 port = FreeLoopbackPort(); // nothing listens there
    QStringList messages;
    LinkOptions options;
    options.connectTimeout = std::chrono::milliseconds(1000);
    LaneSession session({.link = ParseLinkAddress("tcp:" + std::to_string(port)),
                         .linkOptions = options,
                         .pictureDir = QDir::tempPath()});
    ConsoleSeams seams;
    seams.session = &session;
    seams.showMessage = [&](QWidget*, const QString& text, std::function<void()> closed) {
        messages << text;
        closed();
    };
    TfmVideoStream window(std::move(seams));
    window.findChild<QLineEdit*>("edtCameraIP")->setText("127.0.0.1");
    QTest::mouseClick(window.findChild<QAbstractButton*>("BitBtn1"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !session.busy(); }));
    // "连接" returns at once; the refusal shows in the link's state, and a command given then
    // says why the line is down.
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return session.linkStatus().state == LinkState::Reconnecting; }));
    EXPECT_TRUE(session.linkStatus().reason.contains(QStringLiteral("127.0.0.1:%1").arg(port)))
        << session.linkStatus().reason.toStdString();
    QTest::mouseClick(window.findChild<QAbstractButton*>("Button3"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !session.busy(); }));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("127.0.0.1:%1").arg(port)))
        << messages[0].toStdString();
    EXPECT_TRUE(window.findChild<MessageLog*>("memMessage")->lines().isEmpty());
}

// The Chinese console, with Qt's own Chinese loaded as at start: a TCP connect that nothing
// accepts says why in Chinese in the status bar, never in Qt's English.
TEST(LaneLinkOption, ARefusedConnectionIsToldInChineseInTheStatusBar) {
    const quint16 port = FreeLoopbackPort(); // nothing listens there
    struct Translators {
        ~Translators() {
            for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
                QCoreApplication::removeTranslator(t);
                delete t;
            }
        }
    } translators;
    EXPECT_EQ(InstallTranslations(*qApp, ConsoleLanguage::Chinese), QString());
    LaneSession session(
        {.link = ParseLinkAddress("tcp:" + std::to_string(port)), .pictureDir = QDir::tempPath()});
    ConsoleSeams seams;
    seams.session = &session;
    seams.showMessage = [](QWidget*, const QString&, std::function<void()> closed) { closed(); };
    TfmVideoStream window(std::move(seams));
    InstallLinkControls(window, session, nullptr);
    window.findChild<QLineEdit*>("edtCameraIP")->setText("127.0.0.1");
    QTest::mouseClick(window.findChild<QAbstractButton*>("BitBtn1"), Qt::LeftButton);
    auto* status = window.findChild<QLabel*>("lblLinkStatus");
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return session.linkStatus().state == LinkState::Reconnecting; }));
    ASSERT_TRUE(WaitUntil([&] {
        return status->text().contains(QStringLiteral("127.0.0.1:%1").arg(port));
    })) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains(QStringLiteral("连接被拒绝")))
        << status->text().toStdString();
    EXPECT_FALSE(status->text().contains(QStringLiteral("refused"), Qt::CaseInsensitive))
        << status->text().toStdString();
}

} // namespace
} // namespace parklane::test
