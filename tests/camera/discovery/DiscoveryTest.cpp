// Camera discovery against the test responder on loopback: the directed Probe, the device, its
// profiles and clock, credentials, and each kind of hostile or faulty reply.
#include "ShellRun.h"
#include "StreamTestSupport.h"
#include "camera/discovery/CameraDiscovery.h"
#include "camera/discovery/CameraQuery.h"
#include "camera/discovery/OnvifXml.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parklane::discovery {
namespace {

using parklane::test::TestProcess;
using parklane::test::WaitFor;

// Starts the responder script under python3 with the given options, then blocks until it has
// printed the UDP port and then the HTTP port it listens on. Each test therefore gets a fresh
// process and its own ports, and the script must print the two lines in that order.
class Responder : public TestProcess {
public:
    explicit Responder(const QStringList& arguments)
        : TestProcess(QStringLiteral("/usr/bin/python3"),
                      QStringList{QStringLiteral(ONVIF_RESPONDER_PATH)} + arguments) {
        // The captured digits become the port. toUShort gives 0 for text that is not a number in
        // range, which leaves the port unusable rather than wrong.
        udp = WaitFor(QStringLiteral("^udp (\\d+)$")).toUShort();
        http = WaitFor(QStringLiteral("^http (\\d+)$")).toUShort();
    }
    // This is the service URL the responder serves on loopback. The directed-Probe test expects
    // exactly this string as the camera's only XAddr.
    QUrl DeviceService() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(http));
    }
    quint16 udp = 0;
    quint16 http = 0;
};

// Collects everything one CameraDiscovery run emits: each Found camera, each Refused reply as
// "sender reason", and the error passed to Finished. finished stays empty until Finished fires,
// which is how Discover tells that the run has ended.
struct Discovered {
    std::vector<DiscoveredCamera> cameras;
    QStringList refused;
    std::optional<QString> finished;
};

// Aims a directed Probe at one loopback port instead of multicasting, listens for 2 s and waits up
// to 20 s for Finished. The lambdas capture result by reference, and they stay safe to call
// because discovery, the sender, lives in the same stack frame and is destroyed first.
Discovered Discover(quint16 port) {
    CameraDiscovery discovery;
    Discovered result;
    QObject::connect(&discovery, &CameraDiscovery::Found,
                     [&](const DiscoveredCamera& c) { result.cameras.push_back(c); });
    QObject::connect(
        &discovery, &CameraDiscovery::Refused,
        [&](const QString& from, const QString& why) { result.refused << from + u' ' + why; });
    QObject::connect(&discovery, &CameraDiscovery::Finished,
                     [&](const QString& error) { result.finished = error; });
    QString error;
    auto targets = ParseTargets(QStringLiteral("127.0.0.1:%1").arg(port), &error);
    EXPECT_TRUE(targets) << error.toStdString();
    discovery.Start(
        {.duration = std::chrono::milliseconds(2000), .interfaceName = {}, .direct = targets});
    // The 20 s limit lies far above the 2 s window, so only a run that never finishes fails here,
    // not a slow one.
    EXPECT_TRUE(WaitFor([&] { return result.finished.has_value(); }, 20000));
    return result;
}

// The PC's clock of the exact-offset tests: it stands still, as the responder's does with
// --clock-at, so that no delay of a loaded machine moves the offset across a second.
const QDateTime PcTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);

// Runs one CameraQuery against the service URL with the given credentials and time-out, and
// returns the single report it finishes with. When pcTime is given, the query's clock is replaced
// by that fixed instant, so the clock offset can be compared exactly.
std::optional<CameraReport> Query(const QUrl& service, Credentials credentials,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(20),
                                  std::optional<QDateTime> pcTime = std::nullopt) {
    CameraQuery query(QHostAddress(QHostAddress::LocalHost), service,
                      {.credentials = std::move(credentials), .timeout = timeout});
    if (pcTime) {
        // The lambda copies the time, so it stays valid after the optional goes out of scope.
        query.now = [pcTime] { return *pcTime; };
    }
    std::optional<CameraReport> report;
    int reports = 0;
    // Counts every Finished as well as keeping the last report, so a query that reports more than
    // once is caught below.
    QObject::connect(&query, &CameraQuery::Finished, [&](const CameraReport& r) {
        report = r;
        ++reports;
    });
    query.Start();
    EXPECT_TRUE(WaitFor([&] { return report.has_value(); }, 60000));
    // Delivers any events still queued after the first report, so that a second Finished sent
    // right after it is counted before reports is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
    return report;
}

