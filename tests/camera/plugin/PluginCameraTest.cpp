// The plugin camera with the test plugin: events and pictures passed whole, lengths checked
// against the buffers, and every kind of plugin fault ending only the host, with a clear text.
#include "camera/plugin/PluginCamera.h"
#include "LinkTestSupport.h"
#include "camera/plugin/HostProtocol.h"
#include "camera/plugin/HostSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <QElapsedTimer>

#include <csignal>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace parklane::test {
namespace {

using pluginhost::OutputLines;

const QString Host = QStringLiteral(PLUGIN_HOST_PATH);
const QString TestPlugin = QStringLiteral(TEST_PLUGIN_PATH);

QByteArray Pattern(int size, int seed) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(static_cast<std::uint8_t>(i * 7 + seed));
    }
    return bytes;
}

// The replies of a host that a test calls directly, as its session's listener hands them over.
class Replies {
public:
    std::function<void(Bytes)> Taker() {
        return [this](Bytes body) {
            const std::lock_guard guard(lock_);
            bodies_.push_back(std::move(body));
        };
    }
    // Sends a call and waits for its reply. A host that gives none within timeout is ended as the
    // camera ends it; a host that has ended throws HostEnded with its reason.
    Bytes Call(pluginhost::HostSession& session, const Bytes& request,
               std::chrono::milliseconds timeout, const std::string& name) {
        session.Send(request);
        const auto reply = [&]() -> std::optional<Bytes> {
            const std::lock_guard guard(lock_);
            if (bodies_.empty()) {
                return std::nullopt;
            }
            Bytes body = std::move(bodies_.front());
            bodies_.pop_front();
            return body;
        };
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeout.count() && session.running()) {
            if (std::optional<Bytes> body = reply()) {
                return *body;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (std::optional<Bytes> body = reply()) {
            return *body;
        }
        session.Kill("调用 " + name + " 超过 " + pluginhost::SecondsText(timeout) + " 秒没有应答");
        EXPECT_TRUE(WaitFor([&] { return !session.running(); }));
        throw pluginhost::HostEnded(session.reason());
    }

private:
    std::mutex lock_;
    std::deque<Bytes> bodies_;
};

std::unique_ptr<PluginCamera>
MakeCamera(const QString& config, const QString& plugin = TestPlugin,
           std::chrono::milliseconds timeout = DefaultPluginCallTimeout) {
    return std::make_unique<PluginCamera>(PluginSettings{Host, plugin, config, timeout});
}

const QString Ip = QStringLiteral("192.0.2.9");

TEST(PluginCameraTest, PlateEventsArriveWholeWithAllTheirParameters) {
    auto camera = MakeCamera({});
    QSignalSpy plates(camera->camera(), &Camera::Plate);
    ASSERT_EQ(OpenNow(*camera, Ip), QString());
    EXPECT_NE(camera->handle(), 0);
    EXPECT_EQ(RecognitionNow(*camera->camera()), QString());
    // What the trigger itself answered is kept for lanectl.
    const PluginCamera::PictureCallReport& answer = camera->lastPictureCall();
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.number, QStringLiteral("粤B12345"));
    EXPECT_EQ(answer.color, QStringLiteral("蓝"));
    EXPECT_EQ(answer.length, 1000);

    ASSERT_TRUE(WaitFor([&] { return plates.size() == 1; }));
    const auto event = plates.first().first().value<PlateEvent>();
    EXPECT_EQ(event.ip, QStringLiteral("192.0.2.9"));
    EXPECT_EQ(event.number, QStringLiteral("粤B12345"));
    EXPECT_EQ(event.color, QStringLiteral("蓝"));
    EXPECT_EQ(event.picture, Pattern(300000, 3));
    EXPECT_EQ(event.closeUp, Pattern(30000, 11));
    EXPECT_EQ(std::tuple(event.speed, event.capTime, event.reserved1, event.reserved2),
              std::tuple(42, 1234567, -1, 2));
    EXPECT_EQ(event.plateConfidence, 0.875F);
    EXPECT_EQ(std::tuple(event.vehicleColor, event.plateType, event.vehicleDir, event.alarmType),
              std::tuple(3, 4, 5, 6));
}

