// "lanectl send" and the line addresses shared with "lanectl sim".
#include "LinkCommands.h"

#include "Arguments.h"
#include "BuildCommand.h"
#include "CameraLinks.h"
#include "DeviceLink.h"
#include "FrameReports.h"
#include "LogLines.h"
#include "NumberRules.h"
#include "QtBytes.h"

#include <QCoreApplication>
#include <QEventLoop>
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
    if (text.rfind("tcp:", 0) != 0 && text.rfind("serial:", 0) != 0) {
        throw UsageError("unknown link '" + EscapedForMessage(text) +
                         "': use tcp:HOST:PORT or serial:DEVICE[,BAUD[,8N1]]");
    }
    LineAddress a;
    try {
        a = ParseLinkAddress(text, {.allowHost = true, .allowAnyPort = allowHostless});
    } catch (const LinkAddressError& e) {
        throw UsageError(e.what());
    }
    if (a.kind == LineAddress::Kind::Tcp && a.host.empty()) {
        if (!allowHostless) {
            throw UsageError("link " + EscapedForMessage(text) +
                             " needs a host and a port: tcp:HOST:PORT");
        }
        a.host = "127.0.0.1";
    }
    return a;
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
    // The line is built as the console builds it; the label of its receive lines is the host or
    // the device.
    const CameraLink built = CreateCameraLink(address, {});
    CameraSdk* line = built.sdk.get();
    const QString ip = QString::fromStdString(
        address.kind == LineAddress::Kind::Tcp ? address.host : address.device);
    QObject::connect(line, &CameraSdk::TransSerialPort,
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
        // A TCP line opens in the background: wait until it is open or has failed once.
        QEventLoop opening;
        QObject::connect(line, &CameraSdk::LinkStatusChanged, &opening, [&] {
            if (line->linkStatus().state != LinkState::Connecting) {
                opening.quit();
            }
        });
        if (line->linkStatus().state == LinkState::Connecting) {
            opening.exec();
        }
        if (line->linkStatus().state != LinkState::Open) {
            throw CameraError(line->linkStatus().reason);
        }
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
