// Reading and writing link addresses: the forms, their defaults, and one clear text per mistake.
#include "camera/links/LinkAddress.h"

#include <gtest/gtest.h>

namespace parklane {
namespace {

// Only kind, port and host are set, so every other field keeps its LinkAddress default, which is
// what the tests expect the parser to leave alone for a TCP address.
LinkAddress Tcp(std::uint16_t port, const char* host = "") {
    LinkAddress a;
    a.kind = LinkAddress::Kind::Tcp;
    a.port = port;
    a.host = host;
    return a;
}

// The default arguments match the defaults the parser fills in for a bare device, 9600 baud with
// 8N1, so "serial:/dev/ttyUSB0" compares equal to Serial("/dev/ttyUSB0").
LinkAddress Serial(const char* device, std::int32_t baud = 9600, int bits = 8, char parity = 'N',
                   int stop = 1) {
    LinkAddress a;
    a.kind = LinkAddress::Kind::Serial;
    a.device = device;
    a.baud = baud;
    a.dataBits = bits;
    a.parity = parity;
    a.stopBits = stop;
    return a;
}

// The config defaults to empty, which is what a plugin address with no comma parses to.
LinkAddress Plugin(const char* library, const char* config = "") {
    LinkAddress a;
    a.kind = LinkAddress::Kind::Plugin;
    a.plugin = library;
    a.config = config;
    return a;
}

// Without this rule the parser refuses "tcp:0"; with it, port 0 is read as given.
LinkAddressRules AnyPort() {
    LinkAddressRules r;
    r.allowAnyPort = true;
    return r;
}

LinkAddressRules WithHost() {
    LinkAddressRules r;
    r.allowHost = true;
    return r;
}

TEST(LinkAddressTest, ReadsEveryFormWithItsDefaultsAndWritesItBack) {
    struct Case {
        const char* text;
        LinkAddressRules rules;
        LinkAddress expected;
        const char* written;
    };
    // The "virtual" case expects a default-constructed LinkAddress. Written forms are canonical:
    // "tcp" becomes "tcp:4001" and a lowercase parity such as "7e2" is written back as "7E2".
    const Case cases[] = {
        {"virtual", {}, {}, "virtual"},
        {"tcp", {}, Tcp(4001), "tcp:4001"},
        {"tcp:1", {}, Tcp(1), "tcp:1"},
        {"tcp:65535", {}, Tcp(65535), "tcp:65535"},
        {"tcp:0", AnyPort(), Tcp(0), "tcp:0"},
        {"tcp:10.0.0.5:4002", WithHost(), Tcp(4002, "10.0.0.5"), "tcp:10.0.0.5:4002"},
        {"tcp:[::1]:4002", WithHost(), Tcp(4002, "::1"), "tcp:[::1]:4002"},
        {"serial:/dev/ttyUSB0", {}, Serial("/dev/ttyUSB0"), "serial:/dev/ttyUSB0,9600,8N1"},
        {"serial:ttyS1,115200", {}, Serial("ttyS1", 115200), "serial:ttyS1,115200,8N1"},
        {"serial:/dev/ttyUSB0,1,7e2",
         {},
         Serial("/dev/ttyUSB0", 1, 7, 'E', 2),
         "serial:/dev/ttyUSB0,1,7E2"},
        {"serial:/dev/ttyUSB0,4000000,5O1",
         {},
         Serial("/dev/ttyUSB0", 4000000, 5, 'O'),
         "serial:/dev/ttyUSB0,4000000,5O1"},
        {"plugin:/opt/cam/libcam.so",
         {},
         Plugin("/opt/cam/libcam.so"),
         "plugin:/opt/cam/libcam.so"},
        // Everything after the first comma is the plugin's, commas included.
        {"plugin:./cam.so,log=/tmp,level=2",
         {},
         Plugin("./cam.so", "log=/tmp,level=2"),
         "plugin:./cam.so,log=/tmp,level=2"},
    };
    // Each case checks three things: the text reads to the expected address, that address writes
    // to the given text, and the written text reads back to the same address under the same rules.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const LinkAddress a = ParseLinkAddress(c.text, c.rules);
        EXPECT_EQ(a, c.expected);
        EXPECT_EQ(FormatLinkAddress(a), c.written);
        // Re-reading the written text proves that filling in defaults, such as the 9600 baud for a
        // bare device, never yields text the parser would read differently.
        EXPECT_EQ(ParseLinkAddress(FormatLinkAddress(a), c.rules), a);
    }
}

// Each message is matched as a substring, so a case may give only the part that is specific to it
// rather than the whole text.
TEST(LinkAddressTest, EachMistakeIsOneTextThatSaysWhatIsAccepted) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "link  is not available: use virtual, tcp[:PORT], serial:DEVICE[,BAUD[,8N1]] or "
             "plugin:PATH[,CONFIG]"},
        {"Virtual", "link Virtual is not available"},
        {"udp:4001", "link udp:4001 is not available"},
        {"tcp:", "link tcp:: port '' is not a port from 1 to 65535"},
        {"tcp:0", "link tcp:0: port '0' is not a port from 1 to 65535"},
        {"tcp:65536", "link tcp:65536: port '65536' is not a port from 1 to 65535"},
        {"tcp:+80", "port '+80' is not a port from 1 to 65535"},
        {"tcp:4001 ", "port '4001 ' is not a port"},
        {"tcp:99999999999999999999", "is not a port from 1 to 65535"},
        {"tcp:10.0.0.5:4001", "the host is the camera IP typed in the window"},
        {"serial:", "link serial: names no serial device"},
        {"serial:,9600", "names no serial device"},
        {"serial:/dev/ttyUSB0,", "baud rate '' is not a baud rate from 1 to 4000000"},
        {"serial:/dev/ttyUSB0,fast", "baud rate 'fast' is not a baud rate from 1 to 4000000"},
        {"serial:/dev/ttyUSB0,0", "baud rate '0' is not a baud rate from 1 to 4000000"},
        {"serial:/dev/ttyUSB0,-9600", "baud rate '-9600' is not a baud rate from 1 to 4000000"},
        {"serial:/dev/ttyUSB0,4000001", "baud rate '4000001' is not a baud rate from 1 to 4000000"},
        {"serial:/dev/ttyUSB0,9600,9N1", "line format '9N1' is data bits 5 to 8"},
        {"serial:/dev/ttyUSB0,9600,8X1", "line format '8X1'"},
        {"serial:/dev/ttyUSB0,9600,8N3", "line format '8N3'"},
        {"serial:/dev/ttyUSB0,9600,8N1,x", "line format '8N1,x'"},
        {"plugin:", "link plugin: names no plugin library"},
        {"plugin:,config", "names no plugin library"},
        // What is echoed cannot move the terminal's cursor or reorder the text.
        {"tcp:\x1b[2J", "link tcp:\\x1B[2J: port '\\x1B[2J'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // Default rules apply here, so "tcp:0" and any form with a host fail even though they
            // parse under AnyPort or WithHost.
            ParseLinkAddress(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const LinkAddressError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // Every error must fit on one line; control bytes in the input are echoed escaped, as
            // in the last case.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
    // Allowing a host does not make an empty one acceptable: "tcp::4001" still fails.
    EXPECT_THROW(ParseLinkAddress("tcp::4001", WithHost()), LinkAddressError);
}

} // namespace
} // namespace parklane
