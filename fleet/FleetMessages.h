// The messages a console publishes for remote monitoring: one per plate (with its pictures as
// messages of their own when asked), each lane's state, the console's presence, and the result of
// each checklist run. Their JSON is described by the schema files in fleet/schema. No Qt.
#pragma once

#include "journal/JournalWriter.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parklane::fleet {

// One message for the broker, published with QoS 1.
struct Message {
    std::string topic;
    std::string payload;
    bool retained = false;
    bool picture = false; // a picture: dropped first when the outbox is full
};

// A plate event as it is published.
struct PlateReport {
    std::string id;          // unique: NewMessageId
    std::int64_t timeMs = 0; // when the console received it, UTC ms since the epoch
    std::string site;
    std::string lane;
    std::string camera;
    std::string plate;
    std::string colour;
    double confidence = 0.0; // NaN when the camera gave no number: published as null
    std::optional<std::string> truePlate;
    journal::JournalPicture scene;   // empty when none
    journal::JournalPicture closeUp; // empty when none
};

// A random (version 4) UUID, lower case.
std::string NewMessageId();

// "2026-12-16T02:50:00.123Z".
std::string UtcTimeText(std::int64_t timeMs);

// The lowercase hex SHA-256 of a picture.
std::string PictureSha256(const journal::JournalPicture& picture);

// The plate's message on ".../plate", then, when withPictures, each picture on
// ".../picture/<sha256>" as its own bytes.
std::vector<Message> PlateMessages(const PlateReport& report, bool withPictures);

// A lane's state, retained on ".../state".
struct LaneState {
    std::int64_t timeMs = 0;
    std::string site;
    std::string lane;
    std::string link;   // the link as the status bar names it
    std::string state;  // closed, connecting, open, lost, reconnecting
    std::string reason; // why lost or refused; empty otherwise
    bool connected = false;
    std::map<std::string, std::int64_t> faults; // the lane's fault counters, by name
};
Message StateMessage(const LaneState& state);

// The console's presence, retained on "parklane/<site>/_console/state": online when it connects,
// and, as its last will, gone when the broker loses it without a word.
Message PresenceMessage(const std::string& site, const std::string& clientId, bool online,
                        std::int64_t timeMs);

// One step of a checklist run as it is published. Its texts come from a checklist file and the
// lane: CheckMessage cuts them to bounded lengths.
struct CheckStepReport {
    std::string id = {};       // the step's number in the run: "3", "5.2 (2/3)"
    std::string title = {};    // the step's name in its checklist
    std::string kind = {};     // send, ask, recognition, plates, snapshot, wait
    std::string outcome = {};  // passed, failed, skipped, notRun
    std::string evidence = {}; // what showed the outcome, in short, as the handover report words it
    std::optional<std::int64_t> latencyMs = {}; // the reply's time after its request, if measured
};

// A checklist run that came to its end on a lane.
struct CheckReport {
    std::string id;             // unique: NewMessageId
    std::int64_t startedMs = 0; // UTC ms since the epoch
    std::int64_t endedMs = 0;
    std::string site;
    std::string lane;
    std::string checklist; // its name
    std::string version;
    std::string system; // the system type it was written for: simple, standard, or empty
    std::string link;   // the link it was run on
    std::optional<std::string> installer;
    std::string end;       // completed, stopped (by the operator), stoppedOnFailure
    bool lineLost = false; // a step failed because the lane's line was down
    std::vector<CheckStepReport> steps;
};

// At most this many steps are listed in a check message (failed ones first chosen, all kept in
// the run's order); the totals count every step. With the cut texts this keeps a message well
// below what the monitor and mqtt-tail take (1 MiB) whatever the checklist file holds.
inline constexpr std::size_t MaxCheckStepsListed = 200;

// The run's result on ".../check", not retained: its totals, "result" (failed when a step
// failed, else incomplete when a step did not run, else passed) and its steps.
Message CheckMessage(const CheckReport& report);

} // namespace parklane::fleet
