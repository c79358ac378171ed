// Another process that holds an SQLite database locked, as a second program on the same
// journal would, until the holder is destroyed. Plain C++ over SQLite's C API.
#pragma once

#include <sqlite3.h>

#include <string>
#include <sys/wait.h>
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
        char answer = 0;
        held_ = child_ > 0 && ::read(ready_[0], &answer, 1) == 1 && answer == 'y';
    }
    // Lets go of the lock and waits for the child to end.
    ~JournalLockHolder() { Release(); }
    JournalLockHolder(const JournalLockHolder&) = delete;
    JournalLockHolder& operator=(const JournalLockHolder&) = delete;

    bool held() const { return held_; }
    void Release() {
        if (child_ > 0) {
            const char done = 1;
            [[maybe_unused]] auto written = ::write(release_[1], &done, 1);
            ::waitpid(child_, nullptr, 0);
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
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t child_ = -1;
    bool held_ = false;
};

} // namespace parklane::test
