// The device and media service requests of one camera, one after another.
#include "camera/discovery/CameraQuery.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace parklane::discovery {

namespace {

// The texts of this file, in the translation's context "parklane::discovery::CameraQuery".
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(parklane::discovery::CameraQuery)
};

constexpr const char* DeviceNs = "http://www.onvif.org/ver10/device/wsdl/";
constexpr const char* MediaNs = "http://www.onvif.org/ver10/media/wsdl/";

} // namespace

QString ClockOffsetText(qint64 seconds) {
    return (seconds > 0 ? Texts::tr("+%1 秒") : Texts::tr("%1 秒")).arg(seconds);
}

CameraQuery::CameraQuery(QHostAddress address, QUrl deviceService, QuerySettings settings,
                         QObject* parent)
    : QObject(parent), settings_(std::move(settings)), network_(new QNetworkAccessManager(this)) {
    report_.address = std::move(address);
    report_.deviceService = std::move(deviceService);
    // Each camera is asked on its own: nothing of one camera's credentials is kept for another.
    network_->setCookieJar(nullptr);
    connect(network_, &QNetworkAccessManager::authenticationRequired, this,
            &CameraQuery::Authenticate);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        Fail(Texts::tr("摄像机 %1 在 %2 秒内没有回答")
                 .arg(CameraName())
                 .arg(static_cast<double>(settings_.timeout.count()) / 1000.0));
    });
}

CameraQuery::~CameraQuery() {
    // Aborting ends the reply at once; nothing is reported from a query being destroyed.
    finished_ = true;
    if (current_ != nullptr) {
        current_->abort();
    }
}

QString CameraQuery::CameraName() const {
    return report_.address.toString();
}

void CameraQuery::Start() {
    deadline_.start(settings_.timeout);
    // The clock first and without credentials: the camera's time is needed for the token's
    // creation time, and ONVIF cameras answer this request to anyone.
    Post(report_.deviceService, GetSystemDateAndTimeBody(), "GetSystemDateAndTime",
         &CameraQuery::TookTime, false);
}

void CameraQuery::Post(const QUrl& url, const QByteArray& body, const char* action, Handler handler,
                       bool authenticated) {
    last_ = {url, body, action};
    QNetworkRequest request(url);
    const QString ns = QLatin1String(action == std::string_view("GetProfiles") ||
                                             action == std::string_view("GetStreamUri")
                                         ? MediaNs
                                         : DeviceNs);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/soap+xml; charset=utf-8; action=\"%1%2\"")
                          .arg(ns, QLatin1String(action)));
    // A camera that sends the request elsewhere is reported, not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    const Credentials none;
    const QDateTime cameraNow =
        now().addSecs(report_.clockOffsetSeconds ? *report_.clockOffsetSeconds : 0);
    authAttempts_ = 0;
    QNetworkReply* reply = network_->post(
        request, SoapRequest(body, authenticated ? settings_.credentials : none, cameraNow));
    current_ = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 got, qint64 total) {
        if (got > MaxReplyBytes || total > MaxReplyBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, handler] { Replied(reply, handler); });
}

void CameraQuery::Authenticate(QNetworkReply*, QAuthenticator* authenticator) {
    if (settings_.credentials.empty() || ++authAttempts_ > 1) {
        return; // no credentials, or these were refused already: the reply ends in 401
    }
    if (!httpAuthAllowed_) {
        // Qt does not say here which method the camera asks for: the request first ends in
        // 401, whose header says it, and is sent again once the method is known to be safe.
        return;
    }
    authenticator->setUser(settings_.credentials.user);
    authenticator->setPassword(settings_.credentials.password);
}

