// "lanectl mqtt-tail": the remote monitoring messages of a broker as lines, for scripts.
#pragma once

#include "tools/Subcommand.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace parklane::lanectl {

extern const Subcommand MqttTailSubcommand;

// The largest message mqtt-tail reads; a longer one is said on standard error and skipped.
inline constexpr std::size_t MqttTailMaxPayload = std::size_t{1} << 20;

// One message as mqtt-tail prints it: a line (or a JSON object with json), or none with the
// reason in problem when the message is not one of the console's.
std::optional<std::string> MqttTailLine(std::string_view topic, std::string_view payload, bool json,
                                        std::string& problem);

} // namespace parklane::lanectl
