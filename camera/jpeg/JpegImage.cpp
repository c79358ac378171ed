// JPEG pictures as QImage: decoding through the Qt-free decoder, reading picture files safely,
// and encoding through libjpeg with every library error returned, never fatal.
#include "camera/jpeg/JpegImage.h"

#include "camera/jpeg/JpegDecoder.h"
#include "camera/jpeg/JpegErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>
#include <utility>

// After jpeglib.h, whose configuration decides which message codes exist.
#include <jerror.h>

namespace parklane {
namespace {

using jpeg::ErrorManager;

// Channel order of libjpeg's input that matches QImage::Format_RGB32 in memory.
constexpr J_COLOR_SPACE Rgb32InputOrder =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// Rows handed to libjpeg per call.
constexpr int RowBatch = 16;

// Larger than any JPEG of an accepted picture size; a bigger file is refused before reading it.
constexpr qint64 MaxJpegFileBytes = qint64{256} * 1024 * 1024;

// The decoder's canvas: a QImage of the output size.
class ImageCanvas : public JpegCanvasMaker {
public:
    JpegCanvas Make(int width, int height) override {
        image = QImage(width, height, QImage::Format_RGB32);
        if (image.isNull()) {
            return {};
        }
        return {image.bits(), image.bytesPerLine()};
    }

    QImage image;
};

// Our reasons for a refused picture file, in the console's language.
struct JpegTextWords {
    Q_DECLARE_TR_FUNCTIONS(parklane::JpegImage)
};

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads a whole picture file of at most MaxJpegFileBytes. Only a regular file is read: a
// symbolic link, a FIFO, a device or a folder under the name is refused without reading it,
// and opening never waits (a FIFO opened without O_NONBLOCK waits for a writer for good).
QByteArray ReadPictureFile(const QString& path, QString& error) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? JpegTextWords::tr("文件是符号链接；只读取普通文件")
                               : SystemError(errno);
        return {};
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = SystemError(errno);
        return {};
    }
    if (S_ISDIR(info.st_mode)) {
        error = SystemError(EISDIR);
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        error = JpegTextWords::tr("文件不是普通文件（是 FIFO、设备或套接字）");
        return {};
    }
    if (info.st_size > MaxJpegFileBytes) {
        error = JpegTextWords::tr("文件有 %1 字节，作为 JPEG 图片太大（最多 %2 字节）")
                    .arg(info.st_size)
                    .arg(MaxJpegFileBytes);
        return {};
    }
    // The file's size when it was opened: bytes appended while it is read are not taken.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = SystemError(errno);
            return {};
        }
        if (got == 0) {
            break; // the file was cut short while being read: the decoder says what is missing
        }
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

// ---- Encoding ----

// libjpeg destination that grows a QByteArray. A failed growth becomes a libjpeg error, raised
// only after the exception is gone, so no exception ever crosses the library's C frames.
struct ByteArrayDestination {
    jpeg_destination_mgr pub; // first member: libjpeg hands the callbacks a pointer to it
    QByteArray* bytes;
};

constexpr qsizetype FirstOutputChunk = 64 * 1024;

void InitDestination(j_compress_ptr) {}

boolean GrowDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    const qsizetype used = dest->bytes->size();
    bool grown = false;
    try {
        dest->bytes->resize(used * 2);
        grown = true;
    } catch (const std::bad_alloc&) {
    }
    if (!grown) {
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    }
    dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->bytes->data()) + used;
    dest->pub.free_in_buffer = size_t(dest->bytes->size() - used);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    dest->bytes->resize(dest->bytes->size() - qsizetype(dest->pub.free_in_buffer));
}

struct EncodeContext {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    ByteArrayDestination dest{};
    QByteArray bytes;
};

bool RunEncode(EncodeContext& ctx, const QImage& source, int quality) {
    jpeg_compress_struct& cinfo = ctx.cinfo;
    if (setjmp(ctx.err.jump) != 0) {
        return false;
    }
    jpeg_create_compress(&cinfo);
    ctx.dest.bytes = &ctx.bytes;
    ctx.dest.pub.next_output_byte = reinterpret_cast<JOCTET*>(ctx.bytes.data());
    ctx.dest.pub.free_in_buffer = size_t(ctx.bytes.size());
    ctx.dest.pub.init_destination = InitDestination;
    ctx.dest.pub.empty_output_buffer = GrowDestination;
    ctx.dest.pub.term_destination = TermDestination;
    cinfo.dest = &ctx.dest.pub;

    const bool gray = source.format() == QImage::Format_Grayscale8;
    cinfo.image_width = JDIMENSION(source.width());
    cinfo.image_height = JDIMENSION(source.height());
    cinfo.input_components = gray ? 1 : 4;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : Rgb32InputOrder;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    std::array<JSAMPROW, RowBatch> rows{};
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION first = cinfo.next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(RowBatch, cinfo.image_height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            // libjpeg only reads input rows; its interface just lacks the const.
            rows[i] = const_cast<JSAMPROW>(source.constScanLine(int(first + i)));
        }
        jpeg_write_scanlines(&cinfo, rows.data(), count);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

JpegResult DecodeJpeg(QByteArrayView data, QSize target) {
    ImageCanvas canvas;
    const std::string error =
        DecodeJpegInto(reinterpret_cast<const unsigned char*>(data.data()),
                       std::size_t(data.size()), target.width(), target.height(), canvas);
    if (!error.empty()) {
        return {{}, QString::fromLocal8Bit(error.data(), qsizetype(error.size()))};
    }
    return {std::move(canvas.image), {}};
}

JpegResult LoadJpegFile(const QString& path, QSize target) {
    QString error;
    const QByteArray bytes = ReadPictureFile(path, error);
    if (!error.isEmpty()) {
        return {{}, error};
    }
    return DecodeJpeg(bytes, target);
}

QByteArray EncodeJpeg(const QImage& image, int quality) {
    if (image.isNull()) {
        return {};
    }
    const QImage source = image.format() == QImage::Format_Grayscale8
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    EncodeContext ctx;
    ctx.bytes.resize(FirstOutputChunk);
    ctx.cinfo.err = jpeg::InstallErrorManager(ctx.err);
    const bool encoded = RunEncode(ctx, source, std::clamp(quality, 1, 100));
    jpeg_destroy_compress(&ctx.cinfo);
    return encoded ? ctx.bytes : QByteArray();
}

} // namespace parklane
