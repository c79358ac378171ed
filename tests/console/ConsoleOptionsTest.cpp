// The console's command-line parser as a function: good command lines come out as the options
// they ask for, wrong ones as the one-line error and exit status the console has always given,
// and help, the version and the manual page's options as text to print.
#include "console/ConsoleOptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <initializer_list>
#include <string>

namespace {

using parklane::ConsoleCommandLine;
using parklane::ConsoleOptions;
using parklane::LinkAddress;
using parklane::OptionInfo;

ConsoleCommandLine Parse(std::initializer_list<QString> arguments) {
    QStringList line{QStringLiteral("/usr/bin/parklane")};
    for (const QString& argument : arguments) {
        line << argument;
    }
    return parklane::ParseConsoleCommandLine(line);
}

TEST(ConsoleOptions, NothingGivenLeavesEveryOptionAtItsDefault) {
    const ConsoleCommandLine line = Parse({});
    ASSERT_TRUE(line.options.has_value()) << line.error;
    const ConsoleOptions& o = *line.options;
    EXPECT_FALSE(o.link.has_value());
    EXPECT_TRUE(o.pictureDir.isEmpty());
    EXPECT_FALSE(o.carIntervalSeconds || o.misreadRate || o.pluginCallTimeout);
    EXPECT_TRUE(o.videoTemplate.isEmpty() && o.recordPath.isEmpty() && o.journalPath.isEmpty());
    EXPECT_FALSE(o.verbose || o.connect || o.display);
    EXPECT_FALSE(o.language); // the settings' language, else Chinese
    EXPECT_TRUE(o.platform.isEmpty());
}

TEST(ConsoleOptions, EveryOptionIsReadIntoItsField) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A relative picture folder and journal come out absolute.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("pictures")));
    const ConsoleCommandLine line = Parse({QStringLiteral("--link=serial:/dev/ttyUSB0,19200,7E2"),
                                           QStringLiteral("--picture-dir"),
                                           QStringLiteral("pictures"),
                                           QStringLiteral("--car-interval"),
                                           QStringLiteral("2.5"),
                                           QStringLiteral("--misread-rate"),
                                           QStringLiteral("0.25"),
                                           QStringLiteral("--plugin-timeout"),
                                           QStringLiteral("0.1"),
                                           QStringLiteral("--video"),
                                           QStringLiteral("rtsp://{ip}:554/stream1"),
                                           QStringLiteral("--verbose"),
                                           QStringLiteral("--record"),
                                           QStringLiteral("/tmp/lane.pcapng"),
                                           QStringLiteral("--journal"),
                                           QStringLiteral("lane.journal"),
                                           QStringLiteral("--connect"),
                                           QStringLiteral("--language"),
                                           QStringLiteral("en"),
                                           QStringLiteral("-platform"),
                                           QStringLiteral("offscreen"),
                                           QStringLiteral("-display"),
                                           QStringLiteral(":7"),
                                           QStringLiteral("--style=Fusion")});
    ASSERT_TRUE(QDir::setCurrent(previous));
    ASSERT_TRUE(line.options.has_value()) << line.error;
    const ConsoleOptions& o = *line.options;
    LinkAddress serial;
    serial.kind = LinkAddress::Kind::Serial;
    serial.device = "/dev/ttyUSB0";
    serial.baud = 19200;
    serial.dataBits = 7;
    serial.parity = 'E';
    serial.stopBits = 2;
    EXPECT_EQ(o.link, serial);
    EXPECT_EQ(o.pictureDir, QDir(folder.path()).absoluteFilePath(QStringLiteral("pictures")));
    EXPECT_EQ(o.carIntervalSeconds, 2.5);
    EXPECT_EQ(o.misreadRate, 0.25);
    EXPECT_EQ(o.pluginCallTimeout, std::chrono::milliseconds(100));
    EXPECT_EQ(o.videoTemplate, QStringLiteral("rtsp://{ip}:554/stream1"));
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.recordPath, QStringLiteral("/tmp/lane.pcapng"));
    EXPECT_EQ(o.journalPath, QDir(folder.path()).absoluteFilePath(QStringLiteral("lane.journal")));
    EXPECT_TRUE(o.connect);
    EXPECT_EQ(o.language, parklane::ConsoleLanguage::English);
    EXPECT_EQ(o.platform, QStringLiteral("offscreen"));
    EXPECT_TRUE(o.display);
    EXPECT_EQ(o.sitePath, QString());
}

