// The video client's stream address: the --video template, the camera address put into it, the
// RTSP transport, and the form shown to the operator (with any password hidden).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace parklane {

enum class StreamKind { Rtsp, Http, File };

struct StreamAddress {
    StreamKind kind = StreamKind::File;
    std::string url;   // what the demuxer opens: the URL without our own parameters, or file:PATH
    std::string shown; // for the operator: the address as given, its password replaced by ***
    bool udp = false;  // RTSP over UDP instead of TCP
    // Cameras send as fast as they film; a file is played at its own pace and from the start
    // again when it ends.
    bool live() const { return kind != StreamKind::File; }
};

// What a template or a camera address may be: the address, or the reason it cannot be used.
struct StreamAddressResult {
    StreamAddress address;
    std::string error; // empty when the address is usable
    bool ok() const { return error.empty(); }
};

// The placeholder in a --video template that the typed camera address replaces.
inline constexpr std::string_view CameraAddressPlaceholder = "{ip}";

// Checks a --video template as given on the command line: rtsp:// (optionally with
// ?transport=udp or ?transport=tcp), http:// or https://, or a local file path. The error
// text is for the command line, in English.
std::string CheckVideoTemplate(std::string_view videoTemplate);

// The address to open for the camera address typed in the window. The camera address may hold
// only what a host name or an IP address holds (letters, digits, '.', '-', '_', ':', '[', ']'),
// so that no typed text can change the scheme, the path or the query of the stream address.
// The error text is shown in the video box, in Chinese.
StreamAddressResult ResolveVideoAddress(std::string_view videoTemplate,
                                        std::string_view cameraAddress);

// The address with the password of any user:password@ part replaced by ***.
std::string HidePassword(std::string_view url);

// How long to wait before the next attempt after this many failed ones in a row: 2 s, then
// 2 s longer each time, up to 10 s.
std::chrono::milliseconds RetryDelay(int failures);

} // namespace parklane
