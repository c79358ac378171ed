// JPEG pictures of every kind the decoder meets, written with libjpeg for tests and fuzz seeds:
// baseline, progressive, grayscale, CMYK and YCCK, and the malformed kinds made from them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace parklane::test {

enum class JpegKind {
    Baseline,
    Progressive, // libjpeg's usual progression: ten scans
    Grayscale,
    AdobeCmyk, // inks stored inverted, with the Adobe marker, as nearly every CMYK JPEG
    AdobeYcck,
    PlainCmyk, // inks as they are, without the Adobe marker
    ManyScans, // progressive with one scan per coefficient and component: 190 scans
};

// The colour of a pixel, 0xRRGGBB.
using RgbAt = std::function<std::uint32_t(int x, int y)>;

// A picture of the given kind and size, quality 95; with no colours given, a pattern of bands.
std::vector<unsigned char> MakeJpeg(JpegKind kind, int width, int height, const RgbAt& rgb = {});

// A progressive picture of exactly this many scans (2 to 190): a DC scan of the three
// components, then one scan per AC coefficient and component, in order, until the count is met.
std::vector<unsigned char> MakeProgressiveJpeg(int scans, int width, int height);

// The same JPEG with its frame header announcing another picture size; its data is unchanged.
std::vector<unsigned char> WithAnnouncedSize(std::vector<unsigned char> jpeg, int width,
                                             int height);

// The number of scans (start-of-scan markers) in a JPEG, found by walking its segments.
int CountScans(const std::vector<unsigned char>& jpeg);

} // namespace parklane::test
