// The message log widget: its lines, following the newest line, selecting and copying.
#include "console/MessageLog.h"

#include "console/log/LineDecode.h"
#include "console/log/LogInstrument.h"
#include "protocol/ControllerFrame.h"
#include "protocol/LaneFrames.h"
#include "protocol/LogLines.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <string>
#include <vector>

namespace parklane::test {
namespace {

class MessageLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.resize(400, 200);
        log.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
    }
    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            log.appendLine(QStringLiteral("line %1").arg(i));
        }
    }
    // The middle of a line on screen, in viewport coordinates.
    QPoint LinePoint(qsizetype line) const {
        const int height = log.viewport()->height() / static_cast<int>(log.visibleLineCount());
        return {20, static_cast<int>(line - log.firstVisibleLine()) *
                            QFontMetrics(log.font()).lineSpacing() +
                        std::min(height, QFontMetrics(log.font()).lineSpacing()) / 2};
    }
    QAction* Action(const char* name) const {
        for (QAction* action : log.actions()) {
            if (action->objectName() == QLatin1String(name)) {
                return action;
            }
        }
        return nullptr;
    }

    MessageLog log;
};

TEST_F(MessageLogTest, KeepsEveryLineAsAppended) {
    log.appendLine(std::string_view(" 55 D5 44"));
    log.appendLine(QStringLiteral("接收 192.168.1.100: 55 "));
    log.appendLine(std::string_view());
    log.appendLine(std::string(3 * 1024 * 1024, 'A')); // longer than one storage block
    log.appendLine(QStringLiteral("简易系统不支持该功能"));
    ASSERT_EQ(log.lineCount(), 5);
    EXPECT_EQ(log.line(0), QStringLiteral(" 55 D5 44"));
    EXPECT_EQ(log.line(1), QStringLiteral("接收 192.168.1.100: 55 "));
    EXPECT_EQ(log.line(2), QString());
    EXPECT_EQ(log.line(3).size(), 3 * 1024 * 1024);
    EXPECT_EQ(log.line(4), QStringLiteral("简易系统不支持该功能"));
    EXPECT_EQ(log.line(5), QString());
    EXPECT_EQ(log.lines().size(), 5);

    // Many lines across storage blocks and index pages keep their order and text.
    Fill(200000);
    EXPECT_EQ(log.lineCount(), 200005);
    EXPECT_EQ(log.line(5), QStringLiteral("line 0"));
    EXPECT_EQ(log.line(65541), QStringLiteral("line 65536"));
    EXPECT_EQ(log.line(200004), QStringLiteral("line 199999"));
}

