// The sender's thread: outbox first, then the broker, one fresh client per connection so that
// nothing the library kept of an earlier connection is sent twice behind the outbox's back.
#include "fleet/MqttSender.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace parklane::fleet {

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock milliseconds, for the presence messages' stamps. Retries and timeouts use the steady
// Clock, so changing the system time does not move them.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The MQTT 3.1.1 connect return codes the library passes to the connect callback; 0, success, is
// handled by the caller.
std::string RefusalText(int code) {
    switch (code) {
    case 1:
        return "MQTT 服务器拒绝登录：不支持本程序的协议版本（3.1.1）";
    case 2:
        return "MQTT 服务器拒绝登录：不接受客户端标识";
    case 3:
        return "MQTT 服务器拒绝登录：服务暂不可用";
    case 4:
        return "MQTT 服务器拒绝登录：用户名或密码错误";
    case 5:
        // What mosquitto answers to a wrong password, as well as to a user it does not allow.
        return "MQTT 服务器拒绝登录：用户名或密码错误，或该用户未获授权";
    default:
        return "MQTT 服务器拒绝登录（代码 " + std::to_string(code) + "）";
    }
}

} // namespace

// Attempt 1 gives 0 doublings and 1000 ms; attempt 2 gives 2000, 3 gives 4000, 4 gives 8000, and 5
// gives 16000, capped at 10000. Clamping the doublings at 10 keeps the shift small, and attempt 0
// or below gives 1 s.
std::chrono::milliseconds BrokerRetryDelay(int attempt) {
    const int doublings = std::clamp(attempt - 1, 0, 10);
    return std::min(std::chrono::milliseconds(1000) * (1 << doublings),
                    std::chrono::milliseconds(10000));
}

MqttSender::MqttSender(SenderSettings settings, Events events)
    : settings_(std::move(settings)), events_(std::move(events)) {
    // Made once per sender, so every reconnection logs in under the same id.
    if (settings_.clientId.empty()) {
        settings_.clientId = "parklane-" + NewMessageId().substr(0, 8);
    }
    // The pipe wakes the thread out of poll. Non-blocking, a write never stalls a caller and the
    // drain loops end once the pipe is empty.
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("no pipe for the MQTT sender: ") +
                                 std::strerror(errno));
    }
    // Started last: if the pipe cannot be made, no thread exists to join.
    thread_ = std::thread([this] { Run(); });
}

// The flag is set under the mutex and the thread is woken from poll. The join waits for Run's last
// second of acknowledgements and its disconnect, and the pipe is closed only after it because the
// thread reads it.
MqttSender::~MqttSender() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

// The thread swaps out the whole queue at once, so work keeps the order of the Submit calls.
void MqttSender::Submit(std::vector<Message> messages) {
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(std::move(messages));
    }
    Wake();
}

void MqttSender::Submit(PlateReport plate) {
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(std::move(plate));
    }
    Wake();
}

// A failed write is ignored: a full pipe already holds bytes that will wake the thread.
void MqttSender::Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
}

void MqttSender::Tell(SenderState state, const std::string& reason) {
    // Recorded even when no status callback is set.
    state_ = state;
    if (!events_.status) {
        return;
    }
    SenderStatus status;
    status.state = state;
    status.reason = reason;
    // Lost has already counted the failed attempt, so attempt and retryIn describe the next one:
    // after the first failure, attempt 1 in 1 s.
    if (state == SenderState::Waiting) {
        status.attempt = attempt_;
        status.retryIn = BrokerRetryDelay(attempt_);
    }
    events_.status(status);
}

std::string MqttSender::ErrorText(int code) const {
    const std::string broker = DescribeMqttAddress(settings_.address);
    switch (code) {
    // The library leaves the cause in errno for this code.
    case MOSQ_ERR_ERRNO:
        return "无法连接 MQTT 服务器 " + broker + "（" + std::strerror(errno) + "）";
    case MOSQ_ERR_EAI:
        return "找不到 MQTT 服务器 " + settings_.address.host;
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return "与 MQTT 服务器 " + broker + " 的 TLS 握手失败" +
               (tlsError_.empty() ? std::string() : "（" + tlsError_ + "）");
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        return "与 MQTT 服务器 " + broker + " 的连接断开";
    default:
        return "MQTT 服务器 " + broker + " 出错（" + mosquitto_strerror(code) + "）";
    }
}

