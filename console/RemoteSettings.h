// The remote monitoring settings as the console keeps them in parklane.ini: whether and where the
// lanes are published, the names they are published under, and the monitor's quiet time. The
// broker's password is never among them: it is kept in the system's secret store or read from a
// password file. Qt Core only.
#pragma once

#include <QString>

class QSettings;

namespace parklane {

struct ConsoleOptions;

struct RemoteSettings {
    // The monitor's quiet time unless another is chosen: a lane heard of nothing this long is red.
    static constexpr double DefaultQuietMinutes = 10;

    bool publish = false; // the lanes are published to the broker at url
    QString url;          // mqtt:// or mqtts://, with the user before an at sign; never a password
    QString clientId;     // empty: one is made at each start
    QString passwordFile; // the file whose first line is the password; empty: the secret store
    QString caFile;       // mqtts: the CA that signed the broker's certificate; empty: the system's
    bool pictures = false;
    QString site; // the site's name in the topics; empty: the default
    QString lane; // the lane's name in the topics (one lane); empty: "lane"
    double quietMinutes = DefaultQuietMinutes;

    // The quiet time in milliseconds, as the monitor counts it.
    qint64 quietAfterMs() const;
    bool operator==(const RemoteSettings&) const = default;
};

// The settings remembered in settings; the defaults where none are.
RemoteSettings LoadRemoteSettings(const QSettings& settings);
void SaveRemoteSettings(QSettings& settings, const RemoteSettings& remote);

// The settings of this run: those remembered, with the command line's over them. --mqtt brings
// its broker with its client id, password file, CA and pictures, and the site's and lane's names
// when given (else the remembered ones); --monitor-quiet the quiet time.
RemoteSettings RemoteSettingsForRun(const QSettings& settings, const ConsoleOptions& options);

} // namespace parklane
