// Putting together the texts of the lane's decode in either language.
#include "protocol/Wording.h"

#include <algorithm>
#include <vector>

namespace parklane {

// The name is folded to lower case with '-' turned into '_', so "ZH-cn" compares as "zh_cn"; only
// ASCII letters change case.
std::optional<TextLanguage> ParseTextLanguage(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = c == '-' ? '_' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (folded == "zh_cn" || folded == "zh") {
        return TextLanguage::Chinese;
    }
    if (folded == "en") {
        return TextLanguage::English;
    }
    return std::nullopt;
}

std::string Say(TextLanguage language, const Wording& wording,
                std::initializer_list<std::string_view> args) {
    const std::string_view text = Pick(language, wording);
    // Copied into a vector because an initializer_list cannot be indexed.
    const std::vector<std::string_view> given(args);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A '%' and a digit 1..9 within the arguments are replaced and the digit skipped;
        // otherwise both characters are copied as they are: with one argument "5", "%1 of %2"
        // gives "5 of %2".
        if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(text[i + 1] - '1');
            if (n < given.size()) {
                out.append(given[n]);
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string ByteCountText(TextLanguage language, std::size_t count) {
    static constexpr Wording One{"%1 byte", "%1 字节"};
    static constexpr Wording Many{"%1 bytes", "%1 字节"};
    // Only a count of exactly 1 takes the singular; 0 gives "0 bytes".
    return Say(language, count == 1 ? One : Many, {std::to_string(count)});
}

} // namespace parklane