// Called from inside mosquitto_loop on the sender's thread. A refusal is only recorded; Run sees
// it after the loop and calls Lost, which destroys the client, so the client is never destroyed
// from within its own callback.
void MqttSender::OnConnect(mosquitto*, void* self, int code) {
    auto* sender = static_cast<MqttSender*>(self);
    if (code != 0) {
        sender->refusal_ = RefusalText(code);
        return;
    }
    sender->loggedIn_ = true;
    // A successful login restarts the backoff at 1 s for the next loss, and lastGiven_ at 0 makes
    // the new connection publish the outbox again from its first row.
    sender->attempt_ = 0;
    sender->lastGiven_ = 0;
    sender->Tell(SenderState::Connected);
    // Said each time: the last will may have replaced it while the console was away.
    std::deque<Work> presence;
    presence.emplace_back(std::vector<Message>{
        PresenceMessage(sender->settings_.site, sender->settings_.clientId, true, NowMs())});
    sender->KeepQueued(presence);
}

void MqttSender::OnPublish(mosquitto*, void* self, int mid) {
    auto* sender = static_cast<MqttSender*>(self);
    auto& inFlight = sender->inFlight_;
    const auto found = std::find_if(inFlight.begin(), inFlight.end(),
                                    [mid](const auto& entry) { return entry.first == mid; });
    // Rows given to a connection and rejected at once were never added to inFlight_, and each
    // connection has a fresh client, so an unknown id is ignored.
    if (found == inFlight.end()) {
        return;
    }
    // Rows are removed from the outbox in one call after the loop in Run.
    sender->acked_.push_back(found->second.row);
    inFlight.erase(found);
}

void MqttSender::OnLog(mosquitto*, void* self, int level, const char* text) {
    // The library says what OpenSSL found wrong with the broker's certificate only here.
    if ((level & MOSQ_LOG_ERR) != 0 && text != nullptr && std::strstr(text, "OpenSSL") != nullptr) {
        std::string said = text;
        if (const std::size_t colon = said.rfind(':'); colon != std::string::npos) {
            said = said.substr(colon + 1);
        }
        static_cast<MqttSender*>(self)->tlsError_ = said;
    }
}

