#!/usr/bin/env python3
"""A small ONVIF camera for the discovery tests, on loopback or inside a test's network namespace.

Answers WS-Discovery Probes over UDP and the device and media services over HTTP, checking
HTTP digest and the WS-UsernameToken password digest. --mode makes it answer in one hostile or
faulty way. Prints "udp PORT" and "http PORT" when ready; ends with status 0 on SIGTERM.
"""
import argparse
import base64
import datetime
import hashlib
import http.server
import re
import secrets
import signal
import socket
import socketserver
import struct
import sys
import threading

ENDPOINT = "urn:uuid:5f5a1b2c-1111-4222-8333-444455556666"
SOAP = ('<?xml version="1.0" encoding="UTF-8"?>'
        '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" '
        'xmlns:tds="http://www.onvif.org/ver10/device/wsdl" '
        'xmlns:trt="http://www.onvif.org/ver10/media/wsdl" '
        'xmlns:tt="http://www.onvif.org/ver10/schema" '
        'xmlns:ter="http://www.onvif.org/ver10/error">'
        '<s:Body>{}</s:Body></s:Envelope>')
REALM = "test-camera"

args = None
http_port = 0
stop = threading.Event()


def camera_now():
    if args.clock_at:
        # A clock that stands still, for tests that must know the offset to the second.
        return datetime.datetime.strptime(args.clock_at, "%Y-%m-%dT%H:%M:%S%z")
    # The camera rounds its clock to the nearest second, so that the offset it shows is whole.
    now = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=args.clock_offset)
    return (now + datetime.timedelta(microseconds=500000)).replace(microsecond=0)


