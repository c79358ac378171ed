// The log's time gutter, and the gutter texts of each line.
#include "console/log/LogGutter.h"

#include "console/MessageLog.h"
#include "console/log/LineDecode.h"
#include "console/log/LogInstrument.h"

#include <QAction>
#include <QPainter>

#include <algorithm>

namespace parklane {

namespace {
// Pixels left free at the gutter's left edge. PreferredWidth counts it once for each side.
constexpr int GutterPadding = 4;
} // namespace

// This mark and the next go through tr() on each call, so they follow the current translation.
// NoAnswerMark is a fixed constant.
QString FaultyReplyMark() {
    return LogInstrument::tr("帧错误");
}

QString WrongAddressMark() {
    return LogInstrument::tr("地址不符");
}

LogGutter::LogGutter(MessageLog* log, LogInstrument* instrument)
    : QWidget(log), log_(log), instrument_(instrument) {
    setObjectName(QStringLiteral("logGutter"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The mark column is as wide as the widest of the three fixed marks in the log's font. Latency
// texts such as "62 ms" are not measured here.
int LogGutter::MarkWidth() const {
    const QFontMetrics metrics(log_->font());
    return std::max({metrics.horizontalAdvance(NoAnswerMark),
                     metrics.horizontalAdvance(FaultyReplyMark()),
                     metrics.horizontalAdvance(WrongAddressMark())});
}

// The width of the longest known command name in the current language, plus one space. A change of
// language can change it, which is why SetLanguage reapplies ShowGutter.
int LogGutter::CommandWidth() const {
    const QFontMetrics metrics(log_->font());
    int widest = 0;
    for (const std::string& name : KnownCommandNames(instrument_->language())) {
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(name)));
    }
    return widest + metrics.horizontalAdvance(QLatin1Char(' '));
}

// Sums a sample clock text with its trailing space, the mark column, the command column only while
// it is shown, and the padding on both sides.
int LogGutter::PreferredWidth() const {
    const QFontMetrics metrics(log_->font());
    return metrics.horizontalAdvance(QStringLiteral("00:00:00.000 ")) + MarkWidth() +
           (instrument_->commandsShown() ? CommandWidth() : 0) + 2 * GutterPadding;
}

void LogGutter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole strip is filled first, because WA_OpaquePaintEvent tells Qt not to clear behind
    // the widget.
    painter.fillRect(rect(), palette().color(QPalette::AlternateBase));
    painter.setFont(log_->font());
    const QFontMetrics metrics(log_->font());
    const int lineHeight = log_->lineHeight();
    const qsizetype first = log_->firstVisibleLine();
    // Clamped to lineCount, so a partly filled last page draws no rows past the log's end.
    const qsizetype last = std::min(log_->lineCount(), first + log_->visibleLineCount());
    const int timeWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00.000 "));
    const bool commands = instrument_->commandsShown();
    // The command column starts after the time and mark columns and one space.
    const int commandLeft =
        GutterPadding + timeWidth + MarkWidth() + metrics.horizontalAdvance(QLatin1Char(' '));
    for (qsizetype i = first; i < last; ++i) {
        const int y = static_cast<int>(i - first) * lineHeight;
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(GutterPadding, y + metrics.ascent(), instrument_->GutterTime(i));
        const QString mark = instrument_->GutterMark(i);
        if (!mark.isEmpty()) {
            // The three fault marks are drawn in red; latency texts are drawn in the palette's
            // link color.
            painter.setPen(mark == NoAnswerMark || mark == FaultyReplyMark() ||
                                   mark == WrongAddressMark()
                               ? QColor(Qt::red)
                               : palette().color(QPalette::Link));
            painter.drawText(GutterPadding + timeWidth, y + metrics.ascent(), mark);
        }
        if (commands) {
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(commandLeft, y + metrics.ascent(), instrument_->GutterCommand(i));
        }
    }
}

QString LogInstrument::GutterTime(qsizetype line) const {
    // Lines outside the timeline get no text; GutterMark and GutterCommand guard the same way.
    if (line < 0 || static_cast<std::size_t>(line) >= timeline_.size()) {
        return {};
    }
    return QString::fromStdString(ClockText(timeline_[static_cast<std::size_t>(line)].wallMs));
}

QString LogInstrument::GutterMark(qsizetype line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= timeline_.size()) {
        return {};
    }
    const auto i = static_cast<std::size_t>(line);
    // Only the first mark that applies is shown, in this order: no answer, faulty reply, wrong
    // address, then the latency. A line with none of these gets no mark.
    if (timeline_[i].noAnswer()) {
        return NoAnswerMark;
    }
    if (timeline_[i].faultyReply()) {
        return FaultyReplyMark();
    }
    if (timeline_[i].wrongAddress()) {
        return WrongAddressMark();
    }
    if (const auto latency = timeline_.LatencyOf(i)) {
        return QStringLiteral("%1 ms").arg(*latency);
    }
    return {};
}

QString LogInstrument::GutterCommand(qsizetype line) const {
    // Only sent lines get a command name; received lines and notices get empty text.
    if (line < 0 || static_cast<std::size_t>(line) >= timeline_.size() ||
        timeline_[static_cast<std::size_t>(line)].direction() != LineDirection::Sent) {
        return {};
    }
    return QString::fromStdString(
        CommandNameOf(BytesAt(static_cast<std::size_t>(line)), language_));
}

void LogInstrument::ShowCommands(bool shown) {
    commandsShown_ = shown;
    if (commandsAction_ != nullptr) {
        commandsAction_->setChecked(shown);
    }
    // The column is part of the gutter: shown only with it.
    if (gutterShown()) {
        ShowGutter(true);
    }
}

bool LogInstrument::gutterShown() const {
    return log_->gutterWidth() > 0;
}

void LogInstrument::ShowGutter(bool shown) {
    // A hidden gutter has width zero, and gutterShown tests exactly that. Showing it recomputes
    // PreferredWidth each time.
    log_->setGutter(gutter_, shown ? gutter_->PreferredWidth() : 0);
    // The constructor calls ShowGutter before this action exists, hence the null check; the same
    // holds for commandsAction_ in ShowCommands.
    if (gutterAction_ != nullptr) {
        gutterAction_->setChecked(shown);
    }
}

} // namespace parklane
