// The site's lanes handed to the publisher, with their overview's fault counters.
#include "console/site/SitePublishing.h"

#include "checks/ui/CheckPublishing.h"
#include "checks/ui/ChecklistPanel.h"
#include "console/site/LaneWatch.h"
#include "console/site/SiteWindow.h"
#include "console/utVideoStream.h"
#include "fleet/MqttPublisher.h"
#include "session/LaneSession.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace parklane {

namespace {

// For each lane, this registers its session with the publisher under a unique name, with a
// fault-count provider read at publish time, a republish whenever the counts change, and its
// checklist if the console has one.
void PublishLanes(SiteWindow& window, MqttPublisher& publisher) {
    QSet<QString> used;
    for (int i = 0; i < window.laneCount(); ++i) {
        QString name =
            QString::fromStdString(window.site().lanes.at(static_cast<std::size_t>(i)).name);
        // Two lanes of one name would share their topics, and the second would take the first's
        // place at the publisher: a name met again gets the lane's number.
        if (used.contains(name)) {
            // Only names met earlier in this pass count. Two lanes both named "入口" publish as "入口"
            // and "入口 #2".
            name = QStringLiteral("%1 #%2").arg(name).arg(i + 1);
        }
        used.insert(name);
        // The QPointer lets the provider return an empty map once the watch is deleted, as happens
        // when the window clears its lanes for a new site.
        const QPointer<LaneWatch> watch = window.watch(i);
        publisher.AddLane(*window.session(i), name,
                          [watch]() -> std::map<std::string, std::int64_t> {
                              if (!watch) {
                                  return {};
                              }
                              const LaneFaults& faults = watch->faults();
                              return {{"lostLine", faults.lostLine},
                                      {"unanswered", faults.unanswered},
                                      {"pictureWrite", faults.pictureWrite},
                                      {"pluginExit", faults.pluginExit}};
                          });
        // The publisher is the connection's context, so this republish ends when the publisher is
        // destroyed.
        QObject::connect(watch, &LaneWatch::FaultsChanged, &publisher,
                         [&publisher, name] { publisher.PublishState(name); });
        // The lane's checklist runs, under the same name.
        if (auto* panel = window.console(i)->findChild<ChecklistPanel*>()) {
            PublishChecks(*panel, publisher, name);
        }
    }
}

} // namespace

void PublishSite(SiteWindow& window, MqttPublisher& publisher) {
    PublishLanes(window, publisher);
    // Each site opened later publishes its new lanes through the same steps.
    QObject::connect(&window, &SiteWindow::SiteOpened, &publisher,
                     [&window, &publisher] { PublishLanes(window, publisher); });
}

void StopPublishingSite(SiteWindow& window, MqttPublisher& publisher) {
    // This removes every window-to-publisher connection, including the SiteOpened one from
    // PublishSite, and then the per-lane ones from sessions, watches and checklist panels.
    QObject::disconnect(&window, nullptr, &publisher, nullptr);
    for (int i = 0; i < window.laneCount(); ++i) {
        QObject::disconnect(window.session(i), nullptr, &publisher, nullptr);
        QObject::disconnect(window.watch(i), nullptr, &publisher, nullptr);
        if (auto* panel = window.console(i)->findChild<ChecklistPanel*>()) {
            QObject::disconnect(panel, nullptr, &publisher, nullptr);
        }
    }
}

RemotePublishing::Target SitePublishingTarget(SiteWindow& window) {
    // A window closed and gone has taken its lanes' connections with it: nothing to undo.
    const QPointer<SiteWindow> site = &window;
    return {.window = &window,
            .attach =
                [site](MqttPublisher& publisher, const RemoteSettings&) {
                    if (site) {
                        PublishSite(*site, publisher);
                    }
                },
            .detach =
                [site](MqttPublisher& publisher) {
                    if (site) {
                        StopPublishingSite(*site, publisher);
                    }
                },
            .defaultSite =
                [site] { return site ? QString::fromStdString(site->site().name) : QString(); }};
}

void PublishSiteOnceOpened(SiteWindow& window, RemotePublishing& publishing) {
    // The shared flag limits the switch to the first SiteOpened. Later openings leave the target
    // as it is.
    auto moved = std::make_shared<bool>(false);
    QObject::connect(&window, &SiteWindow::SiteOpened, &publishing,
                     [&publishing, site = QPointer<SiteWindow>(&window), moved] {
                         if (site && !*moved) {
                             *moved = true;
                             publishing.SetTarget(SitePublishingTarget(*site));
                         }
                     });
}

} // namespace parklane
