// The sender against a real mosquitto started on a loopback port: delivery and the outbox, a
// broker that is away, a wrong password, TLS with a CA made by the test, and a broker that
// acknowledges nothing.
#include "fleet/MqttSender.h"

#include "MqttBroker.h"
#include "ShellRun.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>

namespace parklane::fleet {
namespace {

using test::MosquittoBroker;
using test::TempFolder;
using test::TestSubscriber;
using test::WaitUntil;

// What a sender told, kept for the test's thread.
class SenderLog {
public:
    MqttSender::Events Events() {
        MqttSender::Events events;
        events.status = [this](const SenderStatus& status) {
            std::lock_guard lock(mutex_);
            statuses_.push_back(status);
        };
        events.acknowledged = [this](std::int64_t, std::int64_t waiting) {
            std::lock_guard lock(mutex_);
            waiting_ = waiting;
        };
        return events;
    }
    bool Has(SenderState state, const std::string& reasonPart = {}) {
        std::lock_guard lock(mutex_);
        for (const SenderStatus& status : statuses_) {
            if (status.state == state && status.reason.find(reasonPart) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::string Reasons() {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const SenderStatus& status : statuses_) {
            text += status.reason + "\n";
        }
        return text;
    }
    std::int64_t waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::vector<SenderStatus> statuses_;
    std::int64_t waiting_ = -1;
};

SenderSettings Settings(const TempFolder& folder, const std::string& url) {
    SenderSettings settings;
    settings.address = ParseMqttAddress(url);
    settings.site = "s";
    settings.outboxPath = folder.File("outbox.sqlite");
    return settings;
}

Message Plate(int n) {
    return {"parklane/s/l/plate", "{\"n\":" + std::to_string(n) + "}", false, false};
}

std::int64_t OutboxCount(const std::string& path) {
    Outbox outbox(path, false);
    return outbox.count();
}

TEST(MqttSender, KeepsMessagesWhileTheBrokerIsAwayAndDrainsThemInOrderWhenItComes) {
    TempFolder folder;
    MosquittoBroker broker(folder.path(), test::FreeLoopbackPort());
    SenderLog log;
    auto sender = std::make_unique<MqttSender>(Settings(folder, broker.url()), log.Events());
    sender->Submit(std::vector<Message>{Plate(1), Plate(2)});
    ASSERT_TRUE(WaitUntil([&] { return log.Has(SenderState::Waiting, "Connection refused"); }))
        << log.Reasons();
    sender->Submit(std::vector<Message>{Plate(3)});

    ASSERT_TRUE(broker.Start());
    TestSubscriber subscriber(broker.port(), "parklane/#");
    ASSERT_TRUE(subscriber.WaitSubscribed());
    // The sender's next attempt comes within the longest pause of its back-off.
    ASSERT_TRUE(WaitUntil([&] { return subscriber.On("/plate").size() == 3; })) << log.Reasons();
    const auto plates = subscriber.On("/plate");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plates[static_cast<std::size_t>(i)].payload,
                  "{\"n\":" + std::to_string(i + 1) + "}");
    }
    // Acknowledged messages leave the outbox; the presence is retained for monitors.
    ASSERT_TRUE(WaitUntil([&] { return sender->acknowledged() >= 4 && log.waiting() == 0; }));
    const auto presence = subscriber.On("/_console/state");
    ASSERT_FALSE(presence.empty());
    EXPECT_NE(presence.back().payload.find("\"online\""), std::string::npos);
    sender.reset();
    EXPECT_EQ(OutboxCount(folder.File("outbox.sqlite")), 0);
    EXPECT_EQ(broker.Stop(), 0);
}

TEST(MqttSender, AWrongPasswordIsToldAsSuchAndNothingLeavesTheOutbox) {
    TempFolder folder;
    const std::string passwords = folder.File("passwords");
    ASSERT_EQ(test::RunShell("mosquitto_passwd -b -c " + passwords + " office right-word").status,
              0);
    MosquittoBroker broker(folder.path(), test::FreeLoopbackPort());
    ASSERT_TRUE(broker.Start({.passwordFile = passwords}));
    SenderLog log;
    SenderSettings settings = Settings(folder, broker.url("mqtt", "office"));
    settings.password = "wrong-word";
    {
        MqttSender sender(settings, log.Events());
        sender.Submit(std::vector<Message>{Plate(1)});
        ASSERT_TRUE(WaitUntil([&] { return log.Has(SenderState::Waiting, "用户名或密码错误"); }))
            << log.Reasons();
    }
    EXPECT_EQ(log.Reasons().find("wrong-word"), std::string::npos);
    // The plate and the presence of the console wait for a broker that takes the login.
    EXPECT_GE(OutboxCount(settings.outboxPath), 1);

    settings.password = "right-word";
    TestSubscriber subscriber(broker.port(), "#");
    SenderLog second;
    MqttSender sender(settings, second.Events());
    EXPECT_TRUE(WaitUntil([&] { return second.waiting() == 0; })) << second.Reasons();
    EXPECT_EQ(broker.Stop(), 0);
}

// A CA and a broker certificate for 127.0.0.1 signed by it, and another CA, made with openssl.
struct TestCertificates {
    std::string ca, otherCa, cert, key;
    bool made = false;

