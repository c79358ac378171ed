// Starting the plugin host, calling it, reading it, and telling how it ended.
#include "HostSession.h"

#include "HostProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace parklane::pluginhost {

namespace {

// The descriptor number of the channel in the host.
constexpr int HostChannelFd = 3;
// How long an ending host may take before it is killed.
constexpr std::chrono::milliseconds QuitTime{2000};

std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// "5", "0.5", "2.25": a time in seconds as the operator reads it.
std::string SecondsText(std::chrono::milliseconds time) {
    std::string text = std::to_string(time.count() / 1000);
    if (const auto rest = time.count() % 1000; rest != 0) {
        std::string fraction = std::to_string(1000 + rest).substr(1);
        while (fraction.back() == '0') {
            fraction.pop_back();
        }
        text += "." + fraction;
    }
    return text;
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

std::string ExitReason(int status) {
    if (WIFEXITED(status)) {
        return "退出码 " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::sigabbrev_np(signal);
        return "信号 " + std::to_string(signal) +
               (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
    }
    return "状态 " + std::to_string(status);
}

HostSession::HostSession(const std::string& program, Listener listener)
    : listener_(std::move(listener)) {
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        throw HostEnded(SystemError("无法建立与摄像机插件宿主的通道"));
    }
    int errorPipe[2] = {-1, -1};
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        const std::string why = SystemError("无法建立与摄像机插件宿主的通道");
        ::close(pair[0]);
        ::close(pair[1]);
        throw HostEnded(why);
    }
    // The child's end is moved above the standard numbers first, so that its move to 3 is always
    // a real copy (which clears close-on-exec).
    const int childEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    ::close(pair[1]);
    const int childErrors = ::fcntl(errorPipe[1], F_DUPFD_CLOEXEC, 10);
    ::close(errorPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, HostChannelFd);
    posix_spawn_file_actions_adddup2(&actions, childErrors, STDERR_FILENO);
    const std::string fdText = std::to_string(HostChannelFd);
    std::string argv0 = program;
    std::string option = "--channel";
    char* argv[] = {argv0.data(), option.data(), const_cast<char*>(fdText.c_str()), nullptr};
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(childEnd);
    ::close(childErrors);
    if (spawned != 0) {
        ::close(pair[0]);
        ::close(errorPipe[0]);
        pid_ = -1;
        throw HostEnded("无法启动摄像机插件宿主 " + program + ": " + std::strerror(spawned));
    }
    channel_ = pair[0];
    errors_ = errorPipe[0];
    reader_ = std::thread([this] { Read(); });
}

HostSession::~HostSession() {
    {
        std::unique_lock lock(lock_);
        quitting_ = true;
    }
    if (running()) {
        try {
            Call(MessageWriter(Kind::Quit).Finish(), QuitTime, "quit");
        } catch (const HostEnded&) {
            // It ended on its own, or was killed for not answering.
        }
    }
    {
        std::unique_lock lock(lock_);
        if (!changed_.wait_for(lock, QuitTime, [&] { return ended_; })) {
            lock.unlock();
            Kill("");
        }
    }
    if (reader_.joinable()) {
        reader_.join();
    }
    CloseFd(channel_);
    CloseFd(errors_);
}

bool HostSession::running() const {
    const std::lock_guard lock(lock_);
    return !ended_;
}

void HostSession::Kill(const std::string& reason) {
    {
        const std::lock_guard lock(lock_);
        if (ended_) {
            return;
        }
        if (killedFor_.empty()) {
            killedFor_ = reason;
        }
    }
    ::kill(pid_, SIGKILL);
}

Bytes HostSession::Call(const Bytes& request, std::chrono::milliseconds timeout,
                        const std::string& name) {
    const std::lock_guard call(callLock_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    {
        const std::lock_guard lock(lock_);
        if (ended_) {
            throw HostEnded(reason_);
        }
        reply_.reset();
    }
    // The request goes out whole or not at all within the time; a host that does not read is a
    // host that does not answer.
    std::size_t done = 0;
    while (done < request.size()) {
        const ssize_t n = ::send(channel_, request.data() + done, request.size() - done,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd out{channel_, POLLOUT, 0};
            if (left.count() > 0 && ::poll(&out, 1, static_cast<int>(left.count())) >= 0) {
                continue;
            }
        }
        break;
    }
    std::unique_lock lock(lock_);
    const bool answered = done == request.size() &&
                          changed_.wait_until(lock, deadline, [&] { return reply_ || ended_; });
    if (reply_) {
        Bytes body = std::move(*reply_);
        reply_.reset();
        return body;
    }
    if (!answered && !ended_) {
        lock.unlock();
        Kill("调用 " + name + " 超过 " + SecondsText(timeout) + " 秒没有应答");
        lock.lock();
        // The reader sees the end of the channel and tells why; it cannot take long after a kill.
        changed_.wait_for(lock, QuitTime, [&] { return ended_; });
    }
    throw HostEnded(ended_ ? reason_ : killedFor_);
}

void HostSession::Read() {
    MessageBuffer buffer;
    std::vector<std::uint8_t> chunk(1 << 16);
    std::string partialLine;
    bool channelOpen = true;
    bool errorsOpen = true;
    const auto emitLines = [&](bool all) {
        std::size_t start = 0;
        for (std::size_t nl; (nl = partialLine.find('\n', start)) != std::string::npos;
             start = nl + 1) {
            if (listener_.output) {
                listener_.output(partialLine.substr(start, nl - start));
            }
        }
        partialLine.erase(0, start);
        if (all && !partialLine.empty()) {
            if (listener_.output) {
                listener_.output(partialLine);
            }
            partialLine.clear();
        }
    };
    // The error output is read until its end too, so the host's last words are not lost; a
    // plugin thread could keep it open, so its end is waited for only briefly after the channel's.
    auto errorsDeadline = std::chrono::steady_clock::time_point::max();
    while (channelOpen || errorsOpen) {
        pollfd fds[2] = {{channelOpen ? channel_ : -1, POLLIN, 0},
                         {errorsOpen ? errors_ : -1, POLLIN, 0}};
        int wait = -1;
        if (!channelOpen) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                errorsDeadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            wait = static_cast<int>(left.count());
        }
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            break;
        }
        if (ready == 0) {
            continue;
        }
        if (errorsOpen && fds[1].revents != 0) {
            const ssize_t n = ::read(errors_, chunk.data(), chunk.size());
            if (n > 0) {
                partialLine.append(reinterpret_cast<const char*>(chunk.data()),
                                   static_cast<std::size_t>(n));
                emitLines(false);
            } else if (n == 0 || errno != EINTR) {
                errorsOpen = false;
            }
        }
        if (channelOpen && fds[0].revents != 0) {
            const ssize_t n = ::read(channel_, chunk.data(), chunk.size());
            if (n > 0) {
                buffer.Append(chunk.data(), static_cast<std::size_t>(n));
                while (std::optional<Bytes> body = buffer.Next()) {
                    const auto kind = body->empty() ? Kind{} : static_cast<Kind>((*body)[0]);
                    if (kind == Kind::Reply) {
                        const std::lock_guard lock(lock_);
                        reply_ = std::move(*body);
                        changed_.notify_all();
                    } else if (kind == Kind::Fatal) {
                        MessageReader in(*body);
                        const std::string reason = in.Text();
                        const std::lock_guard lock(lock_);
                        fatal_ = reason;
                    } else if (listener_.event) {
                        listener_.event(std::move(*body));
                    }
                }
                if (buffer.bad()) {
                    Kill("插件宿主发出了无法读取的消息");
                }
            } else if (n == 0 || errno != EINTR) {
                channelOpen = false;
                errorsDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            }
        }
    }
    emitLines(true);
    // The channel is closed: the host has ended or is ending. A host that closed its channel
    // but lives on is of no use and is ended.
    int status = 0;
    const auto waitUntil = std::chrono::steady_clock::now() + QuitTime;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            break;
        }
        if (std::chrono::steady_clock::now() > waitUntil) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Finish(status);
}

void HostSession::Finish(int waitStatus) {
    std::string reason;
    bool quietly = false;
    {
        const std::lock_guard lock(lock_);
        reason = !killedFor_.empty() ? killedFor_
                 : !fatal_.empty()   ? fatal_
                                     : ExitReason(waitStatus);
        reason_ = reason;
        ended_ = true;
        quietly = quitting_;
        changed_.notify_all();
    }
    if (!quietly && listener_.ended) {
        listener_.ended(reason);
    }
}

} // namespace parklane::pluginhost
