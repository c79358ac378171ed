// The remote monitoring sender: a thread of its own that keeps every message in the durable
// outbox first, connects to the broker (again and again, backing off as the lane's links do) and
// publishes the outbox in order with QoS 1, forgetting a message only once the broker has
// acknowledged it. The caller only ever queues. No Qt.
#pragma once

#include "fleet/FleetMessages.h"
#include "fleet/MqttAddress.h"
#include "fleet/Outbox.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

struct mosquitto;

namespace parklane::fleet {

// The pause before reconnect attempt n (1, 2, …): 1 s, 2 s, 4 s, 8 s, then 10 s, as a lane's
// link waits.
std::chrono::milliseconds BrokerRetryDelay(int attempt);

struct SenderSettings {
    MqttAddress address;
    std::string clientId; // the broker's name for this console; one is made when empty
    std::string password; // with address.user; never written anywhere
    std::string caFile;   // mqtts: the CA that signed the broker's certificate; empty: the system's
    std::string outboxPath;
    bool outboxInJournal = false; // the outbox is a table of the plate journal's file
    std::uint64_t outboxLimit = DefaultOutboxLimit;
    bool pictures = false; // the pictures of each plate are published too
    std::string site;      // for the console's presence and last will
    int keepAliveSeconds = 30;
    // A broker that has acknowledged nothing this long after a message went out, or has not
    // answered the login this long after the connection opened, is taken as gone.
    std::chrono::milliseconds answerTimeout{15000};
    int inFlight = 20; // messages published and not yet acknowledged, at most
};

enum class SenderState {
    Connecting, // opening the connection, or logging in
    Connected,  // logged in: the outbox drains
    Waiting,    // the broker could not be reached or refused: a new attempt follows
    Failed,     // the outbox cannot be used: nothing is kept or sent
};

struct SenderStatus {
    SenderState state = SenderState::Connecting;
    std::string reason; // why the last attempt failed, for the operator; empty when none
    int attempt = 0;    // the attempt that comes next, while Waiting
    std::chrono::milliseconds retryIn{0};
};

class MqttSender {
public:
    // Called on the sender's thread.
    struct Events {
        std::function<void(const SenderStatus& status)> status;
        // The outbox was full and dropped messages to keep to its limit: how many of each kind.
        std::function<void(std::int64_t pictures, std::int64_t others)> dropped;
        // The broker acknowledged messages: how many so far, and how many the outbox still keeps.
        std::function<void(std::int64_t acknowledged, std::int64_t waiting)> acknowledged;
    };

    // Starts the thread, which opens the outbox and connects.
    MqttSender(SenderSettings settings, Events events);
    // Keeps what is queued in the outbox, closes the connection with a word to the broker (so no
    // last will is sent) and stops the thread.
    ~MqttSender();
    MqttSender(const MqttSender&) = delete;
    MqttSender& operator=(const MqttSender&) = delete;

    // Queues messages and returns at once.
    void Submit(std::vector<Message> messages);
    // Queues a plate; its pictures are hashed (and published, when asked) on the sender's thread.
    void Submit(PlateReport plate);

    // Messages the broker has acknowledged since the start.
    std::int64_t acknowledged() const { return acknowledged_.load(); }
    const std::string& clientId() const { return settings_.clientId; }

private:
    using Work = std::variant<std::vector<Message>, PlateReport>;

    void Run();
    void Wake();
    void Tell(SenderState state, const std::string& reason = {});
    void StartConnect();
    void Lost(const std::string& reason);
    void KeepQueued(std::deque<Work>& work);
    // Publishes what the outbox keeps after the last one given; false when there was none.
    bool PublishWaiting();
    std::string ErrorText(int code) const;

    static void OnConnect(mosquitto* mosq, void* self, int code);
    static void OnPublish(mosquitto* mosq, void* self, int mid);
    static void OnLog(mosquitto* mosq, void* self, int level, const char* text);

    SenderSettings settings_;
    Events events_;

    std::mutex mutex_;
    std::deque<Work> queue_;
    bool stopping_ = false;
    int wake_[2] = {-1, -1};

    std::atomic<std::int64_t> acknowledged_{0};

    // The sender's thread only.
    std::optional<Outbox> outbox_;
    mosquitto* mosq_ = nullptr;
    SenderState state_ = SenderState::Connecting;
    bool socketOpen_ = false;
    bool loggedIn_ = false;
    int attempt_ = 0;
    std::chrono::steady_clock::time_point nextAttempt_{};
    std::chrono::steady_clock::time_point connectStarted_{};
    std::string refusal_;  // the broker's answer to the login, when it refused
    std::string tlsError_; // the last TLS error the library reported
    struct Sent {
        std::int64_t row;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<std::pair<int, Sent>> inFlight_; // by message id of the library
    std::vector<std::int64_t> acked_;
    std::int64_t lastGiven_ = 0; // the last outbox row published on this connection

    std::thread thread_;
};

} // namespace parklane::fleet
