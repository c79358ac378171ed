// "lanectl sim": the virtual lane of the virtual camera as a standalone peer on a TCP port or a
// serial port, printing one line for everything it receives and does.
#include "tools/LinkCommands.h"

#include "camera/QtBytes.h"
#include "camera/links/DeviceLink.h"
#include "lane/FrameStream.h"
#include "lane/LaneTraffic.h"
#include "lane/VirtualLane.h"
#include "protocol/ControllerReply.h"
#include "protocol/LogLines.h"
#include "tools/Arguments.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <unistd.h>

namespace parklane::lanectl {

namespace {

using namespace std::chrono_literals;

// Direct frames carry no length: the line going quiet this long ends one.
constexpr auto IdleGap = 30ms;
// The cars move on in steps of this length.
constexpr auto TrafficStep = 100ms;

// SIGINT and SIGTERM are turned into a byte on this pipe, read in the event loop.
int SignalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(SignalPipe[1], &byte, 1);
}

struct SimOptions {
    std::optional<LineAddress> listen;
    std::optional<LineAddress> serial;
    double seconds = 0; // 0: until a signal
    double carInterval = LaneTraffic::DefaultCarIntervalSeconds;
    std::optional<std::uint64_t> card;
};

SimOptions ParseSimOptions(Args args) {
    SimOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) == 0) {
            RequireOption(SimSubcommand, a);
        }
        if (i + 1 >= args.size()) {
            throw UsageError(a.rfind("--", 0) == 0 ? a + " needs a value"
                                                   : "unexpected argument '" + a + "'");
        }
        const std::string& v = args[++i];
        if (a == "--listen") {
            o.listen = ParseLineAddress(v, true);
            if (o.listen->kind != LineAddress::Kind::Tcp) {
                throw UsageError("--listen takes tcp:[HOST:]PORT; use --serial for a serial port");
            }
        } else if (a == "--serial") {
            o.serial = ParseLineAddress("serial:" + v, false);
        } else if (a == "--seconds") {
            o.seconds = ParseNumberArgument(v, rules::RunSeconds, "--seconds");
        } else if (a == "--car-interval") {
            o.carInterval = ParseNumberArgument(v, rules::CarIntervalSeconds, "--car-interval");
        } else if (a == "--card") {
            const Bytes id = ParseHexArguments(std::vector<std::string>{v});
            if (id.empty() || id.size() > 5) {
                throw UsageError("--card takes 1 to 5 bytes of hex, most significant first");
            }
            std::uint64_t card = 0;
            for (std::uint8_t b : id) {
                card = card << 8 | b;
            }
            o.card = card;
        } else {
            throw UsageError("unknown option '" + a + "'");
        }
    }
    if (o.listen.has_value() == o.serial.has_value()) {
        throw UsageError("give either --listen tcp:[HOST:]PORT or --serial DEVICE[,BAUD]");
    }
    return o;
}

// What "--listen tcp:HOST:PORT" listens on: the address HOST names, never more. A literal
// address stands as it is (0.0.0.0 and [::] are every interface, as they say); a name is
// looked up, an IPv4 address preferred, and a name that does not resolve is refused.
QHostAddress ListenAddress(const std::string& host, std::uint16_t port) {
    QString text = QString::fromStdString(host);
    if (text.size() > 2 && text.startsWith('[') && text.endsWith(']')) {
        text = text.mid(1, text.size() - 2);
    }
    QHostAddress address;
    if (address.setAddress(text)) {
        return address;
    }
    const QHostInfo info = QHostInfo::fromName(text);
    const QList<QHostAddress> found = info.addresses();
    if (info.error() != QHostInfo::NoError || found.isEmpty()) {
        throw std::runtime_error("cannot listen on tcp:" + host + ":" + std::to_string(port) +
                                 ": the host " + Quoted(host) + " does not resolve (" +
                                 info.errorString().toStdString() + ")");
    }
    const auto v4 = std::find_if(found.begin(), found.end(), [](const QHostAddress& a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol;
    });
    return v4 != found.end() ? *v4 : found.first();
}

