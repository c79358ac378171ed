// The ONVIF messages the console sends and reads: the WS-Discovery Probe and its ProbeMatches,
// and the SOAP requests of the device and media services with their answers. Building and
// reading only; the sockets are in CameraDiscovery and CameraQuery.
#pragma once

#include "camera/discovery/OnvifXml.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace parklane::discovery {

// One camera's answer to a Probe.
struct ProbeMatch {
    QString endpoint;   // the device's endpoint reference (urn:uuid:…), the key for duplicates
    QStringList xaddrs; // the device service addresses, checked (http or https, the sender)
    QStringList types;  // e.g. dn:NetworkVideoTransmitter
    QStringList scopes; // every scope URI as sent
    QString name;       // from onvif://www.onvif.org/name/…
    QString hardware;   // from …/hardware/…
    QString location;   // from …/location/…
};

// What a ProbeMatches datagram gave: the matches, and why any address in it was refused.
struct ProbeReply {
    std::vector<ProbeMatch> matches;
    QStringList refused; // one reason per refused address or match
    QString relatesTo;   // the MessageID of the Probe it answers
    QString error;       // the whole reply was refused (size, XML, not a ProbeMatches)
};

// A Probe for network video transmitters, with this message id ("urn:uuid:…").
QByteArray ProbeMessage(const QString& messageId);
// A fresh "urn:uuid:…" from the system's secure random source.
QString NewMessageId();

// Reads a ProbeMatches reply that came from `sender`.
ProbeReply ReadProbeReply(const QByteArray& bytes, const QHostAddress& sender);

// Why a service address a camera at `sender` gave cannot be used, or an empty text: only http
// and https to the replying host itself are followed.
QString CheckServiceAddress(const QUrl& url, const QHostAddress& sender);

// The WS-UsernameToken of a request: the password digest is
// Base64(SHA-1(nonce + created + password)), nonce from the system's secure random source.
struct Credentials {
    QString user;
    QString password;
    bool empty() const { return user.isEmpty(); }
};
QByteArray SecurityHeader(const Credentials& credentials, const QDateTime& createdUtc,
                          const QByteArray& nonce);
QByteArray NewNonce();

// A SOAP 1.2 request whose body is `body`, with the security header when credentials are given.
QByteArray SoapRequest(const QByteArray& body, const Credentials& credentials,
                       const QDateTime& createdUtc);

// The bodies of the requests.
QByteArray GetSystemDateAndTimeBody();
QByteArray GetDeviceInformationBody();
QByteArray GetCapabilitiesBody();
QByteArray GetProfilesBody();
QByteArray GetStreamUriBody(const QString& profileToken);

struct DeviceInformation {
    QString manufacturer;
    QString model;
    QString firmware;
    QString serial;
    QString hardwareId;
};

struct MediaProfile {
    QString token;
    QString name;
    QString encoding; // H264, H265, JPEG…
    int width = 0;
    int height = 0;
    int frameRate = 0;
    QString streamUri;   // the RTSP address the camera gave, checked
    QString streamError; // why there is none
};

// A SOAP reply read: its body's first element, or why it was refused or what fault it holds.
struct SoapReply {
    XmlResult xml;
    const XmlElement* body = nullptr; // the first element of the Body
    QString error;                    // refused or a fault; empty when body is set
    bool notAuthorized = false;       // a fault saying the credentials were refused
};
SoapReply ReadSoapReply(const QByteArray& bytes);

// The camera's UTC time from GetSystemDateAndTimeResponse, or an invalid time.
QDateTime ReadSystemDateAndTime(const XmlElement& body);
DeviceInformation ReadDeviceInformation(const XmlElement& body);
// The media service address from GetCapabilitiesResponse, or an empty text.
QString ReadMediaAddress(const XmlElement& body);
std::vector<MediaProfile> ReadProfiles(const XmlElement& body);
QString ReadStreamUri(const XmlElement& body);

// The stream address a camera at `host` gave, as a video template: checked like a typed one,
// the host replaced by {ip}. Empty error when usable.
struct StreamTemplate {
    QString videoTemplate;
    QString error;
};
StreamTemplate MakeStreamTemplate(const QString& streamUri, const QHostAddress& host);

} // namespace parklane::discovery
