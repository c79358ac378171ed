// Laying out the window's bands from their designed geometry.
#include "console/FormScaling.h"

#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace parklane {

// Worked at the designed sizes with a log minimum of 60: a client of 741×400 leaves 231 below the
// top band, so shared = 231/456 ≈ 0.51, kept = 171/304 ≈ 0.56, and the scale is 0.56.
double PictureBandScale(const DesignedForm& form, QSize client, int topHeight, int logMinimum) {
    const double byWidth = static_cast<double>(client.width()) / form.width;
    const int below = client.height() - topHeight;
    // Growing: pictures and log share the height in the designed proportion.
    const double shared =
        std::min(byWidth, static_cast<double>(below) / (form.pictureHeight + form.logHeight));
    // Not growing: the pictures keep their size while the log keeps its minimum.
    const double kept =
        std::min({1.0, byWidth, static_cast<double>(below - logMinimum) / form.pictureHeight});
    double scale = std::max(shared, kept);
    // The log never goes under its minimum for the pictures' sake.
    scale = std::min(scale, static_cast<double>(below - logMinimum) / form.pictureHeight);
    // The floor wins over the log's minimum. The log's height is then clamped at zero in Lay, and
    // the client's minimum size keeps this from happening.
    return std::max(scale, MinimumPictureScale);
}

// Each edge is rounded on its own, not the width. At 1.5, a control at x 10 with width 5 gets left
// 15 and right round(22.5) = 23. A neighbour starting at 15 also starts at 23, so shared edges
// stay shared and gaps never close.
QRect ScaledRect(const QRect& designed, double scale) {
    const auto at = [scale](int edge) { return static_cast<int>(std::lround(edge * scale)); };
    const int left = at(designed.x());
    const int top = at(designed.y());
    return {left, top, at(designed.x() + designed.width()) - left,
            at(designed.y() + designed.height()) - top};
}

FormScaler::FormScaler(QWidget* client, QWidget* topBand, QWidget* pictureBand, QWidget* logArea,
                       QLineEdit* plate)
    : QObject(client), client_(client), topScroll_(new QScrollArea(client)),
      pictureBand_(pictureBand), logArea_(logArea), plate_(plate),
      plateFontPixels_(plate->font().pixelSize()) {
    // Only the top and picture heights come from the bands; the width and the log's height stay at
    // the DesignedForm defaults.
    form_.topHeight = topBand->minimumHeight();
    form_.pictureHeight = pictureBand->minimumHeight();
    // The bands keep their places in the client area; only their sizes are taken over.
    delete client->layout();
    // The designed rectangles must be read while the controls are still at their form positions,
    // before any Lay moves them.
    for (QWidget* control : pictureBand->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        designed_.insert(control, control->geometry());
    }
    // Clears the band's fixed size so that setGeometry in Lay can make it larger or smaller.
    pictureBand->setMinimumSize(0, 0);
    pictureBand->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    topScroll_->setObjectName(QStringLiteral("topBandScroll"));
    topScroll_->setFrameShape(QFrame::NoFrame);
    topScroll_->setFocusPolicy(Qt::NoFocus);
    topScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    topScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    topScroll_->setWidgetResizable(true);
    // Keeps the top band at least at its designed size, so that a narrow client scrolls it instead
    // of squeezing its controls.
    topBand->setMinimumSize(form_.width, form_.topHeight);
    topScroll_->setWidget(topBand);
    topScroll_->lower();
    topScroll_->show();

    const int scrollBar = client->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The minimum height holds the top band, its horizontal scroll bar (shown whenever the width
    // is under 741), the pictures at MinimumPictureScale, and the log's minimum.
    client->setMinimumSize(form_.width / 3, form_.topHeight + scrollBar +
                                                static_cast<int>(std::ceil(form_.pictureHeight *
                                                                           MinimumPictureScale)) +
                                                logArea->minimumSizeHint().height());
    client->installEventFilter(this);
    // Lays the bands out once now, because Lay otherwise runs only on later resize events.
    Lay();
}

bool FormScaler::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        Lay();
    }
    return QObject::eventFilter(watched, event);
}

void FormScaler::Lay() {
    const QSize client = client_->size();
    // Narrower than the designed band, the band keeps its controls and scrolls sideways.
    const int topHeight =
        form_.topHeight +
        (client.width() < form_.width ? topScroll_->horizontalScrollBar()->sizeHint().height() : 0);
    topScroll_->setGeometry(0, 0, client.width(), topHeight);

    const int logMinimum = logArea_->minimumSizeHint().height();
    scale_ = PictureBandScale(form_, client, topHeight, logMinimum);
    for (auto it = designed_.cbegin(); it != designed_.cend(); ++it) {
        it.key()->setGeometry(ScaledRect(it.value(), scale_));
    }
    QFont plateFont = plate_->font();
    // Scales from the pixel size read at construction, not the current font, so repeated resizes
    // do not pile up rounding. The floor of 1 keeps the size positive.
    plateFont.setPixelSize(std::max(1, static_cast<int>(std::lround(plateFontPixels_ * scale_))));
    plate_->setFont(plateFont);

    const int pictureHeight = static_cast<int>(std::lround(form_.pictureHeight * scale_));
    pictureBand_->setGeometry(0, topHeight, client.width(), pictureHeight);
    const int logTop = topHeight + pictureHeight;
    // The log takes whatever height the top band and pictures leave, and never less than zero.
    logArea_->setGeometry(0, logTop, client.width(), std::max(0, client.height() - logTop));
}

void FitWindowToScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect free = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QSize margins = frame.size() - window.size();
    if (free.contains(frame)) {
        return;
    }
    const QSize fitted = window.size().boundedTo(free.size() - margins);
    // The window's minimum size wins over the screen. A window whose minimum is too large stays
    // larger than the free area.
    window.resize(fitted.expandedTo(window.minimumSize()));
    const QRect now = window.frameGeometry();
    // The max keeps the window's left edge on the free area when it is still too wide. For
    // example, a 2000-wide frame on a free area from 0 to 1919 clamps x to 0.
    const int x =
        std::clamp(now.x(), free.left(), std::max(free.left(), free.right() + 1 - now.width()));
    const int y =
        std::clamp(now.y(), free.top(), std::max(free.top(), free.bottom() + 1 - now.height()));
    window.move(x, y);
}

} // namespace parklane
