// A picture box that stretches its picture to fit, and a video client built on it.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace parklane {

class VideoFeed;

// Shows one picture stretched to the whole box. With no picture it shows its placeholder text
// centred (the caption of the panel it fills).
class PictureBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString placeholderText READ placeholderText WRITE setPlaceholderText)
public:
    explicit PictureBox(QWidget* parent = nullptr);

    const QImage& picture() const { return picture_; }
    void setPicture(const QImage& picture);
    void clearPicture();

    QString placeholderText() const { return placeholder_; }
    void setPlaceholderText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QString placeholder_;
};

// The video client: shows the frames of the camera named by VideoSource, stretched to fit.
// "0" ends the video; with no frames it says so with its placeholder text, and with the reason
// when the feed reports one. The feed's state is the tool tip.
class VideoClient : public PictureBox {
    Q_OBJECT
    Q_PROPERTY(QString VideoSource READ VideoSource WRITE setVideoSource)
public:
    explicit VideoClient(QWidget* parent = nullptr);

    // The feed whose frames are shown (may be null: then there is never any video).
    void setFeed(VideoFeed* feed);

    QString VideoSource() const { return source_; }
    void setVideoSource(const QString& source);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<VideoFeed> feed_;
    QString source_;
};

} // namespace parklane
