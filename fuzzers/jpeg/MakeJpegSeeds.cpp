// Writes the JPEG fuzz target's seeds into a folder: one picture of each kind the decoder meets,
// whole, cut off and announcing a huge size.
#include "JpegSamples.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using parklane::test::JpegKind;
using parklane::test::MakeJpeg;
using parklane::test::WithAnnouncedSize;

namespace {

bool Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "%s: could not be written\n", path.c_str());
    }
    return written && closed;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_jpeg_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<unsigned char> baseline = MakeJpeg(JpegKind::Baseline, 48, 32);
    const std::vector<unsigned char> progressive = MakeJpeg(JpegKind::Progressive, 48, 32);
    const std::vector<std::pair<const char*, std::vector<unsigned char>>> seeds = {
        {"baseline.jpg", baseline},
        {"progressive.jpg", progressive},
        {"grayscale.jpg", MakeJpeg(JpegKind::Grayscale, 48, 32)},
        {"cmyk-adobe.jpg", MakeJpeg(JpegKind::AdobeCmyk, 48, 32)},
        {"ycck-adobe.jpg", MakeJpeg(JpegKind::AdobeYcck, 48, 32)},
        {"cmyk-plain.jpg", MakeJpeg(JpegKind::PlainCmyk, 48, 32)},
        {"many-scans.jpg", MakeJpeg(JpegKind::ManyScans, 16, 16)},
        {"baseline-truncated.jpg", {baseline.begin(), baseline.begin() + baseline.size() / 2}},
        {"progressive-truncated.jpg",
         {progressive.begin(), progressive.begin() + progressive.size() * 2 / 3}},
        {"huge-accepted.jpg", WithAnnouncedSize(baseline, 8192, 4880)},
        {"huge-refused.jpg", WithAnnouncedSize(baseline, 65000, 65000)},
    };
    for (const auto& [name, bytes] : seeds) {
        if (!Write(folder + "/" + name, bytes)) {
            return 1;
        }
    }
    return 0;
}
