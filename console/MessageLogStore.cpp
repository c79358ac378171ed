// The message log's store: chunks of unlinked temporary files mapped into memory.
#include "console/MessageLogStore.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace parklane {

namespace detail {

namespace {

// An unlinked temporary file in the first folder that takes one, or -1.
int OpenUnlinkedFile(const std::string& folder) {
    std::vector<std::string> folders;
    if (!folder.empty()) {
        folders.push_back(folder);
    } else {
        if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
            folders.emplace_back(tmp);
        }
        // /var/tmp is meant for large temporary files and is on disk where /tmp may be memory.
        folders.emplace_back("/var/tmp");
        folders.emplace_back("/tmp");
    }
    for (const std::string& candidate : folders) {
#ifdef O_TMPFILE
        const int fd = ::open(candidate.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return fd;
        }
#endif
        // Filesystems without O_TMPFILE: a named file, unlinked at once.
        std::string name = candidate + "/parklane-log-XXXXXX";
        const int named = ::mkostemp(name.data(), O_CLOEXEC);
        if (named >= 0) {
            ::unlink(name.c_str());
            return named;
        }
    }
    return -1;
}

std::size_t PageRounded(std::size_t size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

} // namespace

ChunkedSpace::ChunkedSpace(std::size_t chunkBytes, std::size_t residentChunks,
                           const std::string& folder)
    : chunkBytes_(PageRounded(chunkBytes)),
      residentChunks_(std::max<std::size_t>(2, residentChunks)), fd_(OpenUnlinkedFile(folder)) {
    fileBacked_ = fd_ >= 0;
}

ChunkedSpace::~ChunkedSpace() {
    for (const Chunk& chunk : chunks_) {
        ::munmap(chunk.data, chunk.capacity);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void ChunkedSpace::Clear() {
    for (const Chunk& chunk : chunks_) {
        ::munmap(chunk.data, chunk.capacity);
    }
    chunks_.clear();
    resident_.clear();
    lastTouched_ = UINT32_MAX;
    if (fd_ >= 0 && ::ftruncate(fd_, 0) == 0) {
        fileSize_ = 0;
    }
}

void ChunkedSpace::AddChunk(std::size_t capacity) {
    Chunk chunk;
    chunk.capacity = capacity;
    if (fd_ >= 0) {
        // The blocks are reserved before the chunk is used: writing through a mapping into a
        // file that cannot grow would kill the program instead of failing here.
        if (::posix_fallocate(fd_, static_cast<off_t>(fileSize_), static_cast<off_t>(capacity)) ==
            0) {
            void* mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd_,
                                  static_cast<off_t>(fileSize_));
            if (mapped != MAP_FAILED) {
                chunk.data = static_cast<char*>(mapped);
                chunk.inFile = true;
                fileSize_ += capacity;
            }
        }
    }
    if (chunk.data == nullptr) {
        // No file takes it: ordinary memory keeps the lines all the same.
        fileBacked_ = false;
        void* mapped =
            ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
        chunk.data = static_cast<char*>(mapped);
    }
    chunks_.push_back(chunk);
}

char* ChunkedSpace::Allocate(std::size_t size, std::uint32_t& chunk, std::uint32_t& offset) {
    if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < size) {
        AddChunk(size > chunkBytes_ ? PageRounded(size) : chunkBytes_);
    }
    Chunk& last = chunks_.back();
    chunk = static_cast<std::uint32_t>(chunks_.size() - 1);
    offset = static_cast<std::uint32_t>(last.used);
    last.used += size;
    if (chunk != lastTouched_) {
        Touch(chunk);
    }
    return last.data + offset;
}

void ChunkedSpace::Touch(std::uint32_t chunk) const {
    lastTouched_ = chunk;
    const auto found = std::find(resident_.begin(), resident_.end(), chunk);
    if (found != resident_.end()) {
        std::rotate(resident_.begin(), found, found + 1);
        return;
    }
    resident_.insert(resident_.begin(), chunk);
    if (resident_.size() > residentChunks_) {
        const Chunk& cold = chunks_[resident_.back()];
        resident_.pop_back();
        // Only a chunk in the file may be let go: its bytes stay in the file and come back on
        // the next use. Ordinary memory would be zeroed, so it stays.
        if (cold.inFile) {
            ::madvise(cold.data, cold.capacity, MADV_DONTNEED);
        }
    }
}

} // namespace detail

namespace {
// Chunks of 8 MiB for the lines' bytes and texts, index chunks of 4 MiB; three of each stay in
// memory, so the store keeps at most 36 MiB in the process's memory however many lines it holds.
constexpr std::size_t ContentChunkBytes = std::size_t{8} << 20;
constexpr std::size_t ResidentChunks = 3;
} // namespace

MessageLogStore::MessageLogStore(std::string folder)
    : contents_(ContentChunkBytes, ResidentChunks, folder),
      index_(sizeof(Entry) << EntryBits, ResidentChunks, folder) {}

MessageLogStore::~MessageLogStore() = default;

