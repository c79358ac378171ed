// Plate, state, presence and check messages as JSON.
#include "fleet/FleetMessages.h"
#include "fleet/MqttAddress.h"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string_view>

namespace parklane::fleet {

namespace {

using Json = nlohmann::ordered_json;

// JSON text that is valid even where a camera sent bytes that are not UTF-8: those become U+FFFD.
std::string Dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// An absent value becomes JSON null rather than an empty string, so a report with no true plate
// stays distinct from one whose true plate is empty.
Json OptionalText(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// The longest texts of a check message, in bytes: a step's title, its evidence, and the run's
// own texts (checklist name, version, link, installer).
constexpr std::size_t MaxTitleBytes = 160;
constexpr std::size_t MaxEvidenceBytes = 320;
constexpr std::size_t MaxRunTextBytes = 160;

// text cut to at most maxBytes, between two characters, with "…" at the cut.
std::string Cut(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    static constexpr std::string_view Ellipsis = "\xE2\x80\xA6";
    // The kept text leaves room for the three-byte ellipsis, so the result never exceeds maxBytes:
    // with 160, at most 157 bytes of text plus 3.
    std::size_t end = maxBytes - Ellipsis.size();
    // text[end] is the first byte dropped; a continuation byte (10xxxxxx) means its character
    // began earlier, so end moves back to that character's lead byte and the whole character goes.
    // Example: a three-byte character at bytes 156 to 158 with end 157 moves end to 156.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end; // a UTF-8 continuation byte: the cut goes before its character
    }
    return std::string(text.substr(0, end)) + std::string(Ellipsis);
}

} // namespace

std::string NewMessageId() {
    unsigned char bytes[16];
    // A failed generator throws rather than yielding an id that might repeat.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("no random bytes for a message id");
    }
    // Sets the high nibble of byte 6 to 4 (version 4) and, on the next line, the top two bits of
    // byte 8 to 10 (the standard UUID variant).
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits plus 4
        // dashes, 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        id += Hex[bytes[i] >> 4];
        id += Hex[bytes[i] & 0x0F];
    }
    return id;
}

