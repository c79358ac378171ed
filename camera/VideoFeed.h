// Live pictures for the video client, by the camera's IP text.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

namespace parklane {

class VideoFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoFeed() override = default;

    // Starts the frames of the camera at ip; "0", or an ip with no connected camera, ends them.
    virtual void SetVideoSource(const QString& ip) = 0;
    // The size the video is shown at; a feed that scales its frames makes them this size.
    virtual void SetFrameSize(QSize size) { (void)size; }

signals:
    void FrameReady(const QImage& frame);
    void VideoEnded();
    // The feed's state for the operator (connecting, playing, retrying and why); empty when
    // there is nothing to say.
    void StatusChanged(const QString& status);
    // Why there is no video now: the frames stop until the next FrameReady.
    void Fault(const QString& reason);
};

} // namespace parklane
