// JPEG decoding and encoding through libjpeg, with every library error returned, never fatal.
#include "JpegImage.h"

#include <QFile>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdio> // jpeglib.h expects FILE and size_t to be declared before it
#include <cstring>
#include <new>
#include <utility>

#include <jpeglib.h>
// After jpeglib.h, whose configuration decides which message codes exist.
#include <jerror.h>

namespace parklane {
namespace {

// libjpeg's default error_exit ends the process. This manager jumps back to the function that
// started the work instead, carrying the library's own message text.
//
// Everything between setjmp and a jump is C code or the trivial callbacks below, and the
// functions that call setjmp keep their C++ objects (images, buffers, texts) in a context owned
// by their caller, so a jump never skips a destructor.
struct ErrorManager {
    jpeg_error_mgr pub; // first member: libjpeg hands the callbacks a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // What EmitMessage needs to tell a cut-off picture from one that only lacks its end marker.
    bool multiScan;       // later scans refine or complete the picture
    bool endedEarly;      // the data ran out before the end marker
    bool pictureComplete; // every scanline has been read
    char endedEarlyMessage[JMSG_LENGTH_MAX];
};

// Once the data has run out, libjpeg goes on as if the end marker had come, and whatever it
// stops on next is a consequence: the premature end is reported as the cause.
[[noreturn]] void JumpWithMessage(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (err->endedEarly) {
        std::memcpy(err->message, err->endedEarlyMessage, sizeof err->message);
    } else {
        (*cinfo->err->format_message)(cinfo, err->message);
    }
    std::longjmp(err->jump, 1);
}

void ErrorExit(j_common_ptr cinfo) {
    JumpWithMessage(cinfo);
}

// Warnings after which libjpeg goes on with made-up data, grey or garbage, where the compressed
// data of the picture is missing or damaged.
bool MeansDamagedData(int code) {
    switch (code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    default:
        return false;
    }
}

// Replaces the default, which prints warnings on stderr; every warning is still counted in
// num_warnings as the default does. A picture that libjpeg could only finish with made-up data
// ends the decoding as a failure with libjpeg's own text, so a cut-off or damaged picture is
// never shown as if it were the camera's:
// - damaged data fails at once;
// - "Premature end of JPEG file" fails when later scans may be missing (progressive pictures),
//   and in a single-scan picture as soon as the decoder then finds data missing, with the
//   premature-end text. A single-scan picture that only lacks its end marker is whole and shown.
void EmitMessage(j_common_ptr cinfo, int msgLevel) {
    if (msgLevel >= 0) {
        return; // trace messages
    }
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    ++err->pub.num_warnings;
    if (err->pictureComplete) {
        return;
    }
    const int code = err->pub.msg_code;
    if (code == JWRN_JPEG_EOF && !err->endedEarly) {
        err->endedEarly = true;
        (*cinfo->err->format_message)(cinfo, err->endedEarlyMessage);
        if (err->multiScan) {
            JumpWithMessage(cinfo);
        }
    } else if (MeansDamagedData(code)) {
        JumpWithMessage(cinfo);
    }
}

jpeg_error_mgr* InstallErrorManager(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.message[0] = '\0';
    err.multiScan = false;
    err.endedEarly = false;
    err.pictureComplete = false;
    return &err.pub;
}

QString LibraryMessage(const ErrorManager& err) {
    return QString::fromLocal8Bit(err.message);
}

// Channel order of libjpeg's output and input that matches QImage::Format_RGB32 in memory.
constexpr J_COLOR_SPACE Rgb32Order =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
constexpr J_COLOR_SPACE Rgb32InputOrder =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// Rows handed to libjpeg per call.
constexpr int RowBatch = 16;

// Larger than any JPEG of an accepted picture size; a bigger file is refused before reading it.
constexpr qint64 MaxJpegFileBytes = qint64{256} * 1024 * 1024;

// ---- Decoding ----

struct DecodeContext {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    QImage image;
    QString refusal; // our own reason for a picture that libjpeg would have decoded
    QByteArray cmykRows;
};

QString CheckPictureSize(JDIMENSION width, JDIMENSION height) {
    const qint64 pixels = qint64{width} * height;
    if (width <= JDIMENSION{MaxJpegSide} && height <= JDIMENSION{MaxJpegSide} &&
        pixels <= MaxJpegPixels) {
        return {};
    }
    return QStringLiteral("JPEG picture too large: %1x%2 pixels (at most %3 pixels a side and "
                          "%4 pixels in all)")
        .arg(width)
        .arg(height)
        .arg(MaxJpegSide)
        .arg(MaxJpegPixels);
}

// Picks the smallest of 1/8, 1/4 and 1/2 whose output still covers the target; full size when
// none does or when there is no target.
void ChooseScale(jpeg_decompress_struct& cinfo, QSize target) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    if (target.width() <= 0 || target.height() <= 0) {
        return;
    }
    for (const unsigned denom : {8U, 4U, 2U}) {
        cinfo.scale_denom = denom;
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width >= JDIMENSION(target.width()) &&
            cinfo.output_height >= JDIMENSION(target.height())) {
            // The picture is shrunk once more to fit its box, so the smoothing of chroma
            // upsampling and the exact DCT would not be seen: the faster forms are used.
            cinfo.do_fancy_upsampling = FALSE;
            cinfo.dct_method = JDCT_IFAST;
            return;
        }
    }
    cinfo.scale_denom = 1;
}

