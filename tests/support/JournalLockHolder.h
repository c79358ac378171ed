// Another process that holds an SQLite database locked, as a second program on the same
// journal would, until the holder is destroyed. Plain C++ over SQLite's C API.
#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace parklane::test {

class JournalLockHolder {
public:
    // Forks a child that opens the database at path, takes its exclusive lock with a write
    // under way, and keeps it until released.
    explicit JournalLockHolder(const std::string& path) {
        if (::pipe(ready_) != 0 || ::pipe(release_) != 0) {
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            sqlite3* db = nullptr;
            const bool held = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                              sqlite3_exec(db,
                                           "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                                           " INSERT INTO meta VALUES('holder', 'x');",
                                           nullptr, nullptr, nullptr) == SQLITE_OK;
            const char answer = held ? 'y' : 'n';
            [[maybe_unused]] auto written = ::write(ready_[1], &answer, 1);
            char done = 0;
            [[maybe_unused]] auto read = ::read(release_[0], &done, 1);
            ::_exit(0);
        }
        // The child answers at once; a child that says nothing for this long is stuck.
        pollfd answered{ready_[0], POLLIN, 0};
        char answer = 0;
        held_ = child_ > 0 && ::poll(&answered, 1, 30000) == 1 &&
                ::read(ready_[0], &answer, 1) == 1 && answer == 'y';
    }
    // Lets go of the lock and waits for the child to end.
    ~JournalLockHolder() { Release(); }
    JournalLockHolder(const JournalLockHolder&) = delete;
    JournalLockHolder& operator=(const JournalLockHolder&) = delete;

    bool held() const { return held_; }
    // Tells the child to let go and waits for it. It must end by itself with status 0: one that
    // ended any other way, or has to be stopped, fails the test.
    void Release() {
        if (child_ > 0) {
            const char done = 1;
            [[maybe_unused]] auto written = ::write(release_[1], &done, 1);
            int status = 0;
            if (!WaitForChild(status, std::chrono::seconds(10))) {
                ADD_FAILURE() << "the process holding the journal's lock did not end when released";
                ::kill(child_, SIGTERM);
                if (!WaitForChild(status, std::chrono::seconds(3))) {
                    ::kill(child_, SIGKILL);
                    ::waitpid(child_, &status, 0);
                }
            } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                ADD_FAILURE() << "the process holding the journal's lock ended with "
                              << (WIFSIGNALED(status)
                                      ? "signal " + std::to_string(WTERMSIG(status))
                                      : "status " + std::to_string(WEXITSTATUS(status)));
            }
            child_ = -1;
        }
        for (int* fd : {&ready_[0], &ready_[1], &release_[0], &release_[1]}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

private:
    // Waits up to limit for the child to end; true with its status once it has. A child that
    // cannot be waited for fails the test.
    bool WaitForChild(int& status, std::chrono::milliseconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const pid_t ended = ::waitpid(child_, &status, WNOHANG);
            if (ended == child_) {
                return true;
            }
            if (ended < 0 && errno != EINTR) {
                ADD_FAILURE() << "cannot wait for the process holding the journal's lock: "
                              << std::strerror(errno);
                return false;
            }
            if (std::chrono::steady_clock::now() >= until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t child_ = -1;
    bool held_ = false;
};

} // namespace parklane::test