// These are the credentials the responder accepts. The credential test uses the same user with
// another password.
const Credentials Admin{.user = QStringLiteral("admin"), .password = QStringLiteral("secret")};

TEST(Discovery, DirectedProbeFindsTheCameraOnceWithItsScopes) {
    Responder responder({});
    const Discovered found = Discover(responder.udp);
    EXPECT_EQ(found.finished, QString());
    EXPECT_TRUE(found.refused.isEmpty()) << found.refused.join(u'\n').toStdString();
    // The Probe is sent twice; the camera answers both and is listed once.
    ASSERT_EQ(found.cameras.size(), 1u);
    const DiscoveredCamera& camera = found.cameras.front();
    EXPECT_EQ(camera.address, QHostAddress(QHostAddress::LocalHost));
    // The directed reply comes back over loopback, which is named "lo" on Linux.
    EXPECT_EQ(camera.interfaceName, QStringLiteral("lo"));
    EXPECT_EQ(camera.match.endpoint,
              QStringLiteral("urn:uuid:5f5a1b2c-1111-4222-8333-444455556666"));
    EXPECT_EQ(camera.match.name, QStringLiteral("Gate Camera"));
    EXPECT_EQ(camera.match.hardware, QStringLiteral("LPR-7"));
    EXPECT_EQ(camera.match.location, QStringLiteral("Exit 1"));
    // The one XAddr has to be the device-service URL built from the responder's HTTP port,
    // character for character.
    EXPECT_EQ(camera.match.xaddrs, QStringList{responder.DeviceService().toString()});
}

// The camera's clock stands at 01:00 and the PC's at 00:00, so the report must show the camera one
// hour ahead.
TEST(Discovery, QueryReportsDeviceProfilesStreamAddressAndAnHourOfClockOffset) {
    Responder responder({"--clock-at", "2030-01-01T01:00:00+0000"});
    const auto report = Query(responder.DeviceService(), Admin, std::chrono::seconds(20), PcTime);
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->answered()) << report->error.toStdString();
    EXPECT_EQ(report->device.manufacturer, QStringLiteral("Lanetest"));
    EXPECT_EQ(report->device.model, QStringLiteral("LPR-7"));
    EXPECT_EQ(report->device.firmware, QStringLiteral("2.4.1"));
    EXPECT_EQ(report->device.serial, QStringLiteral("SN0042"));
    EXPECT_EQ(report->device.hardwareId, QStringLiteral("HW-9"));
    // The offset is camera minus PC: 01:00:00 − 00:00:00 = +3600 s, positive when the camera is
    // ahead.
    EXPECT_EQ(report->clockOffsetSeconds, 3600);
    EXPECT_TRUE(report->clockOff());
    ASSERT_EQ(report->profiles.size(), 2u);
    const MediaProfile& main = report->profiles[0];
    EXPECT_EQ(main.token, QStringLiteral("main"));
    EXPECT_EQ(main.encoding, QStringLiteral("H264"));
    EXPECT_EQ(main.width, 1920);
    EXPECT_EQ(main.height, 1080);
    EXPECT_EQ(main.frameRate, 25);
    EXPECT_EQ(main.streamUri,
              QStringLiteral("rtsp://{ip}:554/Streaming/Channels/101?transportmode=unicast"));
    EXPECT_EQ(report->profiles[1].width, 640);
    EXPECT_TRUE(report->refused.isEmpty());
}

