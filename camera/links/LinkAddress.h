// Where the lane's serial line is reached: the built-in virtual camera, a serial device server
// over TCP, a local serial port, or a camera plugin. One reader and one writer of the address text,
// shared by the console's --link option, its remembered link choice and lanectl.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace parklane {

// A link address that cannot be used; what() is one line for the operator (English, as the
// command-line options are).
class LinkAddressError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The TCP port of a serial device server's raw port, and the serial line's usual settings.
inline constexpr std::uint16_t DefaultSerialServerPort = 4001;
inline constexpr std::int32_t DefaultSerialBaud = 9600;

struct LinkAddress {
    enum class Kind { Virtual, Tcp, Serial, Plugin };
    Kind kind = Kind::Virtual;

    // tcp: the host, or empty when it is the camera IP typed in the window.
    std::string host;
    std::uint16_t port = DefaultSerialServerPort;

    // serial: the device and its line format.
    std::string device;
    std::int32_t baud = DefaultSerialBaud;
    int dataBits = 8;  // 5 to 8
    char parity = 'N'; // N none, E even, O odd, M mark, S space
    int stopBits = 1;  // 1 or 2

    // plugin: the plugin library and the text handed to it (everything after the first comma).
    std::string plugin;
    std::string config;

    bool operator==(const LinkAddress&) const = default;
};

struct LinkAddressRules {
    // "tcp:HOST:PORT" may name its host (lanectl); the console takes the host from the camera
    // IP box and refuses one here.
    bool allowHost = false;
    // Port 0 (any free port), for a listener.
    bool allowAnyPort = false;
};

// Reads "virtual", "tcp[:PORT]", "tcp:HOST:PORT" (with allowHost) or
// "serial:DEVICE[,BAUD[,FORMAT]]" where FORMAT is data bits, parity and stop bits as in "8N1" or
// "7E2", or "plugin:PATH[,CONFIG]" (a path cannot hold a comma; CONFIG may). Throws
// LinkAddressError naming what is wrong and the range that is accepted.
LinkAddress ParseLinkAddress(std::string_view text, LinkAddressRules rules = {});

// The address as text that ParseLinkAddress reads back to the same address: "virtual",
// "tcp:4001", "serial:/dev/ttyUSB0,9600,8N1", "plugin:/opt/cam/plugin.so,log=/tmp".
std::string FormatLinkAddress(const LinkAddress& address);

// The line format as "8N1".
std::string SerialFormatText(const LinkAddress& address);

} // namespace parklane