TEST(ConsoleOptions, ASiteFileIsGivenWithSiteOrAloneAndComesOutAbsolute) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        QFile site(folder.filePath(QStringLiteral("park.json")));
        ASSERT_TRUE(site.open(QIODevice::WriteOnly));
    }
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const ConsoleCommandLine alone =
        Parse({QStringLiteral("park.json"), QStringLiteral("--connect")});
    const ConsoleCommandLine named = Parse({QStringLiteral("--site"), QStringLiteral("park.json")});
    ASSERT_TRUE(QDir::setCurrent(previous));
    const QString absolute = QDir(folder.path()).absoluteFilePath(QStringLiteral("park.json"));
    ASSERT_TRUE(alone.options.has_value()) << alone.error;
    EXPECT_EQ(alone.options->sitePath, absolute);
    EXPECT_TRUE(alone.options->connect);
    ASSERT_TRUE(named.options.has_value()) << named.error;
    EXPECT_EQ(named.options->sitePath, absolute);
}

TEST(ConsoleOptions, RemoteMonitoringOptionsAreReadTogether) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString ca = folder.filePath(QStringLiteral("ca.pem"));
    const QString password = folder.filePath(QStringLiteral("password"));
    for (const QString& path : {ca, password}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const ConsoleCommandLine line = Parse(
        {QStringLiteral("--mqtt=mqtts://office@broker.example"), QStringLiteral("--mqtt-site=北站"),
         QStringLiteral("--mqtt-lane=入口 1"), QStringLiteral("--mqtt-client-id=booth"),
         QStringLiteral("--mqtt-ca=") + ca, QStringLiteral("--mqtt-password-file=") + password,
         QStringLiteral("--mqtt-pictures")});
    ASSERT_TRUE(line.options.has_value()) << line.error;
    const ConsoleOptions& o = *line.options;
    EXPECT_EQ(o.mqttUrl, QStringLiteral("mqtts://office@broker.example"));
    EXPECT_EQ(o.mqttSite, QStringLiteral("北站"));
    EXPECT_EQ(o.mqttLane, QStringLiteral("入口 1"));
    EXPECT_EQ(o.mqttClientId, QStringLiteral("booth"));
    EXPECT_EQ(o.mqttCaFile, ca);
    EXPECT_EQ(o.mqttPasswordFile, password);
    EXPECT_TRUE(o.mqttPictures);

    // The monitor takes the same address forms, login file and CA, and is no publisher.
    const ConsoleCommandLine monitor = Parse(
        {QStringLiteral("--monitor=mqtts://office@broker.example"),
         QStringLiteral("--mqtt-ca=") + ca, QStringLiteral("--mqtt-password-file=") + password});
    ASSERT_TRUE(monitor.options.has_value()) << monitor.error;
    EXPECT_EQ(monitor.options->monitorUrl, QStringLiteral("mqtts://office@broker.example"));
    EXPECT_TRUE(monitor.options->mqttUrl.isEmpty());
    EXPECT_EQ(monitor.options->mqttCaFile, ca);
    EXPECT_EQ(monitor.options->mqttPasswordFile, password);
}

