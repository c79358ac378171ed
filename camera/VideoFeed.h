// Live pictures for the video client, by the camera's IP text.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace parklane {

class VideoFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoFeed() override = default;

    // Starts the frames of the camera at ip; "0", or an ip with no connected camera, ends them.
    virtual void SetVideoSource(const QString& ip) = 0;

signals:
    void FrameReady(const QImage& frame);
    void VideoEnded();
};

} // namespace parklane
