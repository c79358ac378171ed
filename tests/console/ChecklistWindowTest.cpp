// The "调试清单" panel in the lane window on the virtual camera: the default checklist run with
// the operator's questions answered by the test, a step run again, and the handover report read
// back, its HTML parsed and its PDF through pdftotext; and each run that ends published to a real
// broker on a loopback port.
#include "MqttBroker.h"
#include "TempFolder.h"

#include "checks/ui/CheckPublishing.h"
#include "checks/ui/ChecklistPanel.h"
#include "console/utVideoStream.h"
#include "fleet/MqttPublisher.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace parklane::test {
namespace {

// Each test gets a fresh session on the virtual link, its window and the checklist panel. The
// panel is opened through the window's menu only after the session reports connected, so every
// test starts with a connected lane and a visible step table.
class ChecklistWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pictures.isValid());
        LinkOptions options;
        // The virtual link's car interval is set to zero seconds.
        options.carIntervalSeconds = 0.0;
        session = std::make_unique<LaneSession>(LaneSession::Setup{
            .link = ParseLinkAddress("virtual"),
            .linkOptions = options,
            .pictureDir = pictures.path(),
        });
        ConsoleSeams seams;
        seams.session = session.get();
        // Records the text and calls the closed callback at once, so a message box never waits for
        // a user.
        seams.showMessage = [this](QWidget*, const QString& text, std::function<void()> closed) {
            messages << text;
            closed();
        };
        window = std::make_unique<TfmVideoStream>(std::move(seams));
        // The report chooser answers at once with a fixed base path in the temporary folder, so
        // report writing needs no dialog.
        panel = InstallChecklistPanel(
            *window, *session,
            {.settings = [this] { return window->Settings(); },
             .chooseReport =
                 [this](QWidget*, std::function<void(const QString&)> chosen) {
                     chosen(pictures.filePath(QStringLiteral("交接")));
                 },
             .showMessage = [this](const QString& text) { messages << text; }});
        window->show();
        // BitBtn1 is clicked before the wait for the session to connect, with up to ten seconds
        // allowed.
        Click(window.get(), "BitBtn1");
        ASSERT_TRUE(QTest::qWaitFor([this] { return session->connected(); }, 10000));
        // The panel opens from the window's "调试" menu.
        auto* button = window->findChild<QToolButton*>(QStringLiteral("btnCommissioning"));
        ASSERT_NE(button, nullptr);
        button->menu()->findChild<QAction*>(QStringLiteral("actChecklist"))->trigger();
        ASSERT_TRUE(panel->isVisible());
        table = panel->findChild<QTableWidget*>(QStringLiteral("tblSteps"));
        ASSERT_NE(table, nullptr);
    }

    // An ASSERT here returns only from this helper. It fails the test when the button is missing
    // or disabled, rather than letting a click on a disabled button do nothing.
    void Click(QWidget* in, const char* name) {
        auto* button = in->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool Enabled(const char* name) const {
        return panel->findChild<QAbstractButton*>(QString::fromLatin1(name))->isEnabled();
    }
    // Returns an empty string for a cell that has no item yet.
    QString Cell(int row, int column) const {
        return table->item(row, column) ? table->item(row, column)->text() : QString();
    }
    // Column 1 holds the step name. Returns -1 when no row has that name.
    int RowOf(const QString& name) const {
        for (int r = 0; r < table->rowCount(); ++r) {
            if (Cell(r, 1) == name) {
                return r;
            }
        }
        return -1;
    }
    // Answers the question the panel asks now, with a note.
    void Answer(const char* button, const QString& note) {
        // btnPass becoming enabled is how the test sees that a question is pending. Up to 20 s is
        // allowed for the run to reach it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Enabled("btnPass"); }, 20000));
        // The note is set before the click, so it goes with that answer.
        panel->findChild<QLineEdit*>(QStringLiteral("edtNote"))->setText(note);
        Click(panel, button);
    }

    // A checklist file written to the test's folder.
    QString WriteChecklist(const char* name, const QByteArray& text) {
        QFile file(pictures.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // The QFile is closed and flushed when it is destroyed on return, before the caller loads
        // the path.
        return file.fileName();
    }

    // Declared first, so it is destroyed last, after the window and session that use its files.
    QTemporaryDir pictures;
    std::unique_ptr<LaneSession> session;
    std::unique_ptr<TfmVideoStream> window;
    ChecklistPanel* panel = nullptr;
    QTableWidget* table = nullptr;
    QStringList messages;
};

std::vector<QStringList> HtmlRows(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // The report is read as XML, so it must be well-formed for the parse to succeed.
    QXmlStreamReader xml(&file);
    std::vector<QStringList> rows;
    while (!xml.atEnd()) {
        xml.readNext();
        // Each tr starts a row and each td's text, nested elements included, is added to the
        // latest row.
        if (xml.isStartElement() && xml.name() == u"tr") {
            rows.emplace_back();
        } else if (xml.isStartElement() && xml.name() == u"td") {
            rows.back() << xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Drops rows that got no td cells, such as header rows.
    std::erase_if(rows, [](const QStringList& row) { return row.isEmpty(); });
    return rows;
}

TEST_F(ChecklistWindowTest, RunsTheDefaultChecklistWithTheOperatorAndWritesTheReport) {
    const int steps = table->rowCount();
    ASSERT_GT(steps, 10);
    // The run is started before the BitBtn3 check, so that check happens while the run is under
    // way.
    Click(panel, "btnRunAll");
    // The window stays live while the run goes on: the steps wait on signals, never on a loop.
    EXPECT_TRUE(window->findChild<QAbstractButton*>(QStringLiteral("BitBtn3"))->isEnabled());
    int asked = 0;
    // Waits for either a pending question or the run's end. The loop stops when btnRunAll is
    // enabled again, or when the 30 s wait runs out, which the ASSERT below tells apart.
    while (QTest::qWaitFor([this] { return Enabled("btnPass") || Enabled("btnRunAll"); }, 30000) &&
           !Enabled("btnRunAll")) {
        ++asked;
        // The first question fails with a note, the second is skipped, and every later one passes.
        // That gives the single failure and single skip expected below.
        if (asked == 1) {
            Answer("btnFail", QStringLiteral("屏幕不亮"));
        } else if (asked == 2) {
            Answer("btnSkip", QString());
        } else {
            Answer("btnPass", QString());
        }
    }
    ASSERT_TRUE(Enabled("btnRunAll")) << "the run did not end";
    EXPECT_GE(asked, 8);
    int failed = 0;
    int skipped = 0;
    for (int r = 0; r < steps; ++r) {
        failed += Cell(r, 2) == QStringLiteral("不通过");
        skipped += Cell(r, 2) == QStringLiteral("跳过");
        EXPECT_TRUE(Cell(r, 2) == QStringLiteral("通过") ||
                    Cell(r, 2) == QStringLiteral("不通过") || Cell(r, 2) == QStringLiteral("跳过"))
            << Cell(r, 1).toStdString() << ": " << Cell(r, 2).toStdString() << " "
            << Cell(r, 3).toStdString();
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(skipped, 1);
    const int card = RowOf(QStringLiteral("读卡"));
    ASSERT_GE(card, 0);
    EXPECT_EQ(Cell(card, 2), QStringLiteral("通过"));
    EXPECT_TRUE(Cell(card, 3).contains(QStringLiteral("word reply")))
        << Cell(card, 3).toStdString();
    const int plates = RowOf(QStringLiteral("车牌识别率"));
    EXPECT_EQ(Cell(plates, 2), QStringLiteral("通过")) << Cell(plates, 3).toStdString();
    const int snapshot = RowOf(QStringLiteral("抓图"));
    EXPECT_EQ(Cell(snapshot, 2), QStringLiteral("通过")) << Cell(snapshot, 3).toStdString();

    // The skipped question is asked again and answered.
    int again = -1;
    // Picks the last skipped row, and the count above ensures there is exactly one.
    for (int r = 0; r < steps; ++r) {
        again = Cell(r, 2) == QStringLiteral("跳过") ? r : again;
    }
    // RunStep runs the selected row, so the row must be selected before the click.
    table->selectRow(again);
    Click(panel, "btnRunStep");
    Answer("btnPass", QStringLiteral("第二次看清了"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(again, 2) == QStringLiteral("通过"); }, 5000));
    EXPECT_TRUE(Cell(again, 3).contains(QStringLiteral("第二次看清了")));

    panel->findChild<QLineEdit*>(QStringLiteral("edtSite"))->setText(QStringLiteral("东门车场"));
    panel->findChild<QLineEdit*>(QStringLiteral("edtInstaller"))->setText(QStringLiteral("李工"));
    // The ReportWritten arguments are the HTML path, the PDF path and an error text that is empty
    // on success.
    QSignalSpy written(panel, &ChecklistPanel::ReportWritten);
    Click(panel, "btnHandoverReport");
    ASSERT_TRUE(written.wait(30000));
    ASSERT_EQ(written.at(0).at(2).toString(), QString()) << messages.join('\n').toStdString();
    const QString html = written.at(0).at(0).toString();
    const QString pdf = written.at(0).at(1).toString();

    // Every step with its result, the failed one first.
    const std::vector<QStringList> rows = HtmlRows(html);
    ASSERT_EQ(static_cast<int>(rows.size()), steps);
    EXPECT_EQ(rows[0][2], QStringLiteral("不通过"));
    EXPECT_TRUE(rows[0][3].contains(QStringLiteral("屏幕不亮")));
    for (int r = 0; r < steps; ++r) {
        // Rows are matched by column 0 because the report puts the failed step first, so its order
        // differs from the table's.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const QStringList& cells) {
            return cells[0] == Cell(r, 0);
        });
        ASSERT_NE(row, rows.end()) << Cell(r, 1).toStdString();
        EXPECT_EQ((*row)[1], Cell(r, 1));
        EXPECT_EQ((*row)[2], Cell(r, 2));
    }

    QProcess text;
    // -layout keeps the page text in reading order, and "-" sends it to standard output for the
    // checks below.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    ASSERT_EQ(text.exitCode(), 0);
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& must :
         {QStringLiteral("东门车场"), QStringLiteral("李工"), QStringLiteral("安装人员签字"),
          QStringLiteral("客户签字"), QStringLiteral("标准车场验收")}) {
        EXPECT_TRUE(pages.contains(must)) << must.toStdString();
    }
    for (int r = 0; r < steps; ++r) {
        EXPECT_TRUE(pages.contains(Cell(r, 1))) << Cell(r, 1).toStdString();
    }
    EXPECT_EQ(pages.count(QStringLiteral("不通过")), 1 + 1); // the failed row and the totals
}

