// lanectl's subcommands that talk to a real line: send (one frame, then the replies), sim (the
// virtual lane as a standalone peer on a TCP port or a serial port) and camera (a camera plugin's
// operations).
#pragma once

#include "camera/LaneLink.h"
#include "camera/links/LinkAddress.h"
#include "protocol/Bytes.h"
#include "tools/Subcommand.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QCoreApplication;

namespace parklane::lanectl {

// Where a line is: "tcp:HOST:PORT", "serial:DEVICE[,BAUD[,8N1]]" or "plugin:PATH[,CONFIG]", read
// by the console's reader.
using LineAddress = LinkAddress;

// Reads a line address; `allowHostless` accepts "tcp:PORT" (the host is then 127.0.0.1) and
// port 0 (any free port, for a listener). Throws UsageError for anything else.
LineAddress ParseLineAddress(const std::string& text, bool allowHostless);

// The system's own reason quoted at the end of a link-layer text ("...: Connection refused"),
// as ": Connection refused" for an English message, or an empty text when it quotes none.
std::string SystemReason(const std::string& linkText);
// lanectl speaks English: the link layer's texts (the reasons a line fails or is lost) are taken
// from the console's English translation while a command runs.
void SpeakEnglish(QCoreApplication& app);

// The value of --plugin-timeout: how many seconds a camera plugin may take over one call.
std::chrono::milliseconds ParsePluginTimeout(std::string_view seconds);
// --plugin-timeout in the option tables of send and camera.
inline constexpr OptionInfo PluginTimeoutOption = {
    "plugin-timeout", "S",
    "how long the plugin may take over one call before its host is ended, 0.1 to 3600 s "
    "(default 5)."};

// Makes a request of a lane link and waits for its answer with an event loop of its own, at most
// limit: lanectl has nothing else to do meanwhile. A request with no answer by then fails with a
// text that says so.
Outcome AwaitAnswer(const std::function<void(Done)>& request, std::chrono::milliseconds limit);
// The longest wait for an answer on a link whose plugin calls may take callTimeout: the host is
// ended by then, and the request fails with it.
std::chrono::milliseconds AnswerLimit(const std::optional<std::chrono::milliseconds>& callTimeout);

extern const Subcommand SendSubcommand;
extern const Subcommand SimSubcommand;
extern const Subcommand CameraSubcommand;

} // namespace parklane::lanectl
