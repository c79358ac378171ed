// What the message log keeps beside each line's text: when it was appended, its direction, the
// link it came on, and whether it answers or awaits a controller request.
#pragma once

#include "protocol/Wording.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace parklane {

enum class LineDirection : std::uint8_t {
    Notice = 0,   // a line the console writes itself ("简易系统不支持该功能")
    Sent = 1,     // a frame sent to the lane
    Received = 2, // a block received from the lane
};

// "sent", "received", "notice": the names used in captures and in the columns of saved CSV.
const char* LineDirectionName(LineDirection direction);
// The direction as a log saved as text writes it in the language: LineDirectionName in English,
// "发送", "接收", "提示" in Chinese.
const char* LineDirectionWord(LineDirection direction, TextLanguage language);

// Sixteen bytes per line, so that a log of millions of lines keeps its times at a small cost.
struct LineRecord {
    std::int64_t wallMs = 0;      // wall clock, milliseconds since 1970-01-01 UTC
    std::uint32_t monoMs = 0;     // monotonic milliseconds since the log's origin
    std::uint8_t flags = 0;       // direction in the low two bits, then the Flag… bits below
    std::uint8_t link = 0;        // index into the log's link names
    std::uint16_t pairedBack = 0; // a reply: how many lines back its request stands; 0 = none

    static constexpr std::uint8_t FlagNoAnswer = 0x04;      // a request that got no answer in time
    static constexpr std::uint8_t FlagJoinsPrevious = 0x08; // continues the previous block
    // A reply with a wrong CRC or length; marks the last piece of a reply that came in parts.
    static constexpr std::uint8_t FlagFaultyReply = 0x10;
    // A sound reply from another address than the card read it follows asked (pairedBack then
    // counts back to that card read, which it does not answer).
    static constexpr std::uint8_t FlagWrongAddress = 0x20;

    LineDirection direction() const { return static_cast<LineDirection>(flags & 0x03); }
    bool noAnswer() const { return (flags & FlagNoAnswer) != 0; }
    bool joinsPrevious() const { return (flags & FlagJoinsPrevious) != 0; }
    bool faultyReply() const { return (flags & FlagFaultyReply) != 0; }
    bool wrongAddress() const { return (flags & FlagWrongAddress) != 0; }
};
static_assert(sizeof(LineRecord) == 16);

// Where line records are kept when not in the records' own pages: beside each line of the
// log's line store, for example. Line `index` must exist there before its record is stored.
class LineRecordStorage {
public:
    virtual ~LineRecordStorage() = default;
    virtual LineRecord Load(std::size_t index) const = 0;
    virtual void Store(std::size_t index, const LineRecord& record) = 0;
};

// An append-only sequence of line records, in fixed pages of their own (a growing log never
// moves them) or in a storage given to them, with the names of the links the lines came on.
class LineRecords {
public:
    // Records kept against one link name at most; later links share the last index.
    static constexpr std::size_t MaxLinks = 255;

    LineRecords() = default;
    explicit LineRecords(LineRecordStorage* storage) : storage_(storage) {}

    // Appends a record and returns its index. monoMs is any monotonic clock in milliseconds:
    // the first append after construction or Clear() becomes the origin.
    std::size_t Append(LineDirection direction, std::string_view link, std::int64_t wallMs,
                       std::int64_t monoMs);
    void Clear();

    std::size_t size() const { return count_; }
    LineRecord operator[](std::size_t index) const {
        return storage_ ? storage_->Load(index) : pages_[index >> PageBits][index & (PageSize - 1)];
    }
    void Set(std::size_t index, const LineRecord& record);
    const std::string& LinkName(std::size_t index) const;
    // The monotonic origin given to the first append, in the caller's clock.
    std::int64_t monoOrigin() const { return monoOrigin_; }

private:
    static constexpr std::size_t PageBits = 16;
    static constexpr std::size_t PageSize = std::size_t{1} << PageBits;

    std::uint8_t LinkIndex(std::string_view link);

    LineRecordStorage* storage_ = nullptr;
    std::vector<std::unique_ptr<LineRecord[]>> pages_;
    std::size_t count_ = 0;
    std::int64_t monoOrigin_ = 0;
    std::vector<std::string> links_;
};

// "HH:MM:SS.mmm" of a wall-clock time in the local time zone.
std::string ClockText(std::int64_t wallMs);
// "2026-12-15 08:03:35.123" of a wall-clock time in the local time zone.
std::string DateTimeText(std::int64_t wallMs);

} // namespace parklane
