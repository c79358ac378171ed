// Building and reading the ONVIF messages.
#include "camera/discovery/OnvifMessages.h"

#include "camera/stream/StreamAddress.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

namespace parklane::discovery {

namespace {

// The texts of this file, in the translation's context "parklane::discovery::Messages".
struct Texts {
    // Texts::tr looks up each operator message of this file in the translation context named here,
    // which is separate from the context used by the XML reader.
    Q_DECLARE_TR_FUNCTIONS(parklane::discovery::Messages)
};

// Text put into XML character data or an attribute.
QByteArray Escaped(const QString& text) {
    // toHtmlEscaped replaces &, <, > and the double quote, so the text can sit in element content
    // or in a double-quoted attribute; the result is UTF-8 to match the encoding the envelopes
    // declare.
    return text.toHtmlEscaped().toUtf8();
}

// Splits a whitespace-separated list such as Types, Scopes or XAddrs: a run of spaces, tabs or
// newlines counts as one gap and leading or trailing space gives no empty item, so " a  b " yields
// two words.
QStringList Words(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

bool SameHost(const QHostAddress& a, const QHostAddress& b) {
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

// What an outside text looks like in a message: no control characters, at most 200 characters.
QString Shown(const QString& text) {
    // Keeps camera-supplied text on one readable line: each non-printable character of the first
    // 200 becomes '?', and a longer text gets an ellipsis, so a 250-character name shows as 200
    // characters plus the ellipsis.
    QString shown;
    for (const QChar c : text.left(200)) {
        shown += c.isPrint() ? c : QChar(u'?');
    }
    return text.size() > 200 ? shown + QStringLiteral("…") : shown;
}

// Opens each request built by SoapRequest and declares the tds, trt and tt prefixes; a body
// builder may use only these prefixes, or the camera receives an undeclared one.
constexpr const char* EnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
    " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\">";

} // namespace

QString NewMessageId() {
    // From the system's secure random source: replies are matched to the Probe by this id, so
    // it must not be guessable by another host on the network.
    quint32 words[4];
    // fillRange fills all four words, so the 16 bytes below are all random before the UUID bits
    // are set.
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    // Byte 6 keeps its low nibble and gets 4 as its high nibble (0xA7 becomes 0x47); byte 8 keeps
    // its low six bits with the top two set to 10 (0xFF becomes 0xBF).
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    // fromRfc4122 reads the bytes in network order, so in the text form the third group starts
    // with 4 and the fourth with 8, 9, a or b.
    return QStringLiteral("urn:uuid:") + QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

// The message id is the only variable part; ReadProbeReply hands back each reply's RelatesTo so
// answers can be tied to this id.
QByteArray ProbeMessage(const QString& messageId) {
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
                             " xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
                             " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
                             " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
                             "<s:Header><a:MessageID>") +
           Escaped(messageId) +
           QByteArrayLiteral(
               "</a:MessageID><a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
               "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
               "</s:Header><s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types>"
               "</d:Probe></s:Body></s:Envelope>");
}

// Checks in order validity, scheme (case-insensitive) and host. QHostAddress built from a host
// name such as camera.local is null, so only an IP literal equal to the sender passes, even when
// the name would resolve to the sender.
QString CheckServiceAddress(const QUrl& url, const QHostAddress& sender) {
    if (!url.isValid()) {
        return Texts::tr("服务地址无效");
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return Texts::tr("服务地址 %1 不是 http 或 https 地址，未使用").arg(Shown(url.toString()));
    }
    const QHostAddress host(url.host());
    if (host.isNull() || !SameHost(host, sender)) {
        return Texts::tr("服务地址 %1 指向 %2 以外的主机，未使用")
            .arg(Shown(url.toString()), sender.toString());
    }
    return {};
}

// The whole datagram is refused only when the XML fails or it is not an Envelope holding
// Body/ProbeMatches; after that each ProbeMatch is judged alone, and a bad address or match adds a
// reason to refused without dropping the others.
ProbeReply ReadProbeReply(const QByteArray& bytes, const QHostAddress& sender) {
    ProbeReply reply;
    XmlResult xml = ReadXml(bytes);
    if (!xml.ok()) {
        reply.error = xml.error;
        return reply;
    }
    const XmlElement& root = *xml.root;
    // RelatesTo is read before the envelope check, so a reply refused for its shape can still
    // carry it.
    reply.relatesTo = root.textAt({u"Header", u"RelatesTo"});
    const XmlElement* matches = root.find({u"Body", u"ProbeMatches"});
    if (root.name != QLatin1String("Envelope") || matches == nullptr) {
        reply.error = Texts::tr("回复不是 ProbeMatches");
        return reply;
    }
    for (const XmlElement* m : matches->all(u"ProbeMatch")) {
        ProbeMatch match;
        match.endpoint = m->textAt({u"EndpointReference", u"Address"});
        match.types = Words(m->textAt({u"Types"}));
        match.scopes = Words(m->textAt({u"Scopes"}));
        for (const QString& scope : std::as_const(match.scopes)) {
            static const QString prefix = QStringLiteral("onvif://www.onvif.org/");
            if (!scope.startsWith(prefix, Qt::CaseInsensitive)) {
                continue;
            }
            const QString rest = scope.mid(prefix.size());
            const qsizetype slash = rest.indexOf(u'/');
            if (slash < 0) {
                continue;
            }
            const QString kind = rest.left(slash).toLower();
            const QString value = QUrl::fromPercentEncoding(rest.mid(slash + 1).toUtf8());
            QString* field = kind == QLatin1String("name")       ? &match.name
                             : kind == QLatin1String("hardware") ? &match.hardware
                             : kind == QLatin1String("location") ? &match.location
                                                                 : nullptr;
            // A kind is filled only while still empty, so a second name scope does not overwrite
            // the first.
            if (field != nullptr && field->isEmpty()) {
                *field = value;
            }
        }
        for (const QString& address : Words(m->textAt({u"XAddrs"}))) {
            // StrictMode makes addresses with characters QUrl would otherwise tolerate invalid, so
            // CheckServiceAddress refuses them; accepted ones are stored in QUrl's normalized text
            // form.
            const QUrl url(address, QUrl::StrictMode);
            if (const QString why = CheckServiceAddress(url, sender); !why.isEmpty()) {
                reply.refused << why;
            } else {
                match.xaddrs << url.toString();
            }
        }
        // A match is kept only with an endpoint and at least one usable address; otherwise it adds
        // one reason, on top of any reasons given for its addresses.
        if (match.endpoint.isEmpty()) {
            reply.refused << Texts::tr("回复中的设备没有端点地址，未使用");
        } else if (match.xaddrs.isEmpty()) {
            reply.refused << Texts::tr("设备 %1 没有可用的服务地址").arg(Shown(match.endpoint));
        } else {
            reply.matches.push_back(std::move(match));
        }
    }
    return reply;
}

// The 16 raw bytes need not be text: SecurityHeader hashes them as they are and writes them in
// Base64 in the Nonce element.
QByteArray NewNonce() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words);
}

QByteArray SecurityHeader(const Credentials& credentials, const QDateTime& createdUtc,
                          const QByteArray& nonce) {
    // toUTC turns a local time passed in into the same instant in UTC, written with a trailing Z.
    // The same created bytes go into the digest and the Created element, because the camera
    // recomputes the digest from what it reads and they must match byte for byte.
    const QByteArray created = createdUtc.toUTC().toString(Qt::ISODate).toUtf8();
    // Hash order is nonce, created, password; only the Base64 of the 20-byte SHA-1 (28 characters)
    // goes into the message, not the password.
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(nonce);
    sha1.addData(created);
    sha1.addData(credentials.password.toUtf8());
    const QByteArray digest = sha1.result().toBase64();
    return QByteArrayLiteral("<s:Header><wsse:Security s:mustUnderstand=\"1\""
                             " xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
                             "oasis-200401-wss-wssecurity-secext-1.0.xsd\""
                             " xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/"
                             "oasis-200401-wss-wssecurity-utility-1.0.xsd\"><wsse:UsernameToken>"
                             "<wsse:Username>") +
           Escaped(credentials.user) +
           QByteArrayLiteral("</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/"
                             "wss/2004/01/oasis-200401-wss-username-token-profile-1.0#"
                             "PasswordDigest\">") +
           digest +
           QByteArrayLiteral("</wsse:Password><wsse:Nonce EncodingType=\"http://docs.oasis-"
                             "open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#"
                             "Base64Binary\">") +
           nonce.toBase64() + QByteArrayLiteral("</wsse:Nonce><wsu:Created>") + created +
           QByteArrayLiteral("</wsu:Created></wsse:UsernameToken></wsse:Security></s:Header>");
}

QByteArray SoapRequest(const QByteArray& body, const Credentials& credentials,
                       const QDateTime& createdUtc) {
    QByteArray request(EnvelopeStart);
    // Credentials count as given only when the user is non-empty, so a password alone sends no
    // header. Each call takes a fresh nonce, so two requests with the same created time still
    // differ.
    if (!credentials.empty()) {
        request += SecurityHeader(credentials, createdUtc, NewNonce());
    }
    // The body is inserted as it is, so it must already be well-formed XML using the prefixes of
    // EnvelopeStart, as the Get…Body builders give.
    return request + "<s:Body>" + body + "</s:Body></s:Envelope>";
}

QByteArray GetSystemDateAndTimeBody() {
    return QByteArrayLiteral("<tds:GetSystemDateAndTime/>");
}
QByteArray GetDeviceInformationBody() {
    return QByteArrayLiteral("<tds:GetDeviceInformation/>");
}
QByteArray GetCapabilitiesBody() {
    return QByteArrayLiteral("<tds:GetCapabilities><tds:Category>Media</tds:Category>"
                             "</tds:GetCapabilities>");
}
QByteArray GetProfilesBody() {
    return QByteArrayLiteral("<trt:GetProfiles/>");
}
QByteArray GetStreamUriBody(const QString& profileToken) {
    // RTP over the RTSP connection: the player asks for TCP, which passes where UDP is blocked.
    return QByteArrayLiteral("<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream>"
                             "<tt:Transport><tt:Protocol>RTSP</tt:Protocol></tt:Transport>"
                             "</trt:StreamSetup><trt:ProfileToken>") +
           Escaped(profileToken) + QByteArrayLiteral("</trt:ProfileToken></trt:GetStreamUri>");
}

// reply.body points into the tree owned by reply.xml; the tree lives on the heap, so the pointer
// stays valid while the reply lives, moves included. Only the Body's first element is looked at.
SoapReply ReadSoapReply(const QByteArray& bytes) {
    SoapReply reply;
    reply.xml = ReadXml(bytes);
    if (!reply.xml.ok()) {
        reply.error = reply.xml.error;
        return reply;
    }
    const XmlElement& root = *reply.xml.root;
    const XmlElement* body = root.child(u"Body");
    if (root.name != QLatin1String("Envelope") || body == nullptr || body->children.empty()) {
        reply.error = Texts::tr("回复不是 SOAP 报文");
        return reply;
    }
    const XmlElement* first = body->children.front().get();
    if (first->name == QLatin1String("Fault")) {
        QString codes;
        // Collects SOAP 1.2 codes by following Code and then each nested Subcode, each value
        // followed by a space, then appends any SOAP 1.1 faultcode; a substring test below then
        // finds NotAuthorized whatever prefix it carries.
        for (const XmlElement* code = first->child(u"Code"); code != nullptr;
             code = code->child(u"Subcode")) {
            codes += code->textAt({u"Value"}) + u' ';
        }
        codes += first->textAt({u"faultcode"});
        reply.notAuthorized = codes.contains(QLatin1String("NotAuthorized")) ||
                              codes.contains(QLatin1String("FailedAuthentication"));
        // The SOAP 1.2 Reason/Text is preferred, then the SOAP 1.1 faultstring; when both are
        // empty the collected codes are shown instead.
        QString reason = first->textAt({u"Reason", u"Text"});
        if (reason.isEmpty()) {
            reason = first->textAt({u"faultstring"});
        }
        reply.error = Texts::tr("摄像机报告错误：%1").arg(Shown(reason.isEmpty() ? codes : reason));
        return reply;
    }
    reply.body = first;
    return reply;
}

QDateTime ReadSystemDateAndTime(const XmlElement& body) {
    const XmlElement* utc = body.find({u"SystemDateAndTime", u"UTCDateTime"});
    if (utc == nullptr) {
        return {};
    }
    // A missing or non-numeric field gives -1, which makes QDate or QTime invalid, so the function
    // returns an invalid time rather than a partial one; a Month of 13 does the same.
    const auto number = [&](QStringView part, QStringView field) {
        bool ok = false;
        const int value = utc->textAt({part, field}).toInt(&ok);
        return ok ? value : -1;
    };
    const QDate date(number(u"Date", u"Year"), number(u"Date", u"Month"), number(u"Date", u"Day"));
    const QTime time(number(u"Time", u"Hour"), number(u"Time", u"Minute"),
                     number(u"Time", u"Second"));
    if (!date.isValid() || !time.isValid()) {
        return {};
    }
    // Only UTCDateTime is read, so the result does not depend on the camera's time zone setting.
    return QDateTime(date, time, Qt::UTC);
}

DeviceInformation ReadDeviceInformation(const XmlElement& body) {
    // Each field goes through Shown, keeping camera text to 200 printable characters; a missing
    // field is empty.
    return {.manufacturer = Shown(body.textAt({u"Manufacturer"})),
            .model = Shown(body.textAt({u"Model"})),
            .firmware = Shown(body.textAt({u"FirmwareVersion"})),
            .serial = Shown(body.textAt({u"SerialNumber"})),
            .hardwareId = Shown(body.textAt({u"HardwareId"}))};
}

QString ReadMediaAddress(const XmlElement& body) {
    // Empty when any of Capabilities, Media or XAddr is missing below the response element.
    return body.textAt({u"Capabilities", u"Media", u"XAddr"});
}

std::vector<MediaProfile> ReadProfiles(const XmlElement& body) {
    std::vector<MediaProfile> profiles;
    // A profile without a token is dropped, because GetStreamUriBody needs one. toInt gives 0 for
    // missing or non-numeric sizes and rates, so those stay 0. The token is not passed through
    // Shown, since it is sent back to the camera, escaped.
    for (const XmlElement* p : body.all(u"Profiles")) {
        MediaProfile profile;
        profile.token = p->attribute(u"token");
        profile.name = Shown(p->textAt({u"Name"}));
        if (const XmlElement* video = p->child(u"VideoEncoderConfiguration")) {
            profile.encoding = Shown(video->textAt({u"Encoding"}));
            profile.width = video->textAt({u"Resolution", u"Width"}).toInt();
            profile.height = video->textAt({u"Resolution", u"Height"}).toInt();
            profile.frameRate = video->textAt({u"RateControl", u"FrameRateLimit"}).toInt();
        }
        if (!profile.token.isEmpty()) {
            profiles.push_back(std::move(profile));
        }
    }
    return profiles;
}

QString ReadStreamUri(const XmlElement& body) {
    return body.textAt({u"MediaUri", u"Uri"});
}

StreamTemplate MakeStreamTemplate(const QString& streamUri, const QHostAddress& host) {
    StreamTemplate result;
    const QUrl url(streamUri, QUrl::StrictMode);
    // The scheme is compared case-insensitively; the host must be an IP literal equal to the
    // camera's, the same rule CheckServiceAddress applies to service addresses.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("rtsp")) {
        result.error = Texts::tr("视频地址 %1 不是 rtsp 地址，未使用").arg(Shown(streamUri));
        return result;
    }
    const QHostAddress streamHost(url.host());
    if (streamHost.isNull() || !SameHost(streamHost, host)) {
        result.error = Texts::tr("视频地址 %1 指向 %2 以外的主机，未使用")
                           .arg(Shown(streamUri), host.toString());
        return result;
    }
    QString text = QStringLiteral("rtsp://");
    if (!url.userInfo().isEmpty()) {
        // FullyEncoded keeps an @ or : inside the user or password percent-encoded, so the rebuilt
        // text parses back into the same parts.
        text += url.userInfo(QUrl::FullyEncoded) + u'@';
    }
    text += QString::fromUtf8(CameraAddressPlaceholder.data(),
                              static_cast<qsizetype>(CameraAddressPlaceholder.size()));
    // port() is -1 when the URL names no port, and then none is written.
    if (url.port() != -1) {
        text += u':' + QString::number(url.port());
    }
    text += url.path(QUrl::FullyEncoded);
    if (url.hasQuery()) {
        text += u'?' + url.query(QUrl::FullyEncoded);
    }
    // The same check as a --video typed on the command line, and the address it gives with the
    // camera's own address put in.
    const std::string problem = CheckVideoTemplate(text.toStdString());
    const StreamAddressResult resolved =
        ResolveVideoAddress(text.toStdString(), host.toString().toStdString());
    // When both fail, the template check's problem is reported rather than the resolve error.
    if (!problem.empty() || !resolved.ok()) {
        result.error = Texts::tr("视频地址 %1 不可用：%2")
                           .arg(Shown(streamUri),
                                QString::fromStdString(problem.empty() ? resolved.error : problem));
        return result;
    }
    result.videoTemplate = text;
    return result;
}

} // namespace parklane::discovery
