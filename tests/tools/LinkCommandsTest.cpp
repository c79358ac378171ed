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
#include <QTcpSocket>
#include <QTemporaryDir>

#include "LanectlSim.h"
#include "PtyPair.h"
#include "TestFailure.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/socket.h>

namespace {

// Every test runs this one binary, taken from the LANECTL_PATH build macro, as a separate process.
const QString Lanectl = QStringLiteral(LANECTL_PATH);
using parklane::test::Sim;

// The result of one finished lanectl run, with both output streams decoded as UTF-8 so that the
// Chinese texts in them compare as QStrings.
struct ProcessRun {
    int exitCode;
    QString out;
    QString err;
};

// Runs lanectl with the given arguments, blocks for up to 15 s until it ends, and hands back its
// exit code, standard output and standard error together, so a test can check all three after a
// single call.
ProcessRun Lane(const QStringList& args) {
    QProcess p;
    p.start(Lanectl, args);
    p.waitForFinished(15000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(LanectlSendSim, FramesCrossLoopbackTcpAndCardRepliesComeBack) {
    // Port 0 lets the kernel pick a free port, so runs of this test never collide; --card sets the
    // card number that the sim's card reply carries, as the card= check below shows.
    Sim sim({"--listen", "tcp:127.0.0.1:0", "--car-interval", "0", "--card", "9A12345678"});
    const quint16 port = sim.TcpPort();
    // A port of 0 here means the sim gave no listening port, so the test stops there and prints
    // what the sim wrote.
    ASSERT_NE(port, 0) << sim.output().toStdString();
    const QString link = QStringLiteral("tcp:127.0.0.1:%1").arg(port);

    // Builds the card-read-controller form for address 1 rather than giving raw hex; the card
    // reply below names address=1.
    const ProcessRun card =
        Lane({"send", "--link", link, "build", "card-read-controller", "1", "100"});
    EXPECT_EQ(card.exitCode, 0) << card.err.toStdString();
    // The output is split into non-empty lines: first the frame as sent, then each frame received,
    // and then the decoded reply.
    const QStringList lines = card.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << card.out.toStdString();
    // Every byte of the sent frame is written as a blank and two upper-case hex digits, so the
    // line starts with a blank.
    EXPECT_EQ(lines[0], " 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6");
    // Only the start of the received frame is pinned: the 接收 prefix, the peer's address and the
    // first nine bytes.
    EXPECT_TRUE(lines[1].startsWith("接收 127.0.0.1: 55 D5 44 00 00 00 01 00 11"))
        << card.out.toStdString();
    EXPECT_TRUE(card.out.contains("card reply: address=1 card=9A12345678"))
        << card.out.toStdString();

    // Raw hex may be split into groups by blanks; --wait 100 is the wait for replies in
    // milliseconds, as the "within 100 ms" line shows.
    const ProcessRun gate =
        Lane({"send", "--link", link, "--wait", "100", "55D544000000010004 0EAA D0052EF8"});
    EXPECT_EQ(gate.exitCode, 0) << gate.err.toStdString();
    // The gate does not answer: a last line says so.
    EXPECT_EQ(gate.out, " 55 D5 44 00 00 00 01 00 04 0E AA D0 05 2E F8\n"
                        "nothing received within 100 ms\n");

    // A frame with a broken body CRC reaches the lane byte for byte and is refused there.
    Lane({"send", "--link", link, "--wait", "50", "55D544000000010003B1DED183C9"});
    // This frame's own exit code is not checked; the sim's log is what shows the lane refused it.
    // The wait returns the sim's output once it holds "body CRC", and all three frames are then
    // looked for in it.
    const QString out = sim.WaitFor("body CRC");
    EXPECT_TRUE(out.contains("received 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6: card read"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("received 55 D5 44 00 00 00 01 00 04 0E AA D0 05 2E F8: gate opened"))
        << out.toStdString();
    // A regular expression is used because the text between "frame ignored" and the CRC reason is
    // not pinned.
    EXPECT_TRUE(
        out.contains(QRegularExpression("received 55 D5 44 00 00 00 01 00 03 B1 DE D1 83 C9: "
                                        "frame ignored.*body CRC")))
        << out.toStdString();

    // The sim is stopped by signal; the --seconds runs elsewhere show that without such an end it
    // keeps running.
    sim.Stop(SIGTERM);
}

TEST(LanectlSendSim, FramesCrossASerialPseudoTerminalPair) {
    // pty.a() and pty.b() are the two ends of one pseudo-terminal pair: lanectl send writes on a
    // and the sim listens on b.
    parklane::test::PtyPair pty(parklane::test::FailTest);
    ASSERT_TRUE(pty.ready());
    const QString& a = pty.a();
    const QString& b = pty.b();

    // A serial link is given as device path, comma and baud rate; both sides use 115200.
    Sim sim({"--serial", b + ",115200", "--car-interval", "0"});
    // Nothing is sent until the sim says it has its end of the pair open.
    ASSERT_TRUE(sim.WaitFor("listening on serial").contains("listening on serial"));

    // --wait 300 gives the serial round trip more time than the 100 ms used over TCP.
    const ProcessRun voice = Lane({"send", "--link", "serial:" + a + ",115200", "--wait", "300",
                                   "build", "speech-direct", "98", "欢迎光临"});
    EXPECT_EQ(voice.exitCode, 0) << voice.err.toStdString();
    // Only the first line, the frame as sent, is compared exactly; the encoded text bytes are
    // pinned as they stand.
    EXPECT_EQ(voice.out.split('\n').first(),
              " 05 12 62 FD 00 0B 01 01 BB B6 D3 AD B9 E2 C1 D9 C6 0D");
    // No card at the reader: a card read is answered with a word reply.
    const ProcessRun card = Lane(
        {"send", "--link", "serial:" + a + ",115200", "build", "card-read-controller", "1", "100"});
    EXPECT_TRUE(card.out.contains("word reply: address=1")) << card.out.toStdString();
    // The sim's log must show the speech frame byte for byte and also the text it carried.
    const QString out = sim.WaitFor("word reply");
    EXPECT_TRUE(out.contains("received 05 12 62 FD 00 0B 01 01 BB B6 D3 AD B9 E2 C1 D9 C6 0D"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("欢迎光临")) << out.toStdString();

    // The pseudo-terminal vanishing ends the sim with a clear line, not a hang or a crash.
    pty.Close();
    sim.ExpectEnd(1);
    EXPECT_TRUE(sim.output().contains("serial port lost")) << sim.output().toStdString();
}

TEST(LanectlSendSim, LineFailuresAndUsageErrors) {
    // One mistaken command line: the exit code it must give and a piece of text that its standard
    // error must hold.
    struct Case {
        QStringList args;
        int exitCode;
        const char* errorPart;
    };
    // Exit code 1 is for a line that cannot be opened and 2 is for a usage mistake. In the case
    // with the lone hex "5", the empty errorPart matches any text, because contains("") is always
    // true, so that case checks only the exit code and the one-line rule.
    const Case cases[] = {
        {{"send", "--link", "tcp:127.0.0.1:1", "D1"},
         1,
         "lanectl: cannot open tcp:127.0.0.1:1: connection refused"},
        {{"send", "--link", "serial:/dev/parklane-no-such-port", "D1"},
         1,
         "lanectl: cannot open serial:/dev/parklane-no-such-port"},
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
        // The joined command line is printed with each failure so that the broken case can be
        // found.
        EXPECT_EQ(r.exitCode, c.exitCode) << what.toStdString() << "\n" << r.err.toStdString();
        // Every error is exactly one line of standard error.
        EXPECT_EQ(r.err.count('\n'), 1) << what.toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.errorPart)) << what.toStdString() << "\n"
                                                 << r.err.toStdString();
        // lanectl speaks English, whatever language the link layer's own texts are in.
        EXPECT_FALSE(r.err.contains(QRegularExpression("[^\\x{0}-\\x{7F}]")))
            << r.err.toStdString();
        // A usage mistake prints nothing at all to standard output.
        if (c.exitCode == 2) {
            EXPECT_TRUE(r.out.isEmpty()) << what.toStdString();
        }
    }
}

TEST(LanectlSendSim, SimTakesTheNextClientAfterADisconnect) {
    // "tcp:0" gives no host, only the port; --seconds 20 bounds the sim's run if the test never
    // stops it.
    Sim sim({"--listen", "tcp:0", "--car-interval", "0", "--seconds", "20"});
    const quint16 port = sim.TcpPort();
    ASSERT_NE(port, 0);
    const QString link = QStringLiteral("tcp:127.0.0.1:%1").arg(port);
    // Each send is a separate lanectl process, so each one opens and closes its own connection to
    // the same sim.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(
            Lane({"send", "--link", link, "--wait", "20", "build", "gate-close-controller", "1"})
                .exitCode,
            0);
    }
    // "[^\n]*\n" ends each gate line, and "[\s\S]*" spans the lines between them, since "." does
    // not cross a newline; "{3}" waits until all three gate lines are logged.
    const QString out = sim.WaitFor("(gate closed[^\\n]*\\n[\\s\\S]*){3}");
    // Exactly three connections and three gate closures mean the sim took every client in turn
    // after the one before it left.
    EXPECT_EQ(out.count("client connected"), 3) << out.toStdString();
    EXPECT_EQ(out.count("gate closed"), 3) << out.toStdString();
}

TEST(LanectlSendSim, SendReachesTheSimThroughASerialDeviceServer) {
    // ser2net bridges a loopback TCP port to one end of a socat pair; the sim is on the other.
    const QString ser2net =
        QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/usr/bin", "/sbin"});
    ASSERT_FALSE(ser2net.isEmpty()) << "ser2net is installed by ./test";
    QTemporaryDir dir;
    parklane::test::PtyPair pty(parklane::test::FailTest);
    ASSERT_TRUE(pty.ready());
    const QString& a = pty.a();
    const QString& b = pty.b();
    // Listening on port 0 makes the kernel pick a free loopback port; the server is then closed so
    // ser2net can take that port.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QFile config(dir.filePath("ser2net.yaml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // ser2net accepts TCP on the probed loopback port and passes the bytes to end a of the pair at
    // 115200 baud, 8 data bits, no parity and 1 stop bit; the sim reads end b.
    config.write(QStringLiteral("connection: &lane\n"
                                "  accepter: tcp,127.0.0.1,%1\n"
                                "  connector: serialdev,%2,115200n81,local\n")
                     .arg(port)
                     .arg(a)
                     .toUtf8());
    config.close();
    QProcess bridge;
    // -n keeps ser2net in the foreground so QProcess can watch it and stop it; the config and the
    // pid file both live in the temporary folder.
    bridge.start(ser2net, {"-n", "-c", config.fileName(), "-P", dir.filePath("ser2net.pid")});
    ASSERT_TRUE(bridge.waitForStarted(3000));
    // --card makes the expected card number differ from the one in the first test.
    Sim sim({"--serial", b + ",115200", "--car-interval", "0", "--card", "0102030405"});
    ASSERT_TRUE(sim.WaitFor("listening on serial").contains("listening on serial"));

    // ser2net takes a moment to listen; a refused connection sends nothing, so trying again
    // cannot send the frame twice.
    ProcessRun card{1, {}, {}};
    QElapsedTimer t;
    t.start();
    // Sends are retried for up to 5 s, until one exits 0.
    while (card.exitCode != 0 && t.elapsed() < 5000) {
        card = Lane({"send", "--link", QStringLiteral("tcp:127.0.0.1:%1").arg(port), "build",
                     "card-read-controller", "1", "100"});
    }
    EXPECT_EQ(card.exitCode, 0) << card.err.toStdString();
    EXPECT_TRUE(card.out.contains("card reply: address=1 card=0102030405"))
        << card.out.toStdString();
    // Exactly one "received" in the sim's log shows that the retries put the frame on the line
    // only once.
    EXPECT_EQ(sim.WaitFor("card reply sent").count("received"), 1) << sim.output().toStdString();

    // The bridge ran the whole test and ends when asked, without crashing. ser2net exits with 1
    // when SIGTERM stops it (Debian 12's 4.3); 0 would be a clean end too.
    ASSERT_EQ(bridge.state(), QProcess::Running) << bridge.readAllStandardError().toStdString();
    // On Unix, terminate() sends SIGTERM.
    bridge.terminate();
    ASSERT_TRUE(bridge.waitForFinished(10000)) << "ser2net did not end on SIGTERM";
    EXPECT_EQ(bridge.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(bridge.exitCode() == 0 || bridge.exitCode() == 1)
        << "ser2net ended with " << bridge.exitCode() << ": "
        << bridge.readAllStandardError().toStdString();
}

TEST(LanectlSendSim, SimStopsCleanlyWithAClientConnected) {
    // Each way a sim is stopped, while a client is still connected to it.
    struct Way {
        // The name shown by SCOPED_TRACE for this way of stopping.
        const char* what;
        // Extra sim arguments for this way; only the --seconds way has any.
        QStringList extra;
        int signal; // 0: the sim ends by itself
    };
    const Way ways[] = {
        {"SIGTERM", {}, SIGTERM}, {"SIGINT", {}, SIGINT}, {"--seconds", {"--seconds", "2"}, 0}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // The extra arguments are appended to the common ones, so the --seconds way runs the sim
        // for 2 s.
        Sim sim(QStringList{"--listen", "tcp:127.0.0.1:0", "--car-interval", "0"} + way.extra);
        const quint16 port = sim.TcpPort();
        ASSERT_NE(port, 0) << sim.output().toStdString();
        // A bare socket, not lanectl, holds the connection open while the sim is stopped.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(client.waitForConnected(5000));
        // Waiting for the sim's own "client connected" line makes sure it has taken the client
        // before it is stopped.
        ASSERT_TRUE(sim.WaitFor("client connected").contains("client connected"));
        if (way.signal != 0) {
            sim.Stop(way.signal);
        } else {
            // With --seconds 2 the sim must end by itself with code 0, and the last thing it
            // prints is "stopped".
            sim.ExpectEnd(0);
            EXPECT_TRUE(sim.output().endsWith("stopped\n")) << sim.output().toStdString();
        }
    }
}

// The local address, as /proc/net/tcp writes it, of the socket listening on the port.
QString ListeningAddress(quint16 port) {
    // The IPv4 table is read first, then the IPv6 one; a table that cannot be opened is skipped.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        // The port as four upper-case hex digits after a colon, as /proc/net/tcp writes it: port
        // 4001 is 0xFA1, so the suffix is ":0FA1".
        const QString suffix = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
        for (const QByteArray& line : file.readAll().split('\n')) {
            // simplified() trims the line and folds runs of blanks into one, so the fields split
            // by single blanks; fields[0] is the slot number.
            const QStringList fields = QString::fromLatin1(line).simplified().split(' ');
            // sl local_address rem_address st: 0A is LISTEN.
            if (fields.size() > 3 && fields[1].endsWith(suffix) && fields[3] == "0A") {
                return fields[1].chopped(suffix.size());
            }
        }
    }
    // An empty string means that no socket in either table is listening on the port.
    return {};
}

TEST(LanectlSendSim, SimListensOnWhatItsHostNamesAndNothingMore) {
    for (const QString& listen : {QStringLiteral("tcp:localhost:0"),
                                  QStringLiteral("tcp:127.0.0.1:0"), QStringLiteral("tcp:0")}) {
        SCOPED_TRACE(listen.toStdString());
        Sim sim({"--listen", listen, "--car-interval", "0"});
        const quint16 port = sim.TcpPort();
        ASSERT_NE(port, 0) << sim.output().toStdString();
        // 127.0.0.1 as the kernel writes it, and not 00000000 (every interface).
        EXPECT_EQ(ListeningAddress(port), "0100007F");
    }
    // A host that cannot resolve is refused before anything is listened on. (A name with a
    // blank is refused without asking a name server, so the test stays on this machine.)
    Sim bad({"--listen", "tcp:lane pc:0", "--car-interval", "0"});
    // ExpectEnd is given exit code 1 and the reason the sim must give for the host that does not
    // resolve.
    bad.ExpectEnd(1, "the host 'lane pc' does not resolve");
    // The sim printed nothing to output(), so nothing was listened on before the refusal.
    EXPECT_EQ(bad.output(), "");
}

TEST(LanectlSendSim, SendSaysWhenNothingCameBackAndFailsWhenThePeerResets) {
    // The peer is a server in this test process, so the test decides what lanectl gets back.
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    const QString link = QStringLiteral("tcp:127.0.0.1:%1").arg(peer.serverPort());

    // A peer that takes the frame and says nothing.
    QProcess quiet;
    // QProcess is started directly rather than through Lane(), because Lane() would block until
    // lanectl ends while this process still has to accept its connection.
    quiet.start(Lanectl, {"send", "--link", link, "--wait", "200", "D1"});
    ASSERT_TRUE(peer.waitForNewConnection(10000));
    // The accepted socket is held open but never written to, so lanectl's wait can only end when
    // the 200 ms run out.
    std::unique_ptr<QTcpSocket> first(peer.nextPendingConnection());
    ASSERT_TRUE(quiet.waitForFinished(15000));
    EXPECT_EQ(quiet.exitCode(), 0) << quiet.readAllStandardError().toStdString();
    // With nothing received, standard output has the sent frame and then the timeout line, and the
    // exit code is still 0.
    EXPECT_EQ(QString::fromUtf8(quiet.readAllStandardOutput()),
              " D1\nnothing received within 200 ms\n");

    // A peer that resets the connection while lanectl waits for replies.
    QProcess reset;
    reset.start(Lanectl, {"send", "--link", link, "--wait", "3000", "D1"});
    ASSERT_TRUE(peer.waitForNewConnection(10000));
    std::unique_ptr<QTcpSocket> second(peer.nextPendingConnection());
    // Waiting for the frame to arrive means the reset below comes after the send, while lanectl is
    // waiting for replies.
    ASSERT_TRUE(second->waitForReadyRead(10000));
    // Linger on with a time of zero: closing the socket then drops it at once instead of ending it
    // in order.
    const linger abortive{1, 0}; // closing with a zero linger sends a reset
    ASSERT_EQ(::setsockopt(static_cast<int>(second->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                           &abortive, sizeof abortive),
              0);
    // abort() closes the descriptor at once, which, with the zero linger, resets the connection.
    second->abort();
    ASSERT_TRUE(reset.waitForFinished(15000));
    const QString err = QString::fromUtf8(reset.readAllStandardError());
    // A reset is a failure on the line: exit code 1 and a single line of error.
    EXPECT_EQ(reset.exitCode(), 1) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith("lanectl: lost the line " + link + " while waiting for replies"))
        << err.toStdString();
    // Standard output keeps only the frame that was sent, with no line about a timeout.
    EXPECT_EQ(QString::fromUtf8(reset.readAllStandardOutput()), " D1\n");
}

TEST(LanectlSendSim, OutputThatCannotBeWrittenEndsSendAndSimWithAFailure) {
    // A live sim gives send a peer to talk to, so the only thing that fails is its writing.
    Sim sim({"--listen", "tcp:127.0.0.1:0", "--car-interval", "0"});
    const quint16 port = sim.TcpPort();
    ASSERT_NE(port, 0);
    QProcess send;
    // Every write to /dev/full fails with "No space left on device", so lanectl's first line of
    // output cannot be written.
    send.setStandardOutputFile(QStringLiteral("/dev/full"));
    send.start(Lanectl, {"send", "--link", QStringLiteral("tcp:127.0.0.1:%1").arg(port), "--wait",
                         "100", "build", "gate-close-controller", "1"});
    ASSERT_TRUE(send.waitForFinished(15000));
    EXPECT_EQ(send.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(send.readAllStandardError()),
              "lanectl: cannot write to standard output: No space left on device\n");

    // A sim whose standard output is /dev/full has to end with code 1 instead of running on
    // without being able to print.
    QProcess full;
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(Lanectl, {"sim", "--listen", "tcp:127.0.0.1:0", "--car-interval", "0"});
    ASSERT_TRUE(full.waitForFinished(15000)) << "a sim that cannot print must end";
    EXPECT_EQ(full.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(full.readAllStandardError()),
              "lanectl: cannot write to standard output: No space left on device\n");
}

TEST(LanectlSendSim, SimRefusesNumbersOutOfRange) {
    struct Case {
        // The sim arguments to add after --listen, and a piece of the one-line error they must
        // give.
        QStringList args;
        const char* errorPart;
    };
    const Case cases[] = {
        // A run this long would overflow the timer and never end.
        {{"--seconds", "2147484"},
         "--seconds '2147484' is not a number of seconds from 0 to 2147483"},
        {{"--seconds", "nan"}, "--seconds 'nan' is not a number of seconds"},
        {{"--car-interval", "-1"},
         "--car-interval '-1' is not a number of seconds from 0 to 86400"},
    };
    for (const Case& c : cases) {
        // A refused number ends the sim before it prints anything, so standard output stays empty.
        const ProcessRun r = Lane(QStringList{"sim", "--listen", "tcp:127.0.0.1:0"} + c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.errorPart)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1);
        EXPECT_EQ(r.out, "");
    }
}

} // namespace

