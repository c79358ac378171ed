// Starting the plugin host, calling it, reading it, and telling how it ended.
#include "camera/plugin/HostSession.h"

#include "camera/plugin/HostProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

// Fixed reasons are written in Chinese and marked for the console's translation, which words
// them in its language; this layer has no Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif
namespace parklane::pluginhost {

namespace {

// The descriptor number of the channel in the host.
constexpr int HostChannelFd = 3;
// How long an ending host may take before it is killed, and a killed one before it is given up.
constexpr std::chrono::milliseconds QuitTime{2000};
// How often the reader looks whether the host has ended, where there are no process descriptors.
constexpr std::chrono::milliseconds ReapInterval{50};

std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A descriptor that turns readable when the process ends, or -1 where the system has none.
int ProcessEndFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The bytes waiting in fd now.
std::size_t Waiting(int fd) {
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

// Reads up to size bytes; the count, 0 at the end, -1 on a failure.
ssize_t ReadSome(int fd, std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

// The length of the UTF-8 character that starts with lead (1 for a byte that starts none).
std::size_t Utf8Length(unsigned char lead) {
    return lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

} // namespace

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

void OutputLines::Append(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t room = MaxLine - pending_.size();
        // A line feed right after a full line still ends it whole.
        const std::size_t look = std::min(size - done, room + 1);
        if (const auto* feed = static_cast<const char*>(std::memchr(data + done, '\n', look))) {
            pending_.append(data + done, static_cast<std::size_t>(feed - (data + done)));
            done = static_cast<std::size_t>(feed - data) + 1;
            line_(std::exchange(pending_, std::string()));
            continue;
        }
        if (size - done <= room) {
            pending_.append(data + done, size - done);
            return;
        }
        pending_.append(data + done, room);
        done += room;
        Cut();
    }
}

void OutputLines::Cut() {
    // Back to the start of the last character; it stays pending when its bytes are not all here.
    std::size_t start = pending_.size() - 1;
    while (start > 0 && pending_.size() - start < 4 &&
           (static_cast<unsigned char>(pending_[start]) & 0xC0) == 0x80) {
        --start;
    }
    const std::size_t length = Utf8Length(static_cast<unsigned char>(pending_[start]));
    const std::size_t end = start > 0 && start + length > pending_.size() ? start : pending_.size();
    line_(pending_.substr(0, end));
    pending_.erase(0, end);
}

void OutputLines::Finish() {
    if (!pending_.empty()) {
        line_(std::exchange(pending_, std::string()));
    }
}

HostSession::HostSession(const std::string& program, Listener listener)
    : listener_(std::move(listener)) {
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        throw HostEnded(SystemError("无法建立与摄像机插件宿主的通道"));
    }
    int errorPipe[2] = {-1, -1};
    if (::pipe2(errorPipe, O_CLOEXEC) != 0 || ::pipe2(stopReader_, O_CLOEXEC | O_NONBLOCK) != 0 ||
        ::pipe2(wakeReader_, O_CLOEXEC | O_NONBLOCK) != 0) {
        const std::string why = SystemError("无法建立与摄像机插件宿主的通道");
        ::close(pair[0]);
        ::close(pair[1]);
        CloseFd(errorPipe[0]);
        CloseFd(errorPipe[1]);
        CloseFd(stopReader_[0]);
        CloseFd(stopReader_[1]);
        CloseFd(wakeReader_[0]);
        CloseFd(wakeReader_[1]);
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
        CloseFd(stopReader_[0]);
        CloseFd(stopReader_[1]);
        CloseFd(wakeReader_[0]);
        CloseFd(wakeReader_[1]);
        pid_ = -1;
        throw HostEnded("无法启动摄像机插件宿主 " + program + ": " + std::strerror(spawned));
    }
    hostEnd_ = ProcessEndFd(pid_);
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
            Send(MessageWriter(Kind::Quit).Finish());
        } catch (const HostEnded&) {
            // It has ended on its own.
        }
    }
    {
        std::unique_lock lock(lock_);
        if (!changed_.wait_for(lock, QuitTime, [&] { return ended_; })) {
            lock.unlock();
            Kill("");
            lock.lock();
            // A killed process ends at once unless the system holds on to it; then the reader is
            // not kept waiting for it.
            if (!changed_.wait_for(lock, QuitTime, [&] { return ended_; })) {
                [[maybe_unused]] const ssize_t n = ::write(stopReader_[1], "", 1);
            }
        }
    }
    if (reader_.joinable()) {
        reader_.join();
    }
    CloseFd(channel_);
    CloseFd(errors_);
    CloseFd(hostEnd_);
    CloseFd(stopReader_[0]);
    CloseFd(stopReader_[1]);
    CloseFd(wakeReader_[0]);
    CloseFd(wakeReader_[1]);
}

