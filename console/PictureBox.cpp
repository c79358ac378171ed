// Painting of the picture boxes and the video client's frames.
#include "console/PictureBox.h"
#include "console/PlainToolTip.h"

#include "camera/VideoFeed.h"

#include <QPainter>

namespace parklane {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    // Left off because the placeholder branch draws only text, so Qt must not take this widget as
    // covering every pixel it owns.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureBox::setPicture(const QImage& picture) {
    picture_ = picture;
    // update() only schedules a repaint; paintEvent reads picture_ when it runs, so several calls
    // in a row paint once.
    update();
}

void PictureBox::clearPicture() {
    picture_ = QImage();
    update();
}

void PictureBox::setPlaceholderText(const QString& text) {
    placeholder_ = text;
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!picture_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is scaled to the whole box with no regard for its shape: a 640×480 frame in
        // a 320×100 box is squashed, not letterboxed.
        painter.drawImage(rect(), picture_);
        return;
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, placeholder_);
}

VideoClient::VideoClient(QWidget* parent) : PictureBox(parent) {
    // The placeholder branch draws only text, so the black Window colour filled here is what the
    // white placeholder text stands on.
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);
    setPlaceholderText(tr("无视频"));
}

void VideoClient::setFeed(VideoFeed* feed) {
    if (feed_) {
        // Undoes every connection from the previous feed, so its frames, ends and faults no longer
        // reach this client.
        disconnect(feed_, nullptr, this, nullptr);
    }
    feed_ = feed;
    // A frame from the previous feed is not left on screen under the new one.
    clearPicture();
    if (feed_) {
        connect(feed_, &VideoFeed::FrameReady, this, [this](const QImage& frame) {
            // A frame still on its way after "0" does not bring the video back.
            if (source_ != QLatin1String("0")) {
                setPicture(frame);
            }
        });
        connect(feed_, &VideoFeed::VideoEnded, this, &VideoClient::clearPicture);
        connect(feed_, &VideoFeed::Fault, this, [this](const QString& reason) {
            if (source_ != QLatin1String("0")) {
                clearPicture();
                setPlaceholderText(tr("无视频: %1").arg(reason));
            }
        });
        connect(feed_, &VideoFeed::StatusChanged, this,
                [this](const QString& status) { setToolTip(PlainToolTip(status)); });
        // The feed learns the box's size at once; resizeEvent keeps it current afterwards.
        feed_->SetFrameSize(size());
    }
}

void VideoClient::resizeEvent(QResizeEvent* event) {
    PictureBox::resizeEvent(event);
    if (feed_) {
        feed_->SetFrameSize(size());
    }
}

void VideoClient::setVideoSource(const QString& source) {
    source_ = source;
    // Resetting the placeholder removes a fault reason left over from the previous source.
    setPlaceholderText(tr("无视频"));
    if (source_ == QLatin1String("0")) {
        clearPicture();
        setToolTip(QString());
    }
    if (feed_) {
        // The feed is handed every source, "0" included.
        feed_->SetVideoSource(source_);
    }
}

} // namespace parklane
