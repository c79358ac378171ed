// JPEG pictures written with libjpeg's compressor for tests and fuzz seeds.
#include "JpegSamples.h"

#include <algorithm>
#include <cstdio> // jpeglib.h expects FILE and size_t to be declared before it
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace parklane::test {
namespace {

// Picks one of four colours by diagonal 16-pixel bands: at (20, 5) the index is (1 + 0) % 4 = 1,
// and at (40, 40) it is (2 + 2) % 4 = 0.
std::uint32_t Bands(int x, int y) {
    static constexpr std::uint32_t Colours[] = {0xDC1E1E, 0x1EC83C, 0x2832D2, 0xF0DC28};
    return Colours[(x / 16 + y / 16) % 4];
}

// One scan per AC coefficient and component after one DC scan of all three components.
std::vector<jpeg_scan_info> OneScanPerCoefficient() {
    // Builds 1 + 3 × 63 = 190 scans, which is why 190 is the upper limit used by MakeJpeg and
    // MakeProgressiveJpeg.
    std::vector<jpeg_scan_info> scans;
    // Fields are component count, component indexes, Ss, Se, Ah, Al: a DC-only scan (Ss = Se = 0)
    // of components 0 to 2 at full precision.
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int component = 0; component < 3; ++component) {
        for (int k = 1; k < DCTSIZE2; ++k) {
            // AC scans may cover only one component, so each holds the single coefficient k of one
            // component.
            scans.push_back({1, {component, 0, 0, 0}, k, k, 0, 0});
        }
    }
    return scans;
}

// libjpeg requires error_exit not to return, so the formatted message leaves by exception instead.
[[noreturn]] void Fail(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    throw std::runtime_error(text);
}

bool IsStartOfFrame(unsigned char marker) {
    // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// scanCount only shapes the ManyScans script; the other kinds never read it.
std::vector<unsigned char> Compress(JpegKind kind, int width, int height, const RgbAt& rgb,
                                    std::size_t scanCount) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = Fail; // the compressor has no jump: its errors are the test's own bugs
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // The library allocates the output buffer itself; it is copied out and released with std::free
    // at the end.
    jpeg_mem_dest(&cinfo, &out, &outSize);

    const bool cmyk =
        kind == JpegKind::AdobeCmyk || kind == JpegKind::AdobeYcck || kind == JpegKind::PlainCmyk;
    const bool adobe = kind == JpegKind::AdobeCmyk || kind == JpegKind::AdobeYcck;
    const bool gray = kind == JpegKind::Grayscale;
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = cmyk ? 4 : gray ? 1 : 3;
    cinfo.in_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_RGB;
    // Defaults depend on in_color_space, so it must be set first, and quality and colour space are
    // overridden only afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    std::vector<jpeg_scan_info> scans = OneScanPerCoefficient();
    // With scanCount 5 this keeps the DC scan and the first four AC scans of component 0.
    scans.resize(std::min(scans.size(), scanCount));
    if (kind == JpegKind::Progressive) {
        jpeg_simple_progression(&cinfo);
    } else if (kind == JpegKind::ManyScans) {
        // The script is read during compression, so scans must stay alive until
        // jpeg_finish_compress, which it does as a local.
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    } else if (cmyk) {
        // Changes only the stored colour space; the input stays CMYK either way.
        jpeg_set_colorspace(&cinfo, kind == JpegKind::AdobeYcck ? JCS_YCCK : JCS_CMYK);
        cinfo.write_Adobe_marker = adobe;
    }
    jpeg_start_compress(&cinfo, TRUE);

    // Sized for four samples per pixel, enough for one- and three-component rows too.
    std::vector<JSAMPLE> row(std::size_t(width) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = rgb ? rgb(x, y) : Bands(x, y);
            const int r = int(p >> 16 & 0xFF);
            const int g = int(p >> 8 & 0xFF);
            const int b = int(p & 0xFF);
            if (cmyk) {
                // Simple ink separation; Adobe's files store every ink inverted.
                const int k = 255 - std::max({r, g, b});
                const int inks[4] = {255 - r - k, 255 - g - k, 255 - b - k, k};
                for (int c = 0; c < 4; ++c) {
                    row[std::size_t(x) * 4 + c] = JSAMPLE(adobe ? 255 - inks[c] : inks[c]);
                }
            } else if (gray) {
                // Weights 0.299, 0.587, 0.114 scaled by 1000; grey (100, 100, 100) stays 100.
                row[std::size_t(x)] = JSAMPLE((r * 299 + g * 587 + b * 114) / 1000);
            } else {
                row[std::size_t(x) * 3 + 0] = JSAMPLE(r);
                row[std::size_t(x) * 3 + 1] = JSAMPLE(g);
                row[std::size_t(x) * 3 + 2] = JSAMPLE(b);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

} // namespace

std::vector<unsigned char> MakeJpeg(JpegKind kind, int width, int height, const RgbAt& rgb) {
    return Compress(kind, width, height, rgb, 190);
}

std::vector<unsigned char> MakeProgressiveJpeg(int scans, int width, int height) {
    // 190 is the whole script, so any count in range is met exactly.
    if (scans < 2 || scans > 190) {
        throw std::invalid_argument("a progressive sample has 2 to 190 scans");
    }
    return Compress(JpegKind::ManyScans, width, height, {}, std::size_t(scans));
}

std::vector<unsigned char> WithAnnouncedSize(std::vector<unsigned char> jpeg, int width,
                                             int height) {
    // A frame header is FF, marker, two length bytes, precision, then height and width as
    // big-endian pairs at offsets 5 to 8, which the loop bound keeps inside the buffer.
    std::size_t pos = 2; // after the start marker
    while (pos + 9 < jpeg.size() && jpeg[pos] == 0xFF) {
        if (IsStartOfFrame(jpeg[pos + 1])) {
            jpeg[pos + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[pos + 6] = static_cast<unsigned char>(height & 0xFF);
            jpeg[pos + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[pos + 8] = static_cast<unsigned char>(width & 0xFF);
            return jpeg;
        }
        // The length counts itself but not the two marker bytes; a byte other than FF where a
        // marker should be ends the walk and throws.
        pos += 2 + std::size_t(jpeg[pos + 2] << 8 | jpeg[pos + 3]);
    }
    throw std::invalid_argument("no frame header in the JPEG");
}

int CountScans(const std::vector<unsigned char>& jpeg) {
    int scans = 0;
    std::size_t pos = 2;
    // Four bytes are needed to read a marker and its length.
    while (pos + 4 <= jpeg.size()) {
        if (jpeg[pos] != 0xFF) {
            ++pos; // entropy-coded data
            continue;
        }
        const unsigned char marker = jpeg[pos + 1];
        // FF 00 is a stuffed zero in entropy data, and restart markers carry no length, so neither
        // is a segment.
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += marker == 0xFF ? 1 : 2; // stuffed byte, fill byte or restart marker
            continue;
        }
        if (marker == 0xD9) {
            break; // end of picture
        }
        // A start-of-scan length covers only its header, so the walk then lands in entropy data
        // and steps through it byte by byte.
        scans += marker == 0xDA ? 1 : 0;
        pos += 2 + std::size_t(jpeg[pos + 2] << 8 | jpeg[pos + 3]);
    }
    return scans;
}

} // namespace parklane::test