    explicit TestCertificates(const TempFolder& folder) {
        ca = folder.File("ca.pem");
        otherCa = folder.File("other-ca.pem");
        cert = folder.File("broker.pem");
        key = folder.File("broker.key");
        const std::string f = folder.path();
        const std::string script =
            "set -e; cd " + f +
            "; openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout "
            "ca.key -out ca.pem 2>/dev/null"
            "; openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=OtherCA -keyout "
            "other-ca.key -out other-ca.pem 2>/dev/null"
            "; openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout broker.key -out "
            "broker.csr 2>/dev/null"
            "; printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext"
            "; openssl x509 -req -in broker.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
            "-extfile san.ext -out broker.pem 2>/dev/null; echo made";
        made = test::RunShell(script).out == "made\n";
    }
};

TEST(MqttSender, TlsTakesABrokerSignedByTheGivenCaAndRefusesOneThatIsNot) {
    TempFolder folder;
    const TestCertificates certificates(folder);
    ASSERT_TRUE(certificates.made);
    MosquittoBroker broker(folder.path(), test::FreeLoopbackPort());
    ASSERT_TRUE(broker.Start(
        {.caFile = certificates.ca, .certFile = certificates.cert, .keyFile = certificates.key}));
    {
        SenderLog log;
        SenderSettings settings = Settings(folder, broker.url("mqtts"));
        settings.caFile = certificates.otherCa;
        settings.outboxPath = folder.File("refused.sqlite");
        MqttSender sender(settings, log.Events());
        sender.Submit(std::vector<Message>{Plate(1)});
        EXPECT_TRUE(WaitUntil([&] { return log.Has(SenderState::Waiting, "TLS"); }))
            << log.Reasons();
        EXPECT_TRUE(log.Has(SenderState::Waiting, "certificate verify failed")) << log.Reasons();
        EXPECT_FALSE(log.Has(SenderState::Connected));
    }
    SenderLog log;
    SenderSettings settings = Settings(folder, broker.url("mqtts"));
    settings.caFile = certificates.ca;
    MqttSender sender(settings, log.Events());
    sender.Submit(std::vector<Message>{Plate(1)});
    EXPECT_TRUE(WaitUntil([&] { return log.Has(SenderState::Connected) && log.waiting() == 0; }))
        << log.Reasons();
    EXPECT_EQ(broker.Stop(), 0);
}

// A broker that takes the login and then never acknowledges a message.
class SilentBroker {
public:
    SilentBroker() {
        listener_ = test::BindLoopback(port_);
        ::listen(listener_, 4);
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept(listener_, nullptr, nullptr);
                if (client < 0) {
                    return;
                }
                clients_.push_back(client);
                char buffer[4096];
                if (::read(client, buffer, sizeof buffer) > 0) {
                    const unsigned char connack[] = {0x20, 0x02, 0x00, 0x00};
                    [[maybe_unused]] auto sent = ::write(client, connack, sizeof connack);
                }
            }
        });
    }
    ~SilentBroker() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        for (const int client : clients_) {
            ::close(client);
        }
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
    std::thread thread_;
};

TEST(MqttSender, ABrokerThatNeverAcknowledgesIsToldAndTheMessageStaysInTheOutbox) {
    TempFolder folder;
    SilentBroker silent;
    SenderLog log;
    SenderSettings settings = Settings(folder, "mqtt://127.0.0.1:" + std::to_string(silent.port()));
    settings.answerTimeout = std::chrono::milliseconds(300);
    {
        MqttSender sender(settings, log.Events());
        sender.Submit(std::vector<Message>{Plate(1)});
        EXPECT_TRUE(WaitUntil([&] { return log.Has(SenderState::Waiting, "没有确认"); }))
            << log.Reasons();
        EXPECT_TRUE(log.Has(SenderState::Connected));
    }
    EXPECT_GE(OutboxCount(settings.outboxPath), 1);
}

TEST(BrokerRetryDelay, BacksOffAsTheLinksDo) {
    EXPECT_EQ(BrokerRetryDelay(1), std::chrono::milliseconds(1000));
    EXPECT_EQ(BrokerRetryDelay(2), std::chrono::milliseconds(2000));
    EXPECT_EQ(BrokerRetryDelay(4), std::chrono::milliseconds(8000));
    EXPECT_EQ(BrokerRetryDelay(5), std::chrono::milliseconds(10000));
    EXPECT_EQ(BrokerRetryDelay(100), std::chrono::milliseconds(10000));
}

} // namespace
} // namespace parklane::fleet
