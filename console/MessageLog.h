// The message log: an append-only list of lines that stays fast with millions of them.
#pragma once

#include "console/MessageLogStore.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

class QAction;

namespace parklane {

// Keeps every line in a store backed by temporary files (MessageLogStore), so that memory stays
// bounded however long the log gets, and paints only the lines and columns that are visible, each
// line drawn left to right whatever characters it holds. A line that arrives while the log is
// quiet is put on screen at once; while lines arrive faster than the screen refreshes, repaints
// are gathered to one a frame, so a chatty serial line cannot freeze the window. The operator can
// scroll, select whole lines (mouse, shift-click, arrow keys, select all) and copy them, but can
// never change or remove a line.
class MessageLog : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit MessageLog(QWidget* parent = nullptr);
    ~MessageLog() override;

    // Adds one line at the end. A line break inside the text stays part of that one line (it is
    // shown as a blank), so the number of lines is the number of appends.
    void appendLine(std::string_view utf8);
    void appendLine(const QString& text);
    // The same, with the line's record (up to MessageLogStore::RecordBytes bytes) kept beside it.
    void appendLine(std::string_view utf8, std::span<const std::byte> record);
    // A line kept as its entry says (its bytes and the IP text before them, or its text), with
    // its record; its text is made when it is shown.
    void appendLine(const LogEntry& entry, std::span<const std::byte> record);

    qsizetype lineCount() const { return static_cast<qsizetype>(store_.size()); }
    QString line(qsizetype index) const;
    QStringList lines() const;
    // Every line with its record, for reading many lines fast or updating records.
    const MessageLogStore& store() const { return store_; }
    MessageLogStore& store() { return store_; }

    // Selected lines, inclusive, in line order; an empty selection has first > last.
    qsizetype selectionFirst() const;
    qsizetype selectionLast() const;
    bool hasSelection() const { return anchor_ >= 0; }
    void selectLines(qsizetype anchor, qsizetype current);
    void clearSelection();
    // The selected lines joined by line breaks (empty when nothing is selected).
    QString selectedText() const;

    // The first line shown at the top of the view.
    qsizetype firstVisibleLine() const;
    // Lines that fit in the view, counting a partly visible last one.
    qsizetype visibleLineCount() const;
    // Shows the lines appended so far right away instead of on the next frame.
    void flushPendingLines();

    // The line under a y position of the viewport; -1 when the log is empty.
    qsizetype lineAt(int y) const { return LineAt(y); }
    int lineHeight() const { return lineHeight_; }
    // Scrolls as little as needed to show the line.
    void scrollToLine(qsizetype line) { EnsureVisible(line); }
    // A strip left of the lines, such as a time gutter: the log keeps its width free beside
    // the viewport, places it there and repaints it with the lines. Width 0 hides it.
    void setGutter(QWidget* gutter, int width);
    int gutterWidth() const { return gutterWidth_; }
    // Byte offset and length of each part of a line to be marked (the matches of a search);
    // asked for each line as it is painted.
    using Highlighter =
        std::function<std::vector<std::pair<std::size_t, std::size_t>>(std::string_view)>;
    void setHighlighter(Highlighter highlighter);
    // Removes every line.
    void clear();

public slots:
    void selectAll();
    void copy();

signals:
    // The selected lines changed.
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text of a line on screen, made once and kept while it is there. The view stays valid
    // until the next line's text is asked for.
    std::string_view Text(qsizetype index);
    // Counts the width of a new line and has it shown.
    void LineAppended(std::size_t widthUnits);
    void UpdateScrollBars();
    void SyncScrollBars();
    void ShowNewLines();
    int FullLines() const;
    void UpdateMetrics();
    qsizetype LineAt(int y) const;
    void MoveCurrent(qsizetype line, bool extend);
    void EnsureVisible(qsizetype line);
    void PlaceGutter();

    // A line's text shaped for drawing, around the columns that were in view when it was
    // shaped: glyphs of each font with their positions, starting at the line's width unit
    // fromUnit. A line that is short enough is shaped whole.
    struct ShapedLine {
        struct Run {
            QRawFont font;
            QList<quint32> glyphs;
            QList<QPointF> positions;
        };
        QList<Run> runs;
        std::size_t fromUnit = 0;
        std::size_t toUnit = 0;
        bool whole = false;
        qreal baseline = 0;
    };
    const ShapedLine& Shaped(qsizetype index, std::size_t leftUnit, std::size_t rightUnit);
    bool SimpleGlyphs(const QString& shown, ShapedLine& line);
    void DrawLine(QPainter& painter, qsizetype index, int top);

    MessageLogStore store_;
    // Widest line in width units: one per narrow character, two per wide one.
    std::size_t widestUnits_ = 0;

    qsizetype anchor_ = -1;
    qsizetype current_ = -1;

    int lineHeight_ = 1;
    qreal unitWidth_ = 1;
    int ascent_ = 0;
    // Lines are immutable: once shaped, a line is drawn from this cache until the font changes.
    QCache<qsizetype, ShapedLine> shaped_{512};
    // The texts of the lines on screen and of those just scrolled past.
    QCache<qsizetype, std::string> texts_{512};
    QRawFont rawFont_;
    // The screen's frame interval: lines arriving faster than this are shown once a frame.
    int frameMs_ = 16;
    QElapsedTimer sinceFlush_;
    QTimer repaintTimer_;
    // Whether the view shows the newest lines; the scroll bars catch up on their own timer.
    bool following_ = true;
    // The first line in view while following: set when a repaint is asked for, so that lines
    // appended meanwhile do not move what is being drawn.
    qsizetype followFirst_ = 0;
    // What the screen shows once the repaints asked for are done: lines [shownFirst_, shownEnd_)
    // at the sideways offset shownOffset_; shownEnd_ < 0 while unknown.
    qsizetype shownFirst_ = 0;
    qsizetype shownEnd_ = -1;
    int shownOffset_ = 0;
    QElapsedTimer sinceScrollBars_;
    QTimer scrollBarTimer_;
    QAction* copyAction_ = nullptr;
    QWidget* gutter_ = nullptr;
    int gutterWidth_ = 0;
    Highlighter highlighter_;
};

} // namespace parklane
