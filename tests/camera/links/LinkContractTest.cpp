// What the console relies on from any lane link, checked on each backend: the virtual camera, a TCP
// line to "lanectl sim" on loopback, a serial line to "lanectl sim" through a socat
// pseudo-terminal pair, and, each in the plugin host, the virtual camera as a plugin and the
// example adapter.
#include "LinkTestSupport.h"
#include "PtyPair.h"
#include "TestFailure.h"
#include "camera/links/CameraLinks.h"
#include "camera/links/DeviceLink.h"
#include "camera/plugin/PluginCamera.h"
#include "camera/virtual/VirtualCamera.h"
#include "lane/VirtualLane.h"
#include "protocol/LaneFrames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace parklane::test {
namespace {

const QString Lanectl = QStringLiteral(LANECTL_PATH);

// "lanectl sim" as a separate process: its output is collected, its end checked.
class Sim {
public:
    explicit Sim(const QStringList& args) {
        process_.start(Lanectl, QStringList{"sim", "--car-interval", "0"} + args);
    }
    // A sim still running at the end is stopped as a user stops it, and must end cleanly.
    ~Sim() {
        if (process_.state() != QProcess::NotRunning) {
            QString errors;
            const int status = Stop(errors, true);
            EXPECT_EQ(status, 0) << errors.toStdString();
            EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        }
    }
    bool Listening() {
        return WaitFor([&] { return Output().contains("listening on"); });
    }
    QString Output() {
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        return out_;
    }
    // Ends the sim with SIGTERM, or waits for it to end by itself; returns its exit code (-1 when
    // it crashed or had to be killed), and its error output in errors.
    int Stop(QString& errors, bool terminate) {
        if (terminate && process_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        }
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(3000);
            errors = QStringLiteral("did not stop");
            return -1;
        }
        Output();
        errors = QString::fromUtf8(process_.readAllStandardError());
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    QProcess process_;
    QString out_;
};

// One link backend and the peer behind it.
class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // Empty when ready; otherwise why not.
    virtual std::string Start() = 0;
    virtual std::unique_ptr<ByteLine> MakeLink() = 0;
    virtual QString Ip() const { return QStringLiteral("127.0.0.1"); }
    virtual bool hasPeer() const { return true; }
    // The link has a camera behind its line.
    virtual bool hasCamera() const { return false; }
    // Takes the peer away (checking how the sim ended) and brings it back.
    virtual void LosePeer() = 0;
    virtual std::string RestorePeer() = 0;
    // Takes away what the camera's connection runs on: the peer, or the plugin's host. False when
    // the backend has nothing to lose.
    virtual bool LoseLink(ByteLine&) {
        LosePeer();
        return hasPeer();
    }
    // After LoseLink, makes the next open fail: true when Open then fails, false when it is done
    // and fails in the background (a TCP connection is made there).
    virtual bool BreakConnect() { return true; }
};

class VirtualBackend : public Backend {
public:
    const char* name() const override { return "virtual"; }
    std::string Start() override { return {}; }
    std::unique_ptr<ByteLine> MakeLink() override {
        auto camera = std::make_unique<VirtualCamera>();
        camera->setCarInterval(std::chrono::milliseconds(0));
        return camera;
    }
    QString Ip() const override { return QStringLiteral("192.0.2.1"); }
    bool hasPeer() const override { return false; }
    bool hasCamera() const override { return true; }
    void LosePeer() override {}
    std::string RestorePeer() override { return {}; }
};