def probe_reply(probe, host):
    found = re.search(rb"MessageID>([^<]+)<", probe)
    relates = found.group(1).decode() if found else ""
    xaddr = "http://{}:{}/onvif/device_service".format(host, http_port)
    if args.mode == "ftp-xaddr":
        xaddr = "ftp://{}/onvif/device_service".format(host)
    elif args.mode == "elsewhere-xaddr":
        xaddr = "http://127.0.0.2:{}/onvif/device_service".format(http_port)
    doctype = ""
    if args.mode == "dtd":
        doctype = ('<!DOCTYPE s:Envelope [<!ENTITY a "aaaaaaaaaa">'
                   '<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
                   '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>')
    body = ('<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" '
            'xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing" '
            'xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery">'
            '<s:Header><a:RelatesTo>{relates}</a:RelatesTo></s:Header><s:Body><d:ProbeMatches>'
            '<d:ProbeMatch><a:EndpointReference><a:Address>{endpoint}</a:Address>'
            '</a:EndpointReference><d:Types>dn:NetworkVideoTransmitter</d:Types>'
            '<d:Scopes>onvif://www.onvif.org/name/Gate%20Camera onvif://www.onvif.org/hardware/LPR-7'
            ' onvif://www.onvif.org/location/Exit%201</d:Scopes>'
            '<d:XAddrs>{xaddr}</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion>'
            '</d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>').format(
                relates=relates, endpoint=ENDPOINT + ("&c;" if args.mode == "dtd" else ""),
                xaddr=xaddr)
    if args.mode == "malformed-probe":
        body = body[: len(body) // 2]
    return ('<?xml version="1.0" encoding="UTF-8"?>' + doctype + body).encode()


def serve_udp(sock):
    sock.settimeout(0.2)
    while not stop.is_set():
        try:
            data, peer = sock.recvfrom(65535)
        except socket.timeout:
            continue
        except OSError:
            return
        if b"Probe" in data:
            sock.sendto(probe_reply(data, "127.0.0.1"), peer)


def fault_not_authorized():
    return SOAP.format('<s:Fault><s:Code><s:Value>s:Sender</s:Value><s:Subcode>'
                       '<s:Value>ter:NotAuthorized</s:Value></s:Subcode></s:Code>'
                       '<s:Reason><s:Text xml:lang="en">Sender not authorized</s:Text>'
                       '</s:Reason></s:Fault>')


def username_token_ok(body):
    def field(name):
        found = re.search(r"<(?:\w+:)?" + name + r"\b[^>]*>([^<]*)<", body)
        return found.group(1) if found else None
    user, digest, nonce, created = (field(n) for n in ("Username", "Password", "Nonce", "Created"))
    if None in (user, digest, nonce, created) or user != args.user:
        return False
    expected = base64.b64encode(hashlib.sha1(
        base64.b64decode(nonce) + created.encode() + args.password.encode()).digest()).decode()
    if digest != expected:
        return False
    # The creation time must be the camera's own time, within a few seconds.
    when = datetime.datetime.strptime(created.replace("Z", "+0000"), "%Y-%m-%dT%H:%M:%S%z")
    return abs((when - camera_now()).total_seconds()) <= 10


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *unused):
        pass

    def send(self, status, text, headers=()):
        data = text.encode() if isinstance(text, str) else text
        self.send_response(status)
        self.send_header("Content-Type", "application/soap+xml; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def digest_ok(self):
        header = self.headers.get("Authorization", "")
        if not header.startswith("Digest "):
            return False
        parts = dict(re.findall(r'(\w+)="?([^",]*)"?', header[7:]))
        if parts.get("username") != args.user or parts.get("realm") != REALM:
            return False
        ha1 = hashlib.md5("{}:{}:{}".format(args.user, REALM, args.password).encode()).hexdigest()
        ha2 = hashlib.md5("POST:{}".format(parts.get("uri", "")).encode()).hexdigest()
        expected = hashlib.md5(":".join(
            [ha1, parts.get("nonce", ""), parts.get("nc", ""), parts.get("cnonce", ""),
             parts.get("qop", ""), ha2]).encode()).hexdigest()
        return parts.get("response") == expected

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        action = re.search(r"<s:Body><\w+:(\w+)", body)
        action = action.group(1) if action else ""
        if args.mode == "silent":
            stop.wait(60)  # accepts, reads, and never answers
            return
        if action != "GetSystemDateAndTime":
            if args.mode == "basic" and not self.headers.get("Authorization"):
                self.send(401, "", [("WWW-Authenticate", 'Basic realm="{}"'.format(REALM))])
                return
            if args.mode not in ("wsse-only", "basic") and not self.digest_ok():
                self.send(401, "", [("WWW-Authenticate",
                                     'Digest realm="{}", qop="auth", nonce="{}", algorithm=MD5'
                                     .format(REALM, secrets.token_hex(16)))])
                return
            if not username_token_ok(body):
                self.send(400, fault_not_authorized())
                return
        self.send(200, self.answer(action))

    def answer(self, action):
        mode = args.mode
        if action == "GetSystemDateAndTime":
            t = camera_now()
            return SOAP.format(
                '<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>NTP'
                '</tt:DateTimeType><tt:UTCDateTime><tt:Time><tt:Hour>{}</tt:Hour><tt:Minute>{}'
                '</tt:Minute><tt:Second>{}</tt:Second></tt:Time><tt:Date><tt:Year>{}</tt:Year>'
                '<tt:Month>{}</tt:Month><tt:Day>{}</tt:Day></tt:Date></tt:UTCDateTime>'
                '</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>'.format(
                    t.hour, t.minute, t.second, t.year, t.month, t.day))
        if action == "GetDeviceInformation":
            if mode == "big":
                return SOAP.format('<tds:GetDeviceInformationResponse><tds:Model>' + "x" * 70000 +
                                   '</tds:Model></tds:GetDeviceInformationResponse>')
            if mode == "malformed":
                return SOAP.format('<tds:GetDeviceInformationResponse><tds:Model>')
            return SOAP.format(
                '<tds:GetDeviceInformationResponse><tds:Manufacturer>Lanetest</tds:Manufacturer>'
                '<tds:Model>LPR-7</tds:Model><tds:FirmwareVersion>2.4.1</tds:FirmwareVersion>'
                '<tds:SerialNumber>SN0042</tds:SerialNumber><tds:HardwareId>HW-9</tds:HardwareId>'
                '</tds:GetDeviceInformationResponse>')
        if action == "GetCapabilities":
            host = "127.0.0.3" if mode == "elsewhere-media" else "127.0.0.1"
            return SOAP.format(
                '<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Media><tt:XAddr>'
                'http://{}:{}/onvif/media_service</tt:XAddr></tt:Media></tds:Capabilities>'
                '</tds:GetCapabilitiesResponse>'.format(host, http_port))
        if action == "GetProfiles":
            profiles = ""
            for token, name, width, height, rate in (("main", "Main", 1920, 1080, 25),
                                                     ("sub", "Sub", 640, 360, 15)):
                profiles += (
                    '<trt:Profiles token="{0}" fixed="true"><tt:Name>{1}</tt:Name>'
                    '<tt:VideoEncoderConfiguration token="enc-{0}"><tt:Name>{1}</tt:Name>'
                    '<tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>{2}</tt:Width>'
                    '<tt:Height>{3}</tt:Height></tt:Resolution><tt:RateControl>'
                    '<tt:FrameRateLimit>{4}</tt:FrameRateLimit></tt:RateControl>'
                    '</tt:VideoEncoderConfiguration></trt:Profiles>').format(
                        token, name, width, height, rate)
            return SOAP.format('<trt:GetProfilesResponse>' + profiles + '</trt:GetProfilesResponse>')
        if action == "GetStreamUri":
            uri = "rtsp://127.0.0.1:554/Streaming/Channels/101?transportmode=unicast"
            if mode == "file-stream":
                uri = "file:///etc/passwd"
            elif mode == "elsewhere-stream":
                uri = "rtsp://127.0.0.4:554/live"
            return SOAP.format('<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>{}</tt:Uri>'
                               '</trt:MediaUri></trt:GetStreamUriResponse>'.format(
                                   uri.replace("&", "&amp;")))
        return SOAP.format('<s:Fault><s:Code><s:Value>s:Receiver</s:Value></s:Code></s:Fault>')


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    global args, http_port
    signal.signal(signal.SIGTERM, lambda *unused: stop.set())
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", default="admin")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--clock-offset", type=int, default=0)
    parser.add_argument("--clock-at", help="the camera's clock stands at this UTC time, "
                        "e.g. 2030-01-01T01:00:00+0000")
    parser.add_argument("--mode", default="normal")
    parser.add_argument("--multicast", action="store_true",
                        help="listen on 239.255.255.250:3702 (only inside a network namespace)")
    args = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    http_port = server.server_address[1]
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if args.multicast:
        udp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        udp.bind(("0.0.0.0", 3702))
        membership = struct.pack("4s4s", socket.inet_aton("239.255.255.250"),
                                 socket.inet_aton("127.0.0.1"))
        udp.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
    else:
        udp.bind(("127.0.0.1", 0))

    threads = [threading.Thread(target=serve_udp, args=(udp,), daemon=True),
               threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1},
                                daemon=True)]
    for thread in threads:
        thread.start()
    print("udp {}".format(udp.getsockname()[1]), flush=True)
    print("http {}".format(http_port), flush=True)
    while not stop.wait(0.2):
        pass
    server.shutdown()
    udp.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
