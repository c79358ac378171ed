// JPEG pictures to and from QImage through libjpeg: decoding (scaled to a box) and encoding.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

namespace parklane {

struct JpegResult {
    QImage image;  // null on failure
    QString error; // libjpeg's own message text on failure, or our text for refused input
    bool ok() const { return !image.isNull(); }
};

// Largest picture accepted, checked from the header before any large allocation.
inline constexpr int MaxJpegSide = 8192;
inline constexpr qint64 MaxJpegPixels = 40'000'000;

// Decodes JPEG bytes into a QImage of Format_RGB32; grayscale and CMYK pictures come out as
// RGB too. With a target whose width and height are both positive, libjpeg scales by 1/2, 1/4
// or 1/8 while decoding: the smallest scale whose output is still no smaller than the target in
// both directions (full size when the picture is smaller than the target).
//
// A picture that libjpeg could only finish by making up data (the file ends early, or the
// compressed data is damaged) is a failure carrying libjpeg's warning text, such as "Premature
// end of JPEG file": a partly grey picture is never passed off as the camera's picture.
JpegResult DecodeJpeg(QByteArrayView data, QSize target = {});

// Reads the whole file and decodes it; a file that cannot be read gives its error text.
JpegResult LoadJpegFile(const QString& path, QSize target = {});

// Encodes an image as a baseline JPEG (quality 1 to 100). Grayscale8 images give a grayscale
// JPEG, every other format a colour one. An empty result means the image could not be encoded.
QByteArray EncodeJpeg(const QImage& image, int quality = 85);

} // namespace parklane