std::string UtcTimeText(std::int64_t timeMs) {
    // Integer division truncates toward zero, so negative times are floored by hand: -1001 ms
    // gives (-2000)/1000 = -2 s and millis -1001 + 2000 = 999, which keeps millis in 0 to 999.
    const std::int64_t seconds = timeMs >= 0 ? timeMs / 1000 : (timeMs - 999) / 1000;
    const auto millis = static_cast<int>(timeMs - seconds * 1000);
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // gmtime_r writes into the local tm, not shared static storage, and ignores the machine's time
    // zone.
    gmtime_r(&t, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

std::string PictureSha256(const journal::JournalPicture& picture) {
    std::string name = journal::PictureFileName(picture.data(), picture.size());
    // Drops the last four characters of the journal's file name for the same bytes and uses the
    // rest as the picture's hash.
    name.resize(name.size() - 4); // ".jpg"
    return name;
}

std::vector<Message> PlateMessages(const PlateReport& report, bool withPictures) {
    std::vector<Message> messages;
    // An empty picture gets an empty hash, which hashJson turns into null and addPicture skips.
    const auto hash = [](const journal::JournalPicture& picture) {
        return picture.empty() ? std::string() : PictureSha256(picture);
    };
    const std::string scene = hash(report.scene);
    const std::string closeUp = hash(report.closeUp);
    const auto hashJson = [](const std::string& text) {
        return text.empty() ? Json(nullptr) : Json(text);
    };
    const Json plate = {
        {"id", report.id},
        {"time", UtcTimeText(report.timeMs)},
        {"site", report.site},
        {"lane", report.lane},
        {"camera", report.camera},
        {"plate", report.plate},
        {"colour", report.colour},
        {"confidence", std::isfinite(report.confidence) ? Json(report.confidence) : Json(nullptr)},
        {"truePlate", OptionalText(report.truePlate)},
        {"pictures", {{"scene", hashJson(scene)}, {"closeUp", hashJson(closeUp)}}},
    };
    messages.push_back({LaneTopic(report.site, report.lane, "plate"), Dump(plate), false, false});
    if (withPictures) {
        const auto addPicture = [&](const journal::JournalPicture& picture,
                                    const std::string& sha) {
            if (picture.empty()) {
                return;
            }
            // Each picture goes to a topic named by its hash, as its raw bytes, not retained, and
            // marked as a picture so a full outbox drops it before the plate message.
            messages.push_back(
                {LaneTopic(report.site, report.lane, "picture/" + sha),
                 std::string(reinterpret_cast<const char*>(picture.data()), picture.size()), false,
                 true});
        };
        addPicture(report.scene, scene);
        // A close-up with the same hash as the scene is the same bytes and is published once.
        if (closeUp != scene) {
            addPicture(report.closeUp, closeUp);
        }
    }
    return messages;
}

Message StateMessage(const LaneState& state) {
    // The faults map iterates in name order and ordered_json keeps insertion order, so the fault
    // keys come out sorted by name.
    Json faults = Json::object();
    for (const auto& [name, count] : state.faults) {
        faults[name] = count;
    }
    const Json json = {
        {"time", UtcTimeText(state.timeMs)},
        {"site", state.site},
        {"lane", state.lane},
        {"link", state.link},
        {"state", state.state},
        {"reason", state.reason},
        {"connected", state.connected},
        {"faults", faults},
    };
    // Retained, so a subscriber that joins later gets the lane's last state at once.
    return {LaneTopic(state.site, state.lane, "state"), Dump(json), true, false};
}

Message PresenceMessage(const std::string& site, const std::string& clientId, bool online,
                        std::int64_t timeMs) {
    const Json json = {
        {"time", UtcTimeText(timeMs)},
        {"site", site},
        {"console", online ? "online" : "gone"},
        {"clientId", clientId},
    };
    return {"parklane/" + TopicLevel(site) + "/" + std::string(ConsoleLevel) + "/state", Dump(json),
            true, false};
}

Message CheckMessage(const CheckReport& report) {
    struct Totals {
        std::int64_t passed = 0, failed = 0, skipped = 0, notRun = 0;
    } totals;
    for (const CheckStepReport& step : report.steps) {
        // Any outcome other than passed, failed or skipped, including an unexpected word, counts
        // as notRun.
        if (step.outcome == "passed") {
            ++totals.passed;
        } else if (step.outcome == "failed") {
            ++totals.failed;
        } else if (step.outcome == "skipped") {
            ++totals.skipped;
        } else {
            ++totals.notRun;
        }
    }
    // Which steps are listed: all when they fit, else the failed ones first, then the others
    // from the start, so that a long run's failures are never the ones left out.
    std::vector<bool> listed(report.steps.size(), report.steps.size() <= MaxCheckStepsListed);
    if (report.steps.size() > MaxCheckStepsListed) {
        std::size_t room = MaxCheckStepsListed;
        // The first pass takes failed steps from the start, the second fills the remaining room
        // with the others in order. Example: 250 steps with 30 failed lists all 30 failed and the
        // first 170 others, omitting 50; with more than 200 failed, only the first 200 failed are
        // listed.
        for (bool failedPass : {true, false}) {
            for (std::size_t i = 0; i < report.steps.size() && room > 0; ++i) {
                if (!listed[i] && (report.steps[i].outcome == "failed") == failedPass) {
                    listed[i] = true;
                    --room;
                }
            }
        }
    }
    Json steps = Json::array();
    // Listed steps are written in the run's order whichever pass chose them.
    for (std::size_t i = 0; i < report.steps.size(); ++i) {
        if (!listed[i]) {
            continue;
        }
        const CheckStepReport& step = report.steps[i];
        steps.push_back({
            {"id", Cut(step.id, MaxTitleBytes)},
            {"title", Cut(step.title, MaxTitleBytes)},
            {"kind", step.kind},
            {"outcome", step.outcome},
            {"evidence", Cut(step.evidence, MaxEvidenceBytes)},
            {"latencyMs",
             step.latencyMs ? Json(std::max<std::int64_t>(*step.latencyMs, 0)) : Json(nullptr)},
        });
    }
    // A failed step outweighs a step that did not run; skipped steps alone still give passed.
    const char* result = totals.failed > 0 ? "failed" : totals.notRun > 0 ? "incomplete" : "passed";
    const auto runText = [](std::string_view text) { return Cut(text, MaxRunTextBytes); };
    const Json json = {
        {"id", report.id},
        {"site", report.site},
        {"lane", report.lane},
        {"started", UtcTimeText(report.startedMs)},
        {"ended", UtcTimeText(report.endedMs)},
        {"checklist",
         {{"name", runText(report.checklist)},
          {"version", runText(report.version)},
          {"system", report.system.empty() ? Json(nullptr) : Json(report.system)}}},
        {"link", runText(report.link)},
        {"installer", report.installer ? Json(runText(*report.installer)) : Json(nullptr)},
        {"end", report.end},
        {"lineLost", report.lineLost},
        {"result", result},
        {"totals",
         {{"steps", static_cast<std::int64_t>(report.steps.size())},
          {"passed", totals.passed},
          {"failed", totals.failed},
          {"skipped", totals.skipped},
          {"notRun", totals.notRun}}},
        {"steps", steps},
        {"stepsOmitted", static_cast<std::int64_t>(report.steps.size() - steps.size())},
    };
    return {LaneTopic(report.site, report.lane, "check"), Dump(json), false, false};
}

} // namespace parklane::fleet
