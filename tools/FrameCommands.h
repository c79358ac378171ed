// The subcommands that work on bytes given as hex: crc, hexline, decode and parse.
#pragma once

#include "tools/Subcommand.h"

namespace parklane::lanectl {

extern const Subcommand CrcSubcommand;
extern const Subcommand HexlineSubcommand;
extern const Subcommand DecodeSubcommand;
extern const Subcommand ParseSubcommand;

} // namespace parklane::lanectl
