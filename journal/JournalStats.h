// Statistics of plate reads: how many, how often, how sure the camera was, how many were wrong,
// how fast a manual re-trigger was answered, and reads per plate colour. Pure functions.
#pragma once

#include "journal/JournalQuery.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace parklane::journal {

// The confidence chart's bars: ConfidenceBins equal ranges over 0 to 1, or over 0 to 100 when
// the camera gives confidence in percent (any value above 1). Values below or above the range
// count in the first or last bar; a read with no confidence (NaN) counts in none.
inline constexpr int ConfidenceBins = 10;

struct JournalStatistics {
    std::int64_t reads = 0;
    std::int64_t wrongReads = 0;
    // 1 - wrong / reads; absent with no reads.
    std::optional<double> accuracy;
    std::optional<std::int64_t> firstMs;
    std::optional<std::int64_t> lastMs;
    // Reads over the time from the first read to the last, per hour; absent when that time is
    // zero (no reads, or all at one moment).
    std::optional<double> readsPerHour;
    double confidenceScale = 1; // 1, or 100 for percent
    std::vector<std::int64_t> confidenceHistogram = std::vector<std::int64_t>(ConfidenceBins);
    // Answer times of manual re-triggers, ms: how many, the median and the 95th percentile.
    std::int64_t retriggers = 0;
    std::optional<double> retriggerMedianMs;
    std::optional<double> retriggerP95Ms;
    // Reads per plate colour text, most first (ties by text).
    std::vector<std::pair<std::string, std::int64_t>> readsPerColor;
};

// The p-th percentile (0 to 100) of sorted values, interpolating linearly between the two
// nearest ranks (the median of an even count is the mean of the middle two). Absent for none.
std::optional<double> Percentile(std::span<const double> sorted, double p);

// Gathers statistics one read at a time, so that a journal of any size is counted in one pass.
class StatisticsBuilder {
public:
    void Add(const JournalRow& row);
    JournalStatistics Finish() const;

private:
    JournalStatistics stats_;
    std::vector<double> confidences_;
    std::vector<double> retriggerTimes_;
    std::vector<std::pair<std::string, std::int64_t>> colors_;
    std::unordered_map<std::string, std::size_t> colorIndex_; // where each colour is in colors_
};

JournalStatistics ComputeStatistics(std::span<const JournalRow> rows);

// Every lane with reads and its statistics, in the order of its first read; an empty name
// stands for the reads of a console of one lane.
using LaneStatistics = std::vector<std::pair<std::string, JournalStatistics>>;

// The statistics of a site's reads as a whole and of each of its lanes.
struct SiteStatistics {
    JournalStatistics site;
    LaneStatistics lanes;
};

// Gathers the site's statistics and each lane's in the same one pass.
class SiteStatisticsBuilder {
public:
    void Add(const JournalRow& row);
    SiteStatistics Finish() const;

private:
    StatisticsBuilder site_;
    std::vector<std::pair<std::string, StatisticsBuilder>> lanes_;
    std::unordered_map<std::string, std::size_t> laneIndex_; // where each lane is in lanes_
};

// The statistics of every read a filter selects. With `stop`, reading ends early once it is
// set (whoever set it wants no result: what is returned then counts only part of the reads).
JournalStatistics ComputeStatistics(JournalReader& reader, const JournalFilter& filter,
                                    const std::atomic<bool>* stop = nullptr);
// The same, for the site and for each lane.
SiteStatistics ComputeSiteStatistics(JournalReader& reader, const JournalFilter& filter,
                                     const std::atomic<bool>* stop = nullptr);

} // namespace parklane::journal
