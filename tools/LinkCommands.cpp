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

// The line as --link names it: "tcp:127.0.0.1:4001", "serial:/dev/ttyUSB0".
std::string LinkText(const LineAddress& a) {
    return a.kind == LineAddress::Kind::Tcp ? "tcp:" + a.host + ":" + std::to_string(a.port)
                                            : "serial:" + a.device;
}

// The link layer speaks to the console's operator in Chinese and quotes the system's own reason
// ("Connection refused") after its last ": ". lanectl says in English what failed and keeps
// only that reason, the run of plain ASCII text the quote starts with; none when there is none.
std::string SystemReason(const std::string& linkText) {
    const std::size_t colon = linkText.rfind(": ");
    const std::string quoted = colon == std::string::npos ? linkText : linkText.substr(colon + 2);
    std::size_t end = 0;
    while (end < quoted.size() && quoted[end] >= 0x20 && quoted[end] < 0x7F) {
        ++end;
    }
    std::string reason = quoted.substr(0, end);
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason.empty() ? "" : ": " + reason;
}

// A failure of the line, in lanectl's words: what was being done, the line, the reason.
[[noreturn]] void LineFailed(const std::string& what, const LineAddress& a, const CameraError& e,
                             const std::string& when = "") {
    throw std::runtime_error(what + " " + LinkText(a) + when + SystemReason(e.what()));
}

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
            throw UsageError("unknown option " + Quoted(args[i]));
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
    std::size_t blocks = 0;
    std::string outputFailure;
    QObject::connect(line.get(), &CameraSdk::TransSerialPort, &app,
                     [&](const QString& from, const QByteArray& block) {
                         ++blocks;
                         const ByteView bytes = AsByteView(block);
                         out << ReceiveLine(from.toStdString(), bytes) << '\n';
                         if (const std::string decoded = ReplySummaryLine(DecodeReply(bytes));
                             !decoded.empty()) {
                             out << "  " << decoded << '\n';
                         }
                         outputFailure = FlushOutput(out);
                         if (!outputFailure.empty()) {
                             app.quit();
                         }
                     });
    std::int32_t handle = 0;
    try {
        handle = line->Connect(ip, 0);
    } catch (const CameraError& e) {
        LineFailed("cannot open", address, e);
    }
    try {
        line->SerialSend(handle, frame.data(), static_cast<std::int32_t>(frame.size()));
    } catch (const CameraError& e) {
        LineFailed("cannot send on", address, e);
    }
    out << HexLogLine(frame) << '\n';
    if (const std::string failure = FlushOutput(out); !failure.empty()) {
        throw OutputError(failure);
    }
    QTimer::singleShot(waitMs, &app, &QCoreApplication::quit);
    app.exec();
    if (!outputFailure.empty()) {
        throw OutputError(outputFailure);
    }
    // A line that was lost while we listened may have lost replies with it: that is a failure,
    // not a quiet line. A send of no bytes only asks whether the line is still there.
    try {
        line->SerialSend(handle, nullptr, 0);
    } catch (const CameraError& e) {
        LineFailed("lost the line", address, e, " while waiting for replies");
    }
    if (blocks == 0) {
        out << "nothing received within " << waitMs << " ms\n";
        if (const std::string failure = FlushOutput(out); !failure.empty()) {
            throw OutputError(failure);
        }
    }
    line->Disconnect(handle);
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
    "--link tcp:HOST:PORT: a serial device server's raw TCP port.\n"
    "--link serial:DEVICE[,BAUD]: a local serial port, 8N1, 9600 baud unless BAUD (1 to "
    "4000000) says otherwise.\n"
    "--wait MS: how long to listen for replies, 0 to 3600000 ms (default 500). When nothing "
    "comes back, a last line says \"nothing received within MS ms\".\n"
    "Exit status 1 when the line cannot be opened, fails, or is lost while listening.\n",
};

} // namespace parklane::lanectl