// A plate's pictures are the bytes the plugin gave, within the length it gave: a length shorter
// than the bytes takes their start, a longer one no more than came, and a length of 0 or less
// means no picture.
TEST(PluginCameraTest, APicturesLengthIsReconciledWithItsBytesWhereTheyEnter) {
    const QByteArray bytes = Pattern(1000, 1);
    const ByteView view(reinterpret_cast<const std::uint8_t*>(bytes.constData()), 1000);
    const struct {
        std::int32_t length;
        qsizetype expected;
    } cases[] = {{400, 400}, {1000, 1000}, {5000, 1000}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // Through a plate message as the host sends it, into the plate event.
        const Bytes message = pluginhost::MessageWriter(pluginhost::Kind::Plate)
                                  .Text("192.0.2.9")
                                  .Text("粤B12345")
                                  .Text("蓝")
                                  .Blob(view)
                                  .I32(c.length)
                                  .Blob(view.first(10))
                                  .I32(c.length)
                                  .I32(0)
                                  .I32(0)
                                  .I32(0)
                                  .I32(0)
                                  .F32(0)
                                  .I32(0)
                                  .I32(0)
                                  .I32(0)
                                  .I32(0)
                                  .Finish();
        pluginhost::MessageBuffer buffer;
        buffer.Append(message.data(), message.size());
        const std::optional<Bytes> body = buffer.Next();
        ASSERT_TRUE(body.has_value());
        pluginhost::MessageReader in(*body);
        in.Text();
        in.Text();
        in.Text();
        const ByteView scene = in.Blob();
        const ByteView picture = pluginhost::PictureBytes(scene, in.I32());
        const ByteView closeUp = in.Blob();
        const ByteView small = pluginhost::PictureBytes(closeUp, in.I32());
        ASSERT_TRUE(in.ok());
        EXPECT_EQ(static_cast<qsizetype>(picture.size()), c.expected);
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), view.begin()));
        EXPECT_EQ(static_cast<qsizetype>(small.size()), std::min<qsizetype>(c.expected, 10));
    }
}

