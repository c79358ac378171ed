// The option table's look-up, its help line and its manual page list.
#include "options/OptionTable.h"

namespace parklane {

namespace {

bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

const OptionInfo* FindOption(std::span<const OptionInfo> table, std::string_view argument,
                             std::string_view dashes) {
    const std::string_view name = argument;
    for (const OptionInfo& option : table) {
        if (name == std::string(dashes) + option.name ||
            (option.shortName != nullptr && name == std::string("-") + option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

std::string OptionSynopsis(const OptionInfo& option, std::string_view dashes) {
    std::string text;
    if (option.shortName != nullptr) {
        text += '-';
        text += option.shortName;
        text += ", ";
    }
    text += dashes;
    text += option.name;
    if (option.value != nullptr) {
        text += ' ';
        text += option.value;
    }
    return text;
}

std::string RoffText(std::string_view text) {
    std::string roff;
    bool lineStart = true;
    bool wordStart = true;
    // Inside a word that starts with a dash (an option, a negative number) every dash is the
    // minus sign, so that what is copied from the page can be typed; inside any other word
    // ("car-park") it is a hyphen.
    bool dashWord = false;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) {
            roff += "\\&";
        }
        if (c == '-' && wordStart) {
            dashWord = true;
        }
        if (c == '\\') {
            roff += "\\e";
        } else if (c == '-' && dashWord) {
            roff += "\\-";
        } else {
            roff += c;
        }
        lineStart = c == '\n';
        wordStart = !IsWordCharacter(c) && c != '-';
        if (c == ' ' || c == '\n' || c == '\t') {
            dashWord = false;
        }
    }
    return roff;
}

std::string ManPageOptionList(std::span<const OptionInfo> table, std::string_view dashes) {
    std::string roff;
    for (const OptionInfo& option : table) {
        if (option.hidden) {
            continue;
        }
        roff += ".TP\n";
        if (option.shortName != nullptr) {
            roff += "\\fB" + RoffText(std::string("-") + option.shortName) + "\\fR, ";
        }
        roff += "\\fB" + RoffText(std::string(dashes) + option.name) + "\\fR";
        if (option.value != nullptr) {
            roff += " \\fI" + RoffText(option.value) + "\\fR";
        }
        roff += '\n';
        roff += RoffText(option.help);
        roff += '\n';
    }
    return roff;
}

} // namespace parklane