TEST_F(MessageLogTest, TheOperatorCannotChangeTheLines) {
    Fill(3);
    log.setFocus();
    QTest::keyClicks(&log, QStringLiteral("typed"));
    QTest::keyClick(&log, Qt::Key_Backspace);
    QTest::keyClick(&log, Qt::Key_Delete);
    QTest::keyClick(&log, Qt::Key_Return);
    QTest::keyClick(&log, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(&log, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(log.lines(), QStringList({"line 0", "line 1", "line 2"}));
}

TEST_F(MessageLogTest, NewLinesAppearSoonAndTheViewFollowsTheNewest) {
    Fill(1000);
    QScrollBar* vertical = log.verticalScrollBar();
    // Repaints are gathered: the view catches up within a few of its ticks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return vertical->maximum() > 0; }, 1000));
    EXPECT_EQ(vertical->value(), vertical->maximum());
    EXPECT_EQ(log.firstVisibleLine() +
                  log.viewport()->height() / QFontMetrics(log.font()).lineSpacing(),
              1000);

    // Scrolled up by the operator, the view stays where it is.
    vertical->setValue(10);
    Fill(50);
    log.flushPendingLines();
    EXPECT_EQ(vertical->value(), 10);
    // Back at the bottom, it follows again.
    vertical->setValue(vertical->maximum());
    Fill(5);
    log.flushPendingLines();
    EXPECT_EQ(vertical->value(), vertical->maximum());
    EXPECT_EQ(log.firstVisibleLine() +
                  log.viewport()->height() / QFontMetrics(log.font()).lineSpacing(),
              1055);
}

TEST_F(MessageLogTest, LongLinesScrollSidewaysInsteadOfWrapping) {
    log.appendLine(QStringLiteral("short"));
    log.flushPendingLines();
    EXPECT_EQ(log.horizontalScrollBar()->maximum(), 0);
    log.appendLine(QString(2000, QLatin1Char('F')));
    log.flushPendingLines();
    const int maximum = log.horizontalScrollBar()->maximum();
    EXPECT_GE(maximum, QFontMetrics(log.font()).horizontalAdvance(QString(2000, QLatin1Char('F'))) -
                           log.viewport()->width());
    EXPECT_EQ(log.lineCount(), 2);
    // Scrolled to the end of the long line, its last characters are painted.
    log.horizontalScrollBar()->setValue(maximum);
    const QImage shown = log.viewport()->grab().toImage();
    bool inked = false;
    for (int x = 0; x < shown.width() && !inked; ++x) {
        inked = shown.pixelColor(x, LinePoint(1).y()) != log.palette().color(QPalette::Base);
    }
    EXPECT_TRUE(inked);
}

// A right-to-left mark in a camera's IP text must not turn the hex bytes around: each line is
// drawn left to right, exactly as the same line without the mark, and keeps its text.
TEST_F(MessageLogTest, LinesAreDrawnLeftToRightWhateverTheyHold) {
    const QString plain = QStringLiteral("接收 1.2.3.4: 55 D5 44 0A");
    const QStringList marked = {
        QStringLiteral("接收 1.2.3.4\u202E: 55 D5 44 0A"), // right-to-left override
        QStringLiteral("接收 1.2.3.4\u202B: 55 D5 44 0A"), // right-to-left embedding
        QStringLiteral("接收 1.2.3.4\u2067: 55 D5 44 0A"), // right-to-left isolate
        QStringLiteral("接收 1.2.3.4\u200F: 55 D5 44 0A"), // right-to-left mark
        QStringLiteral("接收 \u202E\u202D1.2.3.4\u202C: 55 D5\u2069 44 0A"),
    };
    log.appendLine(plain);
    for (const QString& line : marked) {
        log.appendLine(line);
    }
    log.flushPendingLines();
    const int height = QFontMetrics(log.font()).lineSpacing();
    const QImage shown = log.viewport()->grab().toImage();
    const QImage reference = shown.copy(0, 0, shown.width(), height);
    for (int i = 0; i < marked.size(); ++i) {
        EXPECT_EQ(log.line(i + 1), marked[i]);
        EXPECT_TRUE(shown.copy(0, (i + 1) * height, shown.width(), height) == reference) << i;
    }
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST_F(MessageLogTest, AQuietLogShowsANewLineAtOnceAndABusyOneOnceAFrame) {
    Fill(3);
    log.flushPendingLines();
    QTest::qWait(100);
    PaintCounter counter(log.viewport());
    // Quiet for longer than a frame: the line is painted within a few turns of the event loop,
    // with no timer to wait for.
    log.appendLine(QStringLiteral("new"));
    for (int turn = 0; turn < 5 && counter.paints == 0; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_GE(counter.paints, 1);

    // Lines arriving without pause are gathered: no more than one paint a frame.
    QTest::qWait(100);
    counter.paints = 0;
    QElapsedTimer clock;
    clock.start();
    int lines = 0;
    while (clock.elapsed() < 300) {
        log.appendLine(QStringLiteral("busy %1").arg(lines++));
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();
    EXPECT_GT(lines, counter.paints);
    EXPECT_LE(counter.paints, elapsed / 8 + 2); // a frame is at least 8 ms on any screen
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return log.verticalScrollBar()->value() == log.verticalScrollBar()->maximum() &&
                   log.firstVisibleLine() + log.visibleLineCount() >= log.lineCount();
        },
        2000));
}

// New lines while the view follows are drawn by moving what is on screen up and drawing only
// the new rows: what the screen shows is what a full repaint draws.
TEST_F(MessageLogTest, TheScreenAfterNewLinesIsWhatAFullRepaintDraws) {
    QScreen* screen = log.screen();
    const auto onScreen = [&] {
        const QPoint at = log.viewport()->mapTo(&log, QPoint(0, 0));
        return screen->grabWindow(log.winId())
            .toImage()
            .copy(QRect(at, log.viewport()->size()))
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto repainted = [&] {
        return log.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    PaintCounter counter(log.viewport());
    int next = 0;
    for (const int burst : {1, 3, 1, 7, 2, 40, 1}) {
        const int paints = counter.paints;
        for (int i = 0; i < burst; ++i) {
            log.appendLine(QStringLiteral("接收 1.2.3.4: %1 D5 44").arg(next++));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > paints; }, 2000));
        // A busy machine may still owe the frame that follows the scroll bar's move; what
        // counts is what the screen settles on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen() == repainted(); }, 2000))
            << "after a burst of " << burst;
        if (burst == 2) {
            log.selectLines(next - 2, next - 1); // a selection moves up with its lines
        }
    }
}

// A long line scrolled sideways shows the same pixels as the part of it that is in view drawn
// from the left edge: only the columns in view are drawn, and drawn where they belong.
TEST_F(MessageLogTest, ScrolledSidewaysALongLineShowsTheColumnsInView) {
    QFont mono(QStringLiteral("WenQuanYi Zen Hei Mono")); // the window's font on this system
    mono.setPixelSize(14);
    mono.setStyleHint(QFont::Monospace);
    log.setFont(mono);
    MessageLog cut;
    cut.setFont(mono);
    cut.resize(log.size());
    cut.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cut));
    const QFontMetricsF metrics(mono);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('0'));
    ASSERT_EQ(metrics.horizontalAdvance(QStringLiteral("0D 5")), 4 * advance)
        << "needs a monospace font";
    // Columns whose place is a whole number of pixels, so that the scroll bar can reach it.
    int period = 1;
    while (period <= 64 && std::abs(period * advance - std::round(period * advance)) > 1e-6) {
        ++period;
    }
    ASSERT_LE(period, 64);

    std::string line = "接收 "; // five columns in seven bytes
    for (int i = 0; i < 2000; ++i) {
        line +=
            " " + QByteArray::number(i % 256, 16).toUpper().rightJustified(2, '0').toStdString();
    }
    log.appendLine(line);
    log.flushPendingLines();
    // Columns at several places: a short way in, far in, and near the end.
    for (const int place : {30, 300, 1000, 5900}) {
        const int column = place / period * period;
        const int pixels = static_cast<int>(std::round(column * advance));
        log.horizontalScrollBar()->setValue(pixels);
        ASSERT_EQ(log.horizontalScrollBar()->value(), pixels);
        cut.appendLine(line.substr(static_cast<std::size_t>(column + 2)));
        cut.flushPendingLines();
        const int height = QFontMetrics(mono).lineSpacing();
        // Left of the text's margin, the scrolled line shows a sliver of the column before.
        const QImage scrolled = log.viewport()->grab().toImage().copy(4, 0, 300, height);
        const QImage reference = cut.viewport()->grab().toImage().copy(
            4, static_cast<int>(cut.lineCount() - 1) * height, 300, height);
        EXPECT_TRUE(scrolled == reference) << column;
    }
}

