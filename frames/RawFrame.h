// Frames typed as hex: reading the text, and filling in a controller frame's length and CRCs.
#pragma once

#include "protocol/Bytes.h"

#include <string>
#include <string_view>

namespace parklane {

// Bytes read from hex text, or why the text is not hex.
struct HexRead {
    Bytes bytes;
    std::string error; // empty when read
    bool ok() const { return error.empty(); }
};

// Hex bytes with or without blanks ("55D544" or "55 d5 44"); blanks, tabs, line breaks and commas
// separate groups, and each group holds an even number of hex digits. Empty text gives no bytes.
HexRead ReadHexText(std::string_view text);

// True when the bytes begin as a controller frame does: 55 D5 44.
bool IsControllerFrame(ByteView bytes);

// A controller frame typed whole, with anything in its length and CRC places (00 00, say): the
// same bytes with the length field (offsets 7, 8, big-endian) set to the bytes from the command
// byte to the end, the header CRC (offsets 9, 10) over offsets 1 to 8, and the body CRC (the last
// two bytes) over the command byte and the payload, both low byte first. The address, offsets 3
// to 5, the command and the payload stay as typed. Fewer than 14 bytes, a start other than
// 55 D5 44, or a payload too long for the length field give an error.
HexRead FillControllerFrame(ByteView typed);

// True when the lane answers the frame: a card read sent to a controller. A repeat of such a frame
// waits for the answer before it sends the next.
bool AwaitsReply(ByteView frame);

} // namespace parklane