bool HostSession::running() const {
    const std::lock_guard lock(lock_);
    return !ended_;
}

std::string HostSession::reason() const {
    const std::lock_guard lock(lock_);
    return ended_ ? reason_ : std::string();
}

void HostSession::Kill(const std::string& reason) {
    // Under the lock, so that a host the reader has just reaped, whose number may already be
    // another process's, is never signalled.
    const std::lock_guard lock(lock_);
    if (ended_ || reaped_) {
        return;
    }
    if (killedFor_.empty()) {
        killedFor_ = reason;
    }
    ::kill(pid_, SIGKILL);
}

bool HostSession::Reap(int& waitStatus) {
    const std::lock_guard lock(lock_);
    for (;;) {
        const pid_t done = ::waitpid(pid_, &waitStatus, WNOHANG);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done == 0) {
            return false;
        }
        if (done < 0) {
            waitStatus = 0; // reaped elsewhere (SIGCHLD ignored): ended, how is unknown
        }
        reaped_ = true;
        return true;
    }
}

void HostSession::Send(const Bytes& message) {
    const std::lock_guard send(sendLock_);
    {
        const std::lock_guard lock(lock_);
        if (ended_) {
            throw HostEnded(reason_);
        }
    }
    const bool idle = outboxAt_ == outbox_.size();
    if (idle) {
        outbox_.clear();
        outboxAt_ = 0;
    }
    outbox_.insert(outbox_.end(), message.begin(), message.end());
    if (idle) {
        Flush();
    }
    if (outboxAt_ < outbox_.size()) {
        // The rest goes as the host reads; the reader is told to look.
        [[maybe_unused]] const ssize_t n = ::write(wakeReader_[1], "", 1);
    }
}

void HostSession::Flush() {
    while (outboxAt_ < outbox_.size()) {
        const ssize_t n = ::send(channel_, outbox_.data() + outboxAt_, outbox_.size() - outboxAt_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            outboxAt_ += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            // The host has closed its channel: what is left will never be read. Its end follows.
            outbox_.clear();
            outboxAt_ = 0;
            return;
        }
    }
}