// Adobe's CMYK JPEGs, which is nearly all of them, store the inks inverted (255 = no ink); the
// Adobe marker tells them apart from plain CMYK. Converts one row to RGB32 without a colour
// profile, as ink coverage multiplied out.
void CmykRowToRgb32(const JSAMPLE* cmyk, QRgb* out, JDIMENSION width, bool inverted) {
    const int flip = inverted ? 0 : 255;
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        const int c = cmyk[0] ^ flip; // all four now mean 255 = no ink
        const int m = cmyk[1] ^ flip;
        const int y = cmyk[2] ^ flip;
        const int k = cmyk[3] ^ flip;
        out[x] = qRgb((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
    }
}

// Runs libjpeg over the bytes; false on failure, with the reason in the context.
bool RunDecode(DecodeContext& ctx, const unsigned char* bytes, unsigned long size, QSize target) {
    jpeg_decompress_struct& cinfo = ctx.cinfo;
    if (setjmp(ctx.err.jump) != 0) {
        // Trouble after the last scanline (a bad marker where the end marker should be) leaves
        // the picture whole.
        return ctx.err.pictureComplete;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes, size);
    jpeg_read_header(&cinfo, TRUE);
    ctx.err.multiScan = jpeg_has_multiple_scans(&cinfo);

    ctx.refusal = CheckPictureSize(cinfo.image_width, cinfo.image_height);
    if (!ctx.refusal.isEmpty()) {
        return false;
    }
    ChooseScale(cinfo, target);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : Rgb32Order;
    jpeg_start_decompress(&cinfo);

    const JDIMENSION width = cinfo.output_width;
    const JDIMENSION height = cinfo.output_height;
    ctx.image = QImage(int(width), int(height), QImage::Format_RGB32);
    if (cmyk) {
        ctx.cmykRows.resize(qsizetype(width) * 4 * RowBatch);
    }
    if (ctx.image.isNull() || (cmyk && ctx.cmykRows.isNull())) {
        ctx.refusal =
            QStringLiteral("Not enough memory for a %1x%2 picture").arg(width).arg(height);
        return false;
    }

    uchar* const pixels = ctx.image.bits();
    const qsizetype stride = ctx.image.bytesPerLine();
    auto* const cmykData = reinterpret_cast<JSAMPLE*>(ctx.cmykRows.data());
    std::array<JSAMPROW, RowBatch> rows{};
    while (cinfo.output_scanline < height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(RowBatch, height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = cmyk ? cmykData + qsizetype(i) * width * 4 : pixels + (first + i) * stride;
        }
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows.data(), count);
        if (got == 0) {
            ctx.refusal = QStringLiteral("The JPEG decoder stopped before the end of the picture");
            return false;
        }
        if (cmyk) {
            for (JDIMENSION i = 0; i < got; ++i) {
                CmykRowToRgb32(rows[i], reinterpret_cast<QRgb*>(pixels + (first + i) * stride),
                               width, cinfo.saw_Adobe_marker);
            }
        }
    }
    ctx.err.pictureComplete = true;
    jpeg_finish_decompress(&cinfo);
    return true;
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
    DecodeContext ctx;
    ctx.cinfo.err = InstallErrorManager(ctx.err);
    const bool decoded = RunDecode(ctx, reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<unsigned long>(data.size()), target);
    jpeg_destroy_decompress(&ctx.cinfo);

    JpegResult result;
    if (decoded) {
        result.image = std::move(ctx.image);
    } else {
        result.error = ctx.refusal.isEmpty() ? LibraryMessage(ctx.err) : ctx.refusal;
    }
    return result;
}

JpegResult LoadJpegFile(const QString& path, QSize target) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {{}, file.errorString()};
    }
    if (file.size() > MaxJpegFileBytes) {
        return {{},
                QStringLiteral("The file is %1 bytes, too large for a JPEG picture (at most %2)")
                    .arg(file.size())
                    .arg(MaxJpegFileBytes)};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return {{}, file.errorString()};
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
    ctx.cinfo.err = InstallErrorManager(ctx.err);
    const bool encoded = RunEncode(ctx, source, std::clamp(quality, 1, 100));
    jpeg_destroy_compress(&ctx.cinfo);
    return encoded ? ctx.bytes : QByteArray();
}

} // namespace parklane
