// Frames whose bytes are known in advance, with the builder call and the lanectl arguments that
// make each, and small byte helpers shared by the protocol and lanectl tests.
#pragma once

#include "protocol/Bytes.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace parklane::test {

struct KnownFrame {
    const char* what;                 // the row's name in test output
    Bytes (*build)();                 // the builder call that makes the frame
    std::vector<std::string> lanectl; // the `lanectl build` arguments that make it
    const char* hex;                  // the frame, byte for byte
};

// The gate, screen, voice, card-read and self-test frames, and frames derived from them at
// the boundaries (empty texts, counts 0 and above nine, addresses 0 and 16).
const std::vector<KnownFrame>& KnownFrames();

// "55 D5 44" or "55D544" to bytes; the test's own hex reader, independent of lanectl's.
Bytes FromHex(std::string_view hex);
// UTF-8 to the GBK bytes a device receives.
Bytes Gbk(std::string_view utf8);

// A copy of bytes in a heap block of exactly their size, so that AddressSanitizer reports any
// read past the end.
class ExactBytes {
public:
    explicit ExactBytes(ByteView bytes);
    ByteView view() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_;
};

} // namespace parklane::test
