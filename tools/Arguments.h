// Reading of lanectl's arguments: hex bytes, numbers and flags. Every fault raises UsageError.
#pragma once

#include "Subcommand.h"

#include "Bytes.h"
#include "NumberRules.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace parklane::lanectl {

// Hex bytes from one or more arguments, each with or without blanks: "55D544" or "55 D5 44".
// Each blank-separated group holds an even number of hex digits. An empty argument adds no byte.
Bytes ParseHexArguments(Args args);

// A number of the rule's kind; a number that does not keep the rule is a usage error whose
// text names `what` and says the rule's range.
std::int64_t ParseNumberArgument(std::string_view text, const WholeNumberRule& rule,
                                 std::string_view what);
double ParseNumberArgument(std::string_view text, const DecimalNumberRule& rule,
                           std::string_view what);

// A number for a one-byte field (ADDRESS, CODE, BOARD, COMMAND): decimal or 0x hex from 0 to
// 4294967295, of which the low eight bits are kept. `what` names the field in errors.
std::uint8_t ParseByteArgument(std::string_view text, std::string_view what);

// A signed 32-bit number (ARGUMENT): decimal or 0x hex, with an optional leading '-'.
std::int32_t ParseInt32Argument(std::string_view text, std::string_view what);

// Text from the command line as a usage error may show it: quoted, control characters escaped.
std::string Quoted(std::string_view text);

// Removes every "--json" from args and tells whether there was one; any other argument that
// starts with "--" is a usage error. The rest is returned in order.
std::vector<std::string> TakeJsonFlag(Args args, bool& json);

} // namespace parklane::lanectl
