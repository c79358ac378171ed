// A real MQTT broker (mosquitto) started by a test on a free loopback port, with its persistence
// in the test's scratch folder, and stopped by its process id with its exit checked; a
// subscriber that collects what the broker delivers; and waiting for a condition. Plain C++ over
// libmosquitto and POSIX.
#pragma once

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace parklane::test {

// Checks cond again and again until it holds or timeout has passed; true when it held.
inline bool WaitUntil(const std::function<bool()>& cond,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A TCP socket bound to a free loopback port, and the port.
inline int BindLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A loopback TCP port that nothing listens on just now.
inline int FreeLoopbackPort() {
    int port = 0;
    ::close(BindLoopback(port));
    return port;
}

inline bool PortAccepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

// A process started with its arguments; its pid for stopping it.
inline pid_t Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

// Sends signal and waits for the process; its exit status, 128 + the signal when a signal ended
// it, -1 when it could not be waited for.
inline int StopProcess(pid_t pid, int signal = SIGTERM) {
    if (pid <= 0 || ::kill(pid, signal) != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status)
                             : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
}

struct BrokerSetup {
    std::string passwordFile = {}; // made by mosquitto_passwd; empty: anonymous clients allowed
    std::string caFile = {};       // with certFile and keyFile: a TLS listener
    std::string certFile = {};
    std::string keyFile = {};
};

class MosquittoBroker {
public:
    // The broker of folder (its config, log and persistence), on port.
    MosquittoBroker(std::string folder, int port) : folder_(std::move(folder)), port_(port) {}
    ~MosquittoBroker() {
        if (pid_ > 0) {
            StopProcess(pid_);
        }
    }
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Starts it and waits until it accepts connections; false when it did not.
    bool Start(const BrokerSetup& setup = {}) {
        const std::string config = folder_ + "/mosquitto.conf";
        {
            std::ofstream out(config);
            // Run as root, mosquitto would become the user "mosquitto", who may not read the
            // test's scratch folder.
            const passwd* user = ::getpwuid(::geteuid());
            out << "user " << (user != nullptr ? user->pw_name : "root") << "\n";
            out << "listener " << port_ << " 127.0.0.1\n"
                << "persistence true\npersistence_location " << folder_ << "/\n"
                << "log_dest file " << folder_ << "/mosquitto.log\n";
            if (setup.passwordFile.empty()) {
                out << "allow_anonymous true\n";
            } else {
                out << "allow_anonymous false\npassword_file " << setup.passwordFile << "\n";
            }
            if (!setup.certFile.empty()) {
                out << "cafile " << setup.caFile << "\ncertfile " << setup.certFile << "\nkeyfile "
                    << setup.keyFile << "\n";
            }
        }
        pid_ = Spawn({"/usr/sbin/mosquitto", "-c", config});
        return pid_ > 0 && WaitUntil([this] { return PortAccepts(port_); });
    }
    // Stops it (it writes its persistence as it ends); its exit status.
    int Stop() {
        const int status = StopProcess(pid_);
        pid_ = -1;
        return status;
    }
    int port() const { return port_; }
    std::string url(const std::string& scheme = "mqtt", const std::string& user = {}) const {
        return scheme + "://" + (user.empty() ? "" : user + "@") +
               "127.0.0.1:" + std::to_string(port_);
    }

private:
    std::string folder_;
    int port_;
    pid_t pid_ = -1;
};

// A subscriber on its own thread that keeps every message it receives.
class TestSubscriber {
public:
    struct Received {
        std::string topic;
        std::string payload;
        bool retained;
    };

    TestSubscriber(int port, const std::string& topic) : topic_(topic) {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int code) {
            if (code == 0) {
                mosquitto_subscribe(m, nullptr, static_cast<TestSubscriber*>(self)->topic_.c_str(),
                                    1);
            }
        });
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<TestSubscriber*>(self)->subscribed_ = true;
        });
        mosquitto_message_callback_set(
            mosq_, [](mosquitto*, void* self, const mosquitto_message* message) {
                auto* subscriber = static_cast<TestSubscriber*>(self);
                std::lock_guard lock(subscriber->mutex_);
                subscriber->received_.push_back(
                    {message->topic,
                     std::string(static_cast<const char*>(message->payload),
                                 static_cast<std::size_t>(message->payloadlen)),
                     message->retain});
            });
        mosquitto_connect(mosq_, "127.0.0.1", port, 30);
        mosquitto_loop_start(mosq_);
    }
    ~TestSubscriber() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }
    bool WaitSubscribed() {
        return WaitUntil([this] { return subscribed_.load(); });
    }
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Messages on topics that end with leaf.
    std::vector<Received> On(const std::string& leaf) {
        std::vector<Received> found;
        for (Received& message : received()) {
            if (message.topic.ends_with(leaf)) {
                found.push_back(std::move(message));
            }
        }
        return found;
    }

private:
    std::string topic_;
    mosquitto* mosq_ = nullptr;
    std::atomic<bool> subscribed_{false};
    std::mutex mutex_;
    std::vector<Received> received_;
};

} // namespace parklane::test
