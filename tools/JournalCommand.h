// lanectl's journal subcommand: the statistics, the CSV export and the handover report of a
// plate journal, without a window.
#pragma once

#include "tools/Subcommand.h"

namespace parklane::lanectl {

extern const Subcommand JournalSubcommand;

} // namespace parklane::lanectl
