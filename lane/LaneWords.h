// The words of the virtual lane's event lines: one table of patterns per language, English built
// in, so that the lane's code stays free of any translation system and the console can hand it
// the patterns in its own language.
#pragma once

#include "protocol/FrameParser.h"

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace parklane {

// Each pattern is UTF-8 with %1, %2, … for its arguments, as the comment beside it shows them.
struct LaneWords {
    std::string frameIgnored = "frame ignored: %1"; // why
    std::string noBytes = "no bytes";
    std::string notScreenFrame = "not a screen frame";
    std::string notVoiceFrame = "not a voice frame";
    std::string notLaneFrame = "not a lane frame";
    std::string notControllerFrame = "not a valid controller frame";
    std::string problemSeparator = "; ";
    // Words for a frame's faults by kind, in place of the parser's own sentence; a kind that
    // has none here is told in the parser's sentence.
    std::map<FrameProblemKind, std::string> problems;
    // frame's controller address, this lane's
    std::string otherController = "addressed to controller %1, this lane's controller is %2";
    std::string gateOpenedArgument = "gate opened (argument %1)";
    std::string gateClosed = "gate closed";
    std::string wordReplyIsAnswer = "a word reply (0xE3) is the controller's own answer";
    std::string unknownCommand = "command 0x%1 is not one this controller knows"; // hex byte
    std::string noScreenLine = "no screen line in the frame";
    std::string screenText = "screen %1: \"%2\""; // screen code, text
    std::string screenLines = "screen lines: %1"; // the lines, each as screenLine
    std::string screenLine = "%1 \"%2\"";         // line number, text
    std::string listSeparator = ", ";             // between lines or line numbers
    std::string noMultiLineLine =                 // line numbers, lines on the screen
        "line numbers %1 are not lines of the multi-line screen (1 to %2)";
    std::string linesSkipped = " (line numbers %1 skipped: the screen has lines 1 to %2)";
    std::string otherVoiceBoard = "voice board %1 is not on this lane (board %2 is)";
    std::string announcement = "announcement: \"%1\"";                    // what is said
    std::string announcementOnBoard = "announcement on board %1: \"%2\""; // board, what is said
    std::string voiceCodes = " (voice codes%1)"; // the codes as a hex log line
    std::string cardReplyIsAnswer =
        "a card reply (0xA2 of 28 bytes) is the controller's own answer";
    std::string cardReplySent = "card read (argument %1): card reply sent, card %2";
    std::string noCardWordReply = "card read (argument %1): no card at the reader, word reply sent";
    std::string gateOpenedWhy = "gate opened (%1)"; // why
    std::string gateClosedWhy = "gate closed (%1)"; // why
    std::string cardPresented = "card %1 at the reader";
    std::string noCard = "no card at the reader";
    std::string cardTaken = "card %1 taken from the reader";
    std::string carStopped = "car %1 stopped at the barrier"; // plate
    std::string carDroveThrough = "car %1 has driven through";
    std::string carLeft = "car %1 left";
};

// Puts the arguments in place of %1, %2, … (up to %9) in one pass: an argument's own text is
// never read as a place, so a screen text "%2" stays as it is. A place without an argument, and
// a '%' before anything but a digit 1 to 9, stay as written.
std::string FillWords(std::string_view pattern, std::initializer_list<std::string_view> arguments);

} // namespace parklane