void MessageLogStore::append(std::string_view utf8, std::span<const std::byte> record) {
    Append(LineForm::Text, 0, utf8, {}, record);
}

void MessageLogStore::append(const LogEntry& entry, std::span<const std::byte> record) {
    switch (entry.form) {
    case LineForm::Text:
        Append(LineForm::Text, 0, entry.text, {}, record);
        return;
    case LineForm::Hex:
        Append(LineForm::Hex, 0, {}, entry.bytes, record);
        return;
    case LineForm::CardReadSend:
    case LineForm::Receive:
        if (const auto label = LabelIndex(entry.label)) {
            Append(entry.form, *label, {}, entry.bytes, record);
        } else {
            // Too many IP texts to keep: the line keeps its own text.
            Append(LineForm::TextAndBytes, 0, LineText(entry), entry.bytes, record);
        }
        return;
    case LineForm::TextAndBytes:
        Append(LineForm::TextAndBytes, 0, entry.text, entry.bytes, record);
        return;
    }
}

void MessageLogStore::Append(LineForm form, std::uint16_t label, std::string_view text,
                             ByteView bytes, std::span<const std::byte> record) {
    // Sizes are 32-bit: a text that would not fit is cut, bytes of such a size never come.
    constexpr std::size_t Most = std::numeric_limits<std::uint32_t>::max() - 8;
    text = text.substr(0, Most);
    bytes = bytes.first(std::min(bytes.size(), Most - text.size()));
    const bool both = form == LineForm::TextAndBytes;
    const std::size_t size = (both ? sizeof(std::uint32_t) : 0) + text.size() + bytes.size();
    std::uint32_t entryChunk = 0;
    std::uint32_t entryOffset = 0;
    auto* entry = reinterpret_cast<Entry*>(index_.Allocate(sizeof(Entry), entryChunk, entryOffset));
    char* at = contents_.Allocate(std::max<std::size_t>(size, 1), entry->chunk, entry->offset);
    if (both) {
        // The text's size leads, the bytes follow the text.
        const auto textSize = static_cast<std::uint32_t>(text.size());
        std::memcpy(at, &textSize, sizeof textSize);
        at += sizeof textSize;
    }
    if (!text.empty()) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    }
    if (!bytes.empty()) {
        std::memcpy(at, bytes.data(), bytes.size());
    }
    entry->size = static_cast<std::uint32_t>(size);
    entry->form = form;
    entry->spare = 0;
    entry->label = label;
    const std::size_t kept = std::min(record.size(), RecordBytes);
    if (kept > 0) {
        std::memcpy(entry->record, record.data(), kept);
    }
    std::memset(entry->record + kept, 0, RecordBytes - kept);
    ++count_;
}

std::optional<std::uint16_t> MessageLogStore::LabelIndex(std::string_view label) {
    // A log mostly shows one IP text, line after line.
    if (lastLabel_ < labels_.size() && labels_[lastLabel_] == label) {
        return lastLabel_;
    }
    if (const auto known = labelIndex_.find(label); known != labelIndex_.end()) {
        lastLabel_ = known->second;
        return lastLabel_;
    }
    if (labels_.size() > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    lastLabel_ = static_cast<std::uint16_t>(labels_.size());
    labels_.emplace_back(label);
    labelIndex_.emplace(labels_.back(), lastLabel_);
    return lastLabel_;
}

LogEntry MessageLogStore::entry(std::size_t index) const {
    const Entry& stored = EntryAt(index);
    const char* at = contents_.At(stored.chunk, stored.offset);
    const auto bytesAt = [](const char* from, std::size_t size) {
        return ByteView(reinterpret_cast<const std::uint8_t*>(from), size);
    };
    LogEntry entry;
    entry.form = stored.form;
    switch (stored.form) {
    case LineForm::Text:
        entry.text = std::string_view(at, stored.size);
        break;
    case LineForm::Hex:
        entry.bytes = bytesAt(at, stored.size);
        break;
    case LineForm::CardReadSend:
    case LineForm::Receive:
        entry.label = labels_[stored.label];
        entry.bytes = bytesAt(at, stored.size);
        break;
    case LineForm::TextAndBytes: {
        std::uint32_t textSize = 0;
        std::memcpy(&textSize, at, sizeof textSize);
        entry.text = std::string_view(at + sizeof textSize, textSize);
        entry.bytes =
            bytesAt(at + sizeof textSize + textSize, stored.size - sizeof textSize - textSize);
        break;
    }
    }
    return entry;
}

std::string MessageLogStore::text(std::size_t index) const {
    return LineText(entry(index));
}

void MessageLogStore::clear() {
    contents_.Clear();
    index_.Clear();
    count_ = 0;
    labelIndex_.clear();
    labels_.clear();
    lastLabel_ = 0;
}

std::uint64_t MessageLogStore::joinedBytes(std::size_t first, std::size_t last) const {
    std::uint64_t bytes = 0;
    if (first > last || last >= count_) {
        return 0;
    }
    for (std::size_t i = first; i <= last; ++i) {
        bytes += LineTextSize(entry(i)) + 1;
    }
    return bytes - 1;
}

} // namespace parklane
