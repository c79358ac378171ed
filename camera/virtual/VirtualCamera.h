// The built-in camera of a machine with no camera: it draws its own lane, raises plate events
// for the cars that come, and runs the lane's devices on its serial line. It opens no socket.
#pragma once

#include "camera/LaneLink.h"
#include "camera/VideoFeed.h"
#include "camera/virtual/OrderedWork.h"
#include "lane/FrameStream.h"
#include "lane/LaneTraffic.h"
#include "lane/PlateMisreads.h"
#include "lane/VirtualLane.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>

namespace parklane {

class VirtualVideoFeed;

// The virtual lane's words in the console's language: its patterns through the installed
// translations, Chinese when none is installed. Made anew at each call, so that it follows the
// translations loaded at that moment.
LaneWords ConsoleLaneWords();

// The virtual camera as a lane link: its line is the lane's serial line, and its camera
// recognises the cars that come, opens the gate, takes snapshots and plays the live video. Each
// request does its work at once and answers on a later turn; the lane's replies and the plate
// events follow later still. Pictures (video frames, plate pictures, snapshots) are drawn and
// encoded off the camera's thread, from a copy of the scene taken when they were asked for; they
// come back in the order they were asked for.
class VirtualCamera : public ByteLine {
    Q_OBJECT
public:
    // How long the lane takes to answer on the serial line.
    static constexpr std::chrono::milliseconds ReplyDelay = ControllerReplyDelay;
    // The step of the lane's clock, and the live video's frame interval (12.5 frames a second).
    static constexpr std::chrono::milliseconds FrameInterval{80};
    // The largest snapshot: one mebibyte, the size of the console's snapshot buffer.
    static constexpr qsizetype SnapshotCapacity = 0x100000;

    explicit VirtualCamera(QObject* parent = nullptr);
    ~VirtualCamera() override;

    // Any non-empty IP text opens a connection in place of the one before; the empty text opens
    // none and closes what was open (the state says why).
    void Open(const QString& ip, Done done) override;
    void Close(Done done) override;
    // The bytes go to the lane as one burst on the line; replies come back as Received blocks.
    void Send(const QByteArray& bytes, Done done) override;
    LinkStatus status() const override { return status_; }
    Camera* camera() override;

    // The live picture of this camera's lane, for the video client.
    VideoFeed* videoFeed();

    // Cars come by themselves this long after the lane has become empty, while a connection is
    // open; zero stops them. Starts at LaneTraffic::DefaultCarIntervalSeconds.
    void setCarInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds carInterval() const;
    // The share of plates, 0 (the default) to 1, read wrong: a character taken for another or
    // the province character missed, with a lower confidence. Every plate event carries the
    // car's true plate beside what was read.
    void setMisreadRate(double rate) { misreader_.SetRate(rate); }
    double misreadRate() const { return misreader_.rate(); }

    // The lane behind the serial line, for views and tests.
    const LaneModel& laneModel() const { return lane_.model(); }
    const LaneTraffic& traffic() const { return traffic_; }
    // The scene as it is now, at any size.
    QImage RenderScene(QSize size, const QString& ip) const;
    // A JPEG of the scene now for the connection's IP, of at most capacity bytes: made again at
    // lower quality when it would not fit; empty when even that does not fit.
    QByteArray SnapshotJpeg(qsizetype capacity = SnapshotCapacity) const;
    // Pictures asked for and not handed over yet.
    int picturesPending() const { return drawing_.pending(); }

signals:
    // Every line of what the lane did (frames taken or ignored, cars, gate, cards), queued.
    void LaneActivity(const QString& line);

private:
    friend class VirtualVideoFeed;
    class Lens;

    bool HasConnection(const QString& ip) const { return open_ && ip_ == ip; }
    // Answers done with NotConnectedText when no connection is open; true when one is.
    bool RequireOpen(const Done& done);
    void SetState(LinkState state, const QString& reason = {});
    void Tick();
    void RaisePlate(int carId, const QString& ip);
    void DrawVideoFrame();
    void Report(const std::string& line);
    void UpdateRunning();

    VirtualLane lane_;
    LaneTraffic traffic_;
    PlateMisreader misreader_;
    FrameStream stream_;
    LinkStatus status_;
    bool open_ = false;
    QString ip_;
    // Counts the connections made: a reply or plate meant for one that has gone is dropped.
    std::uint64_t connection_ = 0;
    QTimer ticker_;
    QElapsedTimer clock_;
    VirtualVideoFeed* feed_;
    std::unique_ptr<Lens> lens_;
    // The snapshot requests whose pictures are being made, in the order they were asked for.
    std::deque<SnapshotDone> snapshotsWaiting_;
    // Last, so that it goes first: no picture is handed to a camera that is being destroyed.
    OrderedWork drawing_{this};
};

} // namespace parklane