// "tcp:127.0.0.1:4001", "tcp:[::1]:4001": the address listened on, as a --link would name it.
std::string TcpAddressText(const QHostAddress& address, std::uint16_t port) {
    const std::string host = address.toString().toStdString();
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    return "tcp:" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The lane behind one line: frames in, event lines out, replies back after their delay.
class LanePeer : public QObject {
public:
    LanePeer(const SimOptions& options, std::ostream& out)
        : out_(out), traffic_(lane_, static_cast<std::uint32_t>(::getpid())) {
        traffic_.SetCarInterval(options.carInterval);
        if (options.card) {
            Card card;
            card.id = *options.card;
            Print("lane: " + lane_.PresentCard(card));
        }
        idle_.setSingleShot(true);
        idle_.setInterval(IdleGap);
        connect(&idle_, &QTimer::timeout, this, [this] { Handle(stream_.Flush()); });
        connect(&step_, &QTimer::timeout, this, [this] {
            for (const TrafficEvent& e :
                 traffic_.Advance(std::chrono::duration<double>(TrafficStep).count())) {
                Print("lane: " + e.line);
            }
        });
        if (options.carInterval > 0) {
            step_.start(TrafficStep);
        }
    }

    void Attach(QIODevice* line) {
        line_ = line;
        connect(line, &QIODevice::readyRead, this, [this, line] {
            const QByteArray block = line->readAll();
            for (const Bytes& chunk : stream_.Push(AsByteView(block))) {
                Handle(chunk);
            }
            if (stream_.held() > 0) {
                idle_.start();
            }
        });
    }

    // The line has gone: what it still held is handled, and nothing more is sent on it.
    void Detach() {
        idle_.stop();
        Handle(stream_.Flush());
        line_ = nullptr;
    }

    // Writes one event line. Standard output that no longer takes lines ends the run: a
    // simulator whose events are lost is no use, and must not look as if it ran well.
    void Print(const std::string& line) {
        if (!outputFailure_.empty()) {
            return;
        }
        out_ << line << '\n';
        outputFailure_ = FlushOutput(out_);
        if (!outputFailure_.empty()) {
            QCoreApplication::exit(ExitNegative);
        }
    }

    // Why standard output stopped taking lines, or an empty text.
    const std::string& outputFailure() const { return outputFailure_; }

private:
    void Handle(const Bytes& chunk) {
        if (chunk.empty()) {
            return;
        }
        const LaneResult result = lane_.Receive(chunk);
        Print("received" + HexLogLine(chunk) + ": " + result.event);
        if (result.reply.empty()) {
            return;
        }
        QTimer::singleShot(ControllerReplyDelay, this, [this, reply = result.reply, line = line_] {
            if (!line || line != line_.data() || !line->isOpen()) {
                Print("reply dropped, the line has gone:" + HexLogLine(reply));
                return;
            }
            line->write(ToQByteArray(reply));
            Print("sent" + HexLogLine(reply) + ": " +
                  (DecodeReply(reply).kind == ReplyKind::Card ? "card reply" : "word reply"));
        });
    }

    std::ostream& out_;
    VirtualLane lane_;
    LaneTraffic traffic_;
    FrameStream stream_;
    QTimer idle_;
    QTimer step_;
    QPointer<QIODevice> line_;
    std::string outputFailure_;
};

int RunSim(Args args, std::ostream& out) {
    const SimOptions options = ParseSimOptions(args);

    int argc = 1;
    char name[] = "lanectl";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    SpeakEnglish(app);

    if (::pipe(SignalPipe) != 0) {
        throw std::runtime_error("cannot set up signal handling");
    }
    ::fcntl(SignalPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(SignalPipe[1], F_SETFD, FD_CLOEXEC);
    QSocketNotifier stopNotifier(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(SignalPipe[0], &byte, 1);
        app.exit(0);
    });
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    if (options.seconds > 0) {
        QTimer::singleShot(static_cast<int>(options.seconds * 1000), &app, [&] { app.exit(0); });
    }

    LanePeer peer(options, out);
    int status = ExitDone;
    QTcpServer server;
    QTcpSocket* client = nullptr;
    std::unique_ptr<QSerialPort> port;
    std::function<void()> takeNext;
    QTimer hangUpWatch;

    if (options.listen) {
        const QHostAddress address = ListenAddress(options.listen->host, options.listen->port);
        if (!server.listen(address, options.listen->port)) {
            throw std::runtime_error("cannot listen on " +
                                     TcpAddressText(address, options.listen->port) + ": " +
                                     server.errorString().toStdString());
        }
        peer.Print("listening on " + TcpAddressText(address, server.serverPort()));
        // One client at a time; the next waits in the backlog until this one has gone.
        takeNext = [&] {
            if (client || !server.hasPendingConnections()) {
                return;
            }
            client = server.nextPendingConnection();
            peer.Print("client connected " + client->peerAddress().toString().toStdString() + ":" +
                       std::to_string(client->peerPort()));
            peer.Attach(client);
            QObject::connect(client, &QTcpSocket::disconnected, &app, [&] {
                peer.Detach();
                peer.Print("client disconnected");
                // Nothing of this client may run after it has gone.
                client->disconnect();
                client->deleteLater();
                client = nullptr;
                takeNext();
            });
        };
        QObject::connect(&server, &QTcpServer::newConnection, &app, takeNext);
    } else {
        try {
            port = OpenSerialPort(*options.serial);
        } catch (const CameraError& e) {
            throw std::runtime_error("cannot open serial port " + options.serial->device +
                                     SystemReason(e.what()));
        }
        peer.Print("listening on serial:" + options.serial->device + "," +
                   std::to_string(options.serial->baud));
        peer.Attach(port.get());
        QObject::connect(
            port.get(), &QSerialPort::errorOccurred, &app, [&](QSerialPort::SerialPortError error) {
                if (error == QSerialPort::ResourceError) {
                    peer.Print("serial port lost: " + port->errorString().toStdString());
                    status = ExitNegative;
                    app.exit(0);
                }
            });
        QObject::connect(&hangUpWatch, &QTimer::timeout, &app, [&] {
            if (SerialPortHungUp(*port)) {
                hangUpWatch.stop();
                port->close();
                peer.Print("serial port lost: the line hung up");
                status = ExitNegative;
                app.exit(0);
            }
        });
        hangUpWatch.start(SerialHangUpCheck);
    }

    // Standard output that did not even take the first line ends the run before it starts.
    if (peer.outputFailure().empty()) {
        app.exec();
    }
    // A client still connected is let go here, while everything its handlers refer to is
    // still alive; closing the server later would otherwise run them on what is gone.
    if (client) {
        client->disconnect();
        client->abort();
        delete client;
        client = nullptr;
    }
    server.close();
    peer.Detach();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    ::close(SignalPipe[0]);
    ::close(SignalPipe[1]);
    peer.Print("stopped");
    if (!peer.outputFailure().empty()) {
        throw OutputError(peer.outputFailure());
    }
    return status;
}

} // namespace