// The same through the host from the plugin's own plate: the length it gives is the picture's.
TEST(PluginCameraTest, APluginsPictureLengthDecidesThePictureItGives) {
    const struct {
        int length;
        QByteArray picture;
    } cases[] = {{1000, Pattern(300000, 3).left(1000)}, {0, {}}, {-1, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        auto camera = MakeCamera(QStringLiteral("picture-length=%1").arg(c.length));
        QSignalSpy plates(camera->camera(), &Camera::Plate);
        ASSERT_EQ(OpenNow(*camera, Ip), QString());
        EXPECT_EQ(RecognitionNow(*camera->camera()), QString());
        ASSERT_TRUE(WaitFor([&] { return plates.size() == 1; }));
        const auto event = plates.first().first().value<PlateEvent>();
        EXPECT_EQ(event.picture, c.picture);
        EXPECT_EQ(event.closeUp, Pattern(30000, 11));
    }
}

TEST(PluginCameraTest, BurstOfPlatesIsBoundedOnItsWayAndItsLastPlateArrives) {
    auto camera = MakeCamera(QStringLiteral("burst=40"));
    QSignalSpy plates(camera->camera(), &Camera::Plate);
    ASSERT_EQ(OpenNow(*camera, Ip), QString());
    const int skippedAtMost = 40 - MaxPlatesInFlight - 1;
    const auto burst = [&] {
        Answer<> answer;
        camera->camera()->RequestRecognition(answer.callback());
        answer.Given();
        // The console's thread is busy: it takes no event until the whole burst is on its way.
        QElapsedTimer busy;
        busy.start();
        while (camera->platesSkippedOnTheWay() < skippedAtMost && busy.elapsed() < 10000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(answer.Failure(), QString());
    };
    burst();
    const auto index = [&](qsizetype i) { return plates.at(i).first().value<PlateEvent>(); };
    ASSERT_TRUE(
        WaitFor([&] { return !plates.isEmpty() && index(plates.size() - 1).reserved1 == 39; }));
    // The first ones in flight, then the last; the ones between are counted, not carried.
    ASSERT_EQ(plates.size(), MaxPlatesInFlight + 1);
    std::int32_t skipped = 0;
    for (qsizetype i = 0; i < plates.size(); ++i) {
        const PlateEvent event = index(i);
        skipped += event.skippedBefore;
        EXPECT_EQ(event.picture, Pattern(300000, 3)) << i;
    }
    EXPECT_EQ(index(0).reserved1, 0);
    EXPECT_EQ(index(1).reserved1, 1);
    EXPECT_EQ(skipped, skippedAtMost);

    // Once the console has taken them, plates flow one by one again.
    plates.clear();
    burst();
    ASSERT_TRUE(
        WaitFor([&] { return !plates.isEmpty() && index(plates.size() - 1).reserved1 == 39; }));
    EXPECT_EQ(plates.size(), MaxPlatesInFlight + 1);
    EXPECT_EQ(index(0).reserved1, 0);
}

TEST(PluginCameraTest, ASnapshotIsThePicturesBytesWithinTheBuffer) {
    auto camera = MakeCamera({});
    ASSERT_EQ(OpenNow(*camera, Ip), QString());
    const auto [failure, jpeg] = SnapshotNow(*camera->camera());
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(jpeg, Pattern(100000, 9));
    EXPECT_EQ(camera->lastPictureCall().status, 1);
    EXPECT_EQ(camera->lastPictureCall().length, 100000);
}

TEST(PluginCameraTest, LengthsBeyondTheBufferAreRefusedWithBothNumbers) {
    const char* const calls[] = {"capture", "trigger"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        auto camera = MakeCamera(QStringLiteral("long-picture@%1").arg(QLatin1String(call)));
        ASSERT_EQ(OpenNow(*camera, Ip), QString());
        const auto [text, jpeg] = std::string(call) == "capture"
                                      ? SnapshotNow(*camera->camera())
                                      : std::pair{RecognitionNow(*camera->camera()), QByteArray()};
        EXPECT_EQ(text,
                  QStringLiteral("摄像机插件的 %1 报告图片长度 %2 字节，超出了缓冲区的 %3 字节")
                      .arg(QLatin1String(call))
                      .arg(PluginCamera::PictureCapacity + 1)
                      .arg(PluginCamera::PictureCapacity));
        EXPECT_TRUE(jpeg.isEmpty());
        // The plugin is still there: only the call failed.
        EXPECT_EQ(camera->status().state, LinkState::Open);
        EXPECT_EQ(GateNow(*camera->camera()), QString());
    }
}

TEST(PluginCameraTest, FailuresCarryThePluginsMessageCutToTheBuffer) {
    auto camera = MakeCamera(QStringLiteral("fail@open_gate,long-message@configure"));
    ASSERT_EQ(OpenNow(*camera, Ip), QString());
    EXPECT_EQ(GateNow(*camera->camera()), QStringLiteral("测试失败"));
    // A message that fills the whole buffer with no terminator: what fits, whole characters only.
    EXPECT_EQ(ConfigureNow(*camera->camera()), QString(1023 / 3, QChar(0x957F)));
    EXPECT_EQ(SendNow(*camera, QByteArray()), QString());
    EXPECT_EQ(CloseNow(*camera), QString());
    EXPECT_EQ(ConfigureNow(*camera->camera()), NotConnectedText);
}

// A camera call that takes its time keeps nothing waiting: requests given meanwhile queue behind
// it, in order, and each answers after its reply.
TEST(PluginCameraTest, RequestsGivenWhileACallIsPendingGoOutInOrderBehindIt) {
    auto camera = std::make_unique<PluginCamera>(
        PluginSettings{Host, QStringLiteral(VIRTUAL_PLUGIN_PATH),
                       QStringLiteral("car-interval=0,recognition-delay=0.5")});
    ASSERT_EQ(OpenNow(*camera, Ip), QString());
    QSignalSpy plates(camera->camera(), &Camera::Plate);
    std::vector<std::string> order;
    const auto note = [&order](const char* name, Answer<>& answer) {
        return Done([&order, name, callback = answer.callback()](const Outcome& outcome) {
            order.push_back(name);
            callback(outcome);
        });
    };
    Answer<> trigger;
    Answer<> gate;
    Answer<> sent;
    QElapsedTimer given;
    given.start();
    camera->camera()->RequestRecognition(note("trigger", trigger));
    camera->camera()->OpenGate(note("gate", gate));
    camera->Send(QByteArray(), note("send", sent));
    // Nothing waited for the recognition.
    EXPECT_LT(given.elapsed(), 400);
    trigger.Given();
    gate.Given();
    sent.Given();
    EXPECT_EQ(camera->callsInFlight(), 3);
    EXPECT_EQ(sent.Failure(), QString());
    EXPECT_TRUE(trigger.Wait().ok());
    EXPECT_TRUE(gate.Wait().ok());
    EXPECT_GE(given.elapsed(), 500);
    EXPECT_EQ(order, (std::vector<std::string>{"trigger", "gate", "send"}));
    EXPECT_TRUE(WaitFor([&] { return plates.size() == 1; }));
}

// A call that times out ends the host: it, and every request queued behind it, fail with the end
// text, and so does every later one until "连接" starts a new host.
TEST(PluginCameraTest, ATimeOutFailsThePendingCallAndEveryOneBehindIt) {
    auto camera = MakeCamera(QStringLiteral("hang@trigger"), TestPlugin, std::chrono::seconds(1));
    ASSERT_EQ(OpenNow(*camera, Ip), QString());
    std::vector<Answer<>> answers(3);
    camera->camera()->RequestRecognition(answers[0].callback());
    camera->camera()->OpenGate(answers[1].callback());
    camera->Send(QByteArray("\x01"), answers[2].callback());
    for (auto& answer : answers) {
        answer.Given();
    }
    const QString expected = PluginEndedText + QStringLiteral("调用 trigger 超过 1 秒没有应答");
    for (auto& answer : answers) {
        EXPECT_EQ(answer.Failure(), expected);
    }
    ASSERT_TRUE(WaitForState(*camera, LinkState::Lost));
    EXPECT_EQ(GateNow(*camera->camera()), expected);
    const qint64 first = camera->hostPid();
    EXPECT_EQ(OpenNow(*camera, Ip), QString());
    EXPECT_NE(camera->hostPid(), first);
    EXPECT_EQ(GateNow(*camera->camera()), QString());
}

// How the plugin misbehaves, and the reason after "摄像机插件已退出: ".
struct Fault {
    const char* fault;
    const char* reason;
};

TEST(PluginCameraTest, AFaultInAnyCallEndsOnlyTheHostAndConnectStartsANewOne) {
    const Fault faults[] = {
        {"segv", "信号 11 (SIGSEGV)"},
        {"abort", "信号 6 (SIGABRT)"},
        {"exit", "退出码 7"},
        {"hang", "调用 %1 超过 2 秒没有应答"},
        {"overflow-message", "插件在 %1 中写到了消息缓冲区（1024 字节）之外"},
    };
    const char* const calls[] = {"disconnect", "trigger", "open_gate",
                                 "configure",  "capture", "serial_send"};
    for (const Fault& f : faults) {
        for (const char* call : calls) {
            SCOPED_TRACE(std::string(f.fault) + " in " + call);
            auto camera =
                MakeCamera(QStringLiteral("%1@%2").arg(QLatin1String(f.fault), QLatin1String(call)),
                           TestPlugin,
                           // Generous: a loaded machine must not turn a start into a time-out;
                           // only the hanging plugin reaches it.
                           std::string(f.fault) == "hang" ? std::chrono::milliseconds(2000)
                                                          : DefaultPluginCallTimeout);
            ASSERT_EQ(OpenNow(*camera, Ip), QString());
            const qint64 first = camera->hostPid();
            ASSERT_NE(first, 0);
            Camera& lens = *camera->camera();
            const std::string name = call;
            const QString failure = name == "disconnect"  ? CloseNow(*camera)
                                    : name == "trigger"   ? RecognitionNow(lens)
                                    : name == "open_gate" ? GateNow(lens)
                                    : name == "configure" ? ConfigureNow(lens)
                                    : name == "capture"   ? SnapshotNow(lens).first
                                                          : SendNow(*camera, QByteArray("\x55"));
            const QString expected =
                PluginEndedText +
                QString::fromUtf8(f.reason).replace(QStringLiteral("%1"), QLatin1String(call));
            if (name == "disconnect") {
                // The connection went with the host: the close is done, the state closed, and it
                // says why; the end delivered afterwards changes nothing.
                EXPECT_EQ(failure, QString());
                QCoreApplication::processEvents();
                EXPECT_EQ(camera->status().state, LinkState::Closed);
                EXPECT_EQ(camera->status().reason, expected);
                EXPECT_EQ(ConfigureNow(lens), NotConnectedText);
            } else {
                EXPECT_EQ(failure, expected);
                ASSERT_TRUE(WaitForState(*camera, LinkState::Lost));
                EXPECT_EQ(camera->status().reason, expected);
                // Every later call says the same until a new connect.
                EXPECT_EQ(ConfigureNow(lens), expected);
            }
            EXPECT_EQ(OpenNow(*camera, Ip), QString());
            EXPECT_NE(camera->handle(), 0);
            EXPECT_NE(camera->hostPid(), first);
            EXPECT_EQ(camera->status().state, LinkState::Open);
        }
    }
}

TEST(PluginCameraTest, AFaultInConnectOrCreateIsAFailedConnect) {
    const Fault faults[] = {
        {"segv@connect", "摄像机插件已退出: 信号 11 (SIGSEGV)"},
        {"segv@create", "摄像机插件已退出: 信号 11 (SIGSEGV)"},
        {"fail@create", "测试失败"},
        {"nonsense", "unknown setting nonsense"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.fault);
        auto camera = MakeCamera(QString::fromLatin1(f.fault));
        EXPECT_EQ(OpenNow(*camera, Ip), QString::fromUtf8(f.reason));
    }
}

TEST(PluginCameraTest, EverythingThePluginSentBeforeItDiedIsDelivered) {
    auto camera = MakeCamera(QStringLiteral("echo-then-segv@serial_send"));
    QSignalSpy received(camera.get(), &ByteLine::Received);
    std::vector<LinkState> states;
    int bytesWhenLost = -1;
    QObject::connect(camera.get(), &ByteLine::StatusChanged, camera.get(), [&] {
        states.push_back(camera->status().state);
        if (camera->status().state == LinkState::Lost) {
            bytesWhenLost = static_cast<int>(Collected(received).size());
        }
    });
    ASSERT_EQ(OpenNow(*camera, Ip), QString());
    const QByteArray frame = QByteArray::fromHex("55D54401000A");
    EXPECT_EQ(SendNow(*camera, frame), PluginEndedText + QStringLiteral("信号 11 (SIGSEGV)"));
    ASSERT_TRUE(WaitForState(*camera, LinkState::Lost));
    EXPECT_EQ(Collected(received), frame);
    // The bytes came before the news of the end.
    EXPECT_EQ(bytesWhenLost, frame.size());
}

TEST(PluginCameraTest, WrongPluginsAreRefusedWithAClearText) {
    const struct {
        QString plugin;
        QString starts;
    } cases[] = {
        {QStringLiteral(OLD_VERSION_PLUGIN_PATH),
         QStringLiteral("摄像机插件 %1 的接口版本为 2（结构 ")
             .arg(QStringLiteral(OLD_VERSION_PLUGIN_PATH))},
        {QStringLiteral(WRONG_SIZE_PLUGIN_PATH),
         QStringLiteral("摄像机插件 %1 的接口版本为 1（结构 ")
             .arg(QStringLiteral(WRONG_SIZE_PLUGIN_PATH))},
        {QStringLiteral(PLUGIN_HOST_PATH), QStringLiteral("无法加载摄像机插件 ")},
        {QStringLiteral("/nonexistent/plugin.so"),
         QStringLiteral("无法加载摄像机插件 /nonexistent/plugin.so: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin.toStdString());
        auto camera = MakeCamera({}, c.plugin);
        const QString text = OpenNow(*camera, Ip);
        EXPECT_TRUE(text.startsWith(c.starts)) << text.toStdString();
        EXPECT_EQ(camera->hostPid(), 0);
    }
    // A library that is no plugin: it has no entry point.
    auto camera = MakeCamera({}, QStringLiteral(NOT_A_PLUGIN_PATH));
    EXPECT_TRUE(
        OpenNow(*camera, Ip)
            .endsWith(QStringLiteral(" 不是摄像机插件：没有导出 parklane_camera_plugin_entry")));
}

TEST(PluginCameraTest, WhatThePluginPrintsReachesTheErrorOutputNotTheChannel) {
    auto camera = MakeCamera(QStringLiteral("chatter"));
    QStringList lines;
    QObject::connect(camera.get(), &PluginCamera::HostOutput, camera.get(),
                     [&](const QString& line) { lines << line; });
    ASSERT_EQ(OpenNow(*camera, Ip), QString());
    EXPECT_EQ(ConfigureNow(*camera->camera()), QString());
    ASSERT_TRUE(WaitFor([&] { return lines.size() >= 3; }));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("test plugin: create"),
                                  QStringLiteral("test plugin: connect"),
                                  QStringLiteral("test plugin: configure")}));
}

// A plugin that writes its error output without end while the console's thread is busy: what
// waits for that thread stays bounded, and the console is told how much it did not see.
TEST(PluginCameraTest, ErrorOutputWaitingForABusyConsoleIsBounded) {
    auto camera = MakeCamera(QStringLiteral("babble"));
    QStringList lines;
    QObject::connect(camera.get(), &PluginCamera::HostOutput, camera.get(),
                     [&](const QString& line) { lines << line; });
    ASSERT_EQ(OpenNow(*camera, Ip), QString());
    // What came while the console waited for the connection it took as it came.
    lines.clear();
    // Busy: no event is handled while the plugin writes more pieces than may wait.
    for (int i = 0; i < 3000 && camera->droppedHostOutput() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(camera->droppedHostOutput(), 0U);
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(lines.isEmpty());
    // What waited is at most the bound and one note of what was left out. Pieces the host writes
    // while they are being taken may come in the same turn, after a note of their own.
    QList<qsizetype> notes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(QStringLiteral("插件的错误输出太快，略去"))) {
            notes << i;
        }
    }
    const qsizetype waited = notes.size() >= 2 ? notes[1] : lines.size();
    EXPECT_LE(waited, MaxOutputInFlight + 1);
    // Once the console takes them again, the count of what it missed comes with the next piece.
    lines.clear();
    ASSERT_TRUE(WaitFor(
        [&] { return !lines.filter(QStringLiteral("插件的错误输出太快，略去")).isEmpty(); }));
    EXPECT_EQ(CloseNow(*camera), QString());
}

