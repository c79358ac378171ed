// Writing pcapng blocks. The format is little more than length-prefixed blocks with options; it
// is written here in the machine's own byte order, which the section header's byte-order mark
// declares to every reader.
#include "console/log/Pcapng.h"

#include <cstring>

namespace parklane {

namespace {
constexpr std::uint32_t SectionHeaderType = 0x0A0D0D0A;
constexpr std::uint32_t InterfaceType = 0x00000001;
constexpr std::uint32_t EnhancedPacketType = 0x00000006;
constexpr std::uint32_t ByteOrderMagic = 0x1A2B3C4D;

constexpr std::uint16_t OptEnd = 0;
constexpr std::uint16_t OptComment = 1;
constexpr std::uint16_t ShbUserApplication = 4;
constexpr std::uint16_t IfName = 2;
constexpr std::uint16_t EpbFlags = 2;
constexpr std::uint32_t FlagInbound = 1;
constexpr std::uint32_t FlagOutbound = 2;
// An option's value is at most this long (its length field is 16 bits).
constexpr std::size_t MaxOptionValue = 0xFFFF;

// Builds one pcapng block: the type, a placeholder length, then body and options. Take ends it
// with the end-of-options option and the trailing length, then patches the length at offset 4.
class Block {
public:
    explicit Block(std::uint32_t type) {
        Put32(type);
        Put32(0); // total length, filled by Take()
    }
    void Put16(std::uint16_t v) { Put(&v, sizeof v); }
    void Put32(std::uint32_t v) { Put(&v, sizeof v); }
    void Put(const void* data, std::size_t size) {
        // Returning early on zero size means data is never read, even when it is null, as for an
        // empty ByteView.
        if (size == 0) {
            return;
        }
        data_.append(static_cast<const char*>(data), size);
    }
    // Pads with zero bytes to the next multiple of 4: a 13-byte block gets 3, a 16-byte block gets
    // none.
    void Pad() { data_.append((4 - data_.size() % 4) % 4, '\0'); }
    void Option(std::uint16_t code, std::string_view value) {
        value = value.substr(0, MaxOptionValue);
        Put16(code);
        // The length field holds the value's own size; the padding after it is not counted.
        Put16(static_cast<std::uint16_t>(value.size()));
        Put(value.data(), value.size());
        Pad();
    }
    std::string Take() {
        Put16(OptEnd);
        Put16(0);
        // The total includes the trailing length word itself: 28 bytes so far gives 32, written
        // both at the end and after the type.
        const auto total = static_cast<std::uint32_t>(data_.size() + 4);
        Put32(total);
        std::memcpy(data_.data() + 4, &total, sizeof total);
        // The data is moved out, so each Block yields one block.
        return std::move(data_);
    }

private:
    std::string data_;
};
} // namespace

std::string PcapngFileHeader() {
    Block section(SectionHeaderType);
    section.Put32(ByteOrderMagic);
    section.Put16(1); // version 1.0
    section.Put16(0);
    // All-ones marks the section length as unspecified, so it need not be known before packets are
    // written.
    const std::uint64_t unknownLength = ~std::uint64_t{0};
    section.Put(&unknownLength, sizeof unknownLength);
    section.Option(ShbUserApplication, "Parklane");

    Block interface(InterfaceType);
    // Interface 0, which every packet block refers to.
    interface.Put16(LaneLinkType);
    interface.Put16(0);
    interface.Put32(0); // no snapshot length: every byte is kept
    interface.Option(IfName, "lane serial line");
    // The section header must come before the interface description.
    return section.Take() + interface.Take();
}

std::string PacketComment(LineDirection direction, std::string_view link,
                          std::string_view noticeText) {
    // Example: a received line on link A gives the direction's name followed by " on A"; a notice
    // also gets ": " and its text.
    std::string comment = LineDirectionName(direction);
    comment += " on ";
    comment += link;
    if (direction == LineDirection::Notice) {
        comment += ": ";
        comment += noticeText;
    }
    return comment;
}

namespace {
Block PacketBlock(std::int64_t wallUs, ByteView bytes, std::string_view comment) {
    Block packet(EnhancedPacketType);
    packet.Put32(0); // interface
    const auto time = static_cast<std::uint64_t>(wallUs);
    // The 64-bit time stamp is stored as its high half, then its low half.
    packet.Put32(static_cast<std::uint32_t>(time >> 32));
    packet.Put32(static_cast<std::uint32_t>(time & 0xFFFFFFFF));
    packet.Put32(static_cast<std::uint32_t>(bytes.size()));
    // The captured and original lengths are both the byte count, since no bytes are cut.
    packet.Put32(static_cast<std::uint32_t>(bytes.size()));
    packet.Put(bytes.data(), bytes.size());
    // Padding after the bytes keeps the options 4-byte aligned.
    packet.Pad();
    packet.Option(OptComment, comment);
    return packet;
}
} // namespace

std::string PcapngEventPacket(std::int64_t wallUs, std::string_view link, std::string_view kind,
                              std::string_view text) {
    std::string comment = "event on ";
    comment += link;
    comment += ": ";
    comment += kind;
    comment += ": ";
    comment += text;
    // An event has no bytes and no flags option, only its comment.
    return PacketBlock(wallUs, {}, comment).Take();
}

std::string PcapngPacket(std::int64_t wallUs, ByteView bytes, LineDirection direction,
                         std::string_view link, std::string_view noticeText) {
    Block packet = PacketBlock(wallUs, bytes, PacketComment(direction, link, noticeText));
    // Notices get no flags option. For other lines it follows the comment, and Take then adds the
    // end of options.
    if (direction != LineDirection::Notice) {
        const std::uint32_t flags =
            direction == LineDirection::Received ? FlagInbound : FlagOutbound;
        packet.Put16(EpbFlags);
        packet.Put16(sizeof flags);
        packet.Put32(flags);
    }
    return packet.Take();
}

} // namespace parklane
