// JPEG pictures to and from QImage through libjpeg: decoding (scaled to a box), reading picture
// files, and encoding.
#pragma once

#include "camera/jpeg/JpegDecoder.h"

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

// Decodes JPEG bytes into a QImage of Format_RGB32 as DecodeJpegInto does (the size and scan
// limits, scaling to the target, and a failure for a picture libjpeg would have to make up).
JpegResult DecodeJpeg(QByteArrayView data, QSize target = {});

// Reads the whole file and decodes it. Only a regular file of at most 256 MiB is read: a
// symbolic link, a FIFO, a device or a folder is refused at once with the reason, as is a file
// that cannot be read.
JpegResult LoadJpegFile(const QString& path, QSize target = {});

// Encodes an image as a baseline JPEG (quality 1 to 100). Grayscale8 images give a grayscale
// JPEG, every other format a colour one. An empty result means the image could not be encoded.
QByteArray EncodeJpeg(const QImage& image, int quality = 85);

} // namespace parklane
