// The monitor's tiles from the broker's messages.
#include "console/monitor/MonitorBoard.h"

#include "fleet/MqttAddress.h"
#include "options/NumberRules.h"
#include "tools/MqttTailCommand.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace parklane {

namespace {

using Json = nlohmann::json;

// The string at key, cut by Shown; empty when the key is absent or its value is not a string, so a
// wrong type reads as a missing field.
QString Field(const Json& message, const char* key) {
    const auto found = message.find(key);
    if (found == message.end() || !found->is_string()) {
        return {};
    }
    return MonitorBoard::Shown(found->get_ref<const std::string&>());
}

// Splits a topic at each slash and keeps at most six levels: "parklane/north/gate1/plate" gives
// four, and nothing after a sixth level is kept. An empty level stays as an empty view, and a
// topic without a slash gives one level.
std::vector<std::string_view> Levels(std::string_view topic) {
    std::vector<std::string_view> levels;
    for (std::size_t start = 0; levels.size() < 6;) {
        const std::size_t slash = topic.find('/', start);
        levels.push_back(topic.substr(start, slash - start));
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return levels;
}

// A whole number of a message's object, capped; none when absent or not a whole number >= 0.
std::optional<int> Count(const Json& object, const char* name) {
    const auto found = object.find(name);
    // nlohmann::json parses only non-negative integers as unsigned, so a negative or fractional
    // counter counts as absent. The cap of 2^30 keeps each value, and the difference of two,
    // inside int.
    if (found == object.end() || !found->is_number_unsigned()) {
        return std::nullopt;
    }
    return static_cast<int>(std::min<std::uint64_t>(found->get<std::uint64_t>(), 1u << 30));
}

// The tile's part of a check message: its result and totals, which must add up.
std::optional<LaneCheck> CheckOf(const Json& message, const QDateTime& now) {
    const QString result = Field(message, "result");
    const auto totals = message.find("totals");
    if ((result != QLatin1String("passed") && result != QLatin1String("failed") &&
         result != QLatin1String("incomplete")) ||
        totals == message.end() || !totals->is_object()) {
        return std::nullopt;
    }
    const std::optional<int> steps = Count(*totals, "steps");
    const std::optional<int> passed = Count(*totals, "passed");
    const std::optional<int> failed = Count(*totals, "failed");
    // Totals add up when passed <= steps and failed <= steps - passed. With steps 5 and passed 3,
    // failed 2 is kept and failed 3 is refused. The subtraction cannot overflow because each count
    // is at most 2^30.
    if (!steps || !passed || !failed || *passed > *steps || *failed > *steps - *passed) {
        return std::nullopt;
    }
    LaneCheck check;
    check.passed = *passed;
    check.steps = *steps;
    // The tile reads as failed when any step failed, even if the result says passed, and also when
    // the result itself says failed.
    check.failed = *failed > 0 || result == QLatin1String("failed");
    check.incomplete = result == QLatin1String("incomplete");
    if (const auto list = message.find("checklist"); list != message.end() && list->is_object()) {
        check.checklist = Field(*list, "name");
    }
    // An absent or unparsable end time becomes the time the message came, because Field gives an
    // empty string for it.
    check.ended = QDateTime::fromString(Field(message, "ended"), Qt::ISODateWithMs).toLocalTime();
    if (!check.ended.isValid()) {
        check.ended = now;
    }
    return check;
}

} // namespace

// At most 4 * MaxTextLength bytes are decoded, as many as MaxTextLength characters can take in
// UTF-8, so a huge text is never decoded whole. Past MaxTextLength UTF-16 units the text keeps its
// first 63 and an ellipsis: 100 letters become 63 letters and "…", 64 in all.
QString MonitorBoard::Shown(std::string_view text) {
    QString shown =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min<std::size_t>(
                                           text.size(), 4 * MonitorBoard::MaxTextLength)));
    if (shown.size() > MonitorBoard::MaxTextLength) {
        shown = shown.left(MonitorBoard::MaxTextLength - 1) + QChar(0x2026);
    }
    return shown;
}

MonitorBoard::Outcome MonitorBoard::Refuse(const QString& why) {
    problem_ = why;
    return Outcome::Refused;
}

