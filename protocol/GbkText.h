// Conversion between the UTF-8 used inside the program and the GBK bytes that devices take.
#pragma once

#include "protocol/Bytes.h"

#include <string>
#include <string_view>

namespace parklane {

// UTF-8 text to GBK bytes. A character with no GBK form, or a malformed UTF-8 sequence,
// becomes '?'.
Bytes ToGbk(std::string_view utf8);
// Length of the UTF-8 sequence that starts with lead, or 0 when lead cannot start one.
std::size_t Utf8SequenceLength(unsigned char lead);

// GBK bytes to UTF-8. A byte sequence that is not GBK becomes U+FFFD.
std::string FromGbk(ByteView gbk);

} // namespace parklane
