// The installer's saved frame buttons and the file that keeps them, one JSON document that can be
// copied to another PC as it is.
#pragma once

#include "frames/BuilderFields.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parklane {

// The shortest pause between the frames of a repeat, and the longest (an hour).
inline constexpr std::chrono::milliseconds ShortestRepeat{50};
inline constexpr std::chrono::milliseconds LongestRepeat{3600000};

// One saved button: a builder with its field values, or a frame typed as hex.
struct FrameButton {
    std::string name = {};                // the caption of the button
    std::string builder = {};             // a builder's name; empty for a frame typed as hex
    std::vector<std::string> values = {}; // the builder's field values, in field order
    std::string hex = {};                 // the typed frame, when there is no builder
    bool fill = true; // a typed controller frame gets its length and CRCs filled in
    std::chrono::milliseconds repeat{1000}; // the pause between frames when repeated
    bool operator==(const FrameButton&) const = default;
};

// The frame a button sends, or why it cannot be built.
BuiltFrame FrameOfButton(const FrameButton& button);

// Read from a buttons file: the buttons, or why the file is refused as a whole.
struct ButtonsRead {
    std::vector<FrameButton> buttons;
    std::string error; // empty when read
    bool ok() const { return error.empty(); }
};

// A buttons file larger than this is refused unread.
inline constexpr std::size_t MaxButtonsFileSize = 4u << 20;

// The buttons of a file's text. The whole file is refused, with the place and the reason, when it
// is not JSON, is not a buttons file, is of a newer version, or when any button has no name, names
// a builder that does not exist, has values that build no frame, hex that is not hex, or a repeat
// outside ShortestRepeat..LongestRepeat.
ButtonsRead ParseFrameButtons(std::string_view json);
// The text of a buttons file.
std::string FrameButtonsJson(const std::vector<FrameButton>& buttons);

// Reads the file at path; a missing file holds no buttons and is no error.
ButtonsRead ReadFrameButtons(const std::string& path);
// Replaces the file at path with the buttons, whole or not at all (a temporary file beside it,
// synced and renamed over it). Returns the reason it could not be written; empty when written.
std::string WriteFrameButtons(const std::string& path, const std::vector<FrameButton>& buttons);

} // namespace parklane
