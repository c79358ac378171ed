// Filling the virtual lane's word patterns.
#include "lane/LaneWords.h"

namespace parklane {

// Fills a pattern in one pass: only '%' followed by a digit 1 to 9 is a place, so "%0", "%x" and a
// trailing '%' are copied as they stand.
std::string FillWords(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string text;
    text.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
            // "%3" with two arguments gives index 2, which has no argument, so the '%' is copied
            // here and the '3' on the next pass; i skips the digit only when it was replaced.
            if (index < arguments.size()) {
                text += *(arguments.begin() + index);
                ++i;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}

} // namespace parklane