TEST(PluginCameraTest, ACallBackAfterDestroyIsIgnoredAndNamed) {
    std::mutex lock;
    std::vector<std::string> output;
    std::vector<Bytes> events;
    {
        Replies replies;
        pluginhost::HostSession::Listener listener;
        listener.reply = replies.Taker();
        listener.output = [&](std::string line) {
            const std::lock_guard guard(lock);
            output.push_back(std::move(line));
        };
        listener.event = [&](Bytes body) {
            const std::lock_guard guard(lock);
            events.push_back(std::move(body));
        };
        pluginhost::HostSession session(Host.toStdString(), listener);
        using pluginhost::Kind;
        using pluginhost::MessageWriter;
        const Bytes opened = replies.Call(
            session, MessageWriter(Kind::Open).Text(TEST_PLUGIN_PATH).Text("late").Finish(),
            std::chrono::seconds(5), "open");
        ASSERT_GE(opened.size(), 2U);
        EXPECT_EQ(opened[1], 1); // success
        // The session's end asks the host to destroy the camera and quit.
    }
    const std::lock_guard guard(lock);
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(output.size(), 1U);
    EXPECT_EQ(output[0], "parklane-camera-host: the plugin passed on serial bytes after destroy "
                         "had returned; they were ignored");
}

TEST(PluginCameraTest, TheHostRefusesToRunWithoutItsChannel) {
    const struct {
        QStringList args;
    } cases[] = {{{}},
                 {{QStringLiteral("--channel"), QStringLiteral("1")}},
                 {{QStringLiteral("--channel"), QStringLiteral("77")}}};
    for (const auto& c : cases) {
        QProcess host;
        host.start(Host, c.args);
        ASSERT_TRUE(host.waitForFinished(5000));
        EXPECT_EQ(host.exitCode(), 2);
        EXPECT_FALSE(host.readAllStandardError().isEmpty());
    }
}

