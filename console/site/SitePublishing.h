// Remote monitoring of a whole site: one publisher, every lane under its name from the site file,
// with the faults its overview tile counts in its state messages.
#pragma once

#include "console/RemotePublishing.h"

namespace parklane {

class MqttPublisher;
class SiteWindow;

// Publishes the plates and state of every lane of the window's site, and of the lanes of any site
// opened in the window later, each under its name (a name that an earlier lane of the site has
// already gets " #N", N the lane's number); each state message carries the lane's fault
// counters since its last "连接" (lostLine, unanswered, pictureWrite, pluginExit), and a change
// of them publishes the state again; each run of its checklist that ends is its check message.
// Ends with the publisher.
void PublishSite(SiteWindow& window, MqttPublisher& publisher);
// Undoes PublishSite: nothing of the window's lanes reaches the publisher any more.
void StopPublishingSite(SiteWindow& window, MqttPublisher& publisher);

// The site window's lanes as the lanes remote monitoring publishes, under the site file's name
// unless the settings name the site.
RemotePublishing::Target SitePublishingTarget(SiteWindow& window);

// For a site window made from a lane's console: once its first site is up, remote monitoring
// publishes the site's lanes in place of the console's lane.
void PublishSiteOnceOpened(SiteWindow& window, RemotePublishing& publishing);

} // namespace parklane
