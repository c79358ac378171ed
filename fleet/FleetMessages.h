// The messages a console publishes for remote monitoring: one per plate (with its pictures as
// messages of their own when asked), each lane's state, and the console's presence. Their JSON is
// described by the schema files in fleet/schema. No Qt.
#pragma once

#include "journal/JournalWriter.h"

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

} // namespace parklane::fleet
