// "lanectl discover": the ONVIF cameras on the network, one line or one JSON object each.
#pragma once

#include "tools/Subcommand.h"

namespace parklane::lanectl {

extern const Subcommand DiscoverSubcommand;

} // namespace parklane::lanectl
