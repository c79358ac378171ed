// Reading a broker address, and making topic names out of site and lane names.
#include "fleet/MqttAddress.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

namespace parklane::fleet {

namespace {

// Control bytes and DEL become '?' so user text echoed in an error message cannot carry terminal
// control characters; bytes from 0x80 up are kept.
std::string Shown(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return shown;
}

} // namespace

MqttAddress ParseMqttAddress(std::string_view text) {
    MqttAddress address;
    std::string_view rest = text;
    if (rest.starts_with("mqtt://")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("mqtts://")) {
        rest.remove_prefix(8);
        address.tls = true;
        // TLS defaults to port 8883; plain mqtt keeps MqttAddress's own default port.
        address.port = 8883;
    } else {
        throw AddressError("broker address \"" + Shown(text) +
                           "\": use mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
    }
    if (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    if (rest.find_first_of("/?#") != std::string_view::npos) {
        throw AddressError("broker address \"" + Shown(text) +
                           "\": no path or query after the port");
    }
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = rest.substr(0, at);
        if (userInfo.find(':') != std::string_view::npos) {
            // Not echoed: what follows the colon is a password.
            throw AddressError("broker address: a password does not go in the address; give it "
                               "with --mqtt-password-file or in the window's secret store");
        }
        address.user = std::string(userInfo);
        rest.remove_prefix(at + 1);
    }
    std::optional<std::string_view> port;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            throw AddressError("broker address \"" + Shown(text) +
                               "\": no ']' after the IPv6 host");
        }
        // The host is stored without its brackets; after ']' only ":PORT" or nothing may follow.
        address.host = std::string(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        if (rest.starts_with(':')) {
            port = rest.substr(1);
        } else if (!rest.empty()) {
            throw AddressError("broker address \"" + Shown(text) + "\": text after the host");
        }
    } else {
        // Without brackets the first colon splits host from port, so "::1" yields an empty host
        // and is refused, and "fe80::1" leaves the port ":1", which fails to parse.
        const std::size_t colon = rest.find(':');
        address.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = rest.substr(colon + 1);
        }
    }
    if (address.host.empty()) {
        throw AddressError("broker address \"" + Shown(text) + "\" has no host");
    }
    if (port) {
        unsigned value = 0;
        const char* last = port->data() + port->size();
        // from_chars with the end check refuses signs, spaces and trailing text; an empty port
        // ("host:"), 0 and 65536 are refused too.
        const auto [end, error] = std::from_chars(port->data(), last, value);
        if (port->empty() || error != std::errc() || end != last || value == 0 || value > 65535) {
            throw AddressError("broker address \"" + Shown(text) + "\": port must be 1 to 65535");
        }
        address.port = static_cast<std::uint16_t>(value);
    }
    return address;
}

std::string ReadPasswordFile(const std::string& path) {
    // The "e" mode flag opens the file close-on-exec on glibc.
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        throw AddressError("password file " + Shown(path) + ": " + std::strerror(errno));
    }
    char buffer[4096];
    // At most 4096 bytes are read in one call; only the first line is kept, without its CR, and an
    // empty file gives an empty password.
    const std::size_t count = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    std::string line(buffer, count);
    if (const std::size_t end = line.find('\n'); end != std::string::npos) {
        line.resize(end);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::string DescribeMqttAddress(const MqttAddress& address) {
    std::string text = address.tls ? "mqtts://" : "mqtt://";
    if (!address.user.empty()) {
        text += address.user + "@";
    }
    const bool v6 = address.host.find(':') != std::string::npos;
    // A host containing ':' is IPv6 and is bracketed again, so the port after it stays readable;
    // the port is always written.
    text += v6 ? "[" + address.host + "]" : address.host;
    return text + ":" + std::to_string(address.port);
}

std::string TopicLevel(std::string_view name) {
    if (name.empty()) {
        return "_";
    }
    // '/', '+' and '#' are MQTT's level separator and wildcards; they and control bytes become '_'
    // so a name stays one literal level. Examples: "A/B+" gives "A_B_", "_x" gives "__x", "" gives
    // "_".
    std::string level = name.front() == '_' ? "_" : "";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        level += c == '/' || c == '+' || c == '#' || byte < 0x20 || byte == 0x7F ? '_' : c;
    }
    return level;
}

std::string LaneTopic(std::string_view site, std::string_view lane, std::string_view leaf) {
    // The leaf is not escaped, so it may hold several levels, as "picture/<sha256>" does.
    return "parklane/" + TopicLevel(site) + "/" + TopicLevel(lane) + "/" + std::string(leaf);
}

} // namespace parklane::fleet
