// GBK conversion through the C library's iconv, one character at a time so that a character
// without a GBK form can be replaced on its own.
#include "protocol/GbkText.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace parklane {

namespace {

// An iconv descriptor; iconv keeps shift state, so a descriptor is never shared between threads
// and is reset before every conversion.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("text conversion from ") + from + " to " + to +
                                     " is not available");
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in completely; returns false when iconv refuses it.
    bool Convert(const char* in, std::size_t inSize, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[16];
        auto* src = const_cast<char*>(in);
        std::size_t srcLeft = inSize;
        while (srcLeft > 0) {
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                return false;
            }
        }
        return true;
    }

private:
    iconv_t cd_;
};

} // namespace

std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

Bytes ToGbk(std::string_view utf8) {
    // One descriptor per thread, reset before each character, so converting costs no setup.
    thread_local Converter converter("GBK", "UTF-8");
    Bytes out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t n = Utf8SequenceLength(lead);
        for (std::size_t k = 1; n > 1 && k < n; ++k) {
            if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
                n = 0; // truncated or malformed: only the lead byte is replaced
            }
        }
        if (n == 1) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::string gbk;
        if (n == 0 || !converter.Convert(utf8.data() + i, n, gbk) || gbk.empty()) {
            out.push_back('?');
            // Skip a malformed lead byte alone, or the whole unconvertible character.
            i += n == 0 ? 1 : n;
            continue;
        }
        out.insert(out.end(), gbk.begin(), gbk.end());
        i += n;
    }
    return out;
}

std::string FromGbk(ByteView gbk) {
    thread_local Converter converter("UTF-8", "GBK");
    std::string out;
    out.reserve(gbk.size() * 2);
    std::size_t i = 0;
    while (i < gbk.size()) {
        const std::uint8_t b = gbk[i];
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::string utf8;
        const bool pair = b >= 0x81 && b <= 0xFE && i + 1 < gbk.size();
        if (pair && converter.Convert(reinterpret_cast<const char*>(gbk.data() + i), 2, utf8)) {
            out += utf8;
            i += 2;
        } else {
            out += "\xEF\xBF\xBD"; // U+FFFD
            ++i;
        }
    }
    return out;
}

} // namespace parklane