// The reference plugin through lanectl: what the camera answered is printed, the pictures are
// saved whole, and a frame sent through the plugin's serial port brings the lane's reply back.
TEST(LanectlCamera, TriggerCaptureAndSendThroughTheReferencePlugin) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Options for the plugin follow its path after a comma, here car-interval=0.
    const QString link = QStringLiteral("plugin:" VIRTUAL_PLUGIN_PATH ",car-interval=0");
    const QStringList camera = {"camera", "--link", link, "--ip", "192.0.2.1", "--out", dir.path()};
    // Every picture named in the output exists with the size given, and is a JPEG.
    const auto expectSaved = [](const QString& size, const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(QString::number(bytes.size()), size) << path.toStdString();
        // FF D8 is the marker that every JPEG file starts with.
        EXPECT_TRUE(bytes.startsWith("\xFF\xD8")) << path.toStdString();
    };

    const ProcessRun trigger = Lane(camera + QStringList{"trigger"});
    EXPECT_EQ(trigger.exitCode, 0) << trigger.err.toStdString();
    // The groups hold, in order, the scene size, the scene path, the close-up size and the
    // close-up path, and each size is checked against its saved file.
    const auto plate =
        QRegularExpression(
            QStringLiteral("plate '[^']+' colour '蓝' from 192\\.0\\.2\\.1: scene (\\d+) "
                           "bytes saved to (\\S+), close-up (\\d+) bytes saved to (\\S+)\\n"))
            .match(trigger.out);
    ASSERT_TRUE(plate.hasMatch()) << trigger.out.toStdString();
    expectSaved(plate.captured(1), plate.captured(2));
    expectSaved(plate.captured(3), plate.captured(4));
    // A camera run starts with the connect line and ends with the disconnect line, with the
    // trigger's result between them.
    EXPECT_TRUE(trigger.out.startsWith("connected to 192.0.2.1: handle "))
        << trigger.out.toStdString();
    EXPECT_TRUE(trigger.out.endsWith("disconnected\n")) << trigger.out.toStdString();

    const ProcessRun capture = Lane(camera + QStringList{"capture"});
    EXPECT_EQ(capture.exitCode, 0) << capture.err.toStdString();
    // A capture saves one picture, and the reply is printed with its status.
    const auto snapshot =
        QRegularExpression(QStringLiteral("capture: status 1, (\\d+) bytes saved to (\\S+)\\n"))
            .match(capture.out);
    ASSERT_TRUE(snapshot.hasMatch()) << capture.out.toStdString();
    expectSaved(snapshot.captured(1), snapshot.captured(2));

    // Sending over a plugin link needs --ip as well, to pick the camera whose serial port carries
    // the frame.
    const ProcessRun card = Lane(
        {"send", "--link", link, "--ip", "192.0.2.1", "build", "card-read-controller", "1", "100"});
    EXPECT_EQ(card.exitCode, 0) << card.err.toStdString();
    // The 接收 line names the camera's address as the peer the reply came from.
    EXPECT_TRUE(card.out.contains(QStringLiteral("接收 192.0.2.1: 55 D5 44 00 00 00 01")))
        << card.out.toStdString();
    EXPECT_TRUE(card.out.contains("word reply: address=1")) << card.out.toStdString();
}