TEST_F(MessageLogTest, SelectWithMouseAndShiftClickThenCopy) {
    Fill(6);
    log.flushPendingLines();
    QTest::mouseClick(log.viewport(), Qt::LeftButton, {}, LinePoint(1));
    QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::ShiftModifier, LinePoint(3));
    EXPECT_EQ(log.selectionFirst(), 1);
    EXPECT_EQ(log.selectionLast(), 3);
    log.setFocus();
    QTest::keyClick(&log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("line 1\nline 2\nline 3"));

    // Shift+Up shrinks the selection from its moving end.
    QTest::keyClick(&log, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(log.selectedText(), QStringLiteral("line 1\nline 2"));

    // Dragging selects the lines passed over.
    QTest::mousePress(log.viewport(), Qt::LeftButton, {}, LinePoint(4));
    QMouseEvent move(QEvent::MouseMove, LinePoint(5), log.viewport()->mapToGlobal(LinePoint(5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(log.viewport(), &move);
    QTest::mouseRelease(log.viewport(), Qt::LeftButton, {}, LinePoint(5));
    EXPECT_EQ(log.selectedText(), QStringLiteral("line 4\nline 5"));

    // A selected line is painted in the highlight colour.
    const QImage shown = log.viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(log.viewport()->width() - 2, LinePoint(4).y()),
              log.palette().color(QPalette::Highlight));
    EXPECT_NE(shown.pixelColor(log.viewport()->width() - 2, LinePoint(2).y()),
              log.palette().color(QPalette::Highlight));
}

TEST_F(MessageLogTest, SelectAllAndTheContextMenuActions) {
    QAction* copy = Action("actionCopy");
    QAction* selectAll = Action("actionSelectAll");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(selectAll, nullptr);
    EXPECT_EQ(log.contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_FALSE(copy->isEnabled());

    log.appendLine(QStringLiteral("发送 1.2.3.4: 55"));
    log.appendLine(QStringLiteral("接收 1.2.3.4: 55 "));
    log.setFocus();
    QTest::keyClick(&log, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(log.selectedText(), QStringLiteral("发送 1.2.3.4: 55\n接收 1.2.3.4: 55 "));
    EXPECT_TRUE(copy->isEnabled());

    QGuiApplication::clipboard()->clear();
    log.clearSelection();
    selectAll->trigger();
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("发送 1.2.3.4: 55\n接收 1.2.3.4: 55 "));
}

// The copied text is the lines joined by line breaks, byte for byte, whatever they hold and
// wherever they are kept; a large copy shows a busy cursor while it runs.
TEST_F(MessageLogTest, CopyGivesTheLinesExactlyAndABigCopyShowsItIsBusy) {
    const std::vector<std::string> lines = {
        "\xEF\xBB\xBF 55 D5", // begins with a byte order mark
        "bad \xFF\xC3 bytes",
        "",
        "接收 1.2.3.4: 55 ",
        std::string((17 << 20) + 3, '7'), // a line larger than a storage chunk
        "\xF0\x9F\x9A\x97 last"};
    for (const std::string& line : lines) {
        log.appendLine(line);
    }
    // What the log has always copied: the lines' bytes joined, converted as one text.
    std::string joined;
    for (const std::string& line : lines) {
        joined += (joined.empty() ? "" : "\n") + line;
    }
    const QString expected = QString::fromStdString(joined);

    bool busyWhileCopying = false;
    const auto watch =
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                         [&] { busyWhileCopying = QGuiApplication::overrideCursor(); });
    log.selectAll();
    log.copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == expected);
    EXPECT_TRUE(busyWhileCopying);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Ranges that start, end or lie inside the run of lines.
    log.selectLines(1, 3);
    EXPECT_EQ(log.selectedText(), QString::fromStdString(lines[1] + "\n\n" + lines[3]));
    log.selectLines(5, 5);
    log.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("🚗 last"));
    EXPECT_FALSE(busyWhileCopying);
    QObject::disconnect(watch);
}