// A plugin through the host, from a copy of its library that the test can take away.
class PluginBackend : public VirtualBackend {
public:
    PluginBackend(const char* name, const QString& library, const QString& config)
        : name_(name), library_(library), config_(config) {}
    const char* name() const override { return name_; }
    std::string Start() override {
        copy_ = folder_.filePath(QFileInfo(library_).fileName());
        return folder_.isValid() && QFile::copy(library_, copy_) ? std::string()
                                                                 : "cannot copy the plugin";
    }
    std::unique_ptr<ByteLine> MakeLink() override {
        return std::make_unique<PluginCamera>(
            PluginSettings{QStringLiteral(PLUGIN_HOST_PATH), copy_, config_});
    }
    // The host dies as a crashing plugin takes it down.
    bool LoseLink(ByteLine& link) override {
        const qint64 pid = static_cast<PluginCamera&>(link).hostPid();
        EXPECT_NE(pid, 0);
        return pid != 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
    }
    // The next host cannot load the plugin.
    bool BreakConnect() override {
        EXPECT_TRUE(QFile::remove(copy_));
        return true;
    }

private:
    const char* name_;
    QString library_;
    QString config_;
    QTemporaryDir folder_;
    QString copy_;
};

class TcpBackend : public Backend {
public:
    const char* name() const override { return "tcp"; }
    // The first sim takes a free port and names it; the lane comes back on the same port.
    std::string Start() override { return RestorePeer(); }
    std::unique_ptr<ByteLine> MakeLink() override { return MakeTcpLink(port_); }
    bool BreakConnect() override { return false; }
    void LosePeer() override {
        QString errors;
        EXPECT_EQ(sim_->Stop(errors, true), 0) << errors.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        sim_.reset();
    }
    std::string RestorePeer() override {
        sim_ = std::make_unique<Sim>(
            QStringList{"--listen", QStringLiteral("tcp:127.0.0.1:%1").arg(port_)});
        if (!sim_->Listening()) {
            return "lanectl sim did not listen";
        }
        port_ = static_cast<quint16>(
            QRegularExpression(QStringLiteral("listening on tcp:127\\.0\\.0\\.1:(\\d+)"))
                .match(sim_->Output())
                .captured(1)
                .toUInt());
        return port_ != 0 ? std::string() : "lanectl sim named no port";
    }

private:
    quint16 port_ = 0;
    std::unique_ptr<Sim> sim_;
};

class SerialBackend : public Backend {
public:
    const char* name() const override { return "serial"; }
    std::string Start() override {
        if (!pty_.ready()) {
            return "socat is needed for the serial backend";
        }
        return StartSim();
    }
    std::unique_ptr<ByteLine> MakeLink() override { return MakeSerialLink(pty_.a(), 115200); }
    QString Ip() const override { return QStringLiteral("192.0.2.7"); }
    // The adapter is pulled out: both ends of the pair vanish, and the sim ends by itself with
    // its "line lost" status.
    void LosePeer() override {
        pty_.Close();
        QString errors;
        EXPECT_EQ(sim_->Stop(errors, false), 1) << errors.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        EXPECT_TRUE(sim_->Output().contains("serial port lost")) << sim_->Output().toStdString();
        sim_.reset();
    }
    std::string RestorePeer() override {
        pty_.Start();
        if (!pty_.ready()) {
            return "socat did not make the pair again";
        }
        return StartSim();
    }

private:
    std::string StartSim() {
        sim_ = std::make_unique<Sim>(QStringList{"--serial", pty_.b() + ",115200"});
        return sim_->Listening() ? std::string() : "lanectl sim did not open its end";
    }
    PtyPair pty_{FailTest};
    std::unique_ptr<Sim> sim_;
};

using BackendMaker = std::unique_ptr<Backend> (*)();

std::string BackendName(std::size_t index) {
    const char* const names[] = {"Virtual", "Tcp", "Serial", "Plugin", "Example"};
    return names[index];
}

class LinkContract : public ::testing::TestWithParam<BackendMaker> {
protected:
    void SetUp() override {
        backend = GetParam()();
        const std::string why = backend->Start();
        ASSERT_TRUE(why.empty()) << why;
        link = backend->MakeLink();
    }

