// The message log's line records and the clock texts of their times.
#include "console/log/LineRecords.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace parklane {

// Notice leaves the switch and reaches the final return, as does any value the switch does not
// name.
const char* LineDirectionName(LineDirection direction) {
    switch (direction) {
    case LineDirection::Sent:
        return "sent";
    case LineDirection::Received:
        return "received";
    case LineDirection::Notice:
        break;
    }
    return "notice";
}

const char* LineDirectionWord(LineDirection direction, TextLanguage language) {
    if (language == TextLanguage::English) {
        return LineDirectionName(direction);
    }
    switch (direction) {
    case LineDirection::Sent:
        return "发送";
    case LineDirection::Received:
        return "接收";
    case LineDirection::Notice:
        break;
    }
    return "提示";
}

std::size_t LineRecords::Append(LineDirection direction, std::string_view link, std::int64_t wallMs,
                                std::int64_t monoMs) {
    // The first record after construction or Clear fixes the origin, so monoMs is kept relative
    // and fits 32 bits.
    if (count_ == 0) {
        monoOrigin_ = monoMs;
    }
    // A page of 65536 records is added only when the count has filled every existing page; with a
    // storage, no pages are made.
    if (storage_ == nullptr && (count_ >> PageBits) == pages_.size()) {
        pages_.push_back(std::make_unique<LineRecord[]>(PageSize));
    }
    LineRecord r;
    r.wallMs = wallMs;
    // A clock that went backwards, or a log open for more than 49 days, keeps the nearest value.
    r.monoMs = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(monoMs - monoOrigin_, 0, std::int64_t{UINT32_MAX}));
    // Only the direction is set here; the other flag bits and pairedBack are set later through
    // Set.
    r.flags = static_cast<std::uint8_t>(direction);
    r.link = LinkIndex(link);
    r.pairedBack = 0;
    // The count grows before Set, so the new record's index is the old count.
    ++count_;
    Set(count_ - 1, r);
    return count_ - 1;
}

void LineRecords::Set(std::size_t index, const LineRecord& record) {
    if (storage_ != nullptr) {
        storage_->Store(index, record);
    } else {
        // High bits pick the page and low bits the slot: index 70000 is page 1, slot 4464.
        pages_[index >> PageBits][index & (PageSize - 1)] = record;
    }
}

void LineRecords::Clear() {
    // A storage given at construction is kept; link names are dropped, so link indices start again
    // at 0.
    pages_.clear();
    count_ = 0;
    monoOrigin_ = 0;
    links_.clear();
}

std::uint8_t LineRecords::LinkIndex(std::string_view link) {
    const auto it = std::find(links_.begin(), links_.end(), link);
    if (it != links_.end()) {
        return static_cast<std::uint8_t>(it - links_.begin());
    }
    // Once MaxLinks names are held, an unseen link is not added and gets the last index, 254,
    // shared with that name.
    if (links_.size() < MaxLinks) {
        links_.emplace_back(link);
    }
    return static_cast<std::uint8_t>(links_.size() - 1);
}

const std::string& LineRecords::LinkName(std::size_t index) const {
    // An out-of-range index yields a reference to a static empty string, which stays valid.
    static const std::string none;
    return index < links_.size() ? links_[index] : none;
}

namespace {
// Saving a million lines asks for the same second many times over: the last one is kept.
std::tm LocalTime(std::int64_t wallMs) {
    // The cache is per thread, so threads saving at once do not overwrite each other's cached
    // time.
    thread_local std::time_t lastSeconds = -1;
    thread_local std::tm lastTm{};
    const auto seconds =
        static_cast<std::time_t>(wallMs >= 0 ? wallMs / 1000 : (wallMs - 999) / 1000);
    if (seconds != lastSeconds) {
        localtime_r(&seconds, &lastTm);
        lastSeconds = seconds;
    }
    return lastTm;
}

int Millis(std::int64_t wallMs) {
    // Keeps the remainder non-negative to match the floored second: -1 ms gives 999.
    return static_cast<int>(((wallMs % 1000) + 1000) % 1000);
}
} // namespace

std::string ClockText(std::int64_t wallMs) {
    const std::tm tm = LocalTime(wallMs);
    char s[48];
    std::snprintf(s, sizeof s, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  Millis(wallMs));
    return s;
}

std::string DateTimeText(std::int64_t wallMs) {
    const std::tm tm = LocalTime(wallMs);
    char s[64];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, Millis(wallMs));
    return s;
}

} // namespace parklane