// A line kept as its bytes shows, copies and scrolls exactly as the same text appended as text.
TEST_F(MessageLogTest, LinesKeptAsBytesLookAndCopyAsTheirTexts) {
    const Bytes frame = {0x55, 0xD5, 0x44, 0x00, 0x00, 0x00, 0x01, 0x00,
                         0x05, 0x87, 0xBB, 0xA2, 0x00, 0x64, 0x7E, 0xA6};
    const Bytes wide(60, 0xAB);
    const std::vector<LogEntry> entries = {
        HexEntry(frame),
        CardReadSendEntry("192.168.1.100", frame),
        ReceiveEntry("摄像机 1", frame),
        TextEntry(SimpleSystemNotice),
        EntryOfLine(" 55 d5", frame),
        ReceiveEntry("192.168.1.100", wide),
    };
    MessageLog asText;
    asText.resize(log.size());
    asText.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&asText));
    for (const LogEntry& entry : entries) {
        log.appendLine(entry, {});
        asText.appendLine(LineText(entry));
    }
    log.flushPendingLines();
    asText.flushPendingLines();
    EXPECT_EQ(log.lines(), asText.lines());
    EXPECT_EQ(log.horizontalScrollBar()->maximum(), asText.horizontalScrollBar()->maximum());
    log.selectLines(1, 4);
    asText.selectLines(1, 4);
    EXPECT_EQ(log.selectedText(), asText.selectedText());
    const auto pixels = [](MessageLog& shown) { return shown.viewport()->grab().toImage(); };
    EXPECT_EQ(pixels(log), pixels(asText));
    log.horizontalScrollBar()->setValue(log.horizontalScrollBar()->maximum());
    asText.horizontalScrollBar()->setValue(asText.horizontalScrollBar()->maximum());
    EXPECT_EQ(pixels(log), pixels(asText));
}