void MqttSender::StartConnect() {
    refusal_.clear();
    tlsError_.clear();
    // A new client for each attempt, with a clean session; this is passed as the user data that
    // the static callbacks cast back to the sender.
    mosq_ = mosquitto_new(settings_.clientId.c_str(), true, this);
    if (mosq_ == nullptr) {
        Lost("无法建立 MQTT 客户端（" + std::string(std::strerror(errno)) + "）");
        return;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, OnConnect);
    mosquitto_publish_callback_set(mosq_, OnPublish);
    mosquitto_log_callback_set(mosq_, OnLog);
    int rc = MOSQ_ERR_SUCCESS;
    // An empty password sends the user name alone.
    if (!settings_.address.user.empty()) {
        rc = mosquitto_username_pw_set(mosq_, settings_.address.user.c_str(),
                                       settings_.password.empty() ? nullptr
                                                                  : settings_.password.c_str());
    }
    // Without a CA file the system's certificate directory is used; insecure off keeps the host
    // name check.
    if (rc == MOSQ_ERR_SUCCESS && settings_.address.tls) {
        // The broker's certificate is checked against the CA and its name against the host.
        rc = settings_.caFile.empty()
                 ? mosquitto_tls_set(mosq_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                 : mosquitto_tls_set(mosq_, settings_.caFile.c_str(), nullptr, nullptr, nullptr,
                                     nullptr);
        if (rc == MOSQ_ERR_SUCCESS) {
            rc = mosquitto_tls_insecure_set(mosq_, false);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            Lost("MQTT 的 CA 文件 " + settings_.caFile + " 不能使用");
            return;
        }
    }
    // A retained QoS 1 presence message saying the console is away, which the broker publishes if
    // the connection ends without a disconnect.
    const Message will = PresenceMessage(settings_.site, settings_.clientId, false, NowMs());
    if (rc == MOSQ_ERR_SUCCESS) {
        rc = mosquitto_will_set(mosq_, will.topic.c_str(), static_cast<int>(will.payload.size()),
                                will.payload.data(), 1, true);
    }
    // Told before connecting; a failure below follows it at once with Waiting, through Lost.
    Tell(SenderState::Connecting);
    if (rc == MOSQ_ERR_SUCCESS) {
        // Asynchronous: the login answer arrives later, through OnConnect inside mosquitto_loop.
        rc = mosquitto_connect_async(mosq_, settings_.address.host.c_str(), settings_.address.port,
                                     settings_.keepAliveSeconds);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        Lost(ErrorText(rc));
        return;
    }
    socketOpen_ = true;
    // Starts the login timeout that Run checks.
    connectStarted_ = Clock::now();
}

void MqttSender::Lost(const std::string& reason) {
    if (mosq_ != nullptr) {
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }
    socketOpen_ = false;
    loggedIn_ = false;
    // In-flight rows stay in the outbox and go out again on the next connection, since lastGiven_
    // starts over at 0. acked_ is kept, so acknowledgements already received still remove their
    // rows.
    inFlight_.clear();
    lastGiven_ = 0;
    ++attempt_;
    nextAttempt_ = Clock::now() + BrokerRetryDelay(attempt_);
    Tell(SenderState::Waiting, reason);
}

void MqttSender::KeepQueued(std::deque<Work>& work) {
    // Without an outbox the work is discarded.
    if (work.empty() || !outbox_) {
        work.clear();
        return;
    }
    std::vector<Message> messages;
    for (Work& item : work) {
        if (auto* plate = std::get_if<PlateReport>(&item)) {
            // A plate becomes its messages here, on the sender's thread, with its pictures
            // included only when settings_.pictures is set.
            for (Message& message : PlateMessages(*plate, settings_.pictures)) {
                messages.push_back(std::move(message));
            }
        } else {
            for (Message& message : std::get<std::vector<Message>>(item)) {
                messages.push_back(std::move(message));
            }
        }
    }
    work.clear();
    try {
        // All of the batch is added at once; Dropped says how many older messages were evicted to
        // stay within the limit.
        const Outbox::Dropped dropped = outbox_->Add(messages);
        if (dropped && events_.dropped) {
            events_.dropped(dropped.pictures, dropped.others);
        }
    } catch (const OutboxError& error) {
        // The operator is told of the failure while state_ keeps the connection's own state.
        const SenderState state = state_;
        Tell(SenderState::Failed, error.what());
        state_ = state;
    }
}

bool MqttSender::PublishWaiting() {
    // With a limit of 20 and 18 unacknowledged, room is 2. A full window returns true, so Run does
    // not take it for an empty outbox.
    const int room = settings_.inFlight - static_cast<int>(inFlight_.size());
    if (room <= 0) {
        return true;
    }
    std::vector<Outbox::Row> rows;
    try {
        rows = outbox_->After(lastGiven_, room);
    } catch (const OutboxError& error) {
        Tell(SenderState::Failed, error.what());
        return false;
    }
    const auto now = Clock::now();
    for (const Outbox::Row& row : rows) {
        int mid = 0;
        const int rc =
            mosquitto_publish(mosq_, &mid, row.topic.c_str(), static_cast<int>(row.payload.size()),
                              row.payload.data(), 1, row.retained);
        // lastGiven_ moves past every row handed over, even one rejected, so no row is given twice
        // on one connection.
        lastGiven_ = row.id;
        // These codes mean the message itself cannot be sent: it is treated as acknowledged, so it
        // leaves the outbox, and it is reported as one dropped message.
        if (rc == MOSQ_ERR_PAYLOAD_SIZE || rc == MOSQ_ERR_MALFORMED_UTF8 || rc == MOSQ_ERR_INVAL) {
            // A message no broker can take would hold up every one behind it.
            acked_.push_back(row.id);
            if (events_.dropped) {
                events_.dropped(0, 1);
            }
            continue;
        }
        // Any other failure is a lost connection; the rows stay in the outbox for the next one.
        if (rc != MOSQ_ERR_SUCCESS) {
            Lost(ErrorText(rc));
            return false;
        }
        // inFlight_ keeps publish order, so its front is the oldest unacknowledged row, which the
        // answer timeout checks.
        inFlight_.push_back({mid, {row.id, now}});
    }
    return !rows.empty();
}

void MqttSender::Run() {
    try {
        // The outbox is opened on this thread. If that fails, the thread only drains the pipe and
        // discards whatever is submitted until it is told to stop.
        outbox_.emplace(settings_.outboxPath, settings_.outboxInJournal, settings_.outboxLimit);
    } catch (const OutboxError& error) {
        Tell(SenderState::Failed, error.what());
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            queue_.clear();
            lock.unlock();
            pollfd wake{wake_[0], POLLIN, 0};
            ::poll(&wake, 1, -1);
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
            lock.lock();
        }
        return;
    }
    static std::once_flag initialised;
    // The library is initialised once per process, whatever the number of senders.
    std::call_once(initialised, [] { mosquitto_lib_init(); });

    std::deque<Work> work;
    bool stopping = false;
    auto stopBy = Clock::time_point::max();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            work.swap(queue_);
            // The stop is taken up once: the leaving presence is queued with the last work, and
            // the sender gets 1 s from now.
            if (stopping_ && !stopping) {
                stopping = true;
                // The console says it leaves; what is in flight gets a moment to be
                // acknowledged, and the rest waits in the outbox for the next start.
                work.emplace_back(std::vector<Message>{
                    PresenceMessage(settings_.site, settings_.clientId, false, NowMs())});
                stopBy = Clock::now() + std::chrono::milliseconds(1000);
            }
        }
        KeepQueued(work);
        const auto now = Clock::now();
        // Stops at the deadline, or at once when not logged in, because nothing could be
        // acknowledged.
        if (stopping && (now >= stopBy || !loggedIn_)) {
            break;
        }
        // No new connection is started while stopping.
        if (!socketOpen_ && !stopping && now >= nextAttempt_) {
            StartConnect();
        }
        if (loggedIn_) {
            const bool gave = PublishWaiting();
            // Stops early once nothing new was given and everything given is acknowledged.
            if (stopping && !gave && inFlight_.empty()) {
                break;
            }
        }
        const auto seconds = [this] {
            return std::to_string(settings_.answerTimeout.count() / 1000) + " 秒";
        };
        // A login or an acknowledgement not answered within answerTimeout drops the connection and
        // schedules a new attempt.
        if (socketOpen_ && !loggedIn_ && now - connectStarted_ > settings_.answerTimeout) {
            Lost("MQTT 服务器 " + DescribeMqttAddress(settings_.address) + " " + seconds() +
                 "没有回答登录");
        } else if (loggedIn_ && !inFlight_.empty() &&
                   now - inFlight_.front().second.at > settings_.answerTimeout) {
            Lost("MQTT 服务器 " + DescribeMqttAddress(settings_.address) + " " + seconds() +
                 "没有确认收到的消息");
        }

        // Poll waits at most 1 s so the timeouts are checked. Without a socket it waits until the
        // next attempt: 300 ms away gives 300, already due gives 0.
        int timeout = 1000;
        if (!socketOpen_) {
            const auto until =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt_ - Clock::now());
            timeout = static_cast<int>(std::clamp<std::int64_t>(until.count(), 0, 1000));
        }
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {-1, 0, 0}};
        nfds_t count = 1;
        // The socket can still be -1 while the client exists. POLLOUT is asked for only when the
        // library has bytes to write.
        if (socketOpen_ && mosquitto_socket(mosq_) >= 0) {
            fds[1].fd = mosquitto_socket(mosq_);
            fds[1].events =
                static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0));
            count = 2;
        }
        ::poll(fds, count, timeout);
        if ((fds[0].revents & POLLIN) != 0) {
            char drain[64];
            // All pending wake bytes are read, so several Submit calls cost a single pass.
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        if (socketOpen_) {
            // A zero timeout handles whatever is ready without blocking; the callbacks run here. A
            // refusal is checked first, because the loop itself can return success.
            const int rc = mosquitto_loop(mosq_, 0, 1);
            if (!refusal_.empty()) {
                Lost(refusal_);
            } else if (rc != MOSQ_ERR_SUCCESS) {
                Lost(ErrorText(rc));
            }
        }
        // One removal for all rows acknowledged in this pass; acked_ is cleared even when the
        // removal fails.
        if (!acked_.empty()) {
            const auto count = static_cast<std::int64_t>(acked_.size());
            try {
                outbox_->Remove(acked_);
            } catch (const OutboxError& error) {
                Tell(SenderState::Failed, error.what());
            }
            acked_.clear();
            acknowledged_ += count;
            if (events_.acknowledged) {
                events_.acknowledged(acknowledged_.load(), outbox_->count());
            }
        }
    }
    // The disconnect makes the broker discard the last will, and the 100 ms loop gives it a chance
    // to go out before the client is destroyed.
    if (mosq_ != nullptr) {
        // A word to the broker: the console leaves, so its last will is not sent; its presence
        // says so through the outbox at the next start.
        mosquitto_disconnect(mosq_);
        mosquitto_loop(mosq_, 100, 1);
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }
}

} // namespace parklane::fleet