void HostSession::Read() {
    MessageBuffer buffer;
    std::vector<std::uint8_t> chunk(1 << 16);
    OutputLines lines([this](std::string line) {
        if (listener_.output) {
            listener_.output(std::move(line));
        }
    });
    bool channelOpen = true;
    bool errorsOpen = true;
    // Each reads up to limit bytes and passes on what they complete; the count, 0 at the end.
    const auto readChannel = [&](std::size_t limit) {
        const ssize_t n = ReadSome(channel_, chunk.data(), std::min(limit, chunk.size()));
        if (n <= 0) {
            return n;
        }
        buffer.Append(chunk.data(), static_cast<std::size_t>(n));
        while (std::optional<Bytes> body = buffer.Next()) {
            const auto kind = body->empty() ? Kind{} : static_cast<Kind>((*body)[0]);
            if (kind == Kind::Reply) {
                bool quitting = false;
                {
                    const std::lock_guard lock(lock_);
                    quitting = quitting_;
                }
                if (!quitting && listener_.reply) {
                    listener_.reply(std::move(*body));
                }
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
            Kill(QT_TRANSLATE_NOOP("parklane::HostSession", "插件宿主发出了无法读取的消息"));
        }
        return n;
    };
    const auto readErrors = [&](std::size_t limit) {
        const ssize_t n = ReadSome(errors_, chunk.data(), std::min(limit, chunk.size()));
        if (n > 0) {
            lines.Append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
        }
        return n;
    };

    // The session lasts as long as the host process. Its channel and error output are no sign of
    // its end: a child the plugin forked holds them as long as it likes.
    std::optional<int> status;
    bool stopped = false;
    auto closedDeadline = std::chrono::steady_clock::time_point::max();
    while (!status && !stopped) {
        bool sending = false;
        {
            const std::lock_guard send(sendLock_);
            sending = outboxAt_ < outbox_.size();
        }
        const short channelEvents = static_cast<short>(POLLIN | (sending ? POLLOUT : 0));
        pollfd fds[5] = {{channelOpen ? channel_ : -1, channelEvents, 0},
                         {errorsOpen ? errors_ : -1, POLLIN, 0},
                         {hostEnd_, POLLIN, 0},
                         {stopReader_[0], POLLIN, 0},
                         {wakeReader_[0], POLLIN, 0}};
        auto wait = hostEnd_ >= 0 ? std::chrono::milliseconds::max() : ReapInterval;
        if (closedDeadline != std::chrono::steady_clock::time_point::max()) {
            wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  closedDeadline - std::chrono::steady_clock::now()),
                              std::chrono::milliseconds(0), wait);
        }
        const int ready = ::poll(
            fds, 5, wait == std::chrono::milliseconds::max() ? -1 : static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0 && fds[3].revents != 0) {
            stopped = true;
        }
        if (ready > 0 && fds[4].revents != 0) {
            char drained[64];
            while (::read(wakeReader_[0], drained, sizeof drained) > 0) {
            }
        }
        if (ready > 0 && channelOpen && (fds[0].revents & POLLOUT) != 0) {
            const std::lock_guard send(sendLock_);
            Flush();
        }
        if (ready > 0 && errorsOpen && fds[1].revents != 0) {
            errorsOpen = readErrors(chunk.size()) > 0;
        }
        if (ready > 0 && channelOpen && (fds[0].revents & ~POLLOUT) != 0) {
            channelOpen = readChannel(chunk.size()) > 0;
            if (!channelOpen) {
                closedDeadline = std::chrono::steady_clock::now() + QuitTime;
            }
        }
        if (int s = 0; (hostEnd_ < 0 || (ready > 0 && fds[2].revents != 0)) && Reap(s)) {
            status = s;
        } else if (std::chrono::steady_clock::now() >= closedDeadline) {
            // A host that closed its channel but lives on is of no use and is ended.
            Kill("");
            closedDeadline = std::chrono::steady_clock::time_point::max();
        }
    }
    if (status) {
        // Everything the host wrote before it ended is waiting by now; what its children write
        // later is not the host's and is not waited for.
        const auto drain = [](int fd, bool open, const auto& read) {
            for (std::size_t left = open ? Waiting(fd) : 0; left > 0;) {
                const ssize_t n = read(left);
                if (n <= 0) {
                    break;
                }
                left -= std::min(left, static_cast<std::size_t>(n));
            }
        };
        drain(channel_, channelOpen, readChannel);
        drain(errors_, errorsOpen, readErrors);
    }
    lines.Finish();
    Finish(status);
}

void HostSession::Finish(std::optional<int> waitStatus) {
    std::string reason;
    bool quietly = false;
    {
        const std::lock_guard lock(lock_);
        reason = !killedFor_.empty() ? killedFor_
                 : !fatal_.empty()   ? fatal_
                 : waitStatus        ? ExitReason(*waitStatus)
                                     : std::string(QT_TRANSLATE_NOOP("parklane::HostSession",
                                                                     "摄像机插件宿主被结束后没有退出"));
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
