// A small file system of the test's own mounted on a folder, where the test may mount one: in a
// mount namespace of this process only, so nothing is seen outside it and nothing outlives it.
// Plain C++, for the tests of the Qt-free layers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace parklane::test {

class ScratchMount {
public:
    // `options` are tmpfs's own, e.g. "size=64k,mode=0755".
    ScratchMount(std::string folder, const char* options) : folder_(std::move(folder)) {
        mounted_ = OwnMountNamespace() &&
                   ::mount("parklane-test", folder_.c_str(), "tmpfs", 0, options) == 0;
    }
    ~ScratchMount() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return mounted_; }
    bool MakeReadOnly() {
        return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    static bool OwnMountNamespace() {
        static const bool own = ::unshare(CLONE_NEWNS) == 0 &&
                                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return own;
    }

    std::string folder_;
    bool mounted_ = false;
};

// A write, as POSIX write, on a disk with `space` bytes left: what does not fit is cut short,
// and once nothing fits it fails with ENOSPC. For where no file system can be mounted.
inline std::function<ssize_t(int, const void*, std::size_t)>
WriteWithin(std::atomic<std::size_t>& space) {
    return [&space](int fd, const void* data, std::size_t size) -> ssize_t {
        const std::size_t fits = std::min(size, space.load());
        if (fits == 0) {
            errno = ENOSPC;
            return -1;
        }
        space -= fits;
        return ::write(fd, data, fits);
    };
}

} // namespace parklane::test
