// Reading and writing link addresses.
#include "camera/links/LinkAddress.h"

#include "options/NumberRules.h"

namespace parklane {

namespace {

// The link text as it may be echoed in a message.
std::string Shown(std::string_view text) {
    // Message texts pass through EscapedForMessage here, so every error below echoes the
    // operator's text the same way.
    return EscapedForMessage(text);
}

// The error for text that matches none of the four forms, listing each form that is accepted.
std::string Unknown(std::string_view text) {
    return "link " + Shown(text) +
           " is not available: use virtual, tcp[:PORT], serial:DEVICE[,BAUD[,8N1]] or "
           "plugin:PATH[,CONFIG]";
}

void ReadFormat(std::string_view format, LinkAddress& a, std::string_view text) {
    const auto bad = [&] {
        return LinkAddressError("link " + Shown(text) + ": line format '" + Shown(format) +
                                "' is data bits 5 to 8, parity N, E, O, M or S, and stop bits 1 "
                                "or 2, as in 8N1");
    };
    if (format.size() != 3) {
        throw bad();
    }
    const char bits = format[0];
    // Clearing bit 0x20 turns a lower-case letter into upper case, so 'e' (0x65) becomes 'E'
    // (0x45) and "7e1" is accepted like "7E1"; any other character still has to pass the NEOMS
    // check below.
    const char parity = static_cast<char>(format[1] & ~0x20); // upper case for letters
    const char stop = format[2];
    if (bits < '5' || bits > '8' ||
        std::string_view("NEOMS").find(parity) == std::string_view::npos ||
        (stop != '1' && stop != '2')) {
        throw bad();
    }
    // The digits become numbers: "7E2" gives dataBits 7 and stopBits 2.
    a.dataBits = bits - '0';
    a.parity = parity;
    a.stopBits = stop - '0';
}

// Forms are told apart by exact, case-sensitive prefixes. A text such as "tcpx" matches none of
// them and ends in Unknown.
LinkAddress ReadLinkAddress(std::string_view text, LinkAddressRules allowed) {
    LinkAddress a;
    if (text == "virtual") {
        return a;
    }
    if (text == "tcp" || text.substr(0, 4) == "tcp:") {
        a.kind = LinkAddress::Kind::Tcp;
        // A bare "tcp" keeps the empty host and port 4001.
        if (text.size() == 3) {
            return a;
        }
        std::string_view rest = text.substr(4);
        // The last colon separates the port, so "tcp:[::1]:4001" gives the host "[::1]" and the
        // port "4001", while "tcp:4001" has no colon left and is all port.
        const auto colon = rest.rfind(':');
        if (colon != std::string_view::npos) {
            if (!allowed.allowHost) {
                throw LinkAddressError("link " + Shown(text) +
                                       ": the host is the camera IP typed in the window; "
                                       "give only the port, as in tcp:4001");
            }
            std::string_view host = rest.substr(0, colon);
            // [::1] for an IPv6 address, whose own colons would be read as the port's.
            if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
                host = host.substr(1, host.size() - 2);
            }
            if (host.empty()) {
                throw LinkAddressError("link " + Shown(text) + " has an empty host");
            }
            a.host = std::string(host);
            rest = rest.substr(colon + 1);
        }
        // With allowAnyPort the ListenPort rule is used, which admits port 0. A number out of
        // range throws NumberError, which ParseLinkAddress turns into a LinkAddressError.
        a.port = static_cast<std::uint16_t>(
            ParseNumber(rest, allowed.allowAnyPort ? rules::ListenPort : rules::Port,
                        "link " + Shown(text) + ": port"));
        return a;
    }
    if (text.substr(0, 7) == "serial:") {
        a.kind = LinkAddress::Kind::Serial;
        const std::string_view rest = text.substr(7);
        // Only the first comma ends the device, so a device name cannot hold one.
        // "serial:/dev/ttyUSB0,19200,7E1" gives baud 19200 and format 7E1; "serial:/dev/ttyUSB0"
        // keeps 9600 and 8N1.
        const auto comma = rest.find(',');
        a.device = std::string(rest.substr(0, comma));
        if (a.device.empty()) {
            throw LinkAddressError("link " + Shown(text) +
                                   " names no serial device: serial:DEVICE[,BAUD[,8N1]]");
        }
        if (comma != std::string_view::npos) {
            const std::string_view settings = rest.substr(comma + 1);
            const auto second = settings.find(',');
            a.baud = static_cast<std::int32_t>(ParseNumber(settings.substr(0, second), rules::Baud,
                                                           "link " + Shown(text) + ": baud rate"));
            if (second != std::string_view::npos) {
                // Everything after the second comma is the format, so a third comma makes it
                // longer than 3 characters and it is refused.
                ReadFormat(settings.substr(second + 1), a, text);
            }
        }
        return a;
    }
    if (text.substr(0, 7) == "plugin:") {
        a.kind = LinkAddress::Kind::Plugin;
        const std::string_view rest = text.substr(7);
        const auto comma = rest.find(',');
        a.plugin = std::string(rest.substr(0, comma));
        if (a.plugin.empty()) {
            throw LinkAddressError("link " + Shown(text) +
                                   " names no plugin library: plugin:PATH[,CONFIG]");
        }
        if (comma != std::string_view::npos) {
            // The config keeps any later commas: "plugin:p.so,a=1,b=2" gives the config "a=1,b=2".
            a.config = std::string(rest.substr(comma + 1));
        }
        return a;
    }
    throw LinkAddressError(Unknown(text));
}

} // namespace

LinkAddress ParseLinkAddress(std::string_view text, LinkAddressRules allowed) {
    try {
        return ReadLinkAddress(text, allowed);
    } catch (const NumberError& e) {
        // Callers need catch only LinkAddressError.
        throw LinkAddressError(e.what()); // a port or baud rate out of its range
    }
}

std::string SerialFormatText(const LinkAddress& a) {
    // For example, 8, 'N' and 1 give "8N1".
    return std::to_string(a.dataBits) + a.parity + std::to_string(a.stopBits);
}

std::string FormatLinkAddress(const LinkAddress& a) {
    switch (a.kind) {
    case LinkAddress::Kind::Virtual:
        return "virtual";
    case LinkAddress::Kind::Tcp: {
        if (a.host.empty()) {
            return "tcp:" + std::to_string(a.port);
        }
        // A host holding a colon is an IPv6 address; the brackets let ReadLinkAddress find the
        // port by the last colon and strip them again.
        const bool v6 = a.host.find(':') != std::string::npos;
        return "tcp:" + (v6 ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port);
    }
    case LinkAddress::Kind::Serial:
        // Baud and format are always written, even at their defaults, so the text reads back to an
        // equal address.
        return "serial:" + a.device + "," + std::to_string(a.baud) + "," + SerialFormatText(a);
    case LinkAddress::Kind::Plugin:
        return "plugin:" + a.plugin + (a.config.empty() ? "" : "," + a.config);
    }
    // Reached only for a kind value outside the enum.
    return "virtual";
}

} // namespace parklane
