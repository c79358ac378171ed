// Writing and reading the plugin host's messages.
#include "camera/plugin/HostProtocol.h"

#include <algorithm>
#include <cstring>

namespace parklane::pluginhost {

namespace {

void PutU32(Bytes& out, std::uint32_t value) {
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::uint32_t GetU32(const std::uint8_t* data) {
    return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
           static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

} // namespace

MessageWriter::MessageWriter(Kind kind) {
    // The kind is the first byte of the body, before any field.
    body_.push_back(static_cast<std::uint8_t>(kind));
}

MessageWriter& MessageWriter::U8(std::uint8_t value) {
    body_.push_back(value);
    return *this;
}

MessageWriter& MessageWriter::I32(std::int32_t value) {
    PutU32(body_, static_cast<std::uint32_t>(value));
    return *this;
}

MessageWriter& MessageWriter::F32(float value) {
    std::uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    // The float's bits are sent unchanged as a little-endian 32-bit integer; F32 in the reader
    // copies them back.
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(body_, bits);
    return *this;
}

MessageWriter& MessageWriter::Blob(const std::uint8_t* data, std::size_t size) {
    // The length prefix is 4 bytes even for an empty blob, which then adds no bytes after it.
    PutU32(body_, static_cast<std::uint32_t>(size));
    if (size > 0) {
        body_.insert(body_.end(), data, data + size);
    }
    return *this;
}

MessageWriter& MessageWriter::Text(std::string_view text) {
    return Blob(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

Bytes MessageWriter::Finish() const {
    Bytes message;
    message.reserve(body_.size() + 4);
    // The length counts the kind byte and the fields but not itself: a kind byte and one I32 make
    // a body of 5 bytes and a message of 9.
    PutU32(message, static_cast<std::uint32_t>(body_.size()));
    message.insert(message.end(), body_.begin(), body_.end());
    return message;
}

MessageReader::MessageReader(ByteView body) : body_(body) {
    const std::uint8_t* kind = nullptr;
    // An empty body leaves kind at its zero value and ok() false.
    if (Take(1, kind)) {
        kind_ = static_cast<Kind>(*kind);
    }
}

bool MessageReader::Take(std::size_t size, const std::uint8_t*& data) {
    // The comparison is made against what is left, so a huge size cannot overflow at_ + size. Once
    // a read fails, every later one fails too.
    if (!ok_ || size > body_.size() - at_) {
        ok_ = false;
        return false;
    }
    data = body_.data() + at_;
    at_ += size;
    return true;
}

std::uint8_t MessageReader::U8() {
    const std::uint8_t* data = nullptr;
    return Take(1, data) ? *data : 0;
}

std::int32_t MessageReader::I32() {
    const std::uint8_t* data = nullptr;
    return Take(4, data) ? static_cast<std::int32_t>(GetU32(data)) : 0;
}

float MessageReader::F32() {
    const std::uint8_t* data = nullptr;
    if (!Take(4, data)) {
        return 0.0F;
    }
    const std::uint32_t bits = GetU32(data);
    float value = 0.0F;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

ByteView MessageReader::Blob() {
    const std::uint8_t* head = nullptr;
    if (!Take(4, head)) {
        return {};
    }
    const std::uint32_t size = GetU32(head);
    const std::uint8_t* data = nullptr;
    // A blob whose stated length is longer than what is left fails as a whole and returns an empty
    // view.
    if (!Take(size, data)) {
        return {};
    }
    return ByteView(data, size);
}

std::string MessageReader::Text() {
    const ByteView bytes = Blob();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void MessageBuffer::Append(const std::uint8_t* data, std::size_t size) {
    if (bad_ || size == 0) {
        return;
    }
    // Drop what was handed out before growing, so the buffer holds at most one message and a read.
    if (start_ > 0 && start_ == bytes_.size()) {
        bytes_.clear();
        start_ = 0;
    } else if (start_ > (1u << 20)) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    bytes_.insert(bytes_.end(), data, data + size);
}

std::optional<Bytes> MessageBuffer::Next() {
    // With fewer than 4 bytes the length itself is not yet known.
    if (bad_ || pending() < 4) {
        return std::nullopt;
    }
    const std::uint32_t size = GetU32(bytes_.data() + start_);
    // A zero length cannot be a message, because every body holds at least its kind byte.
    if (size == 0 || size > MaxMessageSize) {
        bad_ = true;
        return std::nullopt;
    }
    // The message is still incomplete: a length of 10 with 7 bytes after it returns nothing and
    // leaves start_ where it was.
    if (pending() - 4 < size) {
        return std::nullopt;
    }
    const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(start_ + 4);
    Bytes body(first, first + size);
    // The bytes stay in bytes_ until the next Append drops them.
    start_ += 4 + size;
    return body;
}

std::string TextFromBuffer(const char* buffer, std::size_t size) {
    std::size_t length = 0;
    while (length < size && buffer[length] != '\0') {
        ++length;
    }
    // A text cut at the buffer's end may end inside a UTF-8 sequence: drop that sequence.
    if (length == size && length > 0) {
        std::size_t lead = length;
        int back = 0;
        // Walks back over at most 4 continuation bytes, whose top two bits are 10.
        while (lead > 0 && back < 4 &&
               (static_cast<unsigned char>(buffer[lead - 1]) & 0xC0) == 0x80) {
            --lead;
            ++back;
        }
        if (lead > 0) {
            const auto first = static_cast<unsigned char>(buffer[lead - 1]);
            // need is the number of continuation bytes the lead byte calls for. For example, a
            // buffer ending in E2 82 has back 1 and need 2, so both bytes are dropped; E2 82 AC
            // has back 2 and stays whole.
            const int need = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
            if (need > back) {
                length = lead - 1;
            }
        }
    }
    return std::string(buffer, length);
}

ByteView PictureBytes(ByteView bytes, std::int32_t length) {
    if (length <= 0) {
        // A buffer of 100 bytes with a length of 300 gives 100 bytes; a length of 40 gives the
        // first 40.
        return {};
    }
    return bytes.first(std::min(bytes.size(), static_cast<std::size_t>(length)));
}

} // namespace parklane::pluginhost
