// The overview's tile of one lane.
#include "console/site/LaneTile.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace parklane {

namespace {

// Each label gets an object name so it can be found by that name, and plain text format so a lane
// name or plate containing markup-like characters shows as typed rather than as rich text.
QLabel* NewLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A style sheet set again, even the same one, polishes the widget and all its children anew: the
// overview refreshes every tile several times a second, so only a changed sheet is set.
void SetStyleSheet(QWidget* widget, const QString& sheet) {
    if (widget->styleSheet() != sheet) {
        widget->setStyleSheet(sheet);
    }
}

} // namespace

// Every label is created as a child of the tile, so Qt deletes them with it; the grid places them,
// and SetState({}) at the end gives a new tile the empty texts and frame style before any lane
// reports.
LaneTile::LaneTile(QWidget* parent)
    : QFrame(parent), name_(NewLabel("lblLaneName", this)), link_(NewLabel("lblLinkState", this)),
      video_(NewLabel("lblVideo", this)), plate_(NewLabel("lblPlate", this)),
      plateTime_(NewLabel("lblPlateTime", this)), platePicture_(NewLabel("lblPlatePicture", this)),
      latency_(NewLabel("lblLatency", this)), faults_(NewLabel("lblFaults", this)),
      check_(NewLabel("lblCheck", this)) {
    // Strong focus lets the tile take focus by click or Tab, which keyPressEvent needs for Enter
    // and UpdateFrameStyle needs for the highlight.
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    link_->setWordWrap(true);
    // The fixed size keeps the layout still when frames come and go.
    video_->setFixedSize(VideoSize);
    video_->setAlignment(Qt::AlignCenter);
    video_->setStyleSheet(QStringLiteral("background: black; color: gray;"));
    platePicture_->setFixedSize(PlateSize);
    platePicture_->setScaledContents(true);
    // SetState({}) below does not touch the video label: both the default and the stored image are
    // null, so their cache keys match and videoChanged is false. The placeholder must therefore be
    // set here.
    video_->setText(tr("无视频"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(name_, 0, 0, 1, 2);
    grid->addWidget(link_, 1, 0, 1, 2);
    grid->addWidget(video_, 2, 0, 1, 2, Qt::AlignHCenter);
    grid->addWidget(plate_, 3, 0);
    grid->addWidget(platePicture_, 3, 1, Qt::AlignRight);
    grid->addWidget(plateTime_, 4, 0, 1, 2);
    grid->addWidget(latency_, 5, 0);
    grid->addWidget(faults_, 5, 1, Qt::AlignRight);
    grid->addWidget(check_, 6, 0, 1, 2);
    SetState({});
}

// For example, 37 gives "应答 37 ms"; no reply yet gives the dash form.
QString LaneTile::LatencyText(const std::optional<qint64>& latencyMs) {
    return latencyMs ? tr("应答 %1 ms").arg(*latencyMs) : tr("应答 —");
}

QString LaneTile::FaultText(const LaneFaults& faults) {
    return tr("故障 %1").arg(faults.total());
}

// For example, passed 3 of 5 with incomplete set and failed clear gives "检查 3/5 通过，未完成". A failed
// run drops the incomplete wording and is marked only by the red colour SetState applies.
QString LaneTile::CheckText(const LaneCheck& check) {
    return (check.incomplete && !check.failed ? tr("检查 %1/%2 通过，未完成")
                                              : tr("检查 %1/%2 通过"))
        .arg(check.passed)
        .arg(check.steps);
}

// The image cache keys are compared before state_ is overwritten. Only an image whose data differs
// from the last one is rescaled and set again. Every text is set on each call.
void LaneTile::SetState(const LaneTileState& state) {
    const bool videoChanged = state.video.cacheKey() != state_.video.cacheKey();
    const bool pictureChanged = state.platePicture.cacheKey() != state_.platePicture.cacheKey();
    state_ = state;
    name_->setText(state.name);
    link_->setText(state.linkText);
    if (videoChanged) {
        // A null frame clears the pixmap and puts the placeholder text back. On a QLabel, setting
        // a pixmap replaces text and setting text replaces the pixmap.
        if (state.video.isNull()) {
            video_->setPixmap(QPixmap());
            video_->setText(tr("无视频"));
        } else {
            // Video frames use the fast scaling; the plate picture below, set once per plate, uses
            // the smooth one.
            video_->setPixmap(QPixmap::fromImage(
                state.video.scaled(VideoSize, Qt::KeepAspectRatio, Qt::FastTransformation)));
        }
    }
    plate_->setText(state.plate.isEmpty() ? tr("车牌 —") : state.plate);
    plateTime_->setText(state.plateTime.isValid()
                            ? state.plateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                            : QString());
    if (pictureChanged) {
        platePicture_->setPixmap(
            state.platePicture.isNull()
                ? QPixmap()
                : QPixmap::fromImage(state.platePicture.scaled(PlateSize, Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation)));
    }
    latency_->setText(LatencyText(state.latencyMs));
    faults_->setText(FaultText(state.faults));
    // The tool tip breaks down the total shown in the label, in the same order as LaneFaults'
    // fields.
    faults_->setToolTip(tr("断线 %1 · 无应答 %2 · 图片写入失败 %3 · 插件退出 %4")
                            .arg(state.faults.lostLine)
                            .arg(state.faults.unanswered)
                            .arg(state.faults.pictureWrite)
                            .arg(state.faults.pluginExit));
    SetStyleSheet(faults_, state.faults.total() > 0 ? QStringLiteral("color: red;") : QString());
    // With no check run, the label is only hidden; its last text and colour are left as they were.
    check_->setVisible(state.check.has_value());
    if (state.check) {
        check_->setText(CheckText(*state.check));
        check_->setToolTip(state.check->checklist +
                           (state.check->ended.isValid()
                                ? QLatin1Char(' ') + state.check->ended.toString(
                                                         QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                : QString()));
        SetStyleSheet(check_, state.check->failed ? QStringLiteral("color: red;") : QString());
    }
    setProperty("lost", state.lost);
    UpdateFrameStyle();
}

// Lost takes precedence over focus, so a focused tile whose line is down stays red. The selector
// is the namespaced class name written with "--", so the border applies to the tile itself and not
// to its child labels.
void LaneTile::UpdateFrameStyle() {
    // Red for a lane whose line is down; the focused tile's frame is the highlight colour.
    const QString colour = state_.lost  ? QStringLiteral("red")
                           : hasFocus() ? QStringLiteral("palette(highlight)")
                                        : QStringLiteral("palette(mid)");
    SetStyleSheet(this, QStringLiteral("parklane--LaneTile { border: 2px solid %1; }").arg(colour));
    SetStyleSheet(link_, state_.lost ? QStringLiteral("color: red;") : QString());
}

// Only a left double-click activates, and it is consumed; other buttons go on to QFrame.
void LaneTile::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit Activated();
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}

// Both the main Return key and the keypad Enter activate; every other key goes to QFrame.
void LaneTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit Activated();
        return;
    }
    QFrame::keyPressEvent(event);
}

// hasFocus() is already true during focusInEvent, and already false during focusOutEvent, so each
// restyle sees the new focus state.
void LaneTile::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    UpdateFrameStyle();
}

void LaneTile::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    UpdateFrameStyle();
}

} // namespace parklane
