// lanectl send and lanectl sim as separate processes, over loopback TCP and over a socat
// pseudo-terminal pair: frames arrive byte for byte and the replies come back.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include "PtyPair.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString Lanectl = QStringLiteral(LANECTL_PATH);

// A lanectl sim started by the test and stopped by its process id.
class Sim {
public:
    explicit Sim(QStringList args) {
        process_.setProgram(Lanectl);
        process_.setArguments(QStringList{"sim"} + args);
        process_.start();
    }
    ~Sim() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    // Waits until the output holds a match for pattern; returns the whole output so far.
    QString WaitFor(const QString& pattern, int ms = 5000) {
        const QRegularExpression re(pattern);
        QElapsedTimer t;
        t.start();
        while (!re.match(output_).hasMatch() && t.elapsed() < ms &&
               process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(50);
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
        }
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_;
    }
    quint16 TcpPort() {
        const auto m = QRegularExpression("listening on tcp:127\\.0\\.0\\.1:(\\d+)")
                           .match(WaitFor("listening on tcp:\\S+:\\d+"));
        return m.hasMatch() ? static_cast<quint16>(m.captured(1).toUInt()) : 0;
    }
    QProcess& process() { return process_; }
    QString output() const { return output_; }

private:
    QProcess process_;
    QString output_;
};

struct ProcessRun {
    int exitCode;
    QString out;
    QString err;
};

ProcessRun Lane(const QStringList& args) {
    QProcess p;
    p.start(Lanectl, args);
    p.waitForFinished(15000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(LanectlSendSim, FramesCrossLoopbackTcpAndCardRepliesComeBack) {
    Sim sim({"--listen", "tcp:127.0.0.1:0", "--car-interval", "0", "--card", "9A12345678"});
    const quint16 port = sim.TcpPort();
    ASSERT_NE(port, 0) << sim.output().toStdString();
    const QString link = QStringLiteral("tcp:127.0.0.1:%1").arg(port);

    const ProcessRun card =
        Lane({"send", "--link", link, "build", "card-read-controller", "1", "100"});
    EXPECT_EQ(card.exitCode, 0) << card.err.toStdString();
    const QStringList lines = card.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << card.out.toStdString();
    EXPECT_EQ(lines[0], " 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6");
    EXPECT_TRUE(lines[1].startsWith("接收 127.0.0.1: 55 D5 44 00 00 00 01 00 11"))
        << card.out.toStdString();
    EXPECT_TRUE(card.out.contains("card reply: address=1 card=9A12345678"))
        << card.out.toStdString();

    const ProcessRun gate =
        Lane({"send", "--link", link, "--wait", "100", "55D544000000010004 0EAA D0052EF8"});
    EXPECT_EQ(gate.exitCode, 0) << gate.err.toStdString();
    EXPECT_EQ(gate.out, " 55 D5 44 00 00 00 01 00 04 0E AA D0 05 2E F8\n");

    // A frame with a broken body CRC reaches the lane byte for byte and is refused there.
    Lane({"send", "--link", link, "--wait", "50", "55D544000000010003B1DED183C9"});
    const QString out = sim.WaitFor("body CRC");
    EXPECT_TRUE(out.contains("received 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6: card read"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("received 55 D5 44 00 00 00 01 00 04 0E AA D0 05 2E F8: gate opened"))
        << out.toStdString();
    EXPECT_TRUE(
        out.contains(QRegularExpression("received 55 D5 44 00 00 00 01 00 03 B1 DE D1 83 C9: "
                                        "frame ignored.*body CRC")))
        << out.toStdString();

    ::kill(static_cast<pid_t>(sim.process().processId()), SIGTERM);
    ASSERT_TRUE(sim.process().waitForFinished(5000));
    EXPECT_EQ(sim.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.process().exitCode(), 0);
    EXPECT_TRUE(sim.WaitFor("stopped").contains("stopped"));
}

TEST(LanectlSendSim, FramesCrossASerialPseudoTerminalPair) {
    parklane::test::PtyPair pty;
    ASSERT_TRUE(pty.ready());
    const QString& a = pty.a();
    const QString& b = pty.b();

    Sim sim({"--serial", b + ",115200", "--car-interval", "0"});
    ASSERT_TRUE(sim.WaitFor("listening on serial").contains("listening on serial"));

    const ProcessRun voice = Lane({"send", "--link", "serial:" + a + ",115200", "--wait", "300",
                                   "build", "speech-direct", "98", "欢迎光临"});
    EXPECT_EQ(voice.exitCode, 0) << voice.err.toStdString();
    EXPECT_EQ(voice.out.split('\n').first(),
              " 05 12 62 FD 00 0B 01 01 BB B6 D3 AD B9 E2 C1 D9 C6 0D");
    // No card at the reader: a card read is answered with a word reply.
    const ProcessRun card = Lane(
        {"send", "--link", "serial:" + a + ",115200", "build", "card-read-controller", "1", "100"});
    EXPECT_TRUE(card.out.contains("word reply: address=1")) << card.out.toStdString();
    const QString out = sim.WaitFor("word reply");
    EXPECT_TRUE(out.contains("received 05 12 62 FD 00 0B 01 01 BB B6 D3 AD B9 E2 C1 D9 C6 0D"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("欢迎光临")) << out.toStdString();

    // The pseudo-terminal vanishing ends the sim with a clear line, not a hang or a crash.
    pty.Close();
    ASSERT_TRUE(sim.process().waitForFinished(5000)) << "sim must notice the port going away";
    EXPECT_EQ(sim.process().exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(sim.WaitFor("serial port lost").contains("serial port lost"));
}

TEST(LanectlSendSim, LineFailuresAndUsageErrors) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* errorPart;
    };
    const Case cases[] = {
        {{"send", "--link", "tcp:127.0.0.1:1", "D1"}, 1, "127.0.0.1:1"},
        {{"send", "--link", "serial:/dev/parklane-no-such-port", "D1"},
         1,
         "/dev/parklane-no-such-port"},
        {{"send", "D1"}, 2, "--link"},
        {{"send", "--link", "udp:1.2.3.4:5", "D1"}, 2, "unknown link"},
        {{"send", "--link", "tcp:127.0.0.1:0", "D1"}, 2, "port"},
        {{"send", "--link", "tcp:127.0.0.1:4001"}, 2, "HEX"},
        {{"send", "--link", "tcp:127.0.0.1:4001", "5"}, 2, ""},
        {{"send", "--link", "tcp:127.0.0.1:4001", "build", "no-such-form"}, 2, "no-such-form"},
        {{"sim"}, 2, "--listen"},
        {{"sim", "--listen", "tcp:127.0.0.1:0", "--serial", "/dev/x"}, 2, "either"},
        {{"sim", "--listen", "tcp:127.0.0.1:0", "--card", "0102030405060708"}, 2, "--card"},
    };
    for (const Case& c : cases) {
        const ProcessRun r = Lane(c.args);
        const QString what = c.args.join(' ');
        EXPECT_EQ(r.exitCode, c.exitCode) << what.toStdString() << "\n" << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << what.toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.errorPart)) << what.toStdString() << "\n"
                                                 << r.err.toStdString();
        if (c.exitCode == 2) {
            EXPECT_TRUE(r.out.isEmpty()) << what.toStdString();
        }
    }
}

TEST(LanectlSendSim, SimTakesTheNextClientAfterADisconnect) {
    Sim sim({"--listen", "tcp:0", "--car-interval", "0", "--seconds", "20"});
    const quint16 port = sim.TcpPort();
    ASSERT_NE(port, 0);
    const QString link = QStringLiteral("tcp:127.0.0.1:%1").arg(port);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(
            Lane({"send", "--link", link, "--wait", "20", "build", "gate-close-controller", "1"})
                .exitCode,
            0);
    }
    const QString out = sim.WaitFor("(gate closed[^\\n]*\\n[\\s\\S]*){3}");
    EXPECT_EQ(out.count("client connected"), 3) << out.toStdString();
    EXPECT_EQ(out.count("gate closed"), 3) << out.toStdString();
}