TEST_F(ChecklistWindowTest, AChecklistFileIsRefusedWithItsLineOrStopsAtAFailureWhenItSaysSo) {
    // Saved so the test can show that a rejected file leaves the current checklist in place.
    const int defaultSteps = table->rowCount();
    panel->UseChecklistFile(WriteChecklist("bad.toml",
                                           "name = \"x\"\n[[step]]\nname = \"a\"\n"
                                           "kind = \"send\"\nbuilder = \"gate-fly\"\n"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("bad.toml:5: no builder 'gate-fly'")))
        << messages[0].toStdString();
    EXPECT_EQ(table->rowCount(), defaultSteps); // the checklist in use stays

    // Controller 9 is not on the lane: nobody answers, and the run ends there.
    panel->UseChecklistFile(WriteChecklist("stop.toml", R"(name = "停"
[[step]]
name = "无人应答"
kind = "send"
builder = "card-read-controller"
args = [9, 100]
expect = "any"
timeout_ms = 200
stop_on_failure = true
[[step]]
name = "不再运行"
kind = "wait"
ms = 0
)"));
    // The second file loaded, so the table now holds its two steps.
    ASSERT_EQ(table->rowCount(), 2);
    Click(panel, "btnRunAll");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Enabled("btnRunAll"); }, 10000));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("不通过"));
    EXPECT_TRUE(Cell(0, 3).contains(QStringLiteral("200 ms 内没有收到应答")))
        << Cell(0, 3).toStdString();
    // stop_on_failure ends the run after step one, so step two is marked as not run.
    EXPECT_EQ(Cell(1, 2), QStringLiteral("未运行"));
    EXPECT_EQ(panel->runner()->end(), RunEnd::StoppedOnFailure);
}