MonitorBoard::Outcome MonitorBoard::Take(std::string_view topic, std::string_view payload,
                                         const QDateTime& now) {
    // Cleared first, so problem() speaks only of the last message taken.
    problem_.clear();
    const std::vector<std::string_view> levels = Levels(topic);
    // Pictures are ignored before the size check below, so a large picture payload is not counted
    // as refused.
    if (levels.size() >= 4 && levels[0] == "parklane" && levels[3] == "picture") {
        return Outcome::Ignored; // pictures have no place on a tile
    }
    // The same checks as mqtt-tail's: the console's topics only, a payload of bounded size, a
    // JSON object.
    std::string why;
    if (!lanectl::MqttTailLine(topic, payload, false, why)) {
        return Refuse(QString::fromStdString(why));
    }
    // Parsed without exceptions; MqttTailLine has already accepted the payload as a JSON object.
    const Json message = Json::parse(payload, nullptr, false);
    const QString siteName = Shown(levels[1]);
    // When the lane level is the console level, the topic carries the presence of the site's
    // console, not a lane.
    const bool presence = levels[2] == fleet::ConsoleLevel;
    // Only parklane/SITE/LANE/KIND is taken, with KIND plate, state or check. Longer topics, which
    // Levels cuts at six, are refused here too.
    if (levels.size() != 4 ||
        (levels[3] != "plate" && levels[3] != "state" && levels[3] != "check")) {
        return Refuse(QString::fromStdString(EscapedForMessage(topic)) +
                      QStringLiteral(": not a message of the console"));
    }
    if (presence && levels[3] != "state") {
        return Refuse(QString::fromStdString(EscapedForMessage(topic)) +
                      QStringLiteral(": not a message of the console"));
    }
    // A check message shows nothing without its result and totals: refused before it makes a tile.
    std::optional<LaneCheck> check;
    // The check is read before any site or lane is made, so a malformed one leaves no new tile
    // behind.
    if (levels[3] == "check" && !presence) {
        check = CheckOf(message, now);
        if (!check) {
            return Refuse(QString::fromStdString(EscapedForMessage(topic)) +
                          QStringLiteral(": no check result and totals"));
        }
    }
    auto siteAt = sites_.find(siteName);
    if (siteAt == sites_.end()) {
        // A new site needs room under the cap on sites. A lane message also needs a free tile;
        // otherwise a site would be made for a lane that the tile cap then turns away.
        if (sites_.size() >= maxTiles_ || (!presence && tiles_ >= maxTiles_)) {
            return Outcome::TooMany;
        }
        siteAt = sites_.emplace(siteName, Site{}).first;
    }
    Site& site = siteAt->second;
    if (presence) {
        const QString console = Field(message, "console");
        if (console != QLatin1String("gone") && console != QLatin1String("online")) {
            return Refuse(QString::fromStdString(EscapedForMessage(topic)) +
                          QStringLiteral(": no console state"));
        }
        site.consoleGone = console == QLatin1String("gone");
        // Every lane of the site is refreshed, so its tile gains or loses the console-gone note
        // and its red state.
        for (auto& [name, lane] : site.lanes) {
            Refresh(site, lane);
        }
        return Outcome::Changed;
    }
    // Lane names are cut as Shown cuts them, so two names that agree up to the cut share one tile.
    const QString laneName = Shown(levels[2]);
    auto laneAt = site.lanes.find(laneName);
    if (laneAt == site.lanes.end()) {
        // tiles_ counts lanes over all sites, so the cap applies to the board as a whole.
        if (tiles_ >= maxTiles_) {
            return Outcome::TooMany;
        }
        laneAt = site.lanes.emplace(laneName, Lane{}).first;
        laneAt->second.tile.name = laneName;
        ++tiles_;
    }
    Lane& lane = laneAt->second;
    // Any accepted lane message counts as hearing from the lane and ends its quiet.
    lane.lastHeard = now;
    lane.quiet = false;
    if (levels[3] == "plate") {
        lane.tile.plate = Field(message, "plate");
        lane.tile.plateTime =
            QDateTime::fromString(Field(message, "time"), Qt::ISODateWithMs).toLocalTime();
        if (!lane.tile.plateTime.isValid()) {
            lane.tile.plateTime = now;
        }
    } else if (check) {
        lane.tile.check = check;
    } else {
        const QString state = Field(message, "state");
        // Both lost and reconnecting make the tile red; any other state, or none, clears it.
        lane.linkLost = state == QLatin1String("lost") || state == QLatin1String("reconnecting");
        // The link text joins link, state and reason: link tcp, state lost and reason timeout give
        // "tcp · lost (timeout)". Without a link, the text starts at the state.
        QString text = Field(message, "link");
        if (!state.isEmpty()) {
            text += (text.isEmpty() ? QString() : QStringLiteral(" · ")) + state;
        }
        if (const QString reason = Field(message, "reason"); !reason.isEmpty()) {
            text += QStringLiteral(" (") + reason + QLatin1Char(')');
        }
        lane.link = text;
        const auto faults = message.find("faults");
        // Counters are reset on each state message, so a counter the message leaves out shows zero
        // rather than an older value.
        lane.tile.faults = {};
        if (faults != message.end() && faults->is_object()) {
            // A counter that is not a whole number counts as absent; a huge one is capped.
            const auto count = [&faults](const char* name) { return Count(*faults, name); };
            // A site's lane counts its faults since its connect, as the overview does; a lone
            // lane gives only the losses since its console started.
            lane.tile.faults.lostLine = count("lostLine").value_or(count("linkLost").value_or(0));
            lane.tile.faults.unanswered = count("unanswered").value_or(0);
            lane.tile.faults.pictureWrite = count("pictureWrite").value_or(0);
            lane.tile.faults.pluginExit = count("pluginExit").value_or(0);
        }
    }
    Refresh(site, lane);
    return Outcome::Changed;
}

// Derives the tile's red state and link text from the lane and site flags. For a quiet lane whose
// console is gone, a link text "x · ok" gets the no-message note and then the console-gone note,
// each after " · ".
void MonitorBoard::Refresh(Site& site, Lane& lane) {
    lane.tile.lost = lane.linkLost || lane.quiet || site.consoleGone;
    // What makes a tile red is said on it, after the link's own state.
    QString link = lane.link;
    const auto add = [&link](const QString& note) {
        link += (link.isEmpty() ? QString() : QStringLiteral(" · ")) + note;
    };
    if (lane.quiet) {
        add(tr("无消息"));
    }
    if (site.consoleGone) {
        add(tr("控制台已离开"));
    }
    lane.tile.linkText = link;
}

// A lane is quiet once more than quietAfterMs has passed since its last message. With 30000 ms, a
// lane heard 31 s ago is quiet and one heard 29 s ago is not. Only lanes whose flag flips are
// refreshed, and only they make the result true.
bool MonitorBoard::MarkQuiet(const QDateTime& now, qint64 quietAfterMs) {
    bool changed = false;
    for (auto& [siteName, site] : sites_) {
        for (auto& [laneName, lane] : site.lanes) {
            const bool quiet = lane.lastHeard.msecsTo(now) > quietAfterMs;
            if (quiet != lane.quiet) {
                lane.quiet = quiet;
                Refresh(site, lane);
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace parklane