TEST(LanectlSendSim, SendReachesTheSimThroughASerialDeviceServer) {
    // ser2net bridges a loopback TCP port to one end of a socat pair; the sim is on the other.
    const QString ser2net =
        QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/usr/bin", "/sbin"});
    ASSERT_FALSE(ser2net.isEmpty()) << "ser2net is installed by ./test";
    QTemporaryDir dir;
    parklane::test::PtyPair pty;
    ASSERT_TRUE(pty.ready());
    const QString& a = pty.a();
    const QString& b = pty.b();
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QFile config(dir.filePath("ser2net.yaml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("connection: &lane\n"
                                "  accepter: tcp,127.0.0.1,%1\n"
                                "  connector: serialdev,%2,115200n81,local\n")
                     .arg(port)
                     .arg(a)
                     .toUtf8());
    config.close();
    QProcess bridge;
    bridge.start(ser2net, {"-n", "-c", config.fileName(), "-P", dir.filePath("ser2net.pid")});
    ASSERT_TRUE(bridge.waitForStarted(3000));
    Sim sim({"--serial", b + ",115200", "--car-interval", "0", "--card", "0102030405"});
    ASSERT_TRUE(sim.WaitFor("listening on serial").contains("listening on serial"));

    // ser2net takes a moment to listen; a refused connection sends nothing, so trying again
    // cannot send the frame twice.
    ProcessRun card{1, {}, {}};
    QElapsedTimer t;
    t.start();
    while (card.exitCode != 0 && t.elapsed() < 5000) {
        card = Lane({"send", "--link", QStringLiteral("tcp:127.0.0.1:%1").arg(port), "build",
                     "card-read-controller", "1", "100"});
    }
    EXPECT_EQ(card.exitCode, 0) << card.err.toStdString();
    EXPECT_TRUE(card.out.contains("card reply: address=1 card=0102030405"))
        << card.out.toStdString();
    EXPECT_EQ(sim.WaitFor("card reply sent").count("received"), 1) << sim.output().toStdString();

    bridge.terminate();
    bridge.waitForFinished(3000);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
