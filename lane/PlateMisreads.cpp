// Right reads and misreads of the virtual camera's plates.
#include "lane/PlateMisreads.h"

#include <string_view>
#include <vector>

namespace parklane {

namespace {

// Letters and digits that a camera takes for one another.
char LookAlike(char c) {
    switch (c) {
    case '0':
        return 'D';
    case 'D':
        return '0';
    case '8':
        return 'B';
    case 'B':
        return '8';
    case '1':
        return '7';
    case '7':
        return '1';
    case '2':
        return 'Z';
    case 'Z':
        return '2';
    case '5':
        return 'S';
    case 'S':
        return '5';
    case '6':
        return 'G';
    case 'G':
        return '6';
    case 'Q':
        return '0';
    case 'U':
        return 'V';
    case 'V':
        return 'U';
    default:
        return 0;
    }
}

constexpr std::string_view PlateCharacters = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";

bool IsPlateCharacter(char c) {
    return PlateCharacters.find(c) != std::string_view::npos;
}

} // namespace

PlateRead PlateMisreader::Read(const std::string& truePlate) {
    PlateRead read;
    read.plate = truePlate;
    if (!std::bernoulli_distribution(rate_)(random_)) {
        read.confidence = std::uniform_real_distribution<float>(RightReadFrom, 1.0F)(random_);
        return read;
    }
    read.misread = true;
    read.confidence = std::uniform_real_distribution<float>(MisreadFrom, MisreadBelow)(random_);
    std::vector<std::size_t> characters;
    for (std::size_t i = 0; i < truePlate.size(); ++i) {
        if (IsPlateCharacter(truePlate[i]))
            characters.push_back(i);
    }
    const bool hasProvince = !truePlate.empty() && (truePlate[0] & 0x80) != 0;
    // One misread in three misses the province character, where the plate has one.
    if (hasProvince && (characters.empty() || std::bernoulli_distribution(1.0 / 3)(random_))) {
        std::size_t length = 1;
        while (length < truePlate.size() && (truePlate[length] & 0xC0) == 0x80)
            ++length;
        read.plate.erase(0, length);
        return read;
    }
    if (characters.empty()) {
        read.plate += '1'; // nothing to take for another: a stray mark read as a character
        return read;
    }
    const std::size_t at =
        characters[std::uniform_int_distribution<std::size_t>(0, characters.size() - 1)(random_)];
    char wrong = LookAlike(truePlate[at]);
    if (wrong == 0 || std::bernoulli_distribution(0.25)(random_)) {
        // Any other character: a step of 1 to 34 - 1 round the set never lands on itself.
        const std::size_t from = PlateCharacters.find(truePlate[at]);
        const std::size_t step =
            std::uniform_int_distribution<std::size_t>(1, PlateCharacters.size() - 1)(random_);
        wrong = PlateCharacters[(from + step) % PlateCharacters.size()];
    }
    read.plate[at] = wrong;
    return read;
}

} // namespace parklane
