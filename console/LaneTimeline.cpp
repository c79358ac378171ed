// The lane's events taken from the session, and the view that lists them.
#include "console/LaneTimeline.h"

#include "console/log/LogExport.h"
#include "console/log/LogInstrument.h"
#include "session/LaneSession.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace parklane {

// Sizes the columns from the font, lists the events the instrument already holds, then follows it:
// each appended event is added by its index, and clearing the log empties the view.
LaneEventView::LaneEventView(LogInstrument* instrument, QWidget* parent)
    : QTreeWidget(parent), instrument_(instrument) {
    setObjectName(QStringLiteral("lstEvents"));
    setColumnCount(3);
    setHeaderLabels({tr("时间"), tr("类别"), tr("事件")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    header()->setStretchLastSection(true);
    // Widths set once for what the columns hold: sizing them to their contents would measure
    // every row on each event, and a burst of plates is thousands of events.
    const QFontMetrics metrics(font());
    // Three spaces' width of slack per column, so the text does not run into the next column.
    const int padding = 3 * metrics.horizontalAdvance(QLatin1Char(' '));
    setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + padding);
    int kindWidth = 0;
    // The kind column is as wide as the widest name among these four kinds, in the instrument's
    // language.
    for (const LaneEventKind kind : {LaneEventKind::Plate, LaneEventKind::Link,
                                     LaneEventKind::Picture, LaneEventKind::Operator}) {
        kindWidth = std::max(kindWidth, metrics.horizontalAdvance(QString::fromUtf8(
                                            LaneEventKindText(kind, instrument->language()))));
    }
    setColumnWidth(1, kindWidth + padding);
    setToolTip(tr("事件: 车牌、连接状态、重连、图片写入错误和操作员的操作, 按时间排列"));
    // Past events are added before the signal is connected, so each index is shown once.
    for (qsizetype i = 0; i < static_cast<qsizetype>(instrument->events().size()); ++i) {
        Add(i);
    }
    connect(instrument, &LogInstrument::eventAppended, this, &LaneEventView::Add);
    connect(instrument, &LogInstrument::eventsCleared, this, &QTreeWidget::clear);
}

// Adds the event at index in the instrument's list as a row of time, kind and text.
void LaneEventView::Add(qsizetype index) {
    const LaneEvent& event = instrument_->events().at(static_cast<std::size_t>(index));
    QScrollBar* bar = verticalScrollBar();
    // Taken before the row goes in, because adding a row can raise the maximum and the view would
    // then no longer read as at its end. Following only when at the end leaves a reader who has
    // scrolled up where they are.
    const bool atEnd = bar->value() == bar->maximum();
    auto* item = new QTreeWidgetItem(
        {QString::fromStdString(ClockText(event.wallMs)),
         QString::fromUtf8(LaneEventKindText(event.kind, instrument_->language())),
         QString::fromStdString(event.text)});
    // The full text as a tooltip, for rows that the column width cuts off.
    item->setToolTip(2, item->text(2));
    addTopLevelItem(item);
    if (atEnd) {
        scrollToItem(item);
    }
}

// link_ starts as the session's link status at construction, so the first StateChanged is compared
// against it rather than against an empty status.
LaneTimeline::LaneTimeline(LaneSession* session, LogInstrument* instrument, QObject* parent)
    : QObject(parent), session_(session), instrument_(instrument), link_(session->linkStatus()) {
    // Makes a slot that notes its text argument under the given kind, for signals that carry only
    // the text.
    const auto note = [this](LaneEventKind kind) {
        return [this, kind](const QString& text) { Note(kind, text); };
    };
    connect(session, &LaneSession::Plate, this, [this](const PlateEvent& plate) {
        // A number with a colour is noted as "number (colour)"; with an empty colour, the number
        // alone.
        Note(LaneEventKind::Plate,
             plate.color.isEmpty() ? plate.number : tr("%1 (%2)").arg(plate.number, plate.color));
    });
    connect(session, &LaneSession::StateChanged, this, &LaneTimeline::OnStateChanged);
    connect(session, &LaneSession::PictureWriteFailed, this, note(LaneEventKind::Picture));
    connect(session, &LaneSession::RecognitionRequested, this,
            [this] { Note(LaneEventKind::Operator, tr("手动补拍")); });
    connect(session, &LaneSession::CameraGateOpened, this,
            [this] { Note(LaneEventKind::Operator, tr("开闸 (简易停车场, 由摄像机开闸)")); });
    connect(session, &LaneSession::PictureReady, this,
            [this](PictureSlot slot, const QByteArray&, const QString& path, bool written) {
                // Only the manual snapshot is noted; other picture slots pass without an event.
                if (slot == PictureSlot::Snapshot) {
                    Note(LaneEventKind::Operator, written ? tr("手动抓图: %1").arg(path)
                                                          : tr("手动抓图: 未能写入 %1").arg(path));
                }
            });
    connect(instrument, &LogInstrument::logSaved, this,
            [this](const QString& path, qsizetype lines) {
                Note(LaneEventKind::Operator,
                     tr("保存记录: %1 行到 %2").arg(QString::number(lines), path));
            });
}

void LaneTimeline::Note(LaneEventKind kind, const QString& text) {
    // Every event carries the session's typed IP as its third argument.
    instrument_->AppendEvent(kind, text.toStdString(), session_->typedIp().toStdString());
}

QString LaneTimeline::LinkChangeText(const LinkStatus& before, const LinkStatus& now) {
    // Only these five fields count, so any other change in the status gives no event.
    if (before.link == now.link && before.state == now.state && before.reason == now.reason &&
        before.attempt == now.attempt && before.stalled == now.stalled) {
        return {};
    }
    // A non-empty reason is appended as ": reason" to the closed, lost and reconnecting texts; the
    // connecting and open texts show no reason.
    const QString reason = now.reason.isEmpty() ? QString() : tr(": %1").arg(now.reason);
    switch (now.state) {
    case LinkState::Closed:
        return tr("%1 未连接%2").arg(now.link, reason);
    case LinkState::Connecting:
        return tr("%1 正在连接").arg(now.link);
    case LinkState::Open:
        return now.stalled ? tr("%1 已连接, 发送受阻").arg(now.link)
                           : tr("%1 已连接").arg(now.link);
    case LinkState::Lost:
        return tr("%1 连接中断%2").arg(now.link, reason);
    case LinkState::Reconnecting:
        return tr("%1 重连 (第 %2 次)%3").arg(now.link, QString::number(now.attempt), reason);
    }
    // Reached only for a state outside the switch, which gives no event.
    return {};
}

void LaneTimeline::OnStateChanged() {
    const LinkStatus now = session_->linkStatus();
    const QString text = LinkChangeText(link_, now);
    // Kept even when no event is noted, so the next change is compared with the latest status.
    link_ = now;
    if (!text.isEmpty()) {
        Note(LaneEventKind::Link, text);
    }
}

} // namespace parklane
