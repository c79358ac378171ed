// What a found camera is: its maker, model, firmware and serial, its media profiles with their
// RTSP addresses, and its clock as an offset from this PC's UTC. Asked over HTTP (Qt Network)
// one request after another, never waiting on the caller's thread; the whole query is bounded
// by one time-out.
#pragma once

#include "camera/discovery/OnvifMessages.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;

namespace parklane::discovery {

// A clock further off than this is marked for the operator.
inline constexpr int ClockToleranceSeconds = 2;

struct CameraReport {
    QHostAddress address;
    QUrl deviceService;
    DeviceInformation device;
    std::vector<MediaProfile> profiles; // streamUri holds the video template ({ip} for the host)
    std::optional<qint64> clockOffsetSeconds; // the camera's UTC minus this PC's UTC
    QString error; // why the query stopped early, for the operator; empty when done
    bool needsCredentials = false;
    bool wrongCredentials = false;
    QStringList refused; // addresses the camera gave that were not followed, and why

    bool answered() const { return error.isEmpty(); }
    bool clockOff() const {
        return clockOffsetSeconds && (*clockOffsetSeconds > ClockToleranceSeconds ||
                                      *clockOffsetSeconds < -ClockToleranceSeconds);
    }
};

// "+3600 秒", "-5 秒", "0 秒"
QString ClockOffsetText(qint64 seconds);

struct QuerySettings {
    Credentials credentials;
    std::chrono::milliseconds timeout{5000}; // for the whole query
};

class CameraQuery : public QObject {
    Q_OBJECT
public:
    // `deviceService` must have passed CheckServiceAddress for `address`.
    CameraQuery(QHostAddress address, QUrl deviceService, QuerySettings settings,
                QObject* parent = nullptr);
    ~CameraQuery() override;

    // Asks the camera; Finished follows exactly once, at the latest after the time-out.
    void Start();

    // This PC's UTC; tests put a known clock here.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

signals:
    void Finished(const parklane::discovery::CameraReport& report);

private:
    using Handler = void (CameraQuery::*)(const XmlElement& body);
    void Post(const QUrl& url, const QByteArray& body, const char* action, Handler handler,
              bool authenticated);
    void Replied(QNetworkReply* reply, Handler handler);
    void Authenticate(QNetworkReply* reply, QAuthenticator* authenticator);
    void Fail(const QString& error);
    void Done();

    void TookTime(const XmlElement& body);
    void TookDevice(const XmlElement& body);
    void TookCapabilities(const XmlElement& body);
    void TookProfiles(const XmlElement& body);
    void TookStreamUri(const XmlElement& body);
    void NextStreamUri();

    QString CameraName() const;

    QuerySettings settings_;
    CameraReport report_;
    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> current_;
    QTimer deadline_;
    QUrl media_;
    std::size_t nextProfile_ = 0;
    int authAttempts_ = 0;
    bool httpAuthAllowed_ = false; // the camera asked for HTTP digest, or the link is https
    struct {
        QUrl url;
        QByteArray body;
        const char* action = "";
    } last_;
    bool finished_ = false;
};

} // namespace parklane::discovery
