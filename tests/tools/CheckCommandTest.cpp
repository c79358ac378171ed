// lanectl check as a separate process: the default checklist against lanectl sim on loopback
// TCP, against a peer that never answers and one that hangs up, and checklists refused before
// anything is sent.
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "LanectlSim.h"

#include <gtest/gtest.h>

namespace {

using parklane::test::Sim;

// The lanectl binary under test. LANECTL_PATH is fixed at build time, so every test here starts
// that same executable.
const QString Lanectl = QStringLiteral(LANECTL_PATH);

// Holds what one lanectl check process left behind: its exit code, standard output cut into lines
// with empty ones dropped, and all of standard error as one string. The -1 is only a default,
// since Check always fills exitCode.
struct CheckRun {
    int exitCode = -1;
    QStringList lines;
    QString err;
};

// Runs lanectl check with the given options and waits up to two minutes. A process still running
// then is killed and the test is marked failed but goes on, so whatever output was read is still
// returned. "check" is put in front, so callers pass only its options.
CheckRun Check(const QStringList& args) {
    QProcess p;
    p.start(Lanectl, QStringList{"check"} + args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        // Waiting again after the kill lets the process finish, so its status and output are final
        // before they are read.
        p.waitForFinished();
        ADD_FAILURE() << "lanectl check did not end";
    }
    // exitCode is only meaningful after a normal exit, so a crash or the kill above is caught here
    // first.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // SkipEmptyParts drops the empty piece after the final newline. Because of this, lines.last()
    // is the last printed line, as the summary checks rely on.
    return {p.exitCode(),
            QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
            QString::fromUtf8(p.readAllStandardError())};
}

// Returns the first output line that starts with the prefix, or an empty string when none does.
// Callers test contains() or size() > 0 on the result, so a missing line fails the same way as a
// line with the wrong text.
QString LineOf(const CheckRun& run, const QString& start) {
    for (const QString& line : run.lines) {
        if (line.startsWith(start)) {
            return line;
        }
    }
    return {};
}

// Writes the text into a file of that name in the temporary folder and returns its full path. The
// QFile closes, and so flushes, when it goes out of scope at return, before the path reaches
// lanectl. WriteOnly truncates, so writing the same name again replaces the old content.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return file.fileName();
}

// The steps of the report's HTML table, parsed: each row's cells as text.
std::vector<QStringList> ReportRows(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::vector<QStringList> rows;
    // Set at each <table> start and kept until the next one, so only rows inside a table whose
    // class is "steps" are gathered. A table of any other class switches gathering off again.
    bool inSteps = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"table") {
            inSteps = xml.attributes().value("class") == u"steps";
        } else if (inSteps && xml.isStartElement() && xml.name() == u"tr") {
            // Each <tr> opens a new row that its <td> cells fill. A header row made of <th> cells
            // stays empty and is removed after the loop.
            rows.emplace_back();
        } else if (inSteps && xml.isStartElement() && xml.name() == u"td") {
            // IncludeChildElements takes the cell's whole text even when it holds nested markup,
            // and leaves the reader on the cell's end tag.
            rows.back() << xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    // The report must parse as XML. Anything that is not well-formed stops the loop early and is
    // reported here with the reader's reason.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    std::erase_if(rows, [](const QStringList& row) { return row.isEmpty(); }); // the header
    return rows;
}