// The cases +2 s and −2 s are not marked, while +3 s is. The mark therefore needs a gap of
// strictly more than two seconds, and it counts gaps in both directions.
TEST(Discovery, ClockIsMarkedOnlyWhenMoreThanTwoSecondsOff) {
    const std::pair<const char*, bool> cases[] = {
        {"2030-01-01T00:00:02+0000", false},
        {"2029-12-31T23:59:58+0000", false},
        {"2030-01-01T00:00:03+0000", true},
    };
    for (const auto& [cameraTime, off] : cases) {
        SCOPED_TRACE(cameraTime);
        // A new responder is started for each case, because the camera's clock is fixed on its
        // command line.
        Responder responder({"--clock-at", cameraTime});
        const auto report =
            Query(responder.DeviceService(), Admin, std::chrono::seconds(20), PcTime);
        ASSERT_TRUE(report && report->answered()) << report->error.toStdString();
        EXPECT_EQ(report->clockOff(), off);
    }
}

// Each case gives the responder's auth mode, the credentials sent, the exact error expected and
// the two expected flags. In every case at most one of wrongCredentials and needsCredentials is
// set.
struct CredentialCase {
    const char* mode;
    Credentials credentials;
    QString error;
    bool wrong;
    bool needed;
};

// Both auth modes are tried with a wrong password and with no credentials. The error text and
// flags must not depend on whether HTTP digest or the WS-UsernameToken does the refusing.
TEST(Discovery, CredentialsRefusedOrMissingAreSaidAsSuch) {
    const Credentials wrong{.user = QStringLiteral("admin"), .password = QStringLiteral("nope")};
    const CredentialCase cases[] = {
        // HTTP digest refuses the password first.
        {"normal", wrong, QStringLiteral("摄像机 127.0.0.1：用户名或密码错误"), true, false},
        // Only the WS-UsernameToken is checked: the camera answers with a NotAuthorized fault.
        {"wsse-only", wrong, QStringLiteral("摄像机 127.0.0.1：用户名或密码错误"), true, false},
        {"normal", {}, QStringLiteral("摄像机 127.0.0.1 需要用户名和密码"), false, true},
        {"wsse-only", {}, QStringLiteral("摄像机 127.0.0.1 需要用户名和密码"), false, true},
    };
    for (const CredentialCase& c : cases) {
        SCOPED_TRACE(c.mode);
        Responder responder({"--mode", c.mode});
        const auto report = Query(responder.DeviceService(), c.credentials);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->error, c.error);
        EXPECT_EQ(report->wrongCredentials, c.wrong);
        EXPECT_EQ(report->needsCredentials, c.needed);
    }
    // With the right password the token-only camera answers too.
    Responder responder({"--mode", "wsse-only", "--clock-at", "2029-12-31T22:00:00+0000"});
    const auto report = Query(responder.DeviceService(), Admin, std::chrono::seconds(20), PcTime);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->answered()) << report->error.toStdString();
    EXPECT_EQ(report->clockOffsetSeconds, -7200);
}

// Each mode makes the Probe reply faulty in one way: a non-http XAddr, an XAddr on another host, a
// DTD, or broken XML. The reply must give no camera and must be refused with a reason.
TEST(Discovery, HostileProbeRepliesAreRefusedWithTheReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"ftp-xaddr", "不是 http 或 https 地址"},
        {"elsewhere-xaddr", "指向 127.0.0.1 以外的主机"},
        {"dtd", "文档类型声明"},
        {"malformed-probe", "不是有效的 XML"},
    };
    for (const auto& [mode, reason] : cases) {
        SCOPED_TRACE(mode);
        Responder responder({"--mode", mode});
        const Discovered found = Discover(responder.udp);
        EXPECT_TRUE(found.cameras.empty());
        ASSERT_FALSE(found.refused.isEmpty());
        // Refused entries are built as "from why", so the first word is the sender's address.
        EXPECT_TRUE(found.refused.front().startsWith(QStringLiteral("127.0.0.1 ")));
        EXPECT_TRUE(found.refused.front().contains(QString::fromUtf8(reason)))
            << found.refused.front().toStdString();
    }
}

