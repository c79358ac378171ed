// The devices on the camera's serial line: the lane controller, the direct-frame screens and
// voice board of the simple car park, the gate and the card reader, over one lane model.
#pragma once

#include "lane/LaneModel.h"
#include "lane/LaneWords.h"
#include "protocol/Bytes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace parklane {

struct ParsedFrame;

// What the lane did with one frame.
struct LaneResult {
    std::string event;  // one line: "gate opened (argument 5)", "frame ignored: …"
    Bytes reply;        // bytes to send back on the line (the caller adds the delay); often none
    bool acted = false; // false when the frame was ignored
};

// The controller's answer to a card read while a card is at the reader: 28 bytes, command 0xA2,
// card identifier at offsets 12..16 least significant byte first, value at 17..18 high byte
// first, status bits at 19, three bytes at 20..22, three zero bytes, then the body CRC.
Bytes BuildCardReplyFrame(std::uint8_t address, const Card& card);
// A controller reply carrying one 16-bit value (command 0xE3), high byte first.
Bytes BuildWordReplyFrame(std::uint8_t address, std::uint16_t value);

// How long the controller takes to answer a card read, on every line the lane runs on.
inline constexpr std::chrono::milliseconds ControllerReplyDelay{60};

// The value of the word reply that answers a card read when no card is at the reader.
inline constexpr std::uint16_t NoCardWord = 0x0000;

class VirtualLane {
public:
    static constexpr std::uint8_t DefaultControllerAddress = 1;

    explicit VirtualLane(std::uint8_t controllerAddress = DefaultControllerAddress);

    // Handles one frame as it came off the line (a whole chunk: see FrameStream). The standard
    // car park's controller acts only on frames to its own address whose length field and both
    // CRCs are right; the simple car park's screens and voice board act on direct frames.
    LaneResult Receive(ByteView frame);

    // Voice board filter: with a board set, voice frames that name another board are ignored;
    // without one (the default) the board answers whatever board address a frame names.
    void SetVoiceBoard(std::optional<std::uint8_t> board);
    std::optional<std::uint8_t> voiceBoard() const { return voiceBoard_; }

    // The words of the event lines from now on; English until set.
    void SetWords(LaneWords words) { words_ = std::move(words); }
    const LaneWords& words() const { return words_; }

    // Things that happen on the lane without a frame on the line. Each returns its event line.
    std::string OpenGate(const std::string& why);  // e.g. the camera's own gate output
    std::string CloseGate(const std::string& why); // e.g. the car has driven through
    std::string PresentCard(const Card& card);
    std::string RemoveCard();

    std::uint8_t controllerAddress() const { return address_; }
    const LaneModel& model() const { return model_; }

private:
    LaneResult ReceiveController(const ParsedFrame& f);
    LaneResult ShowScreen(const ParsedFrame& f);
    LaneResult Announce(const ParsedFrame& f);
    LaneResult ReadCard(const ParsedFrame& f);
    LaneResult Ignored(const std::string& why) const;
    std::string Problems(const ParsedFrame& f, const std::string& fallback) const;
    std::string Record(std::string event);

    std::uint8_t address_;
    std::optional<std::uint8_t> voiceBoard_;
    LaneWords words_;
    LaneModel model_;
};

} // namespace parklane
