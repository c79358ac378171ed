// One running camera plugin host, seen from the console: the process, its message channel and
// the reader thread that takes its replies, events and error output as they come.
#pragma once

#include "protocol/Bytes.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace parklane::pluginhost {

// The host could not be started, or it ended; what() is the reason for the operator (UTF-8).
class HostEnded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "5", "0.5", "2.25": a time in seconds as the operator reads it.
std::string SecondsText(std::chrono::milliseconds time);

// What happened to a host process, as the operator reads it: "退出码 3", "信号 11 (SIGSEGV)".
std::string ExitReason(int waitStatus);

// The host's error output cut into lines as it arrives. A line ends at a line feed, or after
// MaxLine bytes when none comes, so that output that never ends a line is passed on in pieces
// instead of piling up. A piece ends before a UTF-8 character that would not fit whole. Only new
// bytes are looked at: what is pending never holds a line feed.
class OutputLines {
public:
    static constexpr std::size_t MaxLine = 4096;

    explicit OutputLines(std::function<void(std::string line)> line) : line_(std::move(line)) {}
    void Append(const char* data, std::size_t size);
    // Passes on what is pending as a last line, if anything.
    void Finish();

private:
    void Cut();

    std::function<void(std::string line)> line_;
    std::string pending_; // at most MaxLine bytes, no line feed
};

class HostSession {
public:
    // Called on the reader thread, in the order things arrived: every reply body and every event
    // body (plate, serial), every line of the host's error output, and last, once, the reason the
    // host ended.
    struct Listener {
        std::function<void(Bytes body)> reply;
        std::function<void(Bytes body)> event;
        std::function<void(std::string line)> output;
        std::function<void(std::string reason)> ended;
    };

    // Starts the host program; throws HostEnded when it cannot be started.
    HostSession(const std::string& program, Listener listener);
    // Ends the host if it still runs (asking first, killing when it does not end) and waits for
    // the reader, each step for a bounded time. The listener hears nothing after this returns.
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Sends one message and returns at once: what the channel does not take now is sent by the
    // reader as the host reads. Its reply comes to the listener. Throws HostEnded with the reason
    // when the host has ended.
    void Send(const Bytes& message);
    // Ends the host, which has not answered in time; the first reason given is the reason it
    // ended. Nothing when it has ended already.
    void Kill(const std::string& reason);

    bool running() const;
    // Why the host ended; empty while it runs.
    std::string reason() const;
    pid_t pid() const { return pid_; }

private:
    void Read();
    // Reaps the host when it has ended; true once it is.
    bool Reap(int& waitStatus);
    void Finish(std::optional<int> waitStatus);
    // Sends what waits in the outbox as far as the channel takes it; under sendLock_.
    void Flush();

    Listener listener_;
    pid_t pid_ = -1;
    // Readable once the host process has ended (-1 where the system has no process descriptors:
    // the reader then looks at the process now and then). The session ends with the process, not
    // with the channel: a child the plugin forked may hold the channel long after.
    int hostEnd_ = -1;
    int channel_ = -1;
    int errors_ = -1;
    // Written when the reader must stop even though the host has not been reaped.
    int stopReader_[2] = {-1, -1};
    // Written when the outbox has bytes for the reader to send.
    int wakeReader_[2] = {-1, -1};
    std::thread reader_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool ended_ = false;
    bool reaped_ = false; // pid_ is no longer the host's: it must not be signalled
    bool quitting_ = false;
    std::string reason_;    // why it ended
    std::string killedFor_; // set when the console killed it (a time-out)
    std::string fatal_;     // the host's own last word
    // What is still to be sent, from outboxAt_ on.
    std::mutex sendLock_;
    Bytes outbox_;
    std::size_t outboxAt_ = 0;
};

} // namespace parklane::pluginhost
