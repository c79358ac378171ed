// "lanectl send" and the line addresses shared with "lanectl sim".
#include "LinkCommands.h"

#include "Arguments.h"
#include "BuildCommand.h"
#include "DeviceLink.h"
#include "FrameReports.h"
#include "LogLines.h"
#include "QtBytes.h"

#include <QCoreApplication>
#include <QTimer>

#include <ostream>

namespace parklane::lanectl {

namespace {

// QCoreApplication wants argc and argv that outlive it.
int AppArgc = 1;
char AppName[] = "lanectl";
char* AppArgv[] = {AppName, nullptr};

} // namespace

LineAddress ParseLineAddress(const std::string& text, bool allowHostless) {
    LineAddress a;
    if (text.rfind("tcp:", 0) == 0) {
        a.kind = LineAddress::Kind::Tcp;
        const std::string rest = text.substr(4);
        const auto colon = rest.rfind(':');
        std::string portText;
        if (colon == std::string::npos) {
            if (!allowHostless) {
                throw UsageError("link '" + text + "' needs a host and a port: tcp:HOST:PORT");
            }
            a.host = "127.0.0.1";
            portText = rest;
        } else {
            a.host = rest.substr(0, colon);
            portText = rest.substr(colon + 1);
        }
        if (a.host.empty()) {
            throw UsageError("link '" + text + "' has an empty host");
        }
        a.port = static_cast<std::uint16_t>(
            ParseNumberArgument(portText, allowHostless ? rules::ListenPort : rules::Port, "port"));
        return a;
    }
    if (text.rfind("serial:", 0) == 0) {
        a.kind = LineAddress::Kind::Serial;
        const std::string rest = text.substr(7);
        const auto comma = rest.find(',');
        a.device = rest.substr(0, comma);
        if (comma != std::string::npos) {
            a.baud = static_cast<std::int32_t>(
                ParseNumberArgument(rest.substr(comma + 1), rules::Baud, "baud rate"));
        }
        if (a.device.empty()) {
            throw UsageError("link '" + text + "' names no serial device: serial:DEVICE[,BAUD]");
        }
        return a;
    }
    throw UsageError("unknown link '" + text + "': use tcp:HOST:PORT or serial:DEVICE[,BAUD]");
}

namespace {

int RunSend(Args args, std::ostream& out) {
    std::string link;
    std::int32_t waitMs = 500;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (i + 1 >= args.size()) {
            throw UsageError(args[i] + " needs a value");
        }
        if (args[i] == "--link") {
            link = args[++i];
        } else if (args[i] == "--wait") {
            waitMs = static_cast<std::int32_t>(
                ParseNumberArgument(args[++i], rules::WaitMilliseconds, "--wait"));
        } else {
            throw UsageError("unknown option '" + args[i] + "'");
        }
    }
    if (link.empty()) {
        throw UsageError("missing --link tcp:HOST:PORT or --link serial:DEVICE[,BAUD]");
    }
    const LineAddress address = ParseLineAddress(link, false);
    const Args rest = args.subspan(i);
    Bytes frame;
    if (!rest.empty() && rest[0] == "build") {
        if (rest.size() < 2) {
            throw UsageError("missing NAME after build; lanectl build --help lists the forms");
        }
        frame = BuildFrameFromArguments(rest[1], rest.subspan(2));
    } else {
        if (rest.empty()) {
            throw UsageError("missing HEX... or build NAME ARG...");
        }
        frame = ParseHexArguments(rest);
    }

    QCoreApplication app(AppArgc, AppArgv);
    std::unique_ptr<DeviceLink> line;
    QString ip;
    if (address.kind == LineAddress::Kind::Tcp) {
        line = MakeTcpLink(address.port);
        ip = QString::fromStdString(address.host);
    } else {
        line = MakeSerialLink(QString::fromStdString(address.device), address.baud);
        ip = QString::fromStdString(address.device);
    }
    QObject::connect(line.get(), &CameraSdk::TransSerialPort,
                     [&out](const QString& from, const QByteArray& block) {
                         const ByteView bytes = AsByteView(block);
                         out << ReceiveLine(from.toStdString(), bytes) << '\n';
                         if (const std::string decoded = ReplySummaryLine(DecodeReply(bytes));
                             !decoded.empty()) {
                             out << "  " << decoded << '\n';
                         }
                         out.flush();
                     });
    std::int32_t handle = 0;
    try {
        handle = line->Connect(ip, 0);
        line->SerialSend(handle, frame.data(), static_cast<std::int32_t>(frame.size()));
    } catch (const CameraError& e) {
        throw std::runtime_error(e.what());
    }
    out << HexLogLine(frame) << '\n';
    out.flush();
    QTimer::singleShot(waitMs, &app, &QCoreApplication::quit);
    app.exec();
    try {
        line->Disconnect(handle);
    } catch (const CameraError&) {
        // The frame went out; a line that closed while we listened changes nothing of that.
    }
    return ExitDone;
}

} // namespace

const Subcommand SendSubcommand = {
    "send",
    {"send --link tcp:HOST:PORT|serial:DEVICE[,BAUD] [--wait MS] HEX...",
     "send --link L [--wait MS] build NAME ARG..."},
    "sends one frame on a real line, prints its log line, then every block received within MS "
    "milliseconds (default 500) as a receive line, decoded when it is a reply; exit 1 when the "
    "line fails",
    RunSend,
    true,
};

} // namespace parklane::lanectl