// Each mode spoils the HTTP service's answers in one way. The whole query must then fail with the
// reason in its error, rather than give a partial report.
TEST(Discovery, HostileServiceRepliesAreRefusedWithTheReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"big", "回复过大"},
        {"malformed", "不是有效的 XML"},
        {"elsewhere-media", "指向 127.0.0.1 以外的主机"},
        // Over plain http the password is never sent as Basic asks, only as a digest.
        {"basic", "要求以明文发送密码"},
    };
    for (const auto& [mode, reason] : cases) {
        SCOPED_TRACE(mode);
        Responder responder({"--mode", mode});
        // The right credentials are sent, so any failure comes from the reply itself and not from
        // authentication.
        const auto report = Query(responder.DeviceService(), Admin);
        ASSERT_TRUE(report);
        EXPECT_FALSE(report->answered());
        EXPECT_TRUE(report->error.contains(QString::fromUtf8(reason)))
            << report->error.toStdString();
    }
}

// A bad stream address does not fail the query. The device still answers and both profiles are
// listed, but each streamUri stays empty and streamError holds the reason.
TEST(Discovery, StreamAddressesThatAreNoCameraStreamAreNotHandedOn) {
    const std::pair<const char*, const char*> cases[] = {
        {"file-stream", "不是 rtsp 地址"},
        {"elsewhere-stream", "指向 127.0.0.1 以外的主机"},
    };
    for (const auto& [mode, reason] : cases) {
        SCOPED_TRACE(mode);
        Responder responder({"--mode", mode});
        const auto report = Query(responder.DeviceService(), Admin);
        ASSERT_TRUE(report && report->answered()) << report->error.toStdString();
        ASSERT_EQ(report->profiles.size(), 2u);
        for (const MediaProfile& profile : report->profiles) {
            EXPECT_TRUE(profile.streamUri.isEmpty());
            EXPECT_TRUE(profile.streamError.contains(QString::fromUtf8(reason)))
                << profile.streamError.toStdString();
        }
    }
}

// The silent responder never replies, so the query's own time-out ends it. The 800 ms limit shows
// up as 0.8 seconds in the message.
TEST(Discovery, CameraThatNeverAnswersCostsTheTimeOut) {
    Responder responder({"--mode", "silent"});
    // The query ends by its own time-out, well inside the wait of Query().
    const auto report = Query(responder.DeviceService(), Admin, std::chrono::milliseconds(800));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->error, QStringLiteral("摄像机 127.0.0.1 在 0.8 秒内没有回答"));
}

// When the host is the camera's own address it becomes {ip}, and the port, path and query are
// kept. Every other input gives an empty template and an error.
TEST(Discovery, StreamTemplateIsCheckedLikeATypedOne) {
    const QHostAddress camera(QStringLiteral("192.0.2.7"));
    EXPECT_EQ(MakeStreamTemplate(QStringLiteral("rtsp://192.0.2.7/h264"), camera).videoTemplate,
              QStringLiteral("rtsp://{ip}/h264"));
    EXPECT_EQ(
        MakeStreamTemplate(QStringLiteral("rtsp://192.0.2.7:8554/a?b=c"), camera).videoTemplate,
        QStringLiteral("rtsp://{ip}:8554/a?b=c"));
    // The refused inputs are a non-rtsp scheme, a file URL, a host name instead of an address, a
    // different address, and text that is not a URL.
    for (const char* bad : {"http://192.0.2.7/x", "file:/etc/passwd", "rtsp://cam.example/x",
                            "rtsp://192.0.2.8/x", "not a url"}) {
        SCOPED_TRACE(bad);
        const StreamTemplate t = MakeStreamTemplate(QString::fromUtf8(bad), camera);
        EXPECT_TRUE(t.videoTemplate.isEmpty());
        EXPECT_FALSE(t.error.isEmpty());
    }
}

