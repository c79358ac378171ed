// Remote monitoring's cost, against a real mosquitto started on a loopback port: plates per
// second through the durable outbox to the broker and back as acknowledgements, and the window
// thread's time per plate with MQTT on (its whole part: stamping the plate, sharing its pictures
// and queueing it; without MQTT that part is not there at all).
#include "camera/CameraTypes.h"
#include "fleet/MqttPublisher.h"
#include "fleet/MqttSender.h"

#include "MqttBroker.h"
#include "TempFolder.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace parklane;

QByteArray Picture(int bytes, char seed) {
    QByteArray picture(bytes, seed);
    picture[0] = '\xFF';
    picture[1] = '\xD8';
    return picture;
}

PlateEvent Event() {
    PlateEvent event;
    event.ip = QStringLiteral("127.0.0.1");
    event.number = QStringLiteral("京A12345");
    event.color = QStringLiteral("蓝");
    event.plateConfidence = 0.93F;
    event.picture = Picture(300 * 1024, 's');
    event.closeUp = Picture(20 * 1024, 'c');
    return event;
}

// A broker for the whole run, and the settings of a sender that talks to it.
struct Setup {
    test::TempFolder folder;
    std::unique_ptr<test::MosquittoBroker> broker;
    fleet::SenderSettings settings;

    Setup() {
        broker = std::make_unique<test::MosquittoBroker>(folder.path(), test::FreeLoopbackPort());
        if (!broker->Start()) {
            std::abort();
        }
        settings.address = fleet::ParseMqttAddress(broker->url());
        settings.site = "bench";
        settings.outboxPath = folder.File("outbox.sqlite");
    }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

// Plates (hashing both pictures, keeping each in the outbox, publishing it and removing it on
// its acknowledgement) per second, in batches of range(0).
void BM_PlatesThroughOutboxToBroker(benchmark::State& state) {
    fleet::MqttSender sender(Shared().settings, {});
    const PlateEvent event = Event();
    const int batch = static_cast<int>(state.range(0));
    std::int64_t expected = 0;
    // The presence of the console first, so that the batches time plates alone.
    test::WaitUntil([&] { return sender.acknowledged() >= 1; });
    expected = sender.acknowledged();
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            fleet::PlateReport report;
            report.id = fleet::NewMessageId();
            report.site = "bench";
            report.lane = "lane";
            report.plate = "京A12345";
            report.scene = journal::JournalPicture(
                std::vector<unsigned char>(event.picture.begin(), event.picture.end()));
            sender.Submit(std::move(report));
        }
        expected += batch;
        if (!test::WaitUntil([&] { return sender.acknowledged() >= expected; },
                             std::chrono::seconds(60))) {
            state.SkipWithError("the broker did not acknowledge every plate");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PlatesThroughOutboxToBroker)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window thread's time per plate with MQTT on: MqttPublisher's part of a plate event with a
// 300 KB scene and a 20 KB close-up, while the sender works on its own thread.
void BM_WindowThreadPerPlate(benchmark::State& state) {
    MqttPublisher publisher(Shared().settings);
    const PlateEvent event = Event();
    std::int64_t published = 0;
    for (auto _ : state) {
        publisher.PublishPlate(QStringLiteral("lane"), event);
        ++published;
    }
    // Lets the sender catch up (untimed), so that the next run does not start behind a backlog.
    test::WaitUntil([&] { return publisher.sender().acknowledged() >= published; },
                    std::chrono::seconds(120));
}
BENCHMARK(BM_WindowThreadPerPlate)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int status = Shared().broker->Stop();
    return status == 0 ? 0 : 1;
}
