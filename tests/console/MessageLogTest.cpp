// The message log widget: its lines, following the newest line, selecting and copying.
#include "MessageLog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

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

} // namespace
} // namespace parklane::test