TEST(LanectlCamera, MistakesAndFailuresAreOneLine) {
    const struct {
        // The camera or send command line, its exit code (1 when the plugin fails, 2 for a usage
        // mistake) and a piece of its error text.
        QStringList args;
        int exitCode;
        const char* errorPart;
    } cases[] = {
        {{"camera", "--link", "plugin:/x.so", "connect"}, 2, "missing --ip"},
        {{"camera", "--link", "tcp:127.0.0.1:4001", "--ip", "192.0.2.1", "connect"},
         2,
         "missing --link plugin:"},
        {{"camera", "--link", "plugin:/x.so", "--ip", "192.0.2.1", "open"},
         2,
         "unknown camera operation 'open'"},
        {{"camera", "--link", "plugin:/x.so", "--ip", "192.0.2.1", "--out", "/nonexistent/dir",
          "capture"},
         2,
         "is not a folder"},
        {{"send", "--link", "plugin:/x.so", "D1"}, 2, "needs --ip"},
        {{"camera", "--link", "plugin:/nonexistent/cam.so", "--ip", "192.0.2.1", "connect"},
         1,
         "lanectl: connect failed on plugin:/nonexistent/cam.so: 无法加载摄像机插件 "
         "/nonexistent/cam.so: "},
        {{"send", "--link", "plugin:/nonexistent/cam.so", "--ip", "192.0.2.1", "D1"},
         1,
         "lanectl: cannot open plugin:/nonexistent/cam.so: 无法加载摄像机插件 "},
        {{"camera", "--link", "plugin:/x.so", "--ip", "192.0.2.1", "--plugin-timeout", "0",
          "connect"},
         2,
         "--plugin-timeout '0' is not a number of seconds from 0.1 to 3600"},
        {{"send", "--link", "plugin:/x.so", "--ip", "192.0.2.1", "--plugin-timeout", "soon", "D1"},
         2,
         "--plugin-timeout 'soon' is not a number of seconds"},
        // A plugin that hangs is ended after the time given, not the default five seconds.
        {{"camera", "--link", "plugin:" TEST_PLUGIN_PATH ",hang@trigger", "--ip", "192.0.2.1",
          "--plugin-timeout", "0.5", "trigger"},
         1,
         "lanectl: trigger failed on plugin:" TEST_PLUGIN_PATH
         ",hang@trigger: the camera plugin has ended: "
         "call trigger has not answered for over 0.5 s"},
        {{"send", "--link", "plugin:" TEST_PLUGIN_PATH ",hang@serial_send", "--ip", "192.0.2.1",
          "--plugin-timeout", "1.25", "D1"},
         1,
         "the camera plugin has ended: call serial_send has not answered for over 1.25 s"},
    };
    // Each case is one lanectl run, checked for its exit code, its reason and a single line of
    // error.
    for (const auto& c : cases) {
        const ProcessRun r = Lane(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err.toStdString();
        // The expected piece is decoded from UTF-8 because some of them carry Chinese text from
        // the plugin loader.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errorPart))) << what << "\n"
                                                                    << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << what << "\n" << r.err.toStdString();
    }
}

int main(int argc, char** argv) {
    // A QCoreApplication exists for the whole run, before any test makes a Qt object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// A site file of two lanes: an entry on a standard lane at the sim's port, whose controller is
// at address 1, and an exit on a simple lane elsewhere.
QString WriteSite(const QTemporaryDir& folder, quint16 port) {
    // park.json is written into the given folder, and its path is returned for --site.
    const QString path = folder.filePath(QStringLiteral("park.json"));
    QFile file(path);
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // %1 becomes the port, so the first lane's link is tcp:PORT; the second lane points at tcp:1,
    // where the tests never send.
    file.write(QStringLiteral(R"({"name": "测试停车场", "lanes": [
  {"name": "1号入口", "camera": "127.0.0.1", "link": "tcp:%1", "video": "",
   "system": "standard", "address": 1, "note": ""},
  {"name": "2号出口", "camera": "127.0.0.1", "link": "tcp:1", "video": "",
   "system": "simple", "address": 2, "note": ""}]}
)")
                   .arg(port)
                   .toUtf8());
    return path;
}

