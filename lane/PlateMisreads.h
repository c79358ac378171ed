// The virtual camera's reading of plates: right most of the time, wrong for a chosen share of
// cars, as a real camera is at a poorly lit or angled lane, so that a rehearsal can check what
// the journal's accuracy figures say against the share that was set.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace parklane {

// What the camera read of one plate.
struct PlateRead {
    std::string plate;    // UTF-8, as read
    float confidence = 0; // how sure the camera says it is, 0 to 1
    bool misread = false; // plate differs from the true plate
};

class PlateMisreader {
public:
    // A right read is as sure as this or more; a misread is less sure than MisreadBelow.
    static constexpr float RightReadFrom = 0.90F;
    static constexpr float MisreadFrom = 0.55F;
    static constexpr float MisreadBelow = 0.85F;

    explicit PlateMisreader(std::uint32_t seed = 1) : random_(seed) {}

    // The share of reads that are wrong, 0 (none, the default) to 1 (every one).
    void SetRate(double rate) { rate_ = rate; }
    double rate() const { return rate_; }

    // Reads a plate. A misread is one of what cameras get wrong: one letter or digit taken for
    // another (most often one that looks like it: 8 for B, 0 for D), or the province character
    // missed; it always comes with a lower confidence. The misread plate always differs from the
    // true one.
    PlateRead Read(const std::string& truePlate);

private:
    std::mt19937 random_;
    double rate_ = 0;
};

} // namespace parklane
