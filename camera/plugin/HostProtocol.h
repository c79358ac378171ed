// The messages between the console and the camera plugin host: calls in, results and events out.
// Each message is a 32-bit little-endian length followed by that many bytes: a kind byte and the
// fields. Integers are little-endian, texts and byte strings are a 32-bit length and their bytes.
// Pure code: no I/O, no Qt, so that the host and the console read and write the same way.
#pragma once

#include "protocol/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parklane::pluginhost {

enum class Kind : std::uint8_t {
    // Console to host.
    Open = 1, // plugin path, configuration: load the plugin and create the camera
    Connect,
    Disconnect,
    Trigger,
    OpenGate,
    Configure,
    Capture,
    SerialSend,
    Quit, // destroy the camera and end
    // Host to console.
    Reply = 0x80, // the result of the last call
    Plate,        // a plate event
    Serial,       // bytes from the serial port
    Fatal,        // the host ends now, for the reason given
};

// The longest message either side accepts: two pictures of 16 MiB and some.
inline constexpr std::uint32_t MaxMessageSize = 40u << 20;
// The longest picture the host passes on in a plate event.
inline constexpr std::int32_t MaxEventPicture = 16 << 20;
// The largest buffer the console asks the host to hand to Trigger or Capture.
inline constexpr std::int32_t MaxCallPicture = 16 << 20;

// Builds one message; Finish puts the length in front.
class MessageWriter {
public:
    explicit MessageWriter(Kind kind);
    MessageWriter& U8(std::uint8_t value);
    MessageWriter& I32(std::int32_t value);
    MessageWriter& F32(float value);
    MessageWriter& Blob(const std::uint8_t* data, std::size_t size);
    MessageWriter& Blob(ByteView data) { return Blob(data.data(), data.size()); }
    MessageWriter& Text(std::string_view text);
    // The whole message, length first.
    Bytes Finish() const;

private:
    Bytes body_;
};

// Reads the fields of one message body (after the length). Every read is checked against what
// is left of the body: a read past the end returns zero or empty and marks the message bad, so a
// caller reads every field and checks ok() once at the end.
class MessageReader {
public:
    explicit MessageReader(ByteView body);
    Kind kind() const { return kind_; }
    std::uint8_t U8();
    std::int32_t I32();
    float F32();
    // A view into the body: valid while the body is.
    ByteView Blob();
    std::string Text();
    // Every read so far stayed within the body, and the kind byte was there.
    bool ok() const { return ok_; }
    // The whole body was read: nothing is left over.
    bool atEnd() const { return at_ == body_.size(); }

private:
    bool Take(std::size_t size, const std::uint8_t*& data);

    ByteView body_;
    std::size_t at_ = 0;
    Kind kind_{};
    bool ok_ = true;
};

// Collects bytes as they arrive and cuts whole messages out of them.
class MessageBuffer {
public:
    void Append(const std::uint8_t* data, std::size_t size);
    // The next whole message body, if one is complete. A length above MaxMessageSize or of zero
    // makes the stream bad: nothing more is returned.
    std::optional<Bytes> Next();
    bool bad() const { return bad_; }
    // Bytes of a message not yet complete.
    std::size_t pending() const { return bytes_.size() - start_; }

private:
    Bytes bytes_;
    std::size_t start_ = 0;
    bool bad_ = false;
};

// The picture that a plugin gave as bytes and a length: at most the bytes given, never more than
// the length; none for a length of 0 or less. The one place where a picture's length is taken
// into account: what comes out of it is the picture, whose length is its size.
ByteView PictureBytes(ByteView bytes, std::int32_t length);

// A text cut to at most size bytes without splitting a UTF-8 sequence, from a buffer that may
// lack its terminating NUL: the text ends at the first NUL or at size.
std::string TextFromBuffer(const char* buffer, std::size_t size);

} // namespace parklane::pluginhost