// Each case must fail with a reason: an internal DTD declaring an entity, an undeclared entity,
// mismatched tags, one byte over MaxReplyBytes, 40 nested elements, and no bytes at all.
TEST(Discovery, XmlReaderRefusesWhatNoCameraMessageNeeds) {
    const std::pair<QByteArray, const char*> cases[] = {
        {QByteArray("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"),
         "文档类型声明"},
        {QByteArray("<a>&undeclared;</a>"), "不是有效的 XML"},
        {QByteArray("<a><b></a>"), "不是有效的 XML"},
        {QByteArray(MaxReplyBytes + 1, ' '), "回复过大"},
        {QByteArray("<a>").repeated(40), "嵌套过深"},
        {QByteArray(), "空的"},
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        const XmlResult result = ReadXml(bytes);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(reason))) << result.error.toStdString();
    }
}

// A bare address gets the default DiscoveryPort. "a-N" ranges over the last octet, "a-b" can span
// octets, and a /24 gives its 254 host addresses.
TEST(Discovery, TargetsAreAddressesRangesAndNetworks) {
    QString error;
    const auto one = ParseTargets(QStringLiteral("192.0.2.5"), &error);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->port, DiscoveryPort);
    EXPECT_EQ(one->addresses, std::vector<QHostAddress>{QHostAddress(QStringLiteral("192.0.2.5"))});
    const auto range = ParseTargets(QStringLiteral("192.0.2.10-12"), &error);
    ASSERT_TRUE(range);
    ASSERT_EQ(range->addresses.size(), 3u);
    EXPECT_EQ(range->addresses.back(), QHostAddress(QStringLiteral("192.0.2.12")));
    const auto full = ParseTargets(QStringLiteral("192.0.2.250-192.0.3.1"), &error);
    ASSERT_TRUE(full);
    // From .2.250 to .3.1 inclusive: .250 to .255 is six addresses, plus .3.0 and .3.1, which
    // makes 8.
    EXPECT_EQ(full->addresses.size(), 8u);
    const auto net = ParseTargets(QStringLiteral("192.0.2.0/24"), &error);
    ASSERT_TRUE(net);
    // A /24 holds 256 addresses. The count of 254 starting at .1 leaves out the network address .0
    // and the broadcast address .255.
    EXPECT_EQ(net->addresses.size(), 254u);
    EXPECT_EQ(net->addresses.front(), QHostAddress(QStringLiteral("192.0.2.1")));
    // The rejected inputs are: empty text, three octets, a host name, a descending range, a /8
    // network, port 0, a port above 65535, and a last octet of 300.
    for (const char* bad : {"", "192.0.2", "cam.example", "192.0.2.9-3", "10.0.0.0/8",
                            "192.0.2.1:0", "192.0.2.1:70000", "192.0.2.1-300"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseTargets(QString::fromUtf8(bad), &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// The command line quoted for the shell; the test's own paths only.
std::string Shell(const QString& text) {
    return "'" + text.toStdString() + "'";
}

// Before each test, the fixture writes the password the responder accepts into a temporary file.
// Discover runs lanectl with user admin and that file, and merges standard error into out, so
// refusals can be checked in the same text.
class LanectlDiscover : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile file(passwordFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret\n");
    }
    QString passwordFile() const { return dir_.filePath(QStringLiteral("password")); }
    parklane::test::ShellRun Discover(const std::string& options) {
        return parklane::test::RunShell(std::string(LANECTL_PATH) + " discover " + options +
                                        " --user admin --password-file " + Shell(passwordFile()) +
                                        " 2>&1");
    }

    // The folder and the password file in it are deleted when the fixture is destroyed, because
    // QTemporaryDir removes itself by default.
    QTemporaryDir dir_;
};

TEST_F(LanectlDiscover, PrintsOneLineOrOneJsonObjectPerCamera) {
    // --clock-offset moves the responder's real, running clock an hour ahead, unlike --clock-at,
    // which fixes it.
    Responder responder({"--clock-offset", "3600"});
    const std::string to = "--to 127.0.0.1:" + std::to_string(responder.udp) + " --seconds 2";
    // The camera's clock counts whole seconds, so a real clock an hour ahead reads 3600 s off,
    // or a second either side when the exchange straddles a second (the exact figure is tested
    // with clocks that stand still above).
    auto line = Discover(to);
    EXPECT_EQ(line.status, 0);
    // Either neighbour of 3600 is rewritten to 3600 so that the whole line can be compared
    // exactly.
    for (const char* near : {"clock +3599 s", "clock +3601 s"}) {
        if (const auto at = line.out.find(near); at != std::string::npos) {
            line.out.replace(at, std::string_view(near).size(), "clock +3600 s");
        }
    }
    // The expected line has the address, interface, quoted name and location, then the device, the
    // clock marked "(off)", and each profile separated by "; ".
    EXPECT_EQ(line.out,
              "127.0.0.1 on lo 'Gate Camera' at 'Exit 1': Lanetest LPR-7, firmware 2.4.1, serial "
              "SN0042, clock +3600 s (off); main H264 1920x1080 25 fps "
              "rtsp://{ip}:554/Streaming/Channels/101?transportmode=unicast; sub H264 640x360 15 "
              "fps rtsp://{ip}:554/Streaming/Channels/101?transportmode=unicast\n");

    // --json prints one object per camera. There is a single camera here, so the whole output
    // parses as one object.
    const auto json = Discover(to + " --json");
    EXPECT_EQ(json.status, 0);
    QJsonParseError error{};
    const QJsonObject camera =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
    EXPECT_EQ(camera[QStringLiteral("serial")].toString(), QStringLiteral("SN0042"));
    // The tolerance of one second has the same cause as the rewrite of the text line above.
    EXPECT_NEAR(camera[QStringLiteral("clockOffsetSeconds")].toInt(), 3600, 1);
    // A camera that answered in full carries a null error.
    EXPECT_TRUE(camera[QStringLiteral("error")].isNull());
}

TEST_F(LanectlDiscover, ExitsWithOneWhenNoCameraAnswered) {
    // A refused reply is said on standard error, and counts as no answer.
    Responder responder({"--mode", "elsewhere-xaddr"});
    const auto refused =
        Discover("--to 127.0.0.1:" + std::to_string(responder.udp) + " --seconds 0.5");
    // Exit status 1 means no camera answered. Status 2, checked below, is a usage error.
    EXPECT_EQ(refused.status, 1);
    // Only the start of the message is matched, because the port of the other host's address
    // follows it and changes from run to run.
    EXPECT_NE(refused.out.find("lanectl: discover: refused a reply from 127.0.0.1: 服务地址 "
                               "http://127.0.0.2:"),
              std::string::npos)
        << refused.out;
    // Giving --to together with --interface must be rejected as a usage error, with status 2.
    const auto usage = Discover("--to 127.0.0.1 --interface lo");
    EXPECT_EQ(usage.status, 2) << usage.out;
}

TEST(LanectlDiscoverMulticast, FindsTheCameraInANetworkNamespaceOfItsOwn) {
    // A namespace of the test's own, so that the multicast Probe stays inside it.
    if (parklane::test::RunShell("unshare -rn true 2>&1").status != 0) {
        GTEST_SKIP() << "network namespaces are not allowed here (unshare -rn failed)";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile password(dir.filePath(QStringLiteral("password")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write("secret\n");
    password.close();
    // Inside a new namespace, the multicast script receives the paths of the responder, lanectl
    // and the password file, each quoted for the shell.
    const auto run = parklane::test::RunShell(
        "unshare -rn sh " + Shell(QStringLiteral(MULTICAST_SCRIPT_PATH)) + " " +
        Shell(QStringLiteral(ONVIF_RESPONDER_PATH)) + " " + Shell(QStringLiteral(LANECTL_PATH)) +
        " " + Shell(password.fileName()) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("lanectl exit 0"), std::string::npos) << run.out;
    // The first output line is read as the camera's JSON object. If there is no newline, substr
    // keeps the whole output.
    const QJsonObject camera =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.out.substr(0, run.out.find('\n'))))
            .object();
    EXPECT_EQ(camera[QStringLiteral("interface")].toString(), QStringLiteral("lo")) << run.out;
    EXPECT_EQ(camera[QStringLiteral("model")].toString(), QStringLiteral("LPR-7"));
    EXPECT_NEAR(camera[QStringLiteral("clockOffsetSeconds")].toInt(), 3600, 1);
}

} // namespace
} // namespace parklane::discovery