void CameraQuery::Replied(QNetworkReply* reply, Handler handler) {
    reply->deleteLater();
    if (finished_ || reply != current_) {
        return;
    }
    current_ = nullptr;
    const QDateTime receivedAt = now();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->property("tooLarge").toBool()) {
        Fail(Texts::tr("摄像机 %1 的回复过大（最多 %2 字节），已拒绝")
                 .arg(CameraName())
                 .arg(MaxReplyBytes));
        return;
    }
    if (status >= 300 && status < 400) {
        const QString target = reply->header(QNetworkRequest::LocationHeader).toUrl().toString();
        Fail(Texts::tr("摄像机 %1 要求转到 %2，未跟随").arg(CameraName(), target.left(200)));
        return;
    }
    const QByteArray bytes = reply->read(MaxReplyBytes + 1);
    const bool isTime = handler == &CameraQuery::TookTime;
    const auto authFailed = [&] {
        if (settings_.credentials.empty()) {
            report_.needsCredentials = true;
            Fail(Texts::tr("摄像机 %1 需要用户名和密码").arg(CameraName()));
        } else {
            report_.wrongCredentials = true;
            Fail(Texts::tr("摄像机 %1：用户名或密码错误").arg(CameraName()));
        }
    };
    if (status == 401 || status == 403) {
        if (isTime) { // the clock is only asked for; the query goes on without it
            Post(report_.deviceService, GetDeviceInformationBody(), "GetDeviceInformation",
                 &CameraQuery::TookDevice, true);
            return;
        }
        if (!settings_.credentials.empty() && !httpAuthAllowed_) {
            // A password goes in the clear only over https; over http only a digest is sent.
            const QByteArray method = reply->rawHeader("WWW-Authenticate").trimmed().toLower();
            if (reply->url().scheme() != QLatin1String("https") && !method.startsWith("digest")) {
                Fail(Texts::tr("摄像机 %1 要求以明文发送密码（HTTP Basic），未发送")
                         .arg(CameraName()));
                return;
            }
            httpAuthAllowed_ = true;
            Post(last_.url, last_.body, last_.action, handler, true);
            return;
        }
        authFailed();
        return;
    }
    if (bytes.isEmpty() && reply->error() != QNetworkReply::NoError) {
        Fail(Texts::tr("摄像机 %1 无法访问：%2").arg(CameraName(), reply->errorString()));
        return;
    }
    const SoapReply soap = ReadSoapReply(bytes);
    if (soap.body == nullptr) {
        if (soap.notAuthorized && !isTime) {
            authFailed();
            return;
        }
        if (isTime && soap.xml.ok()) { // a fault about the clock: go on without it
            Post(report_.deviceService, GetDeviceInformationBody(), "GetDeviceInformation",
                 &CameraQuery::TookDevice, true);
            return;
        }
        Fail(Texts::tr("摄像机 %1：%2").arg(CameraName(), soap.error));
        return;
    }
    if (isTime) {
        // The camera reads its clock when it answers, after the connection was set up and the
        // request read: the time the answer arrives is nearer to that moment than the middle of
        // the exchange, whose first part is mostly connecting.
        const QDateTime cameraTime = ReadSystemDateAndTime(*soap.body);
        if (cameraTime.isValid()) {
            const double offset = static_cast<double>(cameraTime.toMSecsSinceEpoch() -
                                                      receivedAt.toMSecsSinceEpoch()) /
                                  1000.0;
            report_.clockOffsetSeconds = static_cast<qint64>(std::llround(offset));
        }
    }
    (this->*handler)(*soap.body);
}

void CameraQuery::TookTime(const XmlElement&) {
    Post(report_.deviceService, GetDeviceInformationBody(), "GetDeviceInformation",
         &CameraQuery::TookDevice, true);
}

void CameraQuery::TookDevice(const XmlElement& body) {
    report_.device = ReadDeviceInformation(body);
    Post(report_.deviceService, GetCapabilitiesBody(), "GetCapabilities",
         &CameraQuery::TookCapabilities, true);
}

void CameraQuery::TookCapabilities(const XmlElement& body) {
    const QString media = ReadMediaAddress(body);
    const QUrl url(media, QUrl::StrictMode);
    if (media.isEmpty()) {
        Fail(Texts::tr("摄像机 %1 没有媒体服务").arg(CameraName()));
        return;
    }
    if (const QString why = CheckServiceAddress(url, report_.address); !why.isEmpty()) {
        report_.refused << why;
        Fail(Texts::tr("摄像机 %1：%2").arg(CameraName(), why));
        return;
    }
    media_ = url;
    Post(media_, GetProfilesBody(), "GetProfiles", &CameraQuery::TookProfiles, true);
}

void CameraQuery::TookProfiles(const XmlElement& body) {
    report_.profiles = ReadProfiles(body);
    if (report_.profiles.empty()) {
        Fail(Texts::tr("摄像机 %1 没有媒体配置").arg(CameraName()));
        return;
    }
    nextProfile_ = 0;
    NextStreamUri();
}

void CameraQuery::NextStreamUri() {
    if (nextProfile_ >= report_.profiles.size()) {
        Done();
        return;
    }
    Post(media_, GetStreamUriBody(report_.profiles[nextProfile_].token), "GetStreamUri",
         &CameraQuery::TookStreamUri, true);
}

void CameraQuery::TookStreamUri(const XmlElement& body) {
    MediaProfile& profile = report_.profiles[nextProfile_];
    const StreamTemplate stream = MakeStreamTemplate(ReadStreamUri(body), report_.address);
    profile.streamUri = stream.videoTemplate;
    profile.streamError = stream.error;
    if (!stream.error.isEmpty()) {
        report_.refused << stream.error;
    }
    ++nextProfile_;
    NextStreamUri();
}

void CameraQuery::Fail(const QString& error) {
    report_.error = error;
    Done();
}

void CameraQuery::Done() {
    if (finished_) {
        return;
    }
    finished_ = true;
    deadline_.stop();
    if (current_ != nullptr) {
        QNetworkReply* reply = current_;
        current_ = nullptr;
        reply->abort();
    }
    emit Finished(report_);
}

} // namespace parklane::discovery
