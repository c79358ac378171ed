// Plate, state and presence messages as JSON.
#include "fleet/FleetMessages.h"
#include "fleet/MqttAddress.h"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <cmath>
#include <ctime>
#include <stdexcept>

namespace parklane::fleet {

namespace {

using Json = nlohmann::ordered_json;

// JSON text that is valid even where a camera sent bytes that are not UTF-8: those become U+FFFD.
std::string Dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json OptionalText(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

} // namespace

std::string NewMessageId() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("no random bytes for a message id");
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        id += Hex[bytes[i] >> 4];
        id += Hex[bytes[i] & 0x0F];
    }
    return id;
}

std::string UtcTimeText(std::int64_t timeMs) {
    const std::int64_t seconds = timeMs >= 0 ? timeMs / 1000 : (timeMs - 999) / 1000;
    const auto millis = static_cast<int>(timeMs - seconds * 1000);
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

std::string PictureSha256(const journal::JournalPicture& picture) {
    std::string name = journal::PictureFileName(picture.data(), picture.size());
    name.resize(name.size() - 4); // ".jpg"
    return name;
}

std::vector<Message> PlateMessages(const PlateReport& report, bool withPictures) {
    std::vector<Message> messages;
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
            messages.push_back(
                {LaneTopic(report.site, report.lane, "picture/" + sha),
                 std::string(reinterpret_cast<const char*>(picture.data()), picture.size()), false,
                 true});
        };
        addPicture(report.scene, scene);
        if (closeUp != scene) {
            addPicture(report.closeUp, closeUp);
        }
    }
    return messages;
}

Message StateMessage(const LaneState& state) {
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

} // namespace parklane::fleet
