// What the monitor knows of the lanes it hears of on the broker: one tile's state per site and
// lane, from their plate, state and check messages and their console's presence. Every message
// comes from the network and is untrusted: it is checked, its texts are cut to a shown length, and
// the number of tiles and sites is capped, so that no sender can make the monitor grow without
// bound.
#pragma once

#include "console/site/LaneTile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <map>
#include <string_view>

namespace parklane {

class MonitorBoard {
    Q_DECLARE_TR_FUNCTIONS(parklane::MonitorBoard)

public:
    // What became of one message.
    enum class Outcome {
        Changed, // a tile changed (or a site's console came or went)
        Ignored, // a message of the console's that the tiles do not show (pictures)
        Refused, // not a message of the console's, or malformed; problem() says why
        TooMany, // a new lane or site past the cap: not shown
    };

    struct Lane {
        LaneTileState tile;
        QString link;          // the link and its state as its last state message said
        QDateTime lastHeard;   // when its last message came
        bool linkLost = false; // its own state message says the line is down
        bool quiet = false;    // nothing heard for longer than the quiet time
    };
    struct Site {
        bool consoleGone = false; // its console's presence says "gone" (or its last will came)
        std::map<QString, Lane> lanes;
    };

    static constexpr std::size_t DefaultMaxTiles = 200;
    // The longest site or lane name, plate or link text kept; longer ones are cut.
    static constexpr int MaxTextLength = 64;

    explicit MonitorBoard(std::size_t maxTiles = DefaultMaxTiles) : maxTiles_(maxTiles) {}

    // A text of a message as it is kept and shown: cut to MaxTextLength characters.
    static QString Shown(std::string_view text);

    // Takes one message as it came at now.
    Outcome Take(std::string_view topic, std::string_view payload, const QDateTime& now);
    // Marks the lanes heard of last longer than quietAfterMs before now as gone quiet, and those
    // heard again as not; true when a tile changed.
    bool MarkQuiet(const QDateTime& now, qint64 quietAfterMs);

    const std::map<QString, Site>& sites() const { return sites_; }
    std::size_t tileCount() const { return tiles_; }
    std::size_t maxTiles() const { return maxTiles_; }
    const QString& problem() const { return problem_; }

private:
    Outcome Refuse(const QString& why);
    void Refresh(Site& site, Lane& lane);

    std::size_t maxTiles_;
    std::size_t tiles_ = 0;
    std::map<QString, Site> sites_;
    QString problem_;
};

} // namespace parklane
