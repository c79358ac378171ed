// The message log's lines and their per-line records, kept in temporary files mapped into memory.
#pragma once

#include "console/log/LineForm.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace parklane {

namespace detail {

// Append-only bytes in chunks that never move once made. Each chunk is a shared mapping of a
// part of an unlinked temporary file, so the kernel can keep cold chunks on disk instead of in
// the process's memory; only the chunks used last stay mapped in (the others are handed back to
// the file with madvise and come back on their next use). Where no file can hold a chunk (no
// folder, a full disk) it is ordinary memory instead, so nothing is ever lost.
class ChunkedSpace {
public:
    ChunkedSpace(std::size_t chunkBytes, std::size_t residentChunks, const std::string& folder);
    ~ChunkedSpace();
    ChunkedSpace(const ChunkedSpace&) = delete;
    ChunkedSpace& operator=(const ChunkedSpace&) = delete;

    // Room for size bytes in one piece at the end; a request larger than a chunk gets a chunk
    // of its own.
    char* Allocate(std::size_t size, std::uint32_t& chunk, std::uint32_t& offset);
    char* At(std::uint32_t chunk, std::uint32_t offset) const {
        if (chunk != lastTouched_) {
            Touch(chunk);
        }
        return chunks_[chunk].data + offset;
    }
    // Lets go of every chunk and empties the file.
    void Clear();
    // False once any chunk had to be kept in ordinary memory.
    bool fileBacked() const { return fileBacked_; }
    std::size_t chunkCount() const { return chunks_.size(); }

private:
    struct Chunk {
        char* data = nullptr;
        std::size_t capacity = 0;
        std::size_t used = 0;
        bool inFile = false;
    };
    void AddChunk(std::size_t capacity);
    void Touch(std::uint32_t chunk) const;

    std::size_t chunkBytes_;
    std::size_t residentChunks_;
    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    bool fileBacked_ = true;
    std::vector<Chunk> chunks_;
    // Chunks used last, most recent first; the others are released to the file.
    mutable std::vector<std::uint32_t> resident_;
    mutable std::uint32_t lastTouched_ = UINT32_MAX;
};

} // namespace detail

// Every line of the log in the order appended, each with a small fixed-size record beside it
// for whatever the log keeps about the line (its time, direction, link...). A line is kept as
// what it shows: the bytes of a frame or a block (with the IP text that stands before them, kept
// once for all the lines that show it), or the text of a notice. Its text is made when it is
// asked for, so the files hold a third of what the texts would take. The lines' contents live in
// one temporary file, index entries and records in a second one. Both files are unlinked from
// the start: nothing is left behind, whatever way the program ends.
//
// Resident memory stays bounded however many lines there are: only the parts used last stay in
// the process's memory. Views returned by entry() stay valid until clear(). Not thread-safe: the
// log's window thread owns it.
class MessageLogStore {
public:
    static constexpr std::size_t RecordBytes = 16;
    using Record = std::span<std::byte, RecordBytes>;
    using ConstRecord = std::span<const std::byte, RecordBytes>;

    // The files go to folder, or where none is given to $TMPDIR, /var/tmp or /tmp, the first
    // that takes them.
    explicit MessageLogStore(std::string folder = {});
    ~MessageLogStore();
    MessageLogStore(const MessageLogStore&) = delete;
    MessageLogStore& operator=(const MessageLogStore&) = delete;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Adds a line of text at the end with a record: the record's first RecordBytes bytes are
    // kept, the rest of the record space is zero. Lines longer than 4 GiB are cut there.
    void append(std::string_view utf8, std::span<const std::byte> record = {});
    // Adds a line kept as its entry says.
    void append(const LogEntry& entry, std::span<const std::byte> record = {});
    // Removes every line; views returned before are no longer valid.
    void clear();

    // What the store keeps of a line. index < size().
    LogEntry entry(std::size_t index) const;
    // The line's text without a line break, as the window shows it. index < size().
    std::string text(std::size_t index) const;
    void appendText(std::size_t index, std::string& out) const {
        AppendLineText(out, entry(index));
    }
    ConstRecord record(std::size_t index) const { return ConstRecord(EntryAt(index).record); }
    Record record(std::size_t index) { return Record(EntryAt(index).record); }

    // Bytes of the texts of lines first..last joined by line breaks, without a final one.
    std::uint64_t joinedBytes(std::size_t first, std::size_t last) const;

    // Calls f(std::string_view) with consecutive pieces that together make the texts of lines
    // first..last joined by line breaks, without a final one; each piece about a MiB or more.
    template <class F> void forEachRun(std::size_t first, std::size_t last, F&& f) const;
    // Calls f(index, text, record) for lines first..last, in order.
    template <class F> void forEachLine(std::size_t first, std::size_t last, F&& f) const;

    // False once part of the log had to be kept in ordinary memory (no temporary file could be
    // made or grown); the log still holds every line.
    bool fileBacked() const { return contents_.fileBacked() && index_.fileBacked(); }

private:
    struct Entry {
        std::uint32_t chunk;
        std::uint32_t offset;
        std::uint32_t size;
        LineForm form;
        std::uint8_t spare;
        std::uint16_t label;
        std::byte record[RecordBytes];
    };
    static_assert(sizeof(Entry) == 32);
    // Entries per index chunk, a power of two so that finding one is a shift and a mask.
    static constexpr std::size_t EntryBits = 17;
    // Texts are made for forEachRun in pieces of this size.
    static constexpr std::size_t RunBytes = std::size_t{1} << 20;

    Entry& EntryAt(std::size_t index) const {
        return *reinterpret_cast<Entry*>(
            index_.At(static_cast<std::uint32_t>(index >> EntryBits),
                      static_cast<std::uint32_t>((index & ((std::size_t{1} << EntryBits) - 1)) *
                                                 sizeof(Entry))));
    }
    // Keeps the payload of a line: its text, its bytes, or both.
    void Append(LineForm form, std::uint16_t label, std::string_view text, ByteView bytes,
                std::span<const std::byte> record);
    // The index of a label, kept once; nullopt when no more labels can be kept.
    std::optional<std::uint16_t> LabelIndex(std::string_view label);

    detail::ChunkedSpace contents_;
    detail::ChunkedSpace index_;
    std::size_t count_ = 0;
    // The IP texts that lines show before their bytes. A deque, so that views into its strings
    // stay valid as it grows.
    std::deque<std::string> labels_;
    std::unordered_map<std::string_view, std::uint16_t> labelIndex_;
    std::uint16_t lastLabel_ = 0;
};

template <class F>
void MessageLogStore::forEachRun(std::size_t first, std::size_t last, F&& f) const {
    if (first > last || last >= count_) {
        return;
    }
    std::string run;
    run.reserve(RunBytes + 4096);
    for (std::size_t i = first; i <= last; ++i) {
        if (i != first) {
            run.push_back('\n');
        }
        AppendLineText(run, entry(i));
        if (run.size() >= RunBytes) {
            f(std::string_view(run));
            run.clear();
        }
    }
    if (!run.empty()) {
        f(std::string_view(run));
    }
}

template <class F>
void MessageLogStore::forEachLine(std::size_t first, std::size_t last, F&& f) const {
    std::string text;
    for (std::size_t i = first; i <= last && i < count_; ++i) {
        text.clear();
        AppendLineText(text, entry(i));
        f(i, std::string_view(text), ConstRecord(EntryAt(i).record));
    }
}

} // namespace parklane