TEST(OutputLinesTest, LinesEndAtALineFeedOrAfter4KiBAndNeverSplitACharacter) {
    const std::string full(OutputLines::MaxLine, 'x');
    std::string chars; // 1365 three-byte characters: 4095 bytes, one short of a full line
    for (std::size_t i = 0; i < OutputLines::MaxLine / 3; ++i) {
        chars += "长";
    }
    const struct {
        const char* name;
        std::string output;
        std::vector<std::string> lines; // the last one is what Finish passes on
    } cases[] = {
        {"lines and an empty one", "a\n\nb\nrest", {"a", "", "b", "rest"}},
        {"a full line ended by a feed stays whole", full + "\nnext\n", {full, "next"}},
        {"one byte more is cut", full + "y", {full, "y"}},
        {"one byte more, then its feed", full + "y\n", {full, "y"}},
        {"three full lines without end", full + full + full, {full, full, full}},
        {"a character that does not fit waits", chars + "长\n", {chars, "长"}},
        {"an ASCII byte after them still fits", chars + "ab", {chars + "a", "b"}},
        {"bytes that are no UTF-8 are cut at 4 KiB",
         std::string(5000, '\xB3'),
         {std::string(OutputLines::MaxLine, '\xB3'), std::string(5000 - 4096, '\xB3')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same lines whether the output comes at once or byte by byte.
        for (const std::size_t piece : {c.output.size(), std::size_t{1}}) {
            std::vector<std::string> lines;
            OutputLines cutter([&](std::string line) { lines.push_back(std::move(line)); });
            for (std::size_t at = 0; at < c.output.size(); at += piece) {
                cutter.Append(c.output.data() + at, std::min(piece, c.output.size() - at));
            }
            cutter.Finish();
            EXPECT_EQ(lines, c.lines) << "in pieces of " << piece;
        }
    }
}

// The pids a test plugin's helpers wrote: children it forked that hold the host's channel and
// error output and sleep. The console never waits for them; the test ends them.
class Helpers {
public:
    QString config() const { return QStringLiteral("helper=") + path_; }

    std::vector<pid_t> pids() const {
        std::vector<pid_t> found;
        QFile file(path_);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    found.push_back(static_cast<pid_t>(line.toInt()));
                }
            }
        }
        return found;
    }

    // Kills every helper, and checks that each was still asleep then: it ended by this kill, not
    // by its own minute running out. This test process is their subreaper, so it reaps them.
    void EndAll(std::size_t expected) {
        const std::vector<pid_t> all = pids();
        EXPECT_EQ(all.size(), expected);
        for (const pid_t pid : all) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << ExitReason(status);
        }
        ended_ = true;
    }

    ~Helpers() {
        if (!ended_) {
            for (const pid_t pid : pids()) {
                ::kill(pid, SIGKILL);
            }
        }
    }

