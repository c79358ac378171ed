// The message log: an append-only list of lines that stays fast with millions of them.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class QAction;

namespace parklane {

// Keeps every line in large shared blocks of UTF-8 text with a small index entry per line, and
// paints only the lines that are visible. Appending never touches the screen: repaints are
// gathered on a short timer, so a chatty serial line cannot freeze the window. The operator can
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

    qsizetype lineCount() const { return static_cast<qsizetype>(count_); }
    QString line(qsizetype index) const;
    QStringList lines() const;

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
    // Shows the lines appended so far right away instead of on the next repaint tick.
    void flushPendingLines();

    // How long appended lines may wait before they are put on screen.
    static constexpr int RepaintDelayMs = 15;

public slots:
    void selectAll();
    void copy();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct LineRef {
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };
    // Index entries are kept in fixed pages so that a growing log never moves them.
    static constexpr std::size_t PageBits = 16;
    static constexpr std::size_t PageSize = std::size_t{1} << PageBits;
    static constexpr std::size_t BlockSize = std::size_t{1} << 20;

    const LineRef& Ref(std::size_t index) const;
    std::string_view Text(std::size_t index) const;
    char* Reserve(std::size_t size, LineRef& ref);
    void UpdateScrollBars();
    void UpdateMetrics();
    qsizetype LineAt(int y) const;
    void MoveCurrent(qsizetype line, bool extend);
    void EnsureVisible(qsizetype line);

    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    std::vector<Block> blocks_;
    std::vector<std::unique_ptr<LineRef[]>> pages_;
    std::size_t count_ = 0;
    // Widest line in width units: one per narrow character, two per wide one.
    std::size_t widestUnits_ = 0;

    qsizetype anchor_ = -1;
    qsizetype current_ = -1;

    int lineHeight_ = 1;
    int unitWidth_ = 1;
    int ascent_ = 0;
    QTimer repaintTimer_;
    QAction* copyAction_ = nullptr;
};

} // namespace parklane