TEST_F(ChecklistWindowTest, EachRunThatEndsIsPublishedAsTheLanesCheckAndALeftRunIsNot) {
    TempFolder folder;
    // A real broker on a free loopback port, with its files in the temporary folder.
    MosquittoBroker broker(folder.path(), FreeLoopbackPort());
    ASSERT_TRUE(broker.Start());
    // Subscribes to everything under parklane/ and waits for the subscription to be in place, so
    // no published run can arrive before the subscriber is listening.
    TestSubscriber subscriber(broker.port(), "parklane/#");
    ASSERT_TRUE(subscriber.WaitSubscribed());
    fleet::SenderSettings settings;
    settings.address = fleet::ParseMqttAddress(broker.url());
    settings.site = "东门";
    settings.outboxPath = folder.File("outbox.sqlite");
    MqttPublisher publisher(settings);
    // Attaches the panel to the publisher under lane "入口 1". Ended runs go to
    // parklane/<site>/<lane>/check.
    PublishChecks(*panel, publisher, QStringLiteral("入口 1"));

    panel->UseChecklistFile(WriteChecklist("short.toml", R"(name = "短清单"
version = "2"
system = "standard"
[[step]]
name = "读卡"
kind = "send"
command = "card-read"
expect = "any"
[[step]]
name = "屏幕"
kind = "ask"
question = "屏幕亮了吗?"
[[step]]
name = "稍等"
kind = "wait"
ms = 0
)"));
    ASSERT_EQ(table->rowCount(), 3);
    panel->findChild<QLineEdit*>(QStringLiteral("edtInstaller"))->setText(QStringLiteral("李工"));
    // Rereads every /check message so far on each call, so its size is a running total of
    // published runs.
    const auto checks = [&subscriber] {
        std::vector<nlohmann::json> found;
        for (const auto& message : subscriber.On("/check")) {
            EXPECT_EQ(message.topic, "parklane/东门/入口 1/check");
            EXPECT_FALSE(message.retained);
            found.push_back(nlohmann::json::parse(message.payload));
        }
        return found;
    };

    // A run to its end: the card read passes, the operator fails the screen.
    Click(panel, "btnRunAll");
    Answer("btnFail", QStringLiteral("屏幕不亮"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks().size() == 1; }, 30000));
    nlohmann::json run = checks()[0];
    EXPECT_EQ(run["site"], "东门");
    EXPECT_EQ(run["lane"], "入口 1");
    EXPECT_EQ(run["checklist"],
              (nlohmann::json{{"name", "短清单"}, {"version", "2"}, {"system", "standard"}}));
    EXPECT_EQ(run["installer"], "李工");
    EXPECT_EQ(run["link"], session->linkStatus().link.toStdString());
    EXPECT_EQ(run["end"], "completed");
    EXPECT_EQ(run["result"], "failed");
    EXPECT_EQ(run["lineLost"], false);
    // The card read and the zero-ms wait pass and the operator fails the screen: 2 passed and 1
    // failed of 3.
    EXPECT_EQ(run["totals"],
              (nlohmann::json{
                  {"steps", 3}, {"passed", 2}, {"failed", 1}, {"skipped", 0}, {"notRun", 0}}));
    ASSERT_EQ(run["steps"].size(), 3u);
    EXPECT_EQ(run["steps"][0]["title"], "读卡");
    EXPECT_EQ(run["steps"][0]["kind"], "send");
    EXPECT_EQ(run["steps"][0]["outcome"], "passed");
    EXPECT_TRUE(run["steps"][0]["latencyMs"].is_number_unsigned()) << run.dump();
    EXPECT_NE(run["steps"][0]["evidence"].get<std::string>().find("应答时间"), std::string::npos)
        << run.dump();
    EXPECT_EQ(run["steps"][1]["outcome"], "failed");
    EXPECT_NE(run["steps"][1]["evidence"].get<std::string>().find("屏幕不亮"), std::string::npos);
    EXPECT_LE(run["started"].get<std::string>(), run["ended"].get<std::string>());

    // Stopped by the operator at the question: the steps left are not run, and the run says so.
    Click(panel, "btnRunAll");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Enabled("btnPass"); }, 20000));
    // Stopped at the question, so the question and the wait after it count as not run, giving
    // notRun = 2.
    Click(panel, "btnStopChecklist");
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks().size() == 2; }, 30000));
    run = checks()[1];
    // Each published run gets its own id.
    EXPECT_NE(run["id"], checks()[0]["id"]);
    EXPECT_EQ(run["end"], "stopped");
    EXPECT_EQ(run["result"], "incomplete");
    EXPECT_EQ(run["totals"]["notRun"], 2);

    // A step run again alone is no run of the checklist.
    table->selectRow(2);
    Click(panel, "btnRunStep");
    // A single step run publishes nothing, which the total of 3 after the next run confirms.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Cell(2, 2) == QStringLiteral("通过"); }, 5000));

    // A run on a lane whose connection is closed: its failures are the line's, and it says so.
    session->Disconnect();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !session->connected(); }, 10000));
    Click(panel, "btnRunAll");
    Answer("btnPass", QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks().size() == 3; }, 30000));
    run = checks()[2];
    EXPECT_EQ(run["lineLost"], true);
    EXPECT_EQ(run["result"], "failed");
    EXPECT_EQ(run["steps"][0]["outcome"], "failed");

    // A run left at its question when the panel goes publishes nothing: the lane's state queued
    // after it comes, and no fourth check before it.
    Click(panel, "btnRunAll");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Enabled("btnPass"); }, 20000));
    // Destroys the panel while its question is still pending. Nulling the pointer keeps the
    // fixture from using a deleted panel.
    delete panel;
    panel = nullptr;
    // The lane's state is queued after the abandoned run, so once it arrives any fourth check
    // would already have been seen.
    publisher.AddLane(*session, QStringLiteral("入口 1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !subscriber.On("/state").empty(); }, 30000));
    EXPECT_EQ(checks().size(), 3u);
}

} // namespace
} // namespace parklane::test
