// The blocks of a pcapng capture of the lane's serial line: one packet per log line, with its
// time, its bytes, its direction and the link it came on.
#pragma once

#include "console/log/LineRecords.h"
#include "protocol/Bytes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace parklane {

// The link-layer type of the capture's one interface: the first of the types kept for private
// protocols, to which the lane dissector attaches itself.
inline constexpr std::uint16_t LaneLinkType = 147;

// Section header and the one interface description: what every capture file starts with.
std::string PcapngFileHeader();
// An enhanced packet block: time stamp in microseconds, the bytes, the direction in the packet
// flags (inbound or outbound; a notice has neither), and a comment that names the direction and
// the link ("sent on 192.168.1.100"), followed for a notice by its text.
std::string PcapngPacket(std::int64_t wallUs, ByteView bytes, LineDirection direction,
                         std::string_view link, std::string_view noticeText = {});
// A lane event as a packet of no bytes on the same interface, between the lines it came between,
// with the comment "event on 192.168.1.100: 车牌: 京A12345".
std::string PcapngEventPacket(std::int64_t wallUs, std::string_view link, std::string_view kind,
                              std::string_view text);
// The comment PcapngPacket writes.
std::string PacketComment(LineDirection direction, std::string_view link,
                          std::string_view noticeText);

} // namespace parklane
