// "lanectl check": a commissioning checklist run on a lane with nobody at it.
#pragma once

#include "tools/Subcommand.h"

namespace parklane::lanectl {

extern const Subcommand CheckSubcommand;

} // namespace parklane::lanectl
