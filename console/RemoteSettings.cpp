// Remote monitoring settings in parklane.ini, and the command line's over them.
#include "console/RemoteSettings.h"

#include "console/ConsoleOptions.h"

#include <QSettings>

#include <cmath>

namespace parklane {

namespace {

// Keys under the [mqtt] group of parklane.ini; no key for a password.
constexpr auto PublishKey = "mqtt/publish";
constexpr auto UrlKey = "mqtt/url";
constexpr auto ClientIdKey = "mqtt/clientId";
constexpr auto PasswordFileKey = "mqtt/passwordFile";
constexpr auto CaFileKey = "mqtt/caFile";
constexpr auto PicturesKey = "mqtt/pictures";
constexpr auto SiteKey = "mqtt/site";
constexpr auto LaneKey = "mqtt/lane";
constexpr auto QuietKey = "mqtt/monitorQuietMinutes";

QString Text(const QSettings& settings, const char* key) {
    return settings.value(QLatin1String(key)).toString();
}

} // namespace

qint64 RemoteSettings::quietAfterMs() const {
    return std::llround(quietMinutes * 60'000.0);
}

RemoteSettings LoadRemoteSettings(const QSettings& settings) {
    RemoteSettings remote;
    remote.publish = settings.value(QLatin1String(PublishKey), false).toBool();
    remote.url = Text(settings, UrlKey);
    remote.clientId = Text(settings, ClientIdKey);
    remote.passwordFile = Text(settings, PasswordFileKey);
    remote.caFile = Text(settings, CaFileKey);
    remote.pictures = settings.value(QLatin1String(PicturesKey), false).toBool();
    remote.site = Text(settings, SiteKey);
    remote.lane = Text(settings, LaneKey);
    bool number = false;
    const double quiet = settings.value(QLatin1String(QuietKey)).toDouble(&number);
    // A quiet time edited by hand into something that is no time keeps the default.
    if (number && std::isfinite(quiet) && quiet > 0) {
        remote.quietMinutes = quiet;
    }
    return remote;
}

void SaveRemoteSettings(QSettings& settings, const RemoteSettings& remote) {
    settings.setValue(QLatin1String(PublishKey), remote.publish);
    settings.setValue(QLatin1String(UrlKey), remote.url);
    settings.setValue(QLatin1String(ClientIdKey), remote.clientId);
    settings.setValue(QLatin1String(PasswordFileKey), remote.passwordFile);
    settings.setValue(QLatin1String(CaFileKey), remote.caFile);
    settings.setValue(QLatin1String(PicturesKey), remote.pictures);
    settings.setValue(QLatin1String(SiteKey), remote.site);
    settings.setValue(QLatin1String(LaneKey), remote.lane);
    settings.setValue(QLatin1String(QuietKey), remote.quietMinutes);
}

RemoteSettings RemoteSettingsForRun(const QSettings& settings, const ConsoleOptions& options) {
    RemoteSettings remote = LoadRemoteSettings(settings);
    if (!options.mqttUrl.isEmpty()) {
        // A broker given on the command line comes with its own login and certificate: none of
        // the remembered broker's is mixed into it.
        remote.publish = true;
        remote.url = options.mqttUrl;
        remote.clientId = options.mqttClientId;
        remote.passwordFile = options.mqttPasswordFile;
        remote.caFile = options.mqttCaFile;
        remote.pictures = options.mqttPictures;
        if (!options.mqttSite.isEmpty()) {
            remote.site = options.mqttSite;
        }
        if (!options.mqttLane.isEmpty()) {
            remote.lane = options.mqttLane;
        }
    }
    if (options.monitorQuietMinutes) {
        remote.quietMinutes = *options.monitorQuietMinutes;
    }
    return remote;
}

} // namespace parklane
