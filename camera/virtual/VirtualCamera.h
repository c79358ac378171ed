// The built-in camera of a machine with no camera: it draws its own lane, raises plate events
// for the cars that come, and runs the lane's devices on its serial line. It opens no socket.
#pragma once

#include "CameraSdk.h"
#include "FrameStream.h"
#include "LaneTraffic.h"
#include "PlateMisreads.h"
#include "VideoFeed.h"
#include "VirtualLane.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QTimer>

#include <chrono>

namespace parklane {

class VirtualVideoFeed;

class VirtualCamera : public CameraSdk {
    Q_OBJECT
public:
    // The text of every operation on a handle that is not open.
    static inline const QString NotConnectedText = ::parklane::NotConnectedText;
    // How long the lane takes to answer on the serial line.
    static constexpr std::chrono::milliseconds ReplyDelay = ControllerReplyDelay;
    // The step of the lane's clock, and the live video's frame interval (12.5 frames a second).
    static constexpr std::chrono::milliseconds FrameInterval{80};

    explicit VirtualCamera(QObject* parent = nullptr);
    ~VirtualCamera() override;

    // Any non-empty IP text connects and gets a new handle; the empty text gives 0. The connection
    // made before, if any, is closed first: there is one connection at a time.
    std::int32_t Connect(const QString& ip, std::int32_t reserved) override;
    void Disconnect(std::int32_t handle) override;
    // Recognises the car at the barrier again, or brings one there at once; its plate event
    // follows. The out-values are left empty (length 0); status 1.
    std::uint8_t Trigger(std::int32_t handle, QString& number, QString& color, QByteArray& picture,
                         std::int32_t capacity, std::int32_t& length) override;
    void OpenGate(std::int32_t handle) override;
    void Configure(std::int32_t handle, std::int32_t a, std::int32_t b) override;
    // A JPEG of the scene now. When it would not fit the capacity it is made again at lower
    // quality; when even that does not fit, status 0 and nothing is written.
    std::uint8_t Capture(std::int32_t handle, QByteArray& buffer, std::int32_t capacity,
                         std::int32_t& length) override;
    // The bytes go to the lane as one burst on the line; replies come back as serial events.
    void SerialSend(std::int32_t handle, const std::uint8_t* data, std::int32_t count) override;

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

signals:
    // Every line of what the lane did (frames taken or ignored, cars, gate, cards), queued.
    void LaneActivity(const QString& line);

private:
    friend class VirtualVideoFeed;

    QString OpenIp(std::int32_t handle) const; // throws CameraError when not open
    bool IsOpen(std::int32_t handle) const { return connections_.contains(handle); }
    bool HasConnection(const QString& ip) const;
    void Tick();
    void RaisePlate(int carId, const QString& ip);
    void Report(const std::string& line);
    void UpdateRunning();

    VirtualLane lane_;
    LaneTraffic traffic_;
    PlateMisreader misreader_;
    FrameStream stream_;
    QMap<std::int32_t, QString> connections_;
    std::int32_t nextHandle_ = 1;
    std::int32_t newest_ = 0;
    QTimer ticker_;
    QElapsedTimer clock_;
    VirtualVideoFeed* feed_;
};

} // namespace parklane
