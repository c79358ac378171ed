// A lane console without its window, for the remote monitoring tests: the virtual camera's lane
// session, an operator who opens the gate for every car so that the next one comes, and the MQTT
// publisher, wired as the console wires them. Each plate the camera raises is written to the
// standard output as "plate" at once, so that a test that kills the process knows how many were
// made. SIGTERM ends it as the console ends.
//   plate-console URL SITE LANE OUTBOX CAR_INTERVAL PICTURE_DIR
#include "commands/LaneCommands.h"
#include "console/StopSignals.h"
#include "fleet/MqttPublisher.h"
#include "session/LaneSession.h"

#include <QGuiApplication>

#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 7) {
        return 2;
    }
    QGuiApplication app(argc, argv);
    parklane::LinkOptions linkOptions;
    linkOptions.carIntervalSeconds = std::stod(argv[5]);
    parklane::LaneSession session(
        {.link = {}, .linkOptions = linkOptions, .pictureDir = QString::fromLocal8Bit(argv[6])});
    parklane::fleet::SenderSettings settings;
    settings.address = parklane::fleet::ParseMqttAddress(argv[1]);
    settings.site = argv[2];
    settings.outboxPath = argv[4];
    auto publisher = std::make_unique<parklane::MqttPublisher>(settings);
    // Said before the publisher takes it, as the journal would be.
    QObject::connect(&session, &parklane::LaneSession::Plate, &app, [] {
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, "plate\n", 6);
    });
    publisher->AddLane(session, QString::fromLocal8Bit(argv[3]));
    QObject::connect(&session, &parklane::LaneSession::PlateShown, &app, [&session] {
        session.Run(parklane::GateOpenCommand(
            {.system = parklane::SystemType::Standard, .controllerAddress = "1"}));
    });
    parklane::StopSignals stop;
    QObject::connect(&stop, &parklane::StopSignals::StopRequested, &app,
                     [] { QCoreApplication::exit(0); });
    session.Connect(QStringLiteral("127.0.0.1"));
    const int status = app.exec();
    publisher.reset();
    return status;
}