const Subcommand SimSubcommand = {
    "sim",
    {"sim --listen tcp:[HOST:]PORT [--seconds N] [--car-interval S] [--card HEX]",
     "sim --serial DEVICE[,BAUD] [--seconds N] [--car-interval S] [--card HEX]"},
    "runs the virtual lane (controller at address 1, screens, voice board, gate, card reader) "
    "as a peer on a TCP port (loopback by default; port 0 picks a free one) or a serial port, "
    "one output line per event, until SIGINT or SIGTERM or N seconds",
    RunSim,
    true,
    nullptr,
    nullptr,
    {
        {"listen", "tcp:[HOST:]PORT",
         "listens on the address HOST names (127.0.0.1 when HOST is left out); every interface "
         "only for 0.0.0.0 or [::]. A HOST that does not resolve is refused. PORT 0 picks a free "
         "port; the first line says which."},
        {"serial", "DEVICE[,BAUD]",
         "a serial port, 8N1, 9600 baud unless BAUD (1 to 4000000) says."},
        {"seconds", "N",
         "stops after N seconds, 0 to 2147483 (0, the default: until SIGINT or SIGTERM)."},
        {"car-interval", "S", "seconds between cars driving up, 0 to 86400 (0 turns them off)."},
        {"card", "HEX",
         "a card at the reader from the start, 1 to 5 bytes, most significant first."},
    },
};

} // namespace parklane::lanectl
