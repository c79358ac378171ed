// The table of lanectl's subcommands. It belongs to the program itself, so that the link
// subcommands (send, sim), which need Qt, stand in it like the others when they are built.
#include "tools/Subcommand.h"

#include "tools/BuildCommand.h"
#include "tools/FrameCommands.h"
#include "tools/MqttTailCommand.h"
#ifdef LANECTL_WITH_LINKS
#include "tools/CheckCommand.h"
#include "tools/DiscoverCommand.h"
#include "tools/LinkCommands.h"
#endif
#ifdef LANECTL_WITH_JOURNAL
#include "tools/JournalCommand.h"
#endif

namespace parklane::lanectl {

const std::vector<Subcommand>& Subcommands() {
    static const std::vector<Subcommand> table = {
        CrcSubcommand,      BuildSubcommand, HexlineSubcommand, DecodeSubcommand,   ParseSubcommand,
        MqttTailSubcommand,
#ifdef LANECTL_WITH_LINKS
        SendSubcommand,     SimSubcommand,   CameraSubcommand,  DiscoverSubcommand, CheckSubcommand,
#endif
#ifdef LANECTL_WITH_JOURNAL
        JournalSubcommand,
#endif
    };
    return table;
}

} // namespace parklane::lanectl