// The instrument's entry points that take bytes alone keep the same lines, pairing and finds as
// the one that takes each line's text with its bytes; a text that does not show its bytes stays
// as given while its bytes are decoded.
TEST(LogInstrumentEntries, BytesAloneKeepWhatTextAndBytesKeep) {
    const std::string ip = "192.168.1.100";
    const Bytes request = BuildCardReadControllerFrame(1, 100);
    const Bytes reply = BuildControllerFrame(
        1, CmdCardRead, Bytes{0x22, 0x04, 0x1C, 0x5E, 0xAB, 0x00, 0x64, 0x05, 1, 2, 3, 0, 0, 0});
    const Bytes gate = BuildGateOpenControllerFrame(1, 5);
    MessageLog byText;
    MessageLog byBytes;
    LogInstrument text(&byText, nullptr, {});
    LogInstrument bytes(&byBytes, nullptr, {});
    text.Append(CardReadSendLine(ip, request), LineDirection::Sent, ip, request);
    bytes.AppendCardRead(ip, request, ip);
    text.Append(ReceiveLine(ip, reply), LineDirection::Received, ip, reply);
    bytes.AppendReceived(ip, reply, ip);
    text.Append(HexLogLine(gate), LineDirection::Sent, ip, gate);
    bytes.AppendSent(gate, ip);
    text.Append(SimpleSystemNotice, LineDirection::Notice, ip);
    bytes.AppendNotice(SimpleSystemNotice, ip);
    text.Append("发送失败", LineDirection::Sent, ip, gate);
    bytes.Append("发送失败", LineDirection::Sent, ip, gate);

    const QStringList expected = {
        QString::fromStdString(CardReadSendLine(ip, request)),
        QString::fromStdString(ReceiveLine(ip, reply)),
        QString::fromStdString(HexLogLine(gate)),
        QString::fromUtf8(SimpleSystemNotice.data(), SimpleSystemNotice.size()),
        QStringLiteral("发送失败"),
    };
    EXPECT_EQ(byText.lines(), expected);
    EXPECT_EQ(byBytes.lines(), expected);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text.timeline()[i].direction(), bytes.timeline()[i].direction());
        EXPECT_EQ(text.timeline()[i].pairedBack, bytes.timeline()[i].pairedBack);
    }
    EXPECT_EQ(bytes.timeline().RequestOf(1), 0u);
    EXPECT_TRUE(
        bytes.Summary(1).startsWith(QStringLiteral("卡号应答 (来自地址 1): 卡号 AB5E1C0422")));
    EXPECT_TRUE(bytes.Summary(4).startsWith(
        QString::fromStdString(DecodeSummary(gate, LineDirection::Sent, TextLanguage::Chinese))));
    for (const char* typed : {"87 BB", "A2", "接收 192", "简易", "01 00"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(text.Find(QString::fromUtf8(typed)), bytes.Find(QString::fromUtf8(typed)));
    }
    EXPECT_EQ(bytes.Find(QStringLiteral("A2")), 2);
}