TEST(ConsoleOptions, WrongCommandLinesGiveTheirErrorAndExitTwo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("file"));
    {
        QFile touch(file);
        ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
    }
    struct Case {
        QStringList arguments;
        std::string error;
    };
    const Case cases[] = {
        // Qt's parser: unknown options, values missing or given to a switch.
        {{QStringLiteral("--bogus")}, "Unknown option 'bogus'."},
        {{QStringLiteral("--link")}, "Missing value after '--link'."},
        {{QStringLiteral("-platform")}, "Missing value after '-platform'."},
        {{QStringLiteral("--connect=1")}, "Unexpected value after '--connect'."},
        {{QStringLiteral("--language"), QStringLiteral("fr")},
         "language fr is not known; give zh_CN or en"},
        {{QStringLiteral("--language=")}, "language  is not known; give zh_CN or en"},
        // A word alone is a site file; one at most, and it must be there.
        {{QStringLiteral("stray")}, "site file stray does not exist"},
        {{QStringLiteral("--verbose"), QStringLiteral("x"), QStringLiteral("y")},
         "unexpected argument y"},
        {{QStringLiteral("--site"), file, file}, "unexpected argument " + file.toStdString()},
        {{QStringLiteral("--site"), folder.path()},
         "site file " + folder.path().toStdString() + " does not exist"},
        {{file, QStringLiteral("--link"), QStringLiteral("tcp:4001")},
         "--link cannot go with a site file, which names each lane's own"},
        {{QStringLiteral("--site"), file, QStringLiteral("--video"), QStringLiteral("x.mp4")},
         "--video cannot go with a site file, which names each lane's own"},
        // The version is asked for after the whole line was read.
        {{QStringLiteral("--version"), QStringLiteral("--bogus")}, "Unknown option 'bogus'."},
        {{QStringLiteral("--picture-dir"), QStringLiteral("/nonexistent/parklane")},
         "picture folder /nonexistent/parklane does not exist"},
        {{QStringLiteral("--picture-dir"), file},
         "picture folder " + file.toStdString() + " is not a folder"},
        {{QStringLiteral("--car-interval"), QStringLiteral("soon")},
         "--car-interval 'soon' is not a number of seconds from 0 to 86400"},
        {{QStringLiteral("--car-interval"), QStringLiteral("-1")},
         "--car-interval '-1' is not a number of seconds from 0 to 86400"},
        {{QStringLiteral("--misread-rate"), QStringLiteral("1.5")},
         "--misread-rate '1.5' is not a share from 0 to 1"},
        {{QStringLiteral("--plugin-timeout"), QStringLiteral("0.09")},
         "--plugin-timeout '0.09' is not a number of seconds from 0.1 to 3600"},
        {{QStringLiteral("--plugin-timeout"), QStringLiteral("3601")},
         "--plugin-timeout '3601' is not a number of seconds from 0.1 to 3600"},
        // Of several wrong numbers, the first in the table's order is said.
        {{QStringLiteral("--plugin-timeout"), QStringLiteral("0"), QStringLiteral("--car-interval"),
          QStringLiteral("x")},
         "--car-interval 'x' is not a number of seconds from 0 to 86400"},
        {{QStringLiteral("--journal"), folder.path()},
         "journal " + folder.path().toStdString() + " is a folder"},
        {{QStringLiteral("--journal"), QStringLiteral("/nonexistent/parklane/lane.journal")},
         "journal folder /nonexistent/parklane does not exist"},
        {{QStringLiteral("--link"), QStringLiteral("udp:4001")},
         "link udp:4001 is not available: use virtual, tcp[:PORT], serial:DEVICE[,BAUD[,8N1]] or "
         "plugin:PATH[,CONFIG]"},
        {{QStringLiteral("--link"), QStringLiteral("tcp:192.0.2.1:4001")},
         "link tcp:192.0.2.1:4001: the host is the camera IP typed in the window; give only the "
         "port, as in tcp:4001"},
        {{QStringLiteral("--video"), QStringLiteral("ftp://x")},
         "video ftp://x: use rtsp://, http://, https:// or a local file path"},
        {{QStringLiteral("--video"), QString()}, "video : the video address is empty"},
        // Remote monitoring: an address it can dial, never with a password in it, and files
        // that are there.
        {{QStringLiteral("--mqtt"), QStringLiteral("http://broker")},
         "broker address \"http://broker\": use mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://office:s3cret@broker")},
         "broker address: a password does not go in the address; give it with "
         "--mqtt-password-file or in the window's secret store"},
        {{QStringLiteral("--mqtt-site"), QStringLiteral("north")}, "--mqtt-site needs --mqtt"},
        {{QStringLiteral("--monitor"), QStringLiteral("mqtt://broker"),
          QStringLiteral("--mqtt-lane"), QStringLiteral("a")},
         "--mqtt-lane needs --mqtt"},
        {{QStringLiteral("--monitor"), QStringLiteral("mqtt://broker"), QStringLiteral("--mqtt"),
          QStringLiteral("mqtt://broker")},
         "--monitor and --mqtt cannot go together"},
        {{QStringLiteral("--monitor"), QStringLiteral("ftp://broker")},
         "broker address \"ftp://broker\": use mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtts://broker"), QStringLiteral("--mqtt-ca"),
          folder.path()},
         "--mqtt-ca " + folder.path().toStdString() + ": no readable file"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://u@broker"),
          QStringLiteral("--mqtt-password-file"), QStringLiteral("/nonexistent/password")},
         "--mqtt-password-file /nonexistent/password: no readable file"},
        // What was typed is echoed escaped, so that it cannot drive the terminal.
        {{QStringLiteral("stray\x1b[2J")}, "site file stray\\x1B[2J does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ConsoleCommandLine line = parklane::ParseConsoleCommandLine(
            QStringList{QStringLiteral("parklane")} + c.arguments);
        EXPECT_FALSE(line.options.has_value());
        EXPECT_EQ(line.exitStatus, 2);
        EXPECT_EQ(line.error, c.error);
        EXPECT_EQ(line.output, "");
    }
}

