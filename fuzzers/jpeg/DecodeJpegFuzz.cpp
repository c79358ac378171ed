// Fuzz target of the JPEG decoder: besides running clean under the sanitizers, a picture is
// either whole on a canvas within the limits or refused with a reason, at box size and at full
// size.
#include "FuzzCheck.h"

#include "camera/jpeg/JpegDecoder.h"

#include <cstdint>
#include <vector>

namespace {

// The picture box's size, as the console decodes for it.
constexpr int BoxWidth = 313;
constexpr int BoxHeight = 209;
// Larger canvases are refused as if memory ran out, so that a run is not spent on huge pictures
// and the refusal is exercised too.
constexpr std::int64_t MaxCanvasPixels = 4'000'000;

class Canvas : public parklane::JpegCanvasMaker {
public:
    parklane::JpegCanvas Make(int width, int height) override {
        ++made;
        this->width = width;
        this->height = height;
        FUZZ_CHECK(width > 0 && height > 0);
        FUZZ_CHECK(width <= parklane::MaxJpegSide && height <= parklane::MaxJpegSide);
        if (std::int64_t{width} * height > MaxCanvasPixels) {
            return {};
        }
        pixels.assign(std::size_t(width) * std::size_t(height), 0);
        return {reinterpret_cast<unsigned char*>(pixels.data()),
                std::ptrdiff_t(width) * std::ptrdiff_t(sizeof(std::uint32_t))};
    }

    int made = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const bool box : {true, false}) {
        Canvas canvas;
        const std::string error =
            parklane::DecodeJpegInto(data, size, box ? BoxWidth : 0, box ? BoxHeight : 0, canvas);
        FUZZ_CHECK(canvas.made <= 1);
        if (!error.empty()) {
            continue;
        }
        FUZZ_CHECK(canvas.made == 1 && !canvas.pixels.empty());
        // Every pixel written is opaque: a pixel left at 0 was never decoded.
        for (const std::uint32_t pixel : canvas.pixels) {
            FUZZ_CHECK((pixel >> 24) == 0xFF);
        }
    }
    return 0;
}