TEST(LanectlCheck, DefaultStandardChecklistPassesEveryAutomaticStepOnTheSim) {
    // The sim listens on a port the system picks. TcpPort reads back that port, and 0 is treated
    // as a sim that never listened, so its output is shown.
    Sim sim({"--listen", "tcp:127.0.0.1:0", "--car-interval", "0"});
    const quint16 port = sim.TcpPort();
    ASSERT_NE(port, 0) << sim.output().toStdString();
    QTemporaryDir dir;
    // --report takes a path without an extension. The HTML is read back below as handover.html.
    const CheckRun run = Check({"--link", QStringLiteral("tcp:127.0.0.1:%1").arg(port), "--system",
                                "standard", "--report", dir.filePath("handover")});
    EXPECT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString() << run.err.toStdString();
    // These are the automatic steps, by number and name. Each must pass on the controller's word
    // reply, whose value the check expects to be 0x0000.
    for (const QString step : {"1 读卡", "2 自检", "4 一行屏", "6 两行屏", "8 三行屏", "10 车位屏",
                               "12 语音合成", "14 录音语音", "16 开闸", "18 关闸"}) {
        EXPECT_TRUE(LineOf(run, "PASS " + step).contains("word reply 0x0000 from controller 1"))
            << step.toStdString() << "\n"
            << run.lines.join('\n').toStdString();
    }
    // Operator steps are listed as skipped, and the camera's steps on a line without one.
    EXPECT_TRUE(LineOf(run, "SKIP 3 ").contains("需要操作员回答"));
    // Step 20 is skipped with a reason line because this lane has no camera.
    EXPECT_TRUE(LineOf(run, "SKIP 20 识别").contains("没有摄像机"));
    // The joined output is searched as a whole, so FAIL anywhere in it, not only at a line start,
    // fails the test.
    EXPECT_FALSE(run.lines.join('\n').contains("FAIL"));
    // The sim really took the frames: the gate opened and closed on its line.
    const QString simOut = sim.WaitFor("gate closed");
    EXPECT_TRUE(simOut.contains("gate opened")) << simOut.toStdString();

    const std::vector<QStringList> rows = ReportRows(dir.filePath("handover.html"));
    // After the header row is dropped there are twenty-two rows, step 20 among them although it
    // was skipped. The first three cells of a row are number, name and result.
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_EQ(rows[0].mid(0, 3), (QStringList{"1", "读卡", "通过"}));
    // The fourth cell holds the frame the step sent, in the spaced upper-case hex that lanectl
    // prints.
    EXPECT_TRUE(rows[0][3].contains("55 D5 44 00 00 00 01 00 05 87 BB A2 00 64 7E A6"));
}

TEST(LanectlCheck, APeerThatNeverAnswersFailsCardReadAndSelfTestByName) {
    QTcpServer silent; // takes the connection and whatever is sent, and answers nothing
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    // Both reply steps wait only 300 ms, so the test ends quickly. The gate step has no expect
    // key, and it passes once its frame is sent even though the peer never answers.
    const QString list = WriteFile(dir, "short.toml", R"(name = "读卡与自检"
version = "3"
[[step]]
name = "读卡"
kind = "send"
command = "card-read"
expect = "any"
timeout_ms = 300
[[step]]
name = "自检"
kind = "send"
command = "self-test"
confirm_by_card_read = true
expect = "any"
timeout_ms = 300
[[step]]
name = "开闸"
kind = "send"
command = "gate-open"
)");
    const CheckRun run =
        Check({"--link", QStringLiteral("tcp:127.0.0.1:%1").arg(silent.serverPort()), "--checklist",
               list, "--system", "standard"});
    // Exit status 1 means the checklist ran and at least one step failed. Status 2, seen in the
    // next test, means the checklist was refused.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // The failure text names the step's own timeout_ms value, 300, not a default.
    EXPECT_TRUE(LineOf(run, "FAIL 1 读卡: 300 ms 内没有收到应答").size() > 0)
        << run.lines.join('\n').toStdString();
    // Self-test with confirm_by_card_read fails on the same 300 ms timeout. Only the start of its
    // line is matched.
    EXPECT_TRUE(LineOf(run, "FAIL 2 自检: 300 ms").size() > 0)
        << run.lines.join('\n').toStdString();
    // A failed step does not end the run: the gate frame after them still went out.
    EXPECT_TRUE(LineOf(run, "PASS 3 开闸").size() > 0) << run.lines.join('\n').toStdString();
    // The final line lists every failed step as [number name], in run order.
    EXPECT_TRUE(run.lines.last().endsWith("failed: [1 读卡] [2 自检]"))
        << run.lines.last().toStdString();

    // The default checklist fails the same two steps by name.
    const CheckRun whole =
        Check({"--link", QStringLiteral("tcp:127.0.0.1:%1").arg(silent.serverPort())});
    // With no --checklist the default list runs, and the silent peer fails its steps 1 and 2 in
    // the same way. Both must appear side by side in the final line.
    EXPECT_EQ(whole.exitCode, 1);
    EXPECT_TRUE(whole.lines.last().contains("[1 读卡] [2 自检]"))
        << whole.lines.last().toStdString();
}

