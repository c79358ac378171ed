// The window's bands laid out from their designed geometry: at the first size every control is
// where the form puts it; larger, the video and the two pictures grow with the window, their
// aspect kept, and the log takes the rest; smaller, as on a screen at a large scale, the pictures
// shrink and the top band scrolls sideways rather than anything covering anything else.
#pragma once

#include <QHash>
#include <QObject>
#include <QRect>
#include <QSize>

class QLineEdit;
class QScrollArea;
class QWidget;

namespace parklane {

// The form's designed client area and its bands.
struct DesignedForm {
    int width = 741;
    int topHeight = 169;     // the band of settings and buttons
    int pictureHeight = 304; // the band of the video, the pictures and the plate
    int logHeight = 152;     // the log below them
};

// The scale of the picture band for a client area of this size, in which the top band takes
// topHeight and the log needs at least logMinimum: 1 at the designed size and wherever the log
// keeps room enough at the pictures' designed size; above 1 the pictures and the log share what
// the window grew by, in the designed proportion; below 1 the pictures shrink so that the log
// keeps its minimum. Never below minimumScale.
double PictureBandScale(const DesignedForm& form, QSize client, int topHeight, int logMinimum);
inline constexpr double MinimumPictureScale = 0.15;

// A designed rectangle scaled by its edges, so that controls that do not touch at the designed
// size do not touch at any scale.
QRect ScaledRect(const QRect& designed, double scale);

class FormScaler : public QObject {
public:
    // Takes the bands out of the client area's layout and lays them out itself from now on. The
    // top band goes into a scroll area of its own (named "topBandScroll").
    FormScaler(QWidget* client, QWidget* topBand, QWidget* pictureBand, QWidget* logArea,
               QLineEdit* plate);

    double pictureScale() const { return scale_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Lay();

    DesignedForm form_;
    QWidget* client_;
    QScrollArea* topScroll_;
    QWidget* pictureBand_;
    QWidget* logArea_;
    QLineEdit* plate_;
    int plateFontPixels_;
    QHash<QWidget*, QRect> designed_; // the picture band's controls at the designed size
    double scale_ = 1.0;
};

// Makes a window that is larger than the screen's free area fit into it, frame and all, and moves
// it onto it; a window that fits is left as it is.
void FitWindowToScreen(QWidget& window);

} // namespace parklane
