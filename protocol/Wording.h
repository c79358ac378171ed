// The languages the lane's decode texts are written in, and how a text of both is put together:
// each text is one entry with its English and its Chinese side by side, where %1 to %9 stand for
// the particulars. No Qt: lanectl and the console read frames with the same words.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace parklane {

enum class TextLanguage {
    English, // the texts lanectl prints by default and scripts read
    Chinese, // the console's own language
};

// The language a name stands for: "zh_CN" or "zh" Chinese, "en" English (either case, '-' or
// '_'); none for any other name.
std::optional<TextLanguage> ParseTextLanguage(std::string_view name);

// One text in both languages.
struct Wording {
    const char* english;
    const char* chinese;
};

// The text in the language, as it stands.
constexpr const char* Pick(TextLanguage language, const Wording& wording) {
    return language == TextLanguage::Chinese ? wording.chinese : wording.english;
}

// The text in the language with %1 to %9 replaced by the arguments in order, in one pass: an
// argument that holds a '%' is kept as it is. A placeholder with no argument stays as it stands.
std::string Say(TextLanguage language, const Wording& wording,
                std::initializer_list<std::string_view> args = {});

// "1 byte", "3 bytes"; "3 字节".
std::string ByteCountText(TextLanguage language, std::size_t count);

} // namespace parklane
