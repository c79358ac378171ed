// The message log's line store, its painting and its line selection.
#include "console/MessageLog.h"

#include "protocol/LogLines.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace parklane {

namespace {
constexpr int TextMargin = 3;
// Width units shaped beyond each side of the view, so that scrolling sideways a little reuses
// the shaped text.
constexpr std::size_t ShapePadUnits = 24;
// Copying more than this many bytes takes long enough (about 200 ms) to show a busy cursor.
// While lines keep coming, the scroll bars are set at most this often.
constexpr qint64 ScrollBarCatchUpMs = 200;
constexpr std::uint64_t BusyCopyBytes = std::uint64_t{16} << 20;

// Width units of UTF-8 text: one for each ASCII character, two for any other character (the
// log's characters beyond ASCII are Chinese, drawn at double width).
std::size_t WidthUnits(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            ++units;
        } else if ((byte & 0xC0) != 0x80) {
            units += 2;
        }
    }
    return units;
}

// The byte offset of the first character at or after the given width unit.
std::size_t OffsetOfUnit(std::string_view utf8, std::size_t unit, std::size_t& unitsBefore) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size() && units < unit) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        units += byte < 0x80 ? 1 : 2;
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) {
            ++i;
        }
    }
    unitsBefore = units;
    return i;
}
// The text that shows a line: every character in the order it was received, left to right. The
// line starts with a left-to-right override, and the characters that would reorder the text
// (bidirectional embeddings, overrides, isolates and marks, which a camera's IP text could
// carry) are left out, so that a right-to-left character can never turn the hex bytes around.
// Control characters and separators show as blanks.
QString LeftToRight(std::string_view utf8) {
    QString shown = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    qsizetype kept = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown.at(i).unicode();
        if (c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069)) {
            continue;
        }
        // Paragraph and line separators would also end the override.
        const bool blank = c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029;
        shown[kept++] = blank ? QChar(u' ') : QChar(c);
    }
    shown.truncate(kept);
    shown.prepend(QChar(0x202D));
    return shown;
}
} // namespace

MessageLog::MessageLog(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    repaintTimer_.setSingleShot(true);
    repaintTimer_.setTimerType(Qt::PreciseTimer);
    sinceFlush_.start();
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        // A screen that reports fewer than 60 frames a second is still given 60: a line that
        // comes after a quiet moment must not wait for a long frame.
        frameMs_ = std::clamp(qRound(1000.0 / std::max(1.0, screen->refreshRate())), 4, 16);
    }
    connect(&repaintTimer_, &QTimer::timeout, this, &MessageLog::ShowNewLines);
    scrollBarTimer_.setSingleShot(true);
    connect(&scrollBarTimer_, &QTimer::timeout, this, &MessageLog::SyncScrollBars);
    sinceScrollBars_.start();
    // The view follows the newest line for as long as the operator leaves it at the bottom.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { following_ = value >= verticalScrollBar()->maximum(); });
    verticalScrollBar()->installEventFilter(this);
    horizontalScrollBar()->installEventFilter(this);

    copyAction_ = new QAction(tr("复制(&C)"), this);
    copyAction_->setObjectName(QStringLiteral("actionCopy"));
    copyAction_->setShortcut(QKeySequence::Copy);
    copyAction_->setShortcutContext(Qt::WidgetShortcut);
    copyAction_->setEnabled(false);
    connect(copyAction_, &QAction::triggered, this, &MessageLog::copy);
    auto* selectAllAction = new QAction(tr("全选(&A)"), this);
    selectAllAction->setObjectName(QStringLiteral("actionSelectAll"));
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setShortcutContext(Qt::WidgetShortcut);
    connect(selectAllAction, &QAction::triggered, this, &MessageLog::selectAll);
    addAction(copyAction_);
    addAction(selectAllAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    UpdateMetrics();
    UpdateScrollBars();
}

MessageLog::~MessageLog() = default;

void MessageLog::appendLine(std::string_view utf8) {
    appendLine(utf8, {});
}

void MessageLog::appendLine(std::string_view utf8, std::span<const std::byte> record) {
    store_.append(utf8, record);
    LineAppended(WidthUnits(utf8));
}

