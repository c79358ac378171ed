// JPEG decoding through libjpeg into a caller's canvas, with the size and scan limits.
#include "camera/jpeg/JpegDecoder.h"

#include "camera/jpeg/JpegErrors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <memory>
#include <new>

namespace parklane {
namespace {

using jpeg::ErrorManager;

// Channel order of libjpeg's output that matches 0xFFRRGGBB pixels in memory.
constexpr J_COLOR_SPACE Rgb32Order =
    std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// Rows handed to libjpeg per call.
constexpr int RowBatch = 16;

struct DecodeContext {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    std::string refusal; // our own reason for a picture that libjpeg would have decoded
    std::unique_ptr<JSAMPLE[]> cmykRows;
};

// libjpeg calls this while it reads a multi-scan picture, once per row of blocks and once after
// each new scan's header; the scan count is checked there, before the scan is decoded.
void CountScans(j_common_ptr cinfo) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > MaxJpegScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        err->tooManyScans = true;
        std::longjmp(err->jump, 1);
    }
}

std::string CheckPictureSize(JDIMENSION width, JDIMENSION height) {
    const std::int64_t pixels = std::int64_t{width} * height;
    if (width <= JDIMENSION{MaxJpegSide} && height <= JDIMENSION{MaxJpegSide} &&
        pixels <= MaxJpegPixels) {
        return {};
    }
    return "JPEG picture too large: " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels (at most " + std::to_string(MaxJpegSide) + " pixels a side and " +
           std::to_string(MaxJpegPixels) + " pixels in all)";
}

// Picks the smallest of 1/8, 1/4 and 1/2 whose output still covers the target; full size when
// none does or when there is no target.
void ChooseScale(jpeg_decompress_struct& cinfo, int targetWidth, int targetHeight) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    if (targetWidth <= 0 || targetHeight <= 0) {
        return;
    }
    for (const unsigned denom : {8U, 4U, 2U}) {
        cinfo.scale_denom = denom;
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width >= JDIMENSION(targetWidth) &&
            cinfo.output_height >= JDIMENSION(targetHeight)) {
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
// Adobe marker tells them apart from plain CMYK. Converts one row to 0xFFRRGGBB pixels without a
// colour profile, as ink coverage multiplied out.
void CmykRowToRgb32(const JSAMPLE* cmyk, std::uint32_t* out, JDIMENSION width, bool inverted) {
    const int flip = inverted ? 0 : 255;
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        const int c = cmyk[0] ^ flip; // all four now mean 255 = no ink
        const int m = cmyk[1] ^ flip;
        const int y = cmyk[2] ^ flip;
        const int k = cmyk[3] ^ flip;
        const auto ink = [k](int channel) { return std::uint32_t((channel * k + 127) / 255); };
        out[x] = 0xFF000000U | ink(c) << 16 | ink(m) << 8 | ink(y);
    }
}

// Runs libjpeg over the bytes; false on failure, with the reason in the context.
bool RunDecode(DecodeContext& ctx, const unsigned char* bytes, unsigned long size, int targetWidth,
               int targetHeight, JpegCanvasMaker& maker) {
    jpeg_decompress_struct& cinfo = ctx.cinfo;
    if (setjmp(ctx.err.jump) != 0) {
        // Trouble after the last scanline (a bad marker where the end marker should be) leaves
        // the picture whole.
        return ctx.err.pictureComplete;
    }
    jpeg_create_decompress(&cinfo);
    ctx.progress.progress_monitor = CountScans;
    cinfo.progress = &ctx.progress;
    jpeg_mem_src(&cinfo, bytes, size);
    jpeg_read_header(&cinfo, TRUE);
    ctx.err.multiScan = jpeg_has_multiple_scans(&cinfo);

    ctx.refusal = CheckPictureSize(cinfo.image_width, cinfo.image_height);
    if (!ctx.refusal.empty()) {
        return false;
    }
    ChooseScale(cinfo, targetWidth, targetHeight);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : Rgb32Order;
    jpeg_start_decompress(&cinfo);

    const JDIMENSION width = cinfo.output_width;
    const JDIMENSION height = cinfo.output_height;
    const JpegCanvas canvas = maker.Make(int(width), int(height));
    if (cmyk) {
        ctx.cmykRows.reset(new (std::nothrow) JSAMPLE[std::size_t(width) * 4 * RowBatch]);
    }
    if (canvas.pixels == nullptr || (cmyk && !ctx.cmykRows)) {
        ctx.refusal = "Not enough memory for a " + std::to_string(width) + "x" +
                      std::to_string(height) + " picture";
        return false;
    }

    JSAMPLE* const cmykData = ctx.cmykRows.get();
    std::array<JSAMPROW, RowBatch> rows{};
    while (cinfo.output_scanline < height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(RowBatch, height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = cmyk ? cmykData + std::size_t(i) * width * 4
                           : canvas.pixels + std::ptrdiff_t(first + i) * canvas.stride;
        }
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows.data(), count);
        if (got == 0) {
            ctx.refusal = "The JPEG decoder stopped before the end of the picture";
            return false;
        }
        if (cmyk) {
            for (JDIMENSION i = 0; i < got; ++i) {
                auto* out = reinterpret_cast<std::uint32_t*>(
                    canvas.pixels + std::ptrdiff_t(first + i) * canvas.stride);
                CmykRowToRgb32(rows[i], out, width, cinfo.saw_Adobe_marker);
            }
        }
    }
    ctx.err.pictureComplete = true;
    jpeg_finish_decompress(&cinfo);
    return true;
}

} // namespace

std::string DecodeJpegInto(const unsigned char* data, std::size_t size, int targetWidth,
                           int targetHeight, JpegCanvasMaker& canvas) {
    DecodeContext ctx;
    ctx.cinfo.err = jpeg::InstallErrorManager(ctx.err);
    const bool decoded =
        RunDecode(ctx, data, static_cast<unsigned long>(size), targetWidth, targetHeight, canvas);
    jpeg_destroy_decompress(&ctx.cinfo);
    if (decoded) {
        return {};
    }
    if (ctx.err.tooManyScans) {
        return "JPEG picture has more than " + std::to_string(MaxJpegScans) +
               " scans; no camera makes such a picture, and it is not decoded";
    }
    return ctx.refusal.empty() ? std::string(ctx.err.message) : ctx.refusal;
}

} // namespace parklane