    void OpenAndWait() {
        EXPECT_EQ(OpenNow(*link, backend->Ip()), QString());
        EXPECT_TRUE(WaitFor([&] { return link->status().state == LinkState::Open; }))
            << link->status().reason.toStdString();
    }
    // A card read, and the controller's answer when no card is at the reader.
    static Bytes CardRead() { return BuildCardReadControllerFrame(1, 100); }
    static QByteArray NoCardReply() {
        const Bytes reply = BuildWordReplyFrame(1, NoCardWord);
        return QByteArray(reinterpret_cast<const char*>(reply.data()),
                          static_cast<qsizetype>(reply.size()));
    }

    std::unique_ptr<Backend> backend;
    std::unique_ptr<ByteLine> link;
};

TEST_P(LinkContract, OnlyALinkWithACameraHasOne) {
    ASSERT_EQ(link->camera() != nullptr, backend->hasCamera());
}

TEST_P(LinkContract, RequestsWithoutAConnectionAreRefusedWithOneTextAndClosingNoneIsHarmless) {
    const auto expectRefused = [&] {
        EXPECT_EQ(SendNow(*link, CardRead()), NotConnectedText);
        if (Camera* camera = link->camera()) {
            EXPECT_EQ(ConfigureNow(*camera), NotConnectedText);
            EXPECT_EQ(GateNow(*camera), NotConnectedText);
        }
    };
    expectRefused();
    EXPECT_EQ(CloseNow(*link), QString());
    EXPECT_EQ(link->status().state, LinkState::Closed);
    OpenAndWait();
    if (Camera* camera = link->camera()) {
        EXPECT_EQ(ConfigureNow(*camera), QString());
    }
    EXPECT_EQ(CloseNow(*link), QString());
    expectRefused();
}

TEST_P(LinkContract, ASecondOpenReplacesTheFirstAndClosingTwiceIsHarmless) {
    OpenAndWait();
    OpenAndWait();

    // The replacing connection is the one that answers (a TCP sim serves one client at a time,
    // a serial port opens once: neither would answer if the first were still open).
    QSignalSpy received(link.get(), &ByteLine::Received);
    EXPECT_EQ(SendNow(*link, CardRead()), QString());
    ASSERT_TRUE(WaitFor([&] { return Collected(received).size() >= NoCardReply().size(); }));
    EXPECT_EQ(Collected(received), NoCardReply());
    EXPECT_EQ(received.first().at(0).toString(), backend->Ip());

    EXPECT_EQ(CloseNow(*link), QString());
    EXPECT_EQ(link->status().state, LinkState::Closed);
    EXPECT_EQ(CloseNow(*link), QString());
    EXPECT_EQ(link->status().state, LinkState::Closed);
    EXPECT_EQ(SendNow(*link, CardRead()), NotConnectedText);
    // The link is as good as new.
    OpenAndWait();
    EXPECT_EQ(SendNow(*link, CardRead()), QString());
}

TEST_P(LinkContract, AnEmptySendIsNoErrorAndPutsNothingOnTheLine) {
    OpenAndWait();
    // Zero bytes put nothing on the line: the next frame is taken whole.
    QSignalSpy received(link.get(), &ByteLine::Received);
    EXPECT_EQ(SendNow(*link, QByteArray()), QString());
    EXPECT_EQ(SendNow(*link, CardRead()), QString());
    ASSERT_TRUE(WaitFor([&] { return Collected(received).size() >= NoCardReply().size(); }));
    EXPECT_EQ(Collected(received), NoCardReply());
}