TEST(LanectlCheck, ALostLineFailsTheStepItTookAndTheRunGoesOn) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    // Step 1 waits a full minute, so a failure well inside the 30-second wait below can only come
    // from the lost line, not from its timeout.
    const QString list = WriteFile(dir, "lost.toml", R"(name = "断线"
[[step]]
name = "读卡"
kind = "send"
command = "card-read"
expect = "any"
timeout_ms = 60000
[[step]]
name = "开闸"
kind = "send"
command = "gate-open"
)");
    // The process is started directly instead of through Check, because the test must act as the
    // peer while lanectl runs.
    QProcess p;
    p.start(Lanectl,
            {"check", "--link", QStringLiteral("tcp:127.0.0.1:%1").arg(server.serverPort()),
             "--checklist", list});
    // The peer hangs up once the card read has arrived.
    ASSERT_TRUE(server.waitForNewConnection(30000));
    QTcpSocket* peer = server.nextPendingConnection();
    // This empty loop waits until 13 bytes have come in, or until a 30-second wait brings nothing
    // new.
    while (peer->bytesAvailable() < 13 && peer->waitForReadyRead(30000)) {
    }
    // abort drops the connection at once, so lanectl sees the line go while step 1 is still
    // waiting for its reply.
    peer->abort();
    ASSERT_TRUE(p.waitForFinished(30000)); // long before the step's minute is up
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("FAIL 1 读卡: 线路已断开")) << out.toStdString();
    // The run still reaches step 2, which fails as well once the line is gone.
    EXPECT_TRUE(out.contains("FAIL 2 开闸")) << out.toStdString();
}

TEST(LanectlCheck, AChecklistItCannotRunIsRefusedWithItsLineBeforeAnythingIsSent) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QByteArray text;
        const char* message;
    };
    const Case cases[] = {
        {"a builder that does not exist",
         "name = \"x\"\n[[step]]\nname = \"a\"\nkind = \"send\"\nhex = \"00\"\n[[step]]\n"
         "name = \"b\"\nkind = \"send\"\nbuilder = \"gate-fly\"\n",
         "bad.toml:9: no builder 'gate-fly'"},
        {"an unknown kind", "name = \"x\"\n[[step]]\nname = \"a\"\nkind = \"jump\"\n",
         "bad.toml:4: unknown kind 'jump'"},
    };
    for (const Case& c : cases) {
        // Both cases write to bad.toml, so each overwrites the last and the expected messages can
        // name the same file.
        const QString list = WriteFile(dir, "bad.toml", c.text);
        const CheckRun run =
            Check({"--link", QStringLiteral("tcp:127.0.0.1:%1").arg(server.serverPort()),
                   "--checklist", list});
        EXPECT_EQ(run.exitCode, 2) << c.what;
        EXPECT_TRUE(run.err.contains(c.message)) << c.what << ": " << run.err.toStdString();
        // There are no step lines at all, so the whole file is checked before any step runs.
        EXPECT_TRUE(run.lines.isEmpty()) << c.what;
    }
    // A single 200 ms wait after both cases: a refused checklist must not even open the TCP
    // connection.
    EXPECT_FALSE(server.waitForNewConnection(200)) << "a refused checklist opened the line";
    // A checklist path that does not exist, with no --link, is also refused with status 2.
    EXPECT_EQ(Check({"--checklist", "x.toml"}).exitCode, 2);
    // --system both with a virtual link is refused, and the message names the option.
    EXPECT_TRUE(Check({"--link", "virtual", "--system", "both"}).err.contains("--system"));
}

} // namespace

// Each lane's <h2> heading and the rows of the steps table that follows it.
std::vector<std::pair<QString, std::vector<QStringList>>> ReportLanes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::vector<std::pair<QString, std::vector<QStringList>>> lanes;
    bool inSteps = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Each <h2> starts a new lane, and the steps tables after it, up to the next <h2>, belong
        // to that lane.
        if (xml.isStartElement() && xml.name() == u"h2") {
            lanes.emplace_back(xml.readElementText(QXmlStreamReader::IncludeChildElements),
                               std::vector<QStringList>{});
        } else if (xml.isStartElement() && xml.name() == u"table") {
            // A steps table needs a lane heading before it. Without one there is no lane to file
            // its rows under, so that table is ignored.
            inSteps = xml.attributes().value("class") == u"steps" && !lanes.empty();
        } else if (inSteps && xml.isStartElement() && xml.name() == u"tr") {
            lanes.back().second.emplace_back();
        } else if (inSteps && xml.isStartElement() && xml.name() == u"td") {
            lanes.back().second.back()
                << xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    for (auto& lane : lanes) {
        // Header rows are empty and are dropped lane by lane, leaving only step rows.
        std::erase_if(lane.second, [](const QStringList& row) { return row.isEmpty(); });
    }
    return lanes;
}

// A site of two standard lanes, each on a line of its own.
QString WriteTwoLaneSite(const QTemporaryDir& dir, quint16 entryPort, quint16 exitPort) {
    // Both lanes have address 1 and the same system, so only the port in their link tells them
    // apart. The output is matched by port below.
    return WriteFile(dir, "park.json",
                     QStringLiteral(R"({"name": "东门车场", "lanes": [
  {"name": "1号入口", "camera": "127.0.0.1", "link": "tcp:%1", "video": "",
   "system": "standard", "address": 1, "note": ""},
  {"name": "2号出口", "camera": "127.0.0.1", "link": "tcp:%2", "video": "",
   "system": "standard", "address": 1, "note": ""}]}
)")
                         .arg(entryPort)
                         .arg(exitPort)
                         .toUtf8());
}