TEST(ConsoleOptions, HelpListsTheTableAndAnswersOverWrongArguments) {
    const ConsoleCommandLine help = Parse({QStringLiteral("--bogus"), QStringLiteral("-h")});
    ASSERT_FALSE(help.options.has_value());
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.error, "");
    EXPECT_EQ(help.output.rfind("Usage: parklane [options]\n", 0), 0u) << help.output;
    for (const OptionInfo& option : parklane::ConsoleOptionTable()) {
        EXPECT_EQ(help.output.find(std::string("--") + option.name + " ") != std::string::npos ||
                      help.output.find(std::string("--") + option.name + "\n") != std::string::npos,
                  !option.hidden)
            << option.name;
    }
    EXPECT_EQ(help.output.find("-platform"), std::string::npos);
    // The help names where the package puts the dissector that shows --record's captures.
    EXPECT_NE(help.output.find("wireshark/plugins/parkla"), std::string::npos) << help.output;

    const ConsoleCommandLine all = Parse({QStringLiteral("--help-all")});
    EXPECT_EQ(all.exitStatus, 0);
    EXPECT_EQ(all.output.rfind(help.output, 0), 0u);
    for (const OptionInfo& option : parklane::QtOptionTable()) {
        EXPECT_NE(all.output.find(std::string("  -") + option.name + " "), std::string::npos)
            << option.name;
    }

    for (const QString& version : {QStringLiteral("--version"), QStringLiteral("-v")}) {
        const ConsoleCommandLine line = Parse({version});
        EXPECT_EQ(line.exitStatus, 0);
        EXPECT_EQ(line.output.rfind("parklane ", 0), 0u);
        EXPECT_EQ(line.output.back(), '\n');
    }
}

TEST(ConsoleOptions, TheManualPageListsEveryOptionOfBothTables) {
    const ConsoleCommandLine man = Parse({QStringLiteral("--help-man")});
    ASSERT_FALSE(man.options.has_value());
    EXPECT_EQ(man.exitStatus, 0);
    EXPECT_EQ(man.output.rfind(".SH OPTIONS\n", 0), 0u);
    for (const OptionInfo& option : parklane::ConsoleOptionTable()) {
        const std::string entry = "\\fB" + parklane::RoffText(std::string("--") + option.name);
        EXPECT_EQ(man.output.find(entry) != std::string::npos, !option.hidden) << option.name;
    }
    for (const OptionInfo& option : parklane::QtOptionTable()) {
        EXPECT_NE(
            man.output.find("\\fB" + parklane::RoffText(std::string("-") + option.name) + "\\fR"),
            std::string::npos)
            << option.name;
    }
}

TEST(ConsoleOptions, TheBuiltManualPageHoldsTheOptionsAndTheDissectorsPlace) {
    QFile file(QStringLiteral(PARKLANE_MAN_PAGE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << PARKLANE_MAN_PAGE;
    const std::string page = file.readAll().toStdString();
    std::string options = parklane::ConsoleManPageOptions();
    options.pop_back(); // the page's next section follows on the next line
    EXPECT_NE(page.find(options), std::string::npos);
    EXPECT_EQ(page.find(".SH OPTIONS\n"), page.rfind(".SH OPTIONS\n"));
    EXPECT_EQ(page.find('@'), std::string::npos);
    EXPECT_NE(page.find(".I " + parklane::RoffText(PARKLANE_WIRESHARK_PLUGIN_DIR "/parklane.lua")),
              std::string::npos);
}

TEST(ConsoleOptions, DisplayNeededOnlyByTheWindowSystemsThatHaveOne) {
    const QByteArray saved[] = {qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                                qgetenv("QT_QPA_PLATFORM")};
    struct Case {
        const char* display;
        const char* wayland;
        const char* platformVariable;
        QString platformOption;
        bool displayOption;
        bool opens;
    };
    const Case cases[] = {
        {"", "", "", {}, false, false},
        {":0", "", "", {}, false, true},
        {"", "wayland-0", "", {}, false, true},
        {"", "", "", {}, true, true},
        {"", "", "offscreen", {}, false, true},
        {"", "", "xcb", {}, false, false},
        {"", "", "", QStringLiteral("xcb;wayland"), false, false},
        {"", "wayland-0", "", QStringLiteral("xcb;wayland"), false, true},
        {"", "", "xcb", QStringLiteral("vnc:size=800x600"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display) + "|" + c.wayland + "|" + c.platformVariable + "|" +
                     c.platformOption.toStdString());
        qputenv("DISPLAY", c.display);
        qputenv("WAYLAND_DISPLAY", c.wayland);
        qputenv("QT_QPA_PLATFORM", c.platformVariable);
        ConsoleOptions options;
        options.platform = c.platformOption;
        options.display = c.displayOption;
        EXPECT_EQ(parklane::HasDisplay(options), c.opens);
    }
    qputenv("DISPLAY", saved[0]);
    qputenv("WAYLAND_DISPLAY", saved[1]);
    qputenv("QT_QPA_PLATFORM", saved[2]);
}

} // namespace
