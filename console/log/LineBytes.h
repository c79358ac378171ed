// The bytes that a log line shows, read back from its text.
#pragma once

#include "Bytes.h"
#include "LineRecords.h"

#include <optional>
#include <string_view>

namespace parklane {

// The bytes of a sent line (" 55 D5 44", or "发送 IP: 55 D5 44") or of a receive line
// ("接收 IP: 55 D5 44 "). The hex part is read from the end of the line, where each form puts it,
// and stops at the colon that always stands before it, so no text typed as the IP can shift it.
// A notice has no bytes: nullopt.
std::optional<Bytes> BytesOfLine(std::string_view text, LineDirection direction);

} // namespace parklane
