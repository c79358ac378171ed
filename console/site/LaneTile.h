// One lane's tile in the site overview: its name, link state, live video thumbnail, last plate
// with its time and picture, last reply's latency and the faults since connect. It shows a plain
// struct, so that any source of those figures (a lane session here, a remote lane's messages
// elsewhere) can feed it.
#pragma once

#include <QDateTime>
#include <QFrame>
#include <QImage>
#include <QString>

#include <optional>

class QLabel;

namespace parklane {

// The faults a lane counts since its last "连接".
struct LaneFaults {
    int lostLine = 0;     // the line was lost (peer closed, reset, adapter pulled out)
    int unanswered = 0;   // a controller request that got no answer in time
    int pictureWrite = 0; // a picture file that could not be written
    int pluginExit = 0;   // the camera plugin's host ended
    int total() const { return lostLine + unanswered + pictureWrite + pluginExit; }
    bool operator==(const LaneFaults&) const = default;
};

// A lane's last checklist run, as a tile shows it.
struct LaneCheck {
    int passed = 0;
    int steps = 0;
    bool failed = false;     // a step failed: shown in red
    bool incomplete = false; // none failed, but not every step ran
    QString checklist;
    QDateTime ended;
};

// What a tile shows; every field may be left empty.
struct LaneTileState {
    QString name;
    QString linkText;  // the link and its state, as the lane's status bar says it
    bool lost = false; // the line is down (lost or reconnecting): the tile shows it in red
    QImage video;      // the latest video frame; null when the lane has no video now
    QString plate;     // the last plate read
    QDateTime plateTime;
    QImage platePicture;             // its close-up (or its scene when it came without one)
    std::optional<qint64> latencyMs; // the last reply's time after its request
    LaneFaults faults;
    std::optional<LaneCheck> check; // none: no run heard of
};

class LaneTile : public QFrame {
    Q_OBJECT
public:
    // The size video frames and plate pictures are shown at.
    static constexpr QSize VideoSize{192, 108};
    static constexpr QSize PlateSize{96, 28};

    explicit LaneTile(QWidget* parent = nullptr);

    void SetState(const LaneTileState& state);
    const LaneTileState& state() const { return state_; }

    // The texts shown, for the window's tests and its tool tips.
    static QString LatencyText(const std::optional<qint64>& latencyMs);
    static QString FaultText(const LaneFaults& faults);
    static QString CheckText(const LaneCheck& check);

signals:
    // Double-clicked, or Enter pressed on it: the lane's own console is wanted.
    void Activated();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void UpdateFrameStyle();

    LaneTileState state_;
    QLabel* name_;
    QLabel* link_;
    QLabel* video_;
    QLabel* plate_;
    QLabel* plateTime_;
    QLabel* platePicture_;
    QLabel* latency_;
    QLabel* faults_;
    QLabel* check_;
};

} // namespace parklane
