// Statistics of plate reads, gathered in one pass.
#include "journal/JournalStats.h"

#include <algorithm>
#include <cmath>

namespace parklane::journal {

namespace {

constexpr double MsPerHour = 3'600'000.0;

// Every read the filter selects through one builder, until `stop` is set.
template <class Builder>
auto Gather(JournalReader& reader, const JournalFilter& filter, const std::atomic<bool>* stop) {
    Builder builder;
    reader.ForEach(filter, [&](const JournalRow& row) {
        builder.Add(row);
        return stop == nullptr || !stop->load(std::memory_order_relaxed);
    });
    return builder.Finish();
}

} // namespace

std::optional<double> Percentile(std::span<const double> sorted, double p) {
    if (sorted.empty()) {
        return std::nullopt;
    }
    const double rank = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double weight = rank - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * weight;
}

void StatisticsBuilder::Add(const JournalRow& row) {
    ++stats_.reads;
    if (IsWrongRead(row)) {
        ++stats_.wrongReads;
    }
    stats_.firstMs = stats_.firstMs ? std::min(*stats_.firstMs, row.timeMs) : row.timeMs;
    stats_.lastMs = stats_.lastMs ? std::max(*stats_.lastMs, row.timeMs) : row.timeMs;
    // A confidence the camera gave no number for is in no bar: it is unknown, not low.
    if (!std::isnan(row.confidence)) {
        confidences_.push_back(row.confidence);
    }
    if (row.retriggerMs) {
        retriggerTimes_.push_back(static_cast<double>(*row.retriggerMs));
    }
    // Looked up by hash: a camera that sends a new colour text with every read costs no more
    // per read than one that sends a single colour.
    const auto [color, added] = colorIndex_.try_emplace(row.plateColor, colors_.size());
    if (added) {
        colors_.emplace_back(row.plateColor, 1);
    } else {
        ++colors_[color->second].second;
    }
}

JournalStatistics StatisticsBuilder::Finish() const {
    JournalStatistics stats = stats_;
    if (stats.reads > 0) {
        stats.accuracy =
            1.0 - static_cast<double>(stats.wrongReads) / static_cast<double>(stats.reads);
    }
    if (stats.firstMs && *stats.lastMs > *stats.firstMs) {
        // Taken apart as doubles: the span of any two times, even of a clock at either end of
        // its range, fits there, where it may not fit in 64 bits.
        const double spanMs =
            static_cast<double>(*stats.lastMs) - static_cast<double>(*stats.firstMs);
        if (spanMs > 0) { // two times near the range's end may round to one double
            stats.readsPerHour = static_cast<double>(stats.reads) / (spanMs / MsPerHour);
        }
    }
    const bool percent =
        std::any_of(confidences_.begin(), confidences_.end(), [](double c) { return c > 1.0; });
    stats.confidenceScale = percent ? 100.0 : 1.0;
    for (const double confidence : confidences_) {
        const double share = confidence / stats.confidenceScale;
        const int bin = static_cast<int>(
            std::clamp(std::floor(share * ConfidenceBins), 0.0, double(ConfidenceBins - 1)));
        ++stats.confidenceHistogram[static_cast<std::size_t>(bin)];
    }
    std::vector<double> times = retriggerTimes_;
    std::sort(times.begin(), times.end());
    stats.retriggers = static_cast<std::int64_t>(times.size());
    stats.retriggerMedianMs = Percentile(times, 50);
    stats.retriggerP95Ms = Percentile(times, 95);
    stats.readsPerColor = colors_;
    std::sort(stats.readsPerColor.begin(), stats.readsPerColor.end(),
              [](const auto& a, const auto& b) {
                  return a.second != b.second ? a.second > b.second : a.first < b.first;
              });
    return stats;
}

JournalStatistics ComputeStatistics(std::span<const JournalRow> rows) {
    StatisticsBuilder builder;
    for (const JournalRow& row : rows) {
        builder.Add(row);
    }
    return builder.Finish();
}

void SiteStatisticsBuilder::Add(const JournalRow& row) {
    site_.Add(row);
    const auto [lane, added] = laneIndex_.try_emplace(row.lane, lanes_.size());
    if (added) {
        lanes_.emplace_back(row.lane, StatisticsBuilder());
    }
    lanes_[lane->second].second.Add(row);
}

SiteStatistics SiteStatisticsBuilder::Finish() const {
    SiteStatistics stats;
    stats.site = site_.Finish();
    stats.lanes.reserve(lanes_.size());
    for (const auto& [name, builder] : lanes_) {
        stats.lanes.emplace_back(name, builder.Finish());
    }
    return stats;
}

SiteStatistics ComputeSiteStatistics(JournalReader& reader, const JournalFilter& filter,
                                     const std::atomic<bool>* stop) {
    return Gather<SiteStatisticsBuilder>(reader, filter, stop);
}

JournalStatistics ComputeStatistics(JournalReader& reader, const JournalFilter& filter,
                                    const std::atomic<bool>* stop) {
    return Gather<StatisticsBuilder>(reader, filter, stop);
}

} // namespace parklane::journal
