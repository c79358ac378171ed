// The lane's timeline: plates, the link's state, picture files that could not be written and the
// operator's actions listed in the "事件" view with their times, and kept among the log's lines in
// the recording and the saved CSV; and the command column of sent frames.
#include "ConsoleFixture.h"

#include "console/LaneTimeline.h"
#include "console/log/LogInstrument.h"

#include <QAction>
#include <QTreeWidget>

#include <cerrno>

namespace parklane::test {
namespace {

class TimelineTest : public ConsoleTest {
protected:
    LogInstrument* Instrument() const { return Find<LogInstrument>("logInstrument"); }
    // "kind|event" for each row of the view.
    QStringList Rows() const {
        const auto* view = Find<QTreeWidget>("lstEvents");
        QStringList rows;
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = view->topLevelItem(i);
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"))
                            .match(item->text(0))
                            .hasMatch())
                << item->text(0).toStdString();
            rows << item->text(1) + QLatin1Char('|') + item->text(2);
        }
        return rows;
    }
};

TEST_F(TimelineTest, ActionsPlatesAndPictureFailuresAreListedAndKeptAmongTheLines) {
    const QString recorded = QDir(pictures.path()).filePath(QStringLiteral("lane.pcapng"));
    ASSERT_EQ(Instrument()->StartRecording(recorded), QString());
    Click("BitBtn1");
    Click("BitBtn3"); // a frame: a line of the log, no event
    Click("BitBtn2");
    camera.captureBytes = Jpeg(Qt::green);
    Click("BitBtn7");
    // A plate whose pictures cannot be written.
    writePicture = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    PlateEvent plate;
    plate.number = QStringLiteral("京A12345");
    plate.closeUp = Jpeg(Qt::blue);
    camera.emitPlate(plate);
    Deliver();
    // The simple car park's gate is opened by the camera: no frame, but an event.
    ChooseSystem(0);
    Click("BitBtn3");

    const QStringList rows = Rows();
    const QString snapshot = PicturePath("XJ.jpg");
    const QStringList expected = {"操作|手动补拍", "操作|手动抓图: " + snapshot, "车牌|京A12345",
                                  "操作|开闸 (简易停车场, 由摄像机开闸)"};
    // In this order, with the link's and the picture's events among them.
    qsizetype at = -1;
    for (const QString& row : expected) {
        const qsizetype found = rows.indexOf(row, at + 1);
        EXPECT_GT(found, at) << row.toStdString() << " in " << rows.join("; ").toStdString();
        at = std::max(at, found);
    }
    const auto picture = std::find_if(rows.begin(), rows.end(), [](const QString& row) {
        return row.startsWith(u"图片|") && row.contains(u"ParkPlateIn.JPG");
    });
    EXPECT_NE(picture, rows.end()) << rows.join("; ").toStdString();
    // The log of frames is as it was: the gate frame only.
    EXPECT_EQ(LogLines().size(), 1);

    // The CSV puts each event between the lines it came between; saving is an event itself.
    const QString csvPath = QDir(pictures.path()).filePath(QStringLiteral("lane.csv"));
    ASSERT_EQ(Instrument()->SaveTo(csvPath, SaveFormat::Csv, false), QString());
    const QStringList csv = QString::fromUtf8(ReadFile(csvPath)).split(QStringLiteral("\r\n"));
    QStringList directions;
    for (const QString& row : csv.mid(1)) {
        if (!row.isEmpty()) {
            directions << row.section(QLatin1Char(','), 2, 2);
        }
    }
    const auto sent = directions.indexOf(QStringLiteral("sent"));
    ASSERT_GE(sent, 0);
    EXPECT_EQ(directions.count(QStringLiteral("sent")), 1);
    EXPECT_EQ(directions.count(QStringLiteral("event")), rows.size());
    // The recognition was asked for after the gate frame went out.
    const auto recognition =
        csv.indexOf(QRegularExpression(QStringLiteral(".*,event,.*,手动补拍,操作,")));
    EXPECT_GT(recognition, sent + 1) << csv.join("\n").toStdString();
    EXPECT_TRUE(Rows().last().startsWith(u"操作|保存记录: 1 行到 ")) << Rows().last().toStdString();

    // The recording holds them too, as it goes.
    const QByteArray capture = ReadFile(recorded);
    EXPECT_TRUE(capture.contains("event on 192.168.1.100: 车牌: 京A12345"));
    EXPECT_TRUE(capture.contains("event on 192.168.1.100: 操作: 手动补拍"));

    // Clearing the log clears its events.
    Instrument()->ClearLog();
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(TimelineTest, SentFramesShowTheirCommandInAColumnThatCanBeHidden) {
    Click("BitBtn3");
    Click("BitBtn8");
    camera.emitSerial(QStringLiteral("192.168.1.100"), QByteArray::fromHex("01"));
    Deliver();
    LogInstrument* instrument = Instrument();
    EXPECT_EQ(instrument->GutterCommand(0), QStringLiteral("开闸"));
    EXPECT_EQ(instrument->GutterCommand(1), QStringLiteral("读卡"));
    EXPECT_EQ(instrument->GutterCommand(2), QString()); // received: no command of ours
    const int shown = Log()->gutterWidth();
    auto* action = Log()->findChild<QAction*>(QStringLiteral("actionShowCommands"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isChecked());
    action->trigger();
    EXPECT_FALSE(instrument->commandsShown());
    EXPECT_LT(Log()->gutterWidth(), shown);
    action->trigger();
    EXPECT_EQ(Log()->gutterWidth(), shown);
}

TEST(LaneTimeline, LinkChangesThatAreNotedAndThoseThatAreNot) {
    LinkStatus before;
    before.link = QStringLiteral("TCP 127.0.0.1:4001");
    before.state = LinkState::Open;
    struct Case {
        const char* what;
        LinkStatus now;
        QString text; // empty: not noted
    };
    LinkStatus counted = before;
    counted.received = 100;
    LinkStatus lost = before;
    lost.state = LinkState::Lost;
    lost.reason = QStringLiteral("摄像机插件宿主退出码 3");
    LinkStatus retry = lost;
    retry.state = LinkState::Reconnecting;
    retry.attempt = 2;
    LinkStatus stalled = before;
    stalled.stalled = true;
    const Case cases[] = {
        {"byte counts only", counted, {}},
        {"lost, with why", lost, "TCP 127.0.0.1:4001 连接中断: 摄像机插件宿主退出码 3"},
        {"a reconnect", retry, "TCP 127.0.0.1:4001 重连 (第 2 次): 摄像机插件宿主退出码 3"},
        {"stalled", stalled, "TCP 127.0.0.1:4001 已连接, 发送受阻"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaneTimeline::LinkChangeText(before, c.now), c.text) << c.what;
    }
    LinkStatus closed = before;
    closed.state = LinkState::Closed;
    EXPECT_EQ(LaneTimeline::LinkChangeText(closed, before), "TCP 127.0.0.1:4001 已连接");
}

} // namespace
} // namespace parklane::test
