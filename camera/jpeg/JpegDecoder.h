// JPEG decoding through libjpeg, free of Qt: the limits on what is decoded, scaling while
// decoding, and every library error returned as text, never fatal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace parklane {

// Largest picture accepted, checked from the header before any large allocation.
inline constexpr int MaxJpegSide = 8192;
inline constexpr std::int64_t MaxJpegPixels = 40'000'000;
// Most scans accepted. A camera's progressive picture has about ten; every scan is one more pass
// over the whole picture, so thousands of tiny scans would keep the window busy for minutes.
inline constexpr int MaxJpegScans = 100;

// Where decoded rows go: 32-bit pixels 0xFFRRGGBB in the machine's byte order (the layout of
// QImage::Format_RGB32).
struct JpegCanvas {
    unsigned char* pixels = nullptr; // null: no memory for a picture of that size
    std::ptrdiff_t stride = 0;       // bytes from the start of one row to the next
};

// Makes the canvas once the decoder knows the output size; asked at most once per picture.
class JpegCanvasMaker {
public:
    virtual JpegCanvas Make(int width, int height) = 0;

protected:
    ~JpegCanvasMaker() = default;
};

// Decodes JPEG bytes into a canvas of the maker's. Grayscale and CMYK pictures come out as RGB
// too. With a target whose width and height are both positive, libjpeg scales by 1/2, 1/4 or
// 1/8 while decoding: the smallest scale whose output is still no smaller than the target in
// both directions (full size when the picture is smaller than the target).
//
// Returns an empty text when the whole picture is on the canvas; otherwise why not: libjpeg's
// own message text, or ours for a picture refused by the limits above. A picture that libjpeg
// could only finish by making up data (the file ends early, or the compressed data is damaged)
// is a failure carrying libjpeg's warning text, such as "Premature end of JPEG file".
std::string DecodeJpegInto(const unsigned char* data, std::size_t size, int targetWidth,
                           int targetHeight, JpegCanvasMaker& canvas);

} // namespace parklane