// Requests given one after another, without waiting, are carried out and answered in order, each
// once and after its call has returned (the plugin's calls queue behind the one on its way).
TEST_P(LinkContract, RequestsGivenAtOnceAreAnsweredInTheirOrder) {
    OpenAndWait();
    QSignalSpy received(link.get(), &ByteLine::Received);
    std::vector<int> order;
    std::vector<Answer<>> answers(4);
    for (int i = 0; i < 4; ++i) {
        auto callback = answers[static_cast<std::size_t>(i)].callback();
        const Done done = [&order, i, callback](const Outcome& outcome) {
            order.push_back(i);
            callback(outcome);
        };
        if (i == 2 && link->camera() != nullptr) {
            link->camera()->Configure(1, 1, done);
        } else {
            link->Send(QByteArray(reinterpret_cast<const char*>(CardRead().data()),
                                  static_cast<qsizetype>(CardRead().size())),
                       done);
        }
        answers[static_cast<std::size_t>(i)].Given();
    }
    EXPECT_TRUE(order.empty());
    for (auto& answer : answers) {
        EXPECT_TRUE(answer.Wait().ok()) << answer.Wait().failure().toStdString();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    const int sends = link->camera() != nullptr ? 3 : 4;
    ASSERT_TRUE(
        WaitFor([&] { return Collected(received).size() >= sends * NoCardReply().size(); }));
    EXPECT_EQ(Collected(received), NoCardReply().repeated(sends));
}

TEST_P(LinkContract, EveryReceivedByteIsDeliveredOnceAndInOrder) {
    OpenAndWait();
    QSignalSpy received(link.get(), &ByteLine::Received);
    constexpr int Reads = 12;
    for (int i = 0; i < Reads; ++i) {
        EXPECT_EQ(SendNow(*link, CardRead()), QString());
        // One read at a time, as the console's poll does; the replies may come in any pieces.
        ASSERT_TRUE(WaitFor([&] { return Collected(received).size() >= (i + 1) * 14; }));
    }
    ASSERT_TRUE(
        WaitFor([&] { return Collected(received).size() >= Reads * NoCardReply().size(); }));
    QTest::qWait(200); // nothing more may follow
    EXPECT_EQ(Collected(received), NoCardReply().repeated(Reads));
}

TEST_P(LinkContract, APeerThatGoesAwayIsNoticedAtOnceAndTheLinkComesBackByItself) {
    if (!backend->hasPeer()) {
        GTEST_SKIP() << "the virtual camera has no peer to lose";
    }
    OpenAndWait();
    std::vector<LinkState> states;
    QObject::connect(link.get(), &ByteLine::StatusChanged, link.get(),
                     [&] { states.push_back(link->status().state); });
    QElapsedTimer sinceLoss;
    backend->LosePeer();
    sinceLoss.start();
    ASSERT_TRUE(WaitFor([&] { return link->status().state != LinkState::Open; }));
    // Noticed well within half a second, not at the next command. (Generous here: the machine
    // is shared; the bound itself is measured by the links benchmark.)
    EXPECT_LT(sinceLoss.elapsed(), 2000);
    RecordProperty("loss_noticed_ms", static_cast<int>(sinceLoss.elapsed()));
    ASSERT_GE(states.size(), 2U);
    EXPECT_EQ(states[0], LinkState::Lost);
    EXPECT_EQ(states[1], LinkState::Reconnecting);
    const LinkStatus down = link->status();
    EXPECT_FALSE(down.reason.isEmpty());
    EXPECT_EQ(down.attempt, 1);

    // Bytes written while it is down are refused, never queued.
    const QString refused = SendNow(*link, CardRead());
    EXPECT_TRUE(refused.contains(QStringLiteral("断开"))) << refused.toStdString();

    const std::string why = backend->RestorePeer();
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(WaitFor([&] { return link->status().state == LinkState::Open; }, 20000))
        << link->status().reason.toStdString();
    // The same connection works again, and nothing that was refused went out meanwhile.
    QSignalSpy received(link.get(), &ByteLine::Received);
    EXPECT_EQ(SendNow(*link, CardRead()), QString());
    ASSERT_TRUE(WaitFor([&] { return Collected(received).size() >= NoCardReply().size(); }));
    QTest::qWait(200);
    EXPECT_EQ(Collected(received), NoCardReply());
}

// "连接" that fails (the adapter pulled out, the plugin gone) leaves the connection the console
// holds as it was: "断开" and closing the window still work on it.
TEST_P(LinkContract, AFailedOpenLeavesThePreviousConnectionClosable) {
    OpenAndWait();
    if (!backend->LoseLink(*link)) {
        GTEST_SKIP() << "the virtual camera has nothing to lose, and connects to any IP";
    }
    ASSERT_TRUE(WaitFor([&] { return link->status().state != LinkState::Open; }));
    const bool failsAtOnce = backend->BreakConnect();
    const QString failure = OpenNow(*link, backend->Ip());
    if (failsAtOnce) {
        EXPECT_FALSE(failure.isEmpty());
        // The connection before is as it was: not closed by the open that failed, and a line
        // that comes back carries it again.
        EXPECT_NE(link->status().state, LinkState::Closed);
        if (backend->hasPeer()) {
            const std::string why = backend->RestorePeer();
            ASSERT_TRUE(why.empty()) << why;
            ASSERT_TRUE(WaitForState(*link, LinkState::Open, 20000));
            QSignalSpy received(link.get(), &ByteLine::Received);
            EXPECT_EQ(SendNow(*link, CardRead()), QString());
            ASSERT_TRUE(
                WaitFor([&] { return Collected(received).size() >= NoCardReply().size(); }));
        }
    } else {
        ASSERT_EQ(failure, QString());
        ASSERT_TRUE(WaitForState(*link, LinkState::Reconnecting));
    }
    EXPECT_EQ(CloseNow(*link), QString());
    EXPECT_EQ(link->status().state, LinkState::Closed);
    EXPECT_EQ(SendNow(*link, CardRead()), NotConnectedText);
}

// A line that the link lost, or a plugin host that died, is closed like any other, and stays
// closed: nothing opens it again by itself.
TEST_P(LinkContract, CloseAfterLossSucceeds) {
    OpenAndWait();
    if (!backend->LoseLink(*link)) {
        GTEST_SKIP() << "the virtual camera has nothing to lose";
    }
    ASSERT_TRUE(WaitFor([&] { return link->status().state != LinkState::Open; }));
    EXPECT_EQ(CloseNow(*link), QString());
    EXPECT_EQ(link->status().state, LinkState::Closed);
    EXPECT_EQ(SendNow(*link, CardRead()), NotConnectedText);

    if (backend->hasPeer()) {
        const std::string why = backend->RestorePeer();
        ASSERT_TRUE(why.empty()) << why;
        QTest::qWait(1500); // longer than the first pause before a reconnect
        EXPECT_EQ(link->status().state, LinkState::Closed);
    }
    OpenAndWait();
    QSignalSpy received(link.get(), &ByteLine::Received);
    EXPECT_EQ(SendNow(*link, CardRead()), QString());
    ASSERT_TRUE(WaitFor([&] { return Collected(received).size() >= NoCardReply().size(); }));
    EXPECT_EQ(Collected(received), NoCardReply());
}

INSTANTIATE_TEST_SUITE_P(
    Backends, LinkContract,
    ::testing::Values(
        +[]() -> std::unique_ptr<Backend> { return std::make_unique<VirtualBackend>(); },
        +[]() -> std::unique_ptr<Backend> { return std::make_unique<TcpBackend>(); },
        +[]() -> std::unique_ptr<Backend> { return std::make_unique<SerialBackend>(); },
        // The reference plugin: the same camera and lane in another process.
        +[]() -> std::unique_ptr<Backend> {
            return std::make_unique<PluginBackend>("plugin", QStringLiteral(VIRTUAL_PLUGIN_PATH),
                                                   QStringLiteral("car-interval=0"));
        },
        // The example adapter for integrators: fixed answers, the controller's "no card" reply
        // to every block, which is all the contract asks of the serial line.
        +[]() -> std::unique_ptr<Backend> {
            return std::make_unique<PluginBackend>("example", QStringLiteral(EXAMPLE_PLUGIN_PATH),
                                                   QString());
        }),
    [](const ::testing::TestParamInfo<BackendMaker>& info) { return BackendName(info.index); });

} // namespace
} // namespace parklane::test