TEST_F(MessageLogTest, KeysScrollAnEmptyOrUnselectedLog) {
    log.setFocus();
    QTest::keyClick(&log, Qt::Key_Down);
    QTest::keyClick(&log, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(log.hasSelection());
    Fill(500);
    log.flushPendingLines();
    QTest::keyClick(&log, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(log.firstVisibleLine(), 0);
    QTest::keyClick(&log, Qt::Key_PageDown);
    EXPECT_GT(log.firstVisibleLine(), 0);
    EXPECT_FALSE(log.hasSelection());
}

// The store's lines joined by line breaks, gathered from its runs.
std::string Joined(const MessageLogStore& store, std::size_t first, std::size_t last) {
    std::string joined;
    store.forEachRun(first, last, [&](std::string_view run) { joined.append(run); });
    return joined;
}

TEST(MessageLogStoreTest, LinesRecordsAndRunsAcrossChunks) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    MessageLogStore store(folder.path().toStdString());
    // A line bigger than a text chunk gets one of its own, between two ordinary chunks; more
    // lines than one index chunk holds follow.
    const std::vector<std::string> head = {
        " 55 D5 44", "", "接收 1.2.3.4: 0A\nline", "x\ny", std::string((16 << 20) + 5, 'B'),
        "after"};
    for (std::size_t i = 0; i < head.size(); ++i) {
        const std::byte record[] = {std::byte(i), std::byte(0xAB)};
        store.append(head[i], record);
    }
    constexpr std::size_t More = 300000;
    for (std::size_t i = 0; i < More; ++i) {
        store.append("line " + std::to_string(i));
    }
    ASSERT_EQ(store.size(), head.size() + More);
    EXPECT_TRUE(store.fileBacked());
    std::string expected;
    for (std::size_t i = 0; i < head.size(); ++i) {
        EXPECT_EQ(store.text(i), head[i]) << i;
        EXPECT_EQ(store.record(i)[0], std::byte(i));
        EXPECT_EQ(store.record(i)[1], std::byte(0xAB));
        EXPECT_EQ(store.record(i)[2], std::byte(0));
        expected += (i == 0 ? "" : "\n") + head[i];
    }
    EXPECT_EQ(store.text(store.size() - 1), "line 299999");
    EXPECT_EQ(store.record(store.size() - 1)[0], std::byte(0));

    // Runs joined give exactly the lines joined by line breaks, whatever range is asked for.
    EXPECT_EQ(Joined(store, 0, head.size() - 1), expected);
    EXPECT_EQ(store.joinedBytes(0, head.size() - 1), expected.size());
    EXPECT_EQ(Joined(store, 1, 1), "");
    EXPECT_EQ(Joined(store, 2, 3), "接收 1.2.3.4: 0A\nline\nx\ny");
    EXPECT_EQ(Joined(store, 5, 7), "after\nline 0\nline 1");
    EXPECT_EQ(Joined(store, 3, 1), "");
    EXPECT_EQ(Joined(store, 0, store.size()), "");
    const std::string tail = Joined(store, 6, store.size() - 1);
    EXPECT_EQ(tail.size(), store.joinedBytes(6, store.size() - 1));
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), static_cast<long>(More - 1));
    EXPECT_TRUE(tail.ends_with("\nline 299999"));

    // Records can be changed after the line was appended; forEachLine sees lines and records.
    store.record(262145)[3] = std::byte(7);
    std::size_t seen = 0;
    store.forEachLine(
        262140, 262149,
        [&](std::size_t index, std::string_view text, MessageLogStore::ConstRecord record) {
            EXPECT_EQ(text, "line " + std::to_string(index - head.size()));
            EXPECT_EQ(record[3], std::byte(index == 262145 ? 7 : 0));
            ++seen;
        });
    EXPECT_EQ(seen, 10u);

    // The files were unlinked from the start: nothing is left in the folder.
    EXPECT_TRUE(
        QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// Lines kept as their bytes give back their bytes, and texts exactly as the lines were given,
// also where a text is made in pieces for a long run of lines.
TEST(MessageLogStoreTest, LinesKeptAsBytesGiveBackTheirBytesAndTheirTexts) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    MessageLogStore store(folder.path().toStdString());
    const Bytes frame = {0x55, 0xD5, 0x44, 0x00, 0x00, 0x00, 0x01, 0x00,
                         0x05, 0x87, 0xBB, 0xA2, 0x00, 0x64, 0x7E, 0xA6};
    const std::vector<std::pair<std::string, Bytes>> given = {
        {HexLogLine(frame), frame},
        {CardReadSendLine("192.168.1.100", frame), frame},
        {ReceiveLine("192.168.1.100", frame), frame},
        {ReceiveLine("/dev/ttyUSB0", Bytes{0x01}), Bytes{0x01}},
        {std::string(SimpleSystemNotice), {}},
        {"发送失败", frame},
        {"", {}},
    };
    std::string expected;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const std::byte record[] = {std::byte(i + 1)};
        store.append(EntryOfLine(given[i].first, given[i].second), record);
        expected += (i == 0 ? "" : "\n") + given[i].first;
    }
    for (std::size_t i = 0; i < given.size(); ++i) {
        SCOPED_TRACE(given[i].first);
        EXPECT_EQ(store.text(i), given[i].first);
        const LogEntry kept = store.entry(i);
        EXPECT_EQ(Bytes(kept.bytes.begin(), kept.bytes.end()), given[i].second);
        EXPECT_EQ(store.record(i)[0], std::byte(i + 1));
    }
    EXPECT_EQ(store.entry(2).label, "192.168.1.100");
    EXPECT_EQ(Joined(store, 0, given.size() - 1), expected);
    EXPECT_EQ(store.joinedBytes(0, given.size() - 1), expected.size());

    // Enough lines for the texts to be made in several pieces.
    std::string many;
    for (std::size_t i = 0; i < 100000; ++i) {
        const Bytes block = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
        store.append(ReceiveEntry(i % 2 ? "a" : "b", block));
        many += "\n" + ReceiveLine(i % 2 ? "a" : "b", block);
    }
    EXPECT_EQ(Joined(store, given.size() - 1, store.size() - 1), many);

    // Past the IP texts the store can name, a line keeps its own text.
    store.clear();
    for (std::size_t i = 0; i <= 65536; ++i) {
        store.append(CardReadSendEntry(std::to_string(i), frame));
    }
    EXPECT_EQ(store.text(65535), CardReadSendLine("65535", frame));
    EXPECT_EQ(store.text(65536), CardReadSendLine("65536", frame));
    EXPECT_EQ(store.entry(65536).bytes.size(), frame.size());
}

// A folder that cannot hold the files, or a file that cannot grow, costs memory, never a line.
TEST(MessageLogStoreTest, KeepsEveryLineWhenNoFileTakesThem) {
    MessageLogStore nowhere("/nonexistent/parklane-log");
    nowhere.append("发送 a");
    nowhere.append("b");
    EXPECT_FALSE(nowhere.fileBacked());
    EXPECT_EQ(Joined(nowhere, 0, 1), "发送 a\nb");

    // Files may grow to 20 MB only: the third text chunk cannot be reserved.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    MessageLogStore store(folder.path().toStdString());
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 20 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 20; ++i) {
        store.append(std::string(1 << 20, static_cast<char>('a' + i)));
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(store.fileBacked());
    ASSERT_EQ(store.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(store.text(i), std::string(1 << 20, static_cast<char>('a' + i))) << i;
    }
}

} // namespace
} // namespace parklane::test
