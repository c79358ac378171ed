// The numbers an installer types on a command line (seconds, milliseconds, counts, ports, baud
// rates, byte fields), one rule per kind, shared by the console and lanectl so that both take
// the same range and say it the same way. No Qt.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace parklane {

// A number that does not keep its rule. The text is one line that names what was being read,
// shows what was typed (control characters escaped) and gives the rule's real range:
// "--wait '-5' is not a number of milliseconds from 0 to 3600000".
class NumberError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A whole number in [min, max]: decimal, or also 0x hex when `hex` is set; a leading '-' only
// when min is negative.
struct WholeNumberRule {
    const char* kind; // "a number of milliseconds", "a baud rate"
    std::int64_t min;
    std::int64_t max;
    bool hex = false;
    const char* note = nullptr; // said after the range: "the low eight bits are sent"
};

// A decimal number in [min, max], fractions allowed ("0.5", "2e3"); never NaN or infinite.
struct DecimalNumberRule {
    const char* kind; // "a number of seconds"
    double min;
    double max;
};

namespace rules {
// lanectl sim --seconds: the timer that ends the run counts milliseconds in a signed 32-bit
// number, so about 24.8 days is the longest run it can time.
inline constexpr DecimalNumberRule RunSeconds{"a number of seconds", 0, 2147483};
// Seconds between cars of the virtual lane (console --car-interval, lanectl sim
// --car-interval); 0 turns the cars off, a day is the longest wait anyone would watch.
inline constexpr DecimalNumberRule CarIntervalSeconds{"a number of seconds", 0, 86400};
// Console --misread-rate: the share of plates the virtual camera reads wrong.
inline constexpr DecimalNumberRule MisreadRate{"a share", 0, 1};
// How long a camera plugin may take over one call before its host is ended (console and lanectl
// --plugin-timeout). An SDK that talks to a camera over a slow network may need long, but an hour
// without an answer is a hang.
inline constexpr DecimalNumberRule PluginCallSeconds{"a number of seconds", 0.1, 3600};
// The monitor's quiet time (console --monitor-quiet): a lane heard of nothing this many minutes
// counts as gone quiet. Under a second would make every lane red between its messages; a week
// is longer than any lane keeps silent.
inline constexpr DecimalNumberRule QuietMinutes{"a number of minutes", 0.01, 10080};
// lanectl send --wait: how long to listen for replies.
inline constexpr WholeNumberRule WaitMilliseconds{"a number of milliseconds", 0, 3600000};
// Serial line speed: no serial port of a lane goes faster than 4 Mbaud.
inline constexpr WholeNumberRule Baud{"a baud rate", 1, 4000000};
// A TCP port to connect to.
inline constexpr WholeNumberRule Port{"a port", 1, 65535};
// A TCP port to listen on; 0 lets the system pick a free one.
inline constexpr WholeNumberRule ListenPort{"a port", 0, 65535};
// A number for a one-byte field of a frame (address, screen code, voice board, command byte).
inline constexpr WholeNumberRule ByteField{"a number", 0, 4294967295, true,
                                           "the low eight bits are sent"};
// A signed 32-bit argument of a builder (gate-open and card-read arguments).
inline constexpr WholeNumberRule Int32{"a number", -2147483648LL, 2147483647, true};
// How many voice codes of a list are played.
inline constexpr WholeNumberRule Count{"a count", 0, 2147483647, true};
} // namespace rules

// Reads the whole text as a number of the rule; throws NumberError naming `what` otherwise.
std::int64_t ParseNumber(std::string_view text, const WholeNumberRule& rule, std::string_view what);
double ParseNumber(std::string_view text, const DecimalNumberRule& rule, std::string_view what);

// The range of a rule as its messages say it: "from 1 to 4000000".
std::string RangeText(const WholeNumberRule& rule);
std::string RangeText(const DecimalNumberRule& rule);

// Text from outside (an argument, an address, a file name) made safe to echo in a message on
// a terminal: control characters (C0, DEL, C1), the marks that reorder text (U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069) and bytes that are not UTF-8 become \xNN or \u{NNNN};
// everything else is kept as typed, Chinese included.
std::string EscapedForMessage(std::string_view text);

} // namespace parklane