void MessageLog::appendLine(const LogEntry& entry, std::span<const std::byte> record) {
    store_.append(entry, record);
    // Every character of a line's hex is narrow.
    std::size_t units = 0;
    switch (entry.form) {
    case LineForm::Text:
    case LineForm::TextAndBytes:
        units = WidthUnits(entry.text);
        break;
    case LineForm::Hex:
    case LineForm::CardReadSend:
    case LineForm::Receive:
        units = WidthUnits(entry.label) + LineTextSize(entry) - entry.label.size();
        if (entry.form != LineForm::Hex) {
            // The two Chinese words take two units each but three bytes.
            const std::string_view prefix =
                entry.form == LineForm::Receive ? ReceiveLinePrefix : SendLinePrefix;
            units = units - prefix.size() + WidthUnits(prefix);
        }
        break;
    }
    LineAppended(units);
}

std::string_view MessageLog::Text(qsizetype index) {
    if (const std::string* cached = texts_.object(index); cached != nullptr) {
        return *cached;
    }
    auto* text = new std::string(store_.text(static_cast<std::size_t>(index)));
    texts_.insert(index, text);
    return *text;
}

void MessageLog::LineAppended(std::size_t widthUnits) {
    widestUnits_ = std::max(widestUnits_, widthUnits);
    if (!repaintTimer_.isActive()) {
        // After a quiet frame the line goes on screen at the next turn of the event loop;
        // otherwise at the end of the frame, with whatever else arrives until then.
        const qint64 waited = sinceFlush_.elapsed();
        repaintTimer_.start(waited >= frameMs_ ? 0 : static_cast<int>(frameMs_ - waited));
    }
}

