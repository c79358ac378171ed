// Where the remote monitoring broker is: an mqtt:// or mqtts:// address as the operator types it,
// and the names of the topics a lane publishes under. No Qt.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace parklane::fleet {

// A broker address that cannot be used; what() says why, for the operator.
class AddressError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MqttAddress {
    bool tls = false; // mqtts://
    std::string host;
    std::uint16_t port = 1883;
    std::string user; // from "user@host"; empty for none
};

// Reads "mqtt://[user@]host[:port][/]" or "mqtts://…" (ports 1883 and 8883 by default; an IPv6
// host in brackets). A password in the address is refused: it would stand in the command line
// and the settings; it comes from the system's secret store or a file instead.
MqttAddress ParseMqttAddress(std::string_view text);

// The first line of a password file, without its line end (the file may come from an editor or
// echo); at most 4 KiB is read. Throws AddressError naming the file (never its content).
std::string ReadPasswordFile(const std::string& path);

// The address as it is shown and remembered: never with a password.
std::string DescribeMqttAddress(const MqttAddress& address);

// A site or lane name as one level of a topic: '/', '+', '#' and control characters become '_',
// so that a name can neither add levels nor act as a wildcard; an empty name is "_", and a name
// that starts with '_' gets one more, so that no name takes the console's own level.
std::string TopicLevel(std::string_view name);

// The level beside a site's lanes where the console says it is there (its last will lands
// there when it goes away without a word).
inline constexpr std::string_view ConsoleLevel = "_console";

// "parklane/<site>/<lane>/<leaf>", each name made a single level.
std::string LaneTopic(std::string_view site, std::string_view lane, std::string_view leaf);

} // namespace parklane::fleet
