// The state of the lane's devices: barrier gate, text screens, voice board and card reader.
#pragma once

#include "protocol/Bytes.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace parklane {

// A card at the reader, with every field that a card reply carries.
struct Card {
    std::uint64_t id = 0;    // 40 bits; sent least significant byte first
    std::uint16_t value = 0; // sent high byte first
    std::uint8_t bits01 = 0; // 0 to 3, bits 0 and 1 of the status byte
    bool bit2 = false;       // bit 2 of the status byte
    std::uint8_t b20 = 0;
    std::uint8_t b21 = 0;
    std::uint8_t b22 = 0;
};

// The largest card identifier a card reply can carry.
inline constexpr std::uint64_t MaxCardId = (std::uint64_t{1} << 40) - 1;

enum class AnnouncementKind {
    Speech,     // a text read aloud
    VoiceCodes, // recorded clips named by voice codes
};

struct Announcement {
    AnnouncementKind kind = AnnouncementKind::Speech;
    std::optional<std::uint8_t> board; // the voice board, when the frame names one
    // What the board says: the speech text, or the voice codes read through the plate table.
    std::string text;
    Bytes codes; // the nine code places as received (voice codes only)
};

// The lines of the multi-line screen.
inline constexpr int MultiLineScreenLines = 4;

struct LaneModel {
    // The barrier gate as last commanded: open until a close command or until a car has
    // driven through.
    bool gateOpen = false;
    std::optional<std::uint8_t> gateArgument; // the argument of the last open frame

    // One-line screens by screen code (254 the text screen, 250 the space-count screen, …),
    // each with the last text a frame put on it (UTF-8).
    std::map<std::uint8_t, std::string> screens;
    // The multi-line screen shows exactly the last frame of two or more lines: its lines by
    // number (index 0 is line 1); multiLineCount is how many lines that frame had (0: none yet).
    std::array<std::string, MultiLineScreenLines> multiLine;
    int multiLineCount = 0;

    std::optional<Announcement> announcement; // the last one
    std::uint64_t announcements = 0;          // how many so far: tells a repeat from silence

    std::optional<Card> card; // the card at the reader, if any

    std::string lastEvent; // what the lane did last, in one line
    // Goes up by one on every change, so that a viewer knows when to draw anew.
    std::uint64_t revision = 0;
};

} // namespace parklane
