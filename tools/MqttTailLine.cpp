// The lines lanectl mqtt-tail prints for the console's messages. Each message comes from the
// network: it is checked, and what is printed of it is escaped.
#include "tools/MqttTailCommand.h"

#include "fleet/MqttAddress.h"
#include "options/NumberRules.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace parklane::lanectl {

namespace {

using Json = nlohmann::json;

// A field of a message: its escaped text, or "-" when the key is missing, not a string or empty,
// so a missing field still leaves a word in its place.
std::string Text(const Json& message, const char* key) {
    const auto found = message.find(key);
    if (found == message.end() || !found->is_string()) {
        return "-";
    }
    const std::string& text = found->get_ref<const std::string&>();
    return text.empty() ? "-" : EscapedForMessage(text);
}

} // namespace

// The topic is split on every '/', empty levels kept: "parklane/north/gate1/plate" gives four
// levels, and fewer than four or a first level other than "parklane" is refused.
std::optional<std::string> MqttTailLine(std::string_view topic, std::string_view payload, bool json,
                                        std::string& problem) {
    // parklane/SITE/LANE/LEAF[/...]
    std::vector<std::string_view> levels;
    for (std::size_t start = 0;;) {
        const std::size_t slash = topic.find('/', start);
        levels.push_back(topic.substr(start, slash - start));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    const std::string shownTopic = EscapedForMessage(topic);
    if (levels.size() < 4 || levels[0] != "parklane") {
        problem = shownTopic + ": not a topic of the console";
        return std::nullopt;
    }
    const std::string where = EscapedForMessage(levels[1]) + "/" + EscapedForMessage(levels[2]);
    // Pictures are reported before the size limit and the JSON parse, by their size only, so a
    // picture over 1 MiB is still printed and its payload is never parsed.
    if (levels[3] == "picture") {
        if (json) {
            return Json{{"topic", std::string(topic)}, {"bytes", payload.size()}}.dump(
                -1, ' ', false, Json::error_handler_t::replace);
        }
        return where + " picture " + (levels.size() > 4 ? EscapedForMessage(levels[4]) : "-") +
               " " + std::to_string(payload.size()) + " bytes";
    }
    if (payload.size() > MqttTailMaxPayload) {
        problem = shownTopic + ": a message of " + std::to_string(payload.size()) +
                  " bytes is too long, skipped";
        return std::nullopt;
    }
    // Parsing without exceptions: bad JSON comes back discarded instead of throwing.
    const Json message = Json::parse(payload, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        problem = shownTopic + ": not a JSON object";
        return std::nullopt;
    }
    if (json) {
        // The replace error handler keeps invalid UTF-8 in the topic or the message from throwing
        // while dumping.
        return Json{{"topic", std::string(topic)}, {"message", message}}.dump(
            -1, ' ', false, Json::error_handler_t::replace);
    }
    const std::string time = Text(message, "time");
    if (levels[3] == "plate") {
        std::string confidence = "-";
        if (const auto found = message.find("confidence");
            found != message.end() && found->is_number()) {
            char text[32];
            // Any number is printed with one decimal: 0.934 prints as "0.9".
            std::snprintf(text, sizeof text, "%.1f", found->get<double>());
            confidence = text;
        }
        return time + " " + where + " plate " + Text(message, "plate") + " colour " +
               Text(message, "colour") + " confidence " + confidence + " id " + Text(message, "id");
    }
    // The console's own presence state uses the ConsoleLevel lane level, so it is matched before
    // lane states.
    if (levels[3] == "state" && levels[2] == fleet::ConsoleLevel) {
        return time + " " + EscapedForMessage(levels[1]) + " console " + Text(message, "console");
    }
    if (levels[3] == "state") {
        std::string line = time + " " + where + " state " + Text(message, "state") + " link " +
                           Text(message, "link");
        if (const std::string reason = Text(message, "reason"); reason != "-") {
            line += " reason " + reason;
        }
        return line;
    }
    if (levels[3] == "check") {
        // "<ended> S/L check failed passed 10/12 failed 1 end completed checklist 标准 id …"
        const auto totals = message.find("totals");
        const auto count = [&totals, &message](const char* name) -> std::string {
            if (totals == message.end() || !totals->is_object()) {
                return "-";
            }
            const auto found = totals->find(name);
            // Only unsigned integers count as totals; a missing, negative or fractional one prints
            // "-".
            return found != totals->end() && found->is_number_unsigned()
                       ? std::to_string(found->get<std::uint64_t>())
                       : "-";
        };
        std::string checklist = "-";
        if (const auto found = message.find("checklist");
            found != message.end() && found->is_object()) {
            checklist = Text(*found, "name");
        }
        return Text(message, "ended") + " " + where + " check " + Text(message, "result") +
               " passed " + count("passed") + "/" + count("steps") + " failed " + count("failed") +
               " end " + Text(message, "end") + " checklist " + checklist + " id " +
               Text(message, "id");
    }
    // Any other leaf, such as an unknown fourth level, is reported instead of printed.
    problem = shownTopic + ": not a message of the console";
    return std::nullopt;
}

} // namespace parklane::lanectl