TEST(LanectlCheck, ASiteRunCoversEveryLaneInOneReport) {
    Sim entry({"--listen", "tcp:127.0.0.1:0", "--car-interval", "0"});
    Sim exit({"--listen", "tcp:127.0.0.1:0", "--car-interval", "0"});
    const quint16 entryPort = entry.TcpPort();
    const quint16 exitPort = exit.TcpPort();
    ASSERT_NE(entryPort, 0) << entry.output().toStdString();
    ASSERT_NE(exitPort, 0) << exit.output().toStdString();
    QTemporaryDir dir;
    const QString site = WriteTwoLaneSite(dir, entryPort, exitPort);
    // Only --site is given: links and system come from the file, and the last test shows that
    // passing them as well is refused.
    const CheckRun run = Check({"--site", site, "--report", dir.filePath("site")});
    const QString all = run.lines.join('\n');
    EXPECT_EQ(run.exitCode, 0) << all.toStdString() << run.err.toStdString();
    EXPECT_FALSE(all.contains("FAIL")) << all.toStdString();
    // Each lane in turn, on its own line, with its own checklist.
    const qsizetype entryAt =
        all.indexOf(QStringLiteral("lane 1号入口 on tcp:127.0.0.1:%1").arg(entryPort));
    const qsizetype exitAt =
        all.indexOf(QStringLiteral("lane 2号出口 on tcp:127.0.0.1:%1").arg(exitPort));
    // indexOf returns -1 when the lane heading never appeared.
    ASSERT_GE(entryAt, 0) << all.toStdString();
    ASSERT_GT(exitAt, entryAt) << all.toStdString();
    // The text between the two headings is the entry lane's part of the output, so each lane must
    // have passed its own gate step.
    EXPECT_TRUE(all.mid(entryAt, exitAt - entryAt).contains("PASS 16 开闸")) << all.toStdString();
    EXPECT_TRUE(all.mid(exitAt).contains("PASS 16 开闸")) << all.toStdString();
    EXPECT_TRUE(entry.WaitFor("gate closed").contains("gate opened"));
    EXPECT_TRUE(exit.WaitFor("gate closed").contains("gate opened"));

    const auto lanes = ReportLanes(dir.filePath("site.html"));
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_TRUE(lanes[0].first.contains("1号入口")) << lanes[0].first.toStdString();
    EXPECT_TRUE(lanes[1].first.contains("2号出口")) << lanes[1].first.toStdString();
    for (const auto& [heading, rows] : lanes) {
        // ASSERT inside the loop stops the test before rows[0] is read from a lane that has no
        // rows.
        ASSERT_EQ(rows.size(), 22u) << heading.toStdString();
        EXPECT_EQ(rows[0].mid(0, 3), (QStringList{"1", "读卡", "通过"})) << heading.toStdString();
    }

    QProcess text;
    // This runs pdftotext from Poppler. -layout keeps the page layout, and "-" sends the text to
    // standard output instead of a file.
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), dir.filePath("site.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    ASSERT_EQ(text.exitCode(), 0);
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    // The site name, both lane names and a step name must come out of the PDF as text.
    for (const QString must : {"东门车场", "1号入口", "2号出口", "读卡"}) {
        EXPECT_TRUE(pages.contains(must)) << must.toStdString();
    }
}

TEST(LanectlCheck, ASiteRunRefusesWhatTheSiteFileAlreadySays) {
    QTemporaryDir dir;
    // Ports 1 and 2 are only placeholders in the link text. Every case must be refused before any
    // lane runs.
    const QString site = WriteTwoLaneSite(dir, 1, 2);
    const struct {
        QStringList args;
        const char* reason;
    } cases[] = {
        {{"--site", site, "--link", "tcp:127.0.0.1:1"}, "without --link"},
        {{"--site", site, "--system", "simple"}, "without --system"},
        {{"--site", site, "--lane", "3号"}, "has no lane named"},
        {{"--lane", "1号入口"}, "--lane needs --site"},
        {{"--site", dir.filePath("none.json")}, "none.json"},
    };
    // Each case must exit with 2, and its standard error must hold the expected reason. The last
    // case expects the name of the missing site file.
    for (const auto& c : cases) {
        const CheckRun run = Check(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
    }
}