void MessageLog::appendLine(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    appendLine(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString MessageLog::line(qsizetype index) const {
    if (index < 0 || index >= lineCount()) {
        return {};
    }
    const std::string text = store_.text(static_cast<std::size_t>(index));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList MessageLog::lines() const {
    QStringList all;
    all.reserve(lineCount());
    for (qsizetype i = 0; i < lineCount(); ++i) {
        all.append(line(i));
    }
    return all;
}

qsizetype MessageLog::selectionFirst() const {
    return anchor_ < 0 ? 0 : std::min(anchor_, current_);
}

qsizetype MessageLog::selectionLast() const {
    return anchor_ < 0 ? -1 : std::max(anchor_, current_);
}

void MessageLog::selectLines(qsizetype anchor, qsizetype current) {
    if (lineCount() == 0) {
        clearSelection();
        return;
    }
    anchor_ = std::clamp<qsizetype>(anchor, 0, lineCount() - 1);
    current_ = std::clamp<qsizetype>(current, 0, lineCount() - 1);
    copyAction_->setEnabled(true);
    viewport()->update();
    emit selectionChanged();
}

void MessageLog::clearSelection() {
    anchor_ = current_ = -1;
    copyAction_->setEnabled(false);
    viewport()->update();
    emit selectionChanged();
}

void MessageLog::clear() {
    store_.clear();
    // Shapes and texts are kept by line number: the numbers now name other lines.
    shaped_.clear();
    texts_.clear();
    widestUnits_ = 0;
    clearSelection();
    flushPendingLines();
}

void MessageLog::setGutter(QWidget* gutter, int width) {
    gutter_ = gutter;
    gutterWidth_ = gutter != nullptr ? std::max(0, width) : 0;
    setViewportMargins(gutterWidth_, 0, 0, 0);
    if (gutter_ != nullptr) {
        gutter_->setVisible(gutterWidth_ > 0);
    }
    PlaceGutter();
}

void MessageLog::PlaceGutter() {
    if (gutter_ != nullptr) {
        const QRect view = viewport()->geometry();
        gutter_->setGeometry(view.x() - gutterWidth_, view.y(), gutterWidth_, view.height());
    }
}

void MessageLog::setHighlighter(Highlighter highlighter) {
    highlighter_ = std::move(highlighter);
    viewport()->update();
}

void MessageLog::selectAll() {
    selectLines(0, lineCount() - 1);
}

QString MessageLog::selectedText() const {
    if (!hasSelection()) {
        return {};
    }
    const auto first = static_cast<std::size_t>(selectionFirst());
    const auto last = static_cast<std::size_t>(selectionLast());
    // The text is decoded once, straight from the store's runs into its final place: UTF-8
    // never takes more UTF-16 units than it has bytes.
    QString text(static_cast<qsizetype>(store_.joinedBytes(first, last)), Qt::Uninitialized);
    // One decoder for all the runs: as for the text converted in one piece, only a byte order
    // mark at the very start is dropped.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QChar* end = text.data();
    store_.forEachRun(first, last, [&](std::string_view run) {
        end = decoder.appendToBuffer(
            end, QByteArrayView(run.data(), static_cast<qsizetype>(run.size())));
    });
    text.truncate(end - text.constData());
    return text;
}

void MessageLog::copy() {
    if (!hasSelection()) {
        return;
    }
    const bool busy = store_.joinedBytes(static_cast<std::size_t>(selectionFirst()),
                                         static_cast<std::size_t>(selectionLast())) > BusyCopyBytes;
    if (busy) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QGuiApplication::clipboard()->setText(selectedText());
    if (busy) {
        QGuiApplication::restoreOverrideCursor();
    }
}

qsizetype MessageLog::firstVisibleLine() const {
    if (following_) {
        // The scroll bar may not have caught up with the newest lines yet; lines appended since
        // the last repaint was asked for are not in view yet.
        return followFirst_;
    }
    return verticalScrollBar()->value();
}

int MessageLog::FullLines() const {
    return std::max(1, viewport()->height() / lineHeight_);
}

qsizetype MessageLog::visibleLineCount() const {
    return (viewport()->height() + lineHeight_ - 1) / lineHeight_;
}

void MessageLog::flushPendingLines() {
    repaintTimer_.stop();
    sinceFlush_.restart();
    SyncScrollBars();
    viewport()->update();
}

void MessageLog::ShowNewLines() {
    sinceFlush_.restart();
    followFirst_ = std::max<qsizetype>(0, lineCount() - FullLines());
    // Setting a scroll bar repaints it, which costs more than the lines do: while lines keep
    // coming, the scroll bars catch up a few times a second. Painting does not wait for them.
    if (sinceScrollBars_.elapsed() >= ScrollBarCatchUpMs) {
        SyncScrollBars();
    } else if (!scrollBarTimer_.isActive()) {
        scrollBarTimer_.start(static_cast<int>(ScrollBarCatchUpMs - sinceScrollBars_.elapsed()));
    }
    const qsizetype first = firstVisibleLine();
    const int offset = horizontalScrollBar()->value();
    const bool sameView = shownEnd_ >= 0 && offset == shownOffset_;
    if (!following_ && sameView && first == shownFirst_ &&
        shownEnd_ == first + visibleLineCount()) {
        // Scrolled back through a full screen of older lines: nothing in view has changed.
        return;
    }
    if (following_ && sameView && first >= shownFirst_ && first - shownFirst_ < FullLines()) {
        // The lines on screen move up by the lines that came: the screen's pixels are moved and
        // only the rows of the new lines are drawn.
        const int shift = static_cast<int>(first - shownFirst_) * lineHeight_;
        if (shift > 0) {
            viewport()->scroll(0, -shift);
        }
        const qsizetype fromRow = std::min(shownEnd_, shownFirst_ + FullLines()) - first;
        const int top = static_cast<int>(std::max<qsizetype>(0, fromRow)) * lineHeight_;
        viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
    } else {
        viewport()->update();
    }
    shownFirst_ = first;
    shownEnd_ = std::min(lineCount(), first + visibleLineCount());
    shownOffset_ = offset;
}

void MessageLog::SyncScrollBars() {
    scrollBarTimer_.stop();
    sinceScrollBars_.restart();
    UpdateScrollBars();
}

bool MessageLog::eventFilter(QObject* watched, QEvent* event) {
    // Before the operator works a scroll bar, it catches up with the lines.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel ||
        event->type() == QEvent::KeyPress) {
        SyncScrollBars();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void MessageLog::wheelEvent(QWheelEvent* event) {
    SyncScrollBars();
    QAbstractScrollArea::wheelEvent(event);
}

void MessageLog::UpdateMetrics() {
    const QFontMetrics metrics(font());
    lineHeight_ = std::max(1, metrics.lineSpacing());
    ascent_ = metrics.ascent();
    // One width unit holds any narrow character of the log; a wide character takes two. The
    // unit keeps the font's fractions of a pixel, so that in a fixed-width font the part of a
    // line drawn from a later column lands exactly where the whole line would put it.
    const QFontMetricsF exact(font());
    const qreal narrow = std::max({exact.horizontalAdvance(QLatin1Char('0')),
                                   exact.horizontalAdvance(QLatin1Char('D')),
                                   exact.horizontalAdvance(QLatin1Char(' '))});
    const qreal wide = exact.horizontalAdvance(QChar(0x63A5)); // a Chinese character
    unitWidth_ = std::max({1.0, narrow, wide / 2});
}

void MessageLog::UpdateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    const bool atBottom = following_;
    const int fullLines = FullLines();
    followFirst_ = std::max<qsizetype>(0, lineCount() - fullLines);
    const auto maxFirst = std::max<qsizetype>(0, lineCount() - fullLines);
    vertical->setRange(0, static_cast<int>(std::min<qsizetype>(maxFirst, INT_MAX)));
    vertical->setPageStep(fullLines);
    vertical->setSingleStep(1);
    if (atBottom) {
        vertical->setValue(vertical->maximum());
    }

    QScrollBar* horizontal = horizontalScrollBar();
    const auto contentWidth =
        static_cast<qsizetype>(std::ceil(static_cast<qreal>(widestUnits_) * unitWidth_)) +
        2 * TextMargin;
    const auto maxOffset = std::max<qsizetype>(0, contentWidth - viewport()->width());
    horizontal->setRange(0, static_cast<int>(std::min<qsizetype>(maxOffset, INT_MAX)));
    horizontal->setPageStep(std::max(1, viewport()->width()));
    horizontal->setSingleStep(std::max(1, qRound(unitWidth_ * 2)));
}

const MessageLog::ShapedLine& MessageLog::Shaped(qsizetype index, std::size_t leftUnit,
                                                 std::size_t rightUnit) {
    if (const ShapedLine* cached = shaped_.object(index);
        cached != nullptr &&
        (cached->whole || (cached->fromUnit <= leftUnit && cached->toUnit >= rightUnit))) {
        return *cached;
    }
    // Shaped from a little before the view to a little after it: a line of any length costs
    // only what shows.
    const std::string_view text = Text(index);
    auto* line = new ShapedLine;
    const std::size_t from =
        OffsetOfUnit(text, leftUnit > ShapePadUnits ? leftUnit - ShapePadUnits : 0, line->fromUnit);
    std::size_t unitsShown = 0;
    const std::size_t length =
        OffsetOfUnit(text.substr(from), rightUnit + ShapePadUnits - line->fromUnit, unitsShown);
    line->toUnit = line->fromUnit + unitsShown;
    line->whole = from == 0 && length == text.size() - from;

    const QString shown = LeftToRight(text.substr(from, length));
    if (SimpleGlyphs(shown, *line)) {
        shaped_.insert(index, line);
        return *line;
    }
    QTextLayout layout(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine shapedLine = layout.createLine();
    layout.endLayout();
    if (shapedLine.isValid()) {
        line->baseline = shapedLine.ascent();
        for (const QGlyphRun& run : shapedLine.glyphRuns()) {
            line->runs.append({run.rawFont(), run.glyphIndexes(), run.positions()});
        }
    }
    shaped_.insert(index, line);
    return *line;
}

bool MessageLog::SimpleGlyphs(const QString& shown, ShapedLine& line) {
    // Printable ASCII and Chinese characters, which is what the log's lines hold, take one
    // glyph each from the font's character map, placed one after the other: no shaping engine
    // is needed for them. Anything else, or a character the font lacks, goes to full shaping.
    for (qsizetype i = 1; i < shown.size(); ++i) {
        const char16_t c = shown.at(i).unicode();
        const bool simple =
            (c >= 0x20 && c < 0x7F) || (c >= 0x3000 && c < 0xA000) || (c >= 0xFF00 && c < 0xFFF0);
        if (!simple) {
            return false;
        }
    }
    if (!rawFont_.isValid()) {
        rawFont_ = QRawFont::fromFont(font());
        if (!rawFont_.isValid()) {
            return false;
        }
    }
    // The first character is the left-to-right override, which draws nothing.
    const QList<quint32> glyphs = rawFont_.glyphIndexesForString(shown.mid(1));
    if (glyphs.size() != shown.size() - 1 || glyphs.contains(0u)) {
        return false;
    }
    const QList<QPointF> advances = rawFont_.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    const qreal baseline = rawFont_.ascent();
    qreal x = 0;
    for (const QPointF& advance : advances) {
        positions.append(QPointF(x, baseline));
        x += advance.x();
    }
    line.baseline = baseline;
    line.runs.append({rawFont_, glyphs, positions});
    return true;
}

void MessageLog::DrawLine(QPainter& painter, qsizetype index, int top) {
    const int width = viewport()->width();
    const int offset = horizontalScrollBar()->value();
    // The width units in view, and one wide character more on each side.
    const std::size_t leftUnit =
        static_cast<std::size_t>(std::max(0.0, (offset - TextMargin) / unitWidth_ - 2));
    const auto rightUnit = static_cast<std::size_t>((offset + width) / unitWidth_ + 2);
    const ShapedLine& line = Shaped(index, leftUnit, rightUnit);
    const QPointF origin(TextMargin - offset + static_cast<qreal>(line.fromUnit) * unitWidth_,
                         top + ascent_ - line.baseline);
    // Only the glyphs that reach into the view are drawn.
    const qreal left = -origin.x() - 2.0 * unitWidth_;
    const qreal right = width - origin.x();
    for (const ShapedLine::Run& run : line.runs) {
        const auto begin =
            std::lower_bound(run.positions.cbegin(), run.positions.cend(), left,
                             [](const QPointF& position, qreal x) { return position.x() < x; });
        const auto end =
            std::upper_bound(begin, run.positions.cend(), right,
                             [](qreal x, const QPointF& position) { return x < position.x(); });
        if (begin == end) {
            continue;
        }
        const auto first = begin - run.positions.cbegin();
        QGlyphRun visible;
        visible.setRawFont(run.font);
        visible.setRawData(run.glyphs.constData() + first, run.positions.constData() + first,
                           static_cast<int>(end - begin));
        painter.drawGlyphRun(origin, visible);
    }
}

void MessageLog::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const int width = viewport()->width();
    const qsizetype first = firstVisibleLine();
    const qsizetype end = std::min(lineCount(), first + visibleLineCount());
    if (event->rect() == viewport()->rect()) {
        shownFirst_ = first;
        shownEnd_ = end;
        shownOffset_ = horizontalScrollBar()->value();
    }
    // Enough shaped lines are kept for a screenful and the lines just scrolled past.
    shaped_.setMaxCost(static_cast<qsizetype>(std::max<qsizetype>(512, 4 * visibleLineCount())));
    texts_.setMaxCost(shaped_.maxCost());
    // Only the rows that the paint asks for are drawn.
    const qsizetype rowFirst = std::max(0, event->rect().top()) / lineHeight_;
    const qsizetype rowEnd = event->rect().bottom() / lineHeight_ + 1;
    for (qsizetype i = first + rowFirst; i < std::min(end, first + rowEnd); ++i) {
        const int top = static_cast<int>(i - first) * lineHeight_;
        const bool selected = i >= selectionFirst() && i <= selectionLast();
        if (selected) {
            painter.fillRect(0, top, width, lineHeight_, colours.brush(QPalette::Highlight));
            painter.setPen(colours.color(QPalette::HighlightedText));
        } else {
            painter.setPen(colours.color(QPalette::Text));
        }
        if (highlighter_) {
            // Matches of a search, marked behind the text.
            const std::string_view text = Text(i);
            const qreal x = TextMargin - horizontalScrollBar()->value();
            for (const auto& [at, length] : highlighter_(text)) {
                const auto before = static_cast<qreal>(WidthUnits(text.substr(0, at)));
                const auto units = static_cast<qreal>(WidthUnits(text.substr(at, length)));
                painter.fillRect(
                    QRectF(x + before * unitWidth_, top, units * unitWidth_, lineHeight_),
                    QColor(255, 210, 0, selected ? 110 : 170));
            }
        }
        DrawLine(painter, i, top);
    }
    if (gutter_ != nullptr && gutterWidth_ > 0) {
        gutter_->update();
    }
}

void MessageLog::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SyncScrollBars();
    PlaceGutter();
}

void MessageLog::scrollContentsBy(int, int) {
    viewport()->update();
}

qsizetype MessageLog::LineAt(int y) const {
    if (lineCount() == 0) {
        return -1;
    }
    const qsizetype line = firstVisibleLine() + std::max(0, y) / lineHeight_;
    return std::min(line, lineCount() - 1);
}

void MessageLog::EnsureVisible(qsizetype line) {
    QScrollBar* vertical = verticalScrollBar();
    const int fullLines = FullLines();
    if (line < vertical->value()) {
        vertical->setValue(static_cast<int>(line));
    } else if (line >= vertical->value() + fullLines) {
        vertical->setValue(static_cast<int>(line - fullLines + 1));
    }
}

void MessageLog::MoveCurrent(qsizetype line, bool extend) {
    if (lineCount() == 0) {
        return;
    }
    line = std::clamp<qsizetype>(line, 0, lineCount() - 1);
    selectLines(extend && hasSelection() ? anchor_ : line, line);
    EnsureVisible(line);
}

void MessageLog::mousePressEvent(QMouseEvent* event) {
    SyncScrollBars();
    const qsizetype line = LineAt(event->position().toPoint().y());
    if (line < 0) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const bool extend = event->modifiers().testFlag(Qt::ShiftModifier) && hasSelection();
        selectLines(extend ? anchor_ : line, line);
    } else if (event->button() == Qt::RightButton &&
               (line < selectionFirst() || line > selectionLast())) {
        selectLines(line, line);
    }
}

void MessageLog::mouseMoveEvent(QMouseEvent* event) {
    if (!event->buttons().testFlag(Qt::LeftButton) || !hasSelection()) {
        return;
    }
    SyncScrollBars();
    const int y = event->position().toPoint().y();
    QScrollBar* vertical = verticalScrollBar();
    if (y < 0) {
        vertical->setValue(vertical->value() - 1);
    } else if (y >= viewport()->height()) {
        vertical->setValue(vertical->value() + 1);
    }
    selectLines(anchor_, LineAt(std::min(y, viewport()->height() - 1)));
}

void MessageLog::mouseReleaseEvent(QMouseEvent* event) {
    // The selection is complete once the button is down; the release only ends a drag.
    event->accept();
}

void MessageLog::keyPressEvent(QKeyEvent* event) {
    SyncScrollBars();
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    const bool toEnds = event->modifiers().testFlag(Qt::ControlModifier);
    const int page = std::max(1, viewport()->height() / lineHeight_);
    if (!hasSelection()) {
        // With no line selected the keys only scroll.
        if (toEnds && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
            QScrollBar* vertical = verticalScrollBar();
            vertical->setValue(event->key() == Qt::Key_Home ? 0 : vertical->maximum());
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        MoveCurrent(current_ - 1, extend);
        return;
    case Qt::Key_Down:
        MoveCurrent(current_ + 1, extend);
        return;
    case Qt::Key_PageUp:
        MoveCurrent(current_ - page, extend);
        return;
    case Qt::Key_PageDown:
        MoveCurrent(current_ + page, extend);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (toEnds) {
            MoveCurrent(event->key() == Qt::Key_Home ? 0 : lineCount() - 1, extend);
            return;
        }
        break;
    default:
        break;
    }
    // Left and right scroll sideways; nothing typed reaches the lines.
    QAbstractScrollArea::keyPressEvent(event);
}

void MessageLog::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        shaped_.clear();
        rawFont_ = QRawFont();
        UpdateMetrics();
        UpdateScrollBars();
        viewport()->update();
    }
}

} // namespace parklane
