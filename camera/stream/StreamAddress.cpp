// Stream addresses: templates, camera addresses put into them, transports and shown forms.
#include "camera/stream/StreamAddress.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

// The window's texts below are written in Chinese and marked for the console's translation,
// which words them in its own language; this layer stays free of Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace parklane {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The cast to unsigned char keeps std::tolower defined for bytes above 127, such as
               // those of UTF-8 text.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Allows letters, digits and the marks of a hostname, an IPv4 or bracketed IPv6 address and a
// port. A '/', '@', '?' or '#' is refused, so a camera address cannot add a path, user, query or
// fragment to the template.
bool IsHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_' ||
           c == ':' || c == '[' || c == ']';
}

// Replaces every occurrence, left to right, without looking again at replaced text. For example,
// "a{x}b{x}" with "{x}" replaced by "1" gives "a1b1".
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos;
         at = text.find(from, start)) {
        result.append(text.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    result.append(text.substr(start));
    return result;
}

// Takes transport=tcp|udp out of an RTSP address's query; the camera never sees it. Returns
// false when the transport is neither.
bool TakeTransport(std::string& url, bool& udp) {
    const std::size_t fragment = url.find('#');
    const std::size_t query = url.find('?');
    // A '?' that only appears after a '#' belongs to the fragment, so there is no query and the
    // address stays as it is.
    if (query == std::string::npos || (fragment != std::string::npos && fragment < query)) {
        return true;
    }
    const std::size_t end = fragment == std::string::npos ? url.size() : fragment;
    std::vector<std::string> kept;
    // Only the query, between '?' and the fragment or the end, is split on '&'. Empty items from
    // "&&" are dropped, and when there are several transport items the last one wins.
    std::string_view rest(url.data() + query + 1, end - query - 1);
    while (true) {
        const std::size_t amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        if (item.starts_with("transport=")) {
            const std::string_view value = item.substr(10);
            if (value == "udp") {
                udp = true;
            } else if (value == "tcp") {
                udp = false;
            } else {
                return false;
            }
        } else if (!item.empty()) {
            kept.emplace_back(item);
        }
        if (amp == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(amp + 1);
    }
    std::string rebuilt = url.substr(0, query);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        rebuilt.append(i == 0 ? "?" : "&").append(kept[i]);
    }
    rebuilt.append(url.substr(end));
    url = std::move(rebuilt);
    return true;
}

// Parses an address whose placeholder has already been filled in.
StreamAddressResult Parse(std::string_view text, bool forCommandLine) {
    StreamAddressResult result;
    StreamAddress& address = result.address;
    // The command line gets the English text and the window gets the Chinese one. The address
    // filled in so far is returned with the error.
    auto fail = [&](std::string english, std::string chinese) {
        result.error = forCommandLine ? std::move(english) : std::move(chinese);
        return result;
    };
    if (text.empty()) {
        return fail("the video address is empty",
                    QT_TRANSLATE_NOOP("parklane::StreamAddress", "视频地址是空的"));
    }
    // The shown form is taken from the text as given, before the transport is removed or a file
    // path is made absolute.
    address.shown = HidePassword(text);
    if (StartsWithNoCase(text, "rtsp://")) {
        address.kind = StreamKind::Rtsp;
        address.url = std::string(text);
        if (!TakeTransport(address.url, address.udp)) {
            return fail("the RTSP transport must be transport=tcp or transport=udp",
                        QT_TRANSLATE_NOOP("parklane::StreamAddress",
                                          "RTSP 传输方式只能是 transport=tcp 或 transport=udp"));
        }
    } else if (StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://")) {
        address.kind = StreamKind::Http;
        address.url = std::string(text);
    } else if (text.find("://") != std::string_view::npos) {
        return fail("use rtsp://, http://, https:// or a local file path",
                    QT_TRANSLATE_NOOP("parklane::StreamAddress",
                                      "视频地址只能是 rtsp://、http://、https:// 或本机的文件"));
    } else {
        address.kind = StreamKind::File;
        std::string_view path = text;
        if (StartsWithNoCase(path, "file:")) {
            path.remove_prefix(5);
        }
        std::error_code error;
        // A relative path is made absolute against the current directory. If that fails, the path
        // is kept as typed.
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        // The file: prefix keeps a path that holds a colon from being read as another protocol.
        address.url = "file:" + (error ? std::string(path) : absolute.string());
    }
    return result;
}

} // namespace

// Returns the English error, or an empty text when the template parses.
std::string CheckVideoTemplate(std::string_view videoTemplate) {
    // A sample camera address stands in for the placeholder, so the template is checked as it
    // will be used.
    return Parse(ReplaceAll(videoTemplate, CameraAddressPlaceholder, "127.0.0.1"), true).error;
}

StreamAddressResult ResolveVideoAddress(std::string_view videoTemplate,
                                        std::string_view cameraAddress) {
    const bool usesAddress = videoTemplate.find(CameraAddressPlaceholder) != std::string_view::npos;
    // The camera address is checked only when the template uses it. A template without the
    // placeholder ignores the address, even an empty one.
    if (usesAddress) {
        if (cameraAddress.empty()) {
            StreamAddressResult result;
            result.error = QT_TRANSLATE_NOOP("parklane::StreamAddress", "摄像机IP是空的");
            return result;
        }
        // ".." is refused as well, although its characters are allowed one by one.
        if (!std::all_of(cameraAddress.begin(), cameraAddress.end(), IsHostCharacter) ||
            cameraAddress.find("..") != std::string_view::npos) {
            StreamAddressResult result;
            result.error = "摄像机IP \"" + std::string(cameraAddress) + "\" 不能用在视频地址里";
            return result;
        }
    }
    return Parse(ReplaceAll(videoTemplate, CameraAddressPlaceholder, cameraAddress), false);
}

std::string HidePassword(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return std::string(url);
    }
    const std::size_t authority = scheme + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", authority), url.size());
    // The last '@' before the end of the authority separates the user part from the host, so a
    // password that holds an '@' is still hidden whole.
    const std::size_t at = url.rfind('@', authorityEnd);
    if (at == std::string_view::npos || at < authority) {
        return std::string(url);
    }
    const std::size_t colon = url.find(':', authority);
    if (colon == std::string_view::npos || colon > at) {
        return std::string(url);
    }
    return std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at));
}

// The delay grows by 2 s for each failure and stops at 10 s. A count of 0 or less waits 2 s, 3
// waits 6 s, and 7 waits 10 s.
std::chrono::milliseconds RetryDelay(int failures) {
    const int steps = std::clamp(failures, 1, 5);
    return std::chrono::milliseconds(2000 * steps);
}

} // namespace parklane