TEST(LanectlSite, SendReachesALaneByItsNameInTheSiteFile) {
    // This is the same sim and card as in the first test, so the expected frame and reply can be
    // compared with it.
    Sim sim({"--listen", "tcp:127.0.0.1:0", "--car-interval", "0", "--card", "9A12345678"});
    const quint16 port = sim.TcpPort();
    ASSERT_NE(port, 0) << sim.output().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString site = WriteSite(folder, port);

    // The lane's camera address and port, and its controller's address for ADDRESS "-".
    const ProcessRun card = Lane(
        {"send", "--site", site, "--lane", "1号入口", "build", "card-read-controller", "-", "100"});
    EXPECT_EQ(card.exitCode, 0) << card.err.toStdString();
    // The sent frame matches the one built for address 1 in the first test, which shows that "-"
    // became 1.
    EXPECT_TRUE(card.out.startsWith(" 55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6\n"))
        << card.out.toStdString();
    EXPECT_TRUE(card.out.contains("card reply: address=1 card=9A12345678"))
        << card.out.toStdString();
    sim.Stop(SIGTERM);
}

TEST(LanectlSite, AMissingLaneOrABadSiteFileExitsTwoWithTheReason) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Port 4001 is only written into the file; every case here is refused before a line is opened.
    const QString site = WriteSite(folder, 4001);
    const QString bad = folder.filePath(QStringLiteral("bad.json"));
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The lane name is a number on the third line, which is where the expected error points.
        file.write("{\"name\": \"x\",\n \"lanes\": [\n  {\"name\": 1}]}");
    }
    struct Case {
        QStringList args;
        QString errorPart;
    };
    // Every case is a mistake in the site or lane arguments, so each one exits 2 with a one-line
    // reason.
    const Case cases[] = {
        {{"send", "--site", site, "--lane", "3号出口", "D1"},
         QStringLiteral("has no lane named \"3号出口\"; its lanes: 1号入口, 2号出口")},
        {{"send", "--site", bad, "--lane", "1号入口", "D1"},
         QStringLiteral("site file %1, line 3 column").arg(bad)},
        {{"send", "--site", folder.filePath("none.json"), "--lane", "1号入口", "D1"},
         QStringLiteral("none.json")},
        {{"send", "--site", site, "D1"}, QStringLiteral("--site needs --lane NAME")},
        {{"send", "--lane", "1号入口", "D1"}, QStringLiteral("--lane needs --site FILE")},
        {{"send", "--site", site, "--lane", "1号入口", "--link", "tcp:127.0.0.1:1", "D1"},
         QStringLiteral("without --link and --ip")},
        // The form must suit the lane's system.
        {{"send", "--site", site, "--lane", "2号出口", "build", "gate-open-controller", "-", "5"},
         QStringLiteral("lane \"2号出口\" is a simple car park")},
        {{"send", "--site", site, "--lane", "1号入口", "build", "speech-direct", "97", "x"},
         QStringLiteral("lane \"1号入口\" is a standard car park")},
        {{"camera", "--site", site, "--lane", "1号入口", "connect"},
         QStringLiteral("is not on a camera plugin")},
    };
    // Each run must give exit code 2, one line of error holding the reason, and nothing at all on
    // standard output.
    for (const Case& c : cases) {
        const ProcessRun r = Lane(c.args);
        const QString what = c.args.join(' ');
        EXPECT_EQ(r.exitCode, 2) << what.toStdString() << "\n" << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << what.toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.errorPart)) << what.toStdString() << "\n"
                                                 << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << what.toStdString();
    }
}

} // namespace