private:
    static std::string ExitReason(int status) { return pluginhost::ExitReason(status); }

    QTemporaryDir dir_;
    QString path_ = dir_.filePath(QStringLiteral("helpers"));
    bool ended_ = false;
};

// A helper that holds the channel: the session still ends with the host process, whichever way
// it ends, with the host's own reason, and its end is not held up by the helper.
TEST(HostSessionTest, TheHostsEndEndsTheSessionThoughAForkedHelperHoldsTheChannel) {
    using pluginhost::HostEnded;
    using pluginhost::Kind;
    using pluginhost::MessageWriter;
    const struct {
        const char* fault; // in configure; none: the session is closed as the console closes it
        std::chrono::milliseconds timeout;
        const char* reason;
    } cases[] = {
        {"", std::chrono::seconds(5), ""},
        {"segv", std::chrono::seconds(5), "信号 11 (SIGSEGV)"},
        {"exit", std::chrono::seconds(5), "退出码 7"},
        {"hang", std::chrono::seconds(1), "调用 configure 超过 1 秒没有应答"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Helpers helpers;
        std::mutex lock;
        std::vector<std::string> ended;
        {
            Replies replies;
            pluginhost::HostSession::Listener listener;
            listener.reply = replies.Taker();
            listener.ended = [&](std::string reason) {
                const std::lock_guard guard(lock);
                ended.push_back(std::move(reason));
            };
            pluginhost::HostSession session(Host.toStdString(), listener);
            std::string config = helpers.config().toStdString();
            if (*c.fault != '\0') {
                config += std::string(",") + c.fault + "@configure";
            }
            const Bytes opened = replies.Call(
                session, MessageWriter(Kind::Open).Text(TEST_PLUGIN_PATH).Text(config).Finish(),
                std::chrono::seconds(5), "open");
            ASSERT_GE(opened.size(), 2U);
            ASSERT_EQ(opened[1], 1);
            ASSERT_EQ(helpers.pids().size(), 1U);
            if (*c.fault != '\0') {
                std::string failure;
                try {
                    replies.Call(session,
                                 MessageWriter(Kind::Configure).I32(1).I32(1).I32(1).Finish(),
                                 c.timeout, "configure");
                } catch (const HostEnded& e) {
                    failure = e.what();
                }
                EXPECT_EQ(failure, c.reason);
                EXPECT_FALSE(session.running());
                // The listener hears of the end just after the session knows it.
                EXPECT_TRUE(WaitFor([&] {
                    const std::lock_guard guard(lock);
                    return !ended.empty();
                }));
                const std::lock_guard guard(lock);
                EXPECT_EQ(ended, std::vector<std::string>{c.reason});
            }
        }
        helpers.EndAll(1);
    }
}

// The window's road after a call's time-out: the link turns to lost, "连接" starts a new host at
// once, and closing the console does not wait for the helpers either.
TEST(PluginCameraTest, AHelperHoldingTheChannelDelaysNeitherLossNorReconnectNorClose) {
    Helpers helpers;
    // Generous: on a loaded machine a start must not turn into a time-out.
    auto camera = MakeCamera(helpers.config() + QStringLiteral(",hang@configure"), TestPlugin,
                             std::chrono::seconds(2));
    ASSERT_EQ(OpenNow(*camera, Ip), QString());
    const QString expected = PluginEndedText + QStringLiteral("调用 configure 超过 2 秒没有应答");
    EXPECT_EQ(ConfigureNow(*camera->camera()), expected);
    ASSERT_TRUE(WaitForState(*camera, LinkState::Lost));
    EXPECT_EQ(camera->status().reason, expected);
    const qint64 first = camera->hostPid();
    EXPECT_EQ(OpenNow(*camera, Ip), QString());
    EXPECT_NE(camera->hostPid(), first);
    EXPECT_EQ(GateNow(*camera->camera()), QString());
    camera.reset();
    helpers.EndAll(2);
}

// A program that a plugin starts inherits the host's error output but not its channel.
TEST(HostSessionTest, ProgramsThePluginStartsDoNotInheritTheChannel) {
    using pluginhost::Kind;
    using pluginhost::MessageWriter;
    std::mutex lock;
    std::vector<std::string> output;
    {
        Replies replies;
        pluginhost::HostSession::Listener listener;
        listener.reply = replies.Taker();
        listener.output = [&](std::string line) {
            const std::lock_guard guard(lock);
            output.push_back(std::move(line));
        };
        pluginhost::HostSession session(Host.toStdString(), listener);
        const Bytes opened = replies.Call(
            session,
            MessageWriter(Kind::Open).Text(TEST_PLUGIN_PATH).Text("list-descriptors").Finish(),
            std::chrono::seconds(5), "open");
        ASSERT_GE(opened.size(), 2U);
        ASSERT_EQ(opened[1], 1);
    }
    // Everything the host's children wrote before it ended has come by now.
    const std::lock_guard guard(lock);
    std::string all;
    for (const std::string& line : output) {
        all += line + "\n";
    }
    EXPECT_NE(all.find(" 0 -> /dev/null"), std::string::npos) << all;
    EXPECT_NE(all.find(" 2 -> pipe:"), std::string::npos) << all;
    EXPECT_EQ(all.find("socket:"), std::string::npos) << all;
}

// A plugin that writes without end and never ends a line: its output comes in lines of at most
// 4 KiB as it is written, not as one line that grows until the host ends.
TEST(HostSessionTest, ErrorOutputWithoutLineFeedsIsPassedOnInPiecesAsItComes) {
    using pluginhost::Kind;
    using pluginhost::MessageWriter;
    std::mutex lock;
    std::vector<std::string> first;
    std::size_t count = 0;
    {
        Replies replies;
        pluginhost::HostSession::Listener listener;
        listener.reply = replies.Taker();
        listener.output = [&](std::string line) {
            const std::lock_guard guard(lock);
            if (++count <= 16) {
                first.push_back(std::move(line));
            }
        };
        pluginhost::HostSession session(Host.toStdString(), listener);
        const Bytes opened = replies.Call(
            session, MessageWriter(Kind::Open).Text(TEST_PLUGIN_PATH).Text("babble").Finish(),
            std::chrono::seconds(5), "open");
        ASSERT_GE(opened.size(), 2U);
        ASSERT_EQ(opened[1], 1);
        // The plugin is still writing: these lines came while the host runs.
        ASSERT_TRUE(WaitFor([&] {
            const std::lock_guard guard(lock);
            return count >= 16;
        }));
        EXPECT_TRUE(session.running());
    }
    std::string chars; // 4096 bytes hold 1365 whole three-byte characters
    for (int i = 0; i < 1365; ++i) {
        chars += "长";
    }
    const std::lock_guard guard(lock);
    ASSERT_EQ(first.size(), 16U);
    for (const std::string& line : first) {
        EXPECT_EQ(line, chars);
    }
}

} // namespace
} // namespace parklane::test

int main(int argc, char** argv) {
    // The helpers that test plugins fork outlive their hosts: they become this process's
    // children, so that the tests can end and reap them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // A host built with the address sanitizer would turn the test plugin's crash into an abort:
    // the hosts started here let it fall as it would in the product.
    if (qEnvironmentVariableIsSet("ASAN_OPTIONS")) {
        qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":handle_segv=0");
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
