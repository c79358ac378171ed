// A camera plugin for the tests, built against the plugin header alone. It answers with fixed,
// known data, and misbehaves on request, so that the host and the console can be seen to survive
// every kind of fault.
//
// Configuration, comma-separated:
//   FAULT@CALL   misbehave in CALL (connect, disconnect, trigger, open_gate, configure, capture,
//                serial_send, or create): segv, abort, exit (status 7), hang, long-message (a
//                failure whose message fills the buffer with no terminator), overflow-message
//                (writes past the message buffer), long-picture (reports one byte more than the
//                capacity), overflow-picture (writes past the picture buffer), echo-then-segv
//                (serial_send passes the bytes back, then crashes), fail (fails with "测试失败")
//   late         calls back after destroy has returned
//   chatter      prints to the standard output in every call
//   babble       writes "长" to the error output without end and without a line feed, until
//                destroy
//   list-descriptors  create runs "ls -l /proc/self/fd", which lists what a program that the
//                plugin starts inherits, on the error output
//   helper=PATH  create forks a helper that keeps every descriptor of the host (the channel
//                too) and sleeps until killed (at most a minute); its pid is appended to PATH
//   burst=N      a trigger raises N plate events, numbered in reserved1 from 0, before its reply
//   picture-length=N  a plate's scene picture says N bytes (at most its real size) of its bytes
// Built three times: as it is, with another interface version, and with another structure size.
#include "camera/plugin/parklane_camera_plugin.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef TEST_PLUGIN_VERSION
#define TEST_PLUGIN_VERSION PARKLANE_CAMERA_PLUGIN_VERSION
#endif
#ifndef TEST_PLUGIN_SIZE_CHANGE
#define TEST_PLUGIN_SIZE_CHANGE 0
#endif

struct parklane_camera {
    parklane_camera_callbacks callbacks{};
    std::map<std::string, std::string> faults; // call -> fault
    bool late = false;
    bool chatter = false;
    int burst = 0;
    std::optional<std::int32_t> pictureLength;
    std::int32_t open = 0; // the open handle, 0 when none
    std::int32_t next = 1;
    std::string ip;
    std::mutex lock;
    std::vector<std::thread> threads;
    std::atomic<bool> quiet{false}; // ends the babble
    std::thread babble;
};

namespace {

// The bytes of the fixed pictures: picture i holds (i * 7 + seed) & 0xFF at byte i.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    return bytes;
}

constexpr std::size_t ScenePictureSize = 300000;
constexpr std::size_t CloseUpSize = 30000;
constexpr std::size_t SnapshotSize = 100000;

void Put(const char* text, char* buffer, std::int32_t capacity) {
    if (capacity > 0) {
        std::snprintf(buffer, static_cast<std::size_t>(capacity), "%s", text);
    }
}

// Misbehaves as configured for call; returns a failure to report, or -1 to carry on.
int Fault(parklane_camera* c, const char* call, char* message, std::int32_t capacity) {
    if (c->chatter) {
        std::printf("test plugin: %s\n", call);
        std::fflush(stdout);
    }
    const auto found = c->faults.find(call);
    if (found == c->faults.end()) {
        return -1;
    }
    const std::string& fault = found->second;
    if (fault == "segv") {
        std::raise(SIGSEGV);
    } else if (fault == "abort") {
        std::abort();
    } else if (fault == "exit") {
        std::_Exit(7);
    } else if (fault == "hang") {
        for (;;) {
            ::pause();
        }
    } else if (fault == "long-message") {
        // The whole buffer, no terminator: "长" is three bytes, so the last one is cut.
        for (std::int32_t i = 0; i + 3 <= capacity; i += 3) {
            std::memcpy(message + i, "\xE9\x95\xBF", 3);
        }
        if (capacity % 3 != 0) {
            std::memcpy(message + capacity - capacity % 3, "\xE9\x95\xBF", capacity % 3);
        }
        return PARKLANE_CAMERA_FAILURE;
    } else if (fault == "overflow-message") {
        std::memset(message, 'x', static_cast<std::size_t>(capacity) + 8);
        return PARKLANE_CAMERA_FAILURE;
    } else if (fault == "fail") {
        Put("测试失败", message, capacity);
        return PARKLANE_CAMERA_FAILURE;
    }
    return -1;
}

// Forks a child that holds everything the host holds and sleeps; its pid goes to path.
bool ForkHelper(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        ::alarm(60); // a test that forgets it does not leave it for ever
        for (;;) {
            ::pause();
        }
    }
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const std::string line = std::to_string(pid) + "\n";
    const bool written =
        file >= 0 && ::write(file, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (file >= 0) {
        ::close(file);
    }
    return written;
}

void ListDescriptors() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("ls", "ls", "-l", "/proc/self/fd", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void Babble(parklane_camera* c) {
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "长";
    }
    while (!c->quiet.load() && ::write(STDERR_FILENO, text.data(), text.size()) > 0) {
    }
}

int NotOpen(parklane_camera* c, std::int32_t handle, char* message, std::int32_t capacity) {
    if (handle == 0 || handle != c->open) {
        Put("未连接摄像机", message, capacity);
        return PARKLANE_CAMERA_FAILURE;
    }
    return -1;
}

void RaisePlate(parklane_camera* c, std::int32_t index = -1) {
    const auto picture = Pattern(ScenePictureSize, 3);
    const auto closeUp = Pattern(CloseUpSize, 11);
    parklane_camera_plate plate{};
    plate.struct_size = sizeof plate;
    plate.ip = c->ip.c_str();
    plate.number = "粤B12345";
    plate.color = "蓝";
    plate.picture = picture.data();
    plate.picture_length = c->pictureLength.value_or(static_cast<std::int32_t>(picture.size()));
    plate.close_up = closeUp.data();
    plate.close_up_length = static_cast<std::int32_t>(closeUp.size());
    plate.speed = 42;
    plate.cap_time = 1234567;
    plate.reserved1 = index;
    plate.reserved2 = 2;
    plate.plate_confidence = 0.875F;
    plate.vehicle_color = 3;
    plate.plate_type = 4;
    plate.vehicle_dir = 5;
    plate.alarm_type = 6;
    c->callbacks.plate(c->callbacks.context, &plate);
}

parklane_camera* Create(const char* config, const parklane_camera_callbacks* callbacks,
                        char* message, std::int32_t capacity) {
    auto* c = new parklane_camera;
    c->callbacks = *callbacks;
    bool babble = false;
    std::string text = config;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        const std::size_t at = item.find('@');
        if (item == "late") {
            c->late = true;
        } else if (item == "chatter") {
            c->chatter = true;
        } else if (item == "list-descriptors") {
            ListDescriptors();
        } else if (item == "babble") {
            babble = true;
        } else if (item.rfind("helper=", 0) == 0) {
            if (!ForkHelper(item.substr(7))) {
                Put("cannot fork the helper", message, capacity);
                delete c;
                return nullptr;
            }
        } else if (item.rfind("burst=", 0) == 0) {
            c->burst = std::atoi(item.c_str() + 6);
        } else if (item.rfind("picture-length=", 0) == 0) {
            c->pictureLength =
                std::min(std::atoi(item.c_str() + 15), static_cast<int>(ScenePictureSize));
        } else if (at != std::string::npos) {
            c->faults[item.substr(at + 1)] = item.substr(0, at);
        } else {
            Put(("unknown setting " + item).c_str(), message, capacity);
            delete c;
            return nullptr;
        }
    }
    if (const int r = Fault(c, "create", message, capacity); r >= 0) {
        delete c;
        return nullptr;
    }
    if (babble) {
        c->babble = std::thread([c] { Babble(c); });
    }
    return c;
}

// True while the host's main thread (the process's first) sleeps: the host marks the camera
// destroyed as soon as destroy returns, and then sleeps a while to catch late callbacks.
bool HostWaitsForLateCallbacks() {
    std::ifstream call("/proc/self/task/" + std::to_string(::getpid()) + "/syscall");
    long number = -1;
    call >> number;
    return number == SYS_clock_nanosleep || number == SYS_nanosleep;
}

void Destroy(parklane_camera* c) {
    for (std::thread& t : c->threads) {
        t.join();
    }
    c->quiet = true;
    if (c->babble.joinable()) {
        c->babble.join();
    }
    if (c->late) {
        // Breaks the promise: calls back from a thread that outlives destroy. The callbacks
        // stay valid (they belong to the host); the camera does not, so copy what is needed.
        const parklane_camera_callbacks callbacks = c->callbacks;
        std::thread([callbacks] {
            // Late for certain: once the host waits for late callbacks, destroy has returned
            // (a thread that merely slept a little could still come before the host saw that).
            for (int waited = 0; !HostWaitsForLateCallbacks() && waited < 10000; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const std::uint8_t byte = 0x55;
            callbacks.serial(callbacks.context, "late", &byte, 1);
        }).detach();
    }
    delete c;
}

int Connect(parklane_camera* c, const char* ip, std::int32_t, std::int32_t* handle, char* message,
            std::int32_t capacity) {
    if (const int r = Fault(c, "connect", message, capacity); r >= 0) {
        return r;
    }
    c->ip = ip;
    c->open = c->ip.empty() ? 0 : c->next++;
    *handle = c->open;
    return PARKLANE_CAMERA_SUCCESS;
}

int Disconnect(parklane_camera* c, std::int32_t handle, char* message, std::int32_t capacity) {
    if (const int r = Fault(c, "disconnect", message, capacity); r >= 0) {
        return r;
    }
    if (const int r = NotOpen(c, handle, message, capacity); r >= 0) {
        return r;
    }
    c->open = 0;
    return PARKLANE_CAMERA_SUCCESS;
}

int Trigger(parklane_camera* c, std::int32_t handle, char* number, std::int32_t numberCapacity,
            char* color, std::int32_t colorCapacity, std::uint8_t* picture,
            std::int32_t pictureCapacity, std::int32_t* length, std::uint8_t* status, char* message,
            std::int32_t capacity) {
    if (const int r = Fault(c, "trigger", message, capacity); r >= 0) {
        return r;
    }
    if (const int r = NotOpen(c, handle, message, capacity); r >= 0) {
        return r;
    }
    Put("粤B12345", number, numberCapacity);
    Put("蓝", color, colorCapacity);
    const auto bytes =
        Pattern(std::min<std::size_t>(1000, static_cast<std::size_t>(pictureCapacity)), 5);
    std::memcpy(picture, bytes.data(), bytes.size());
    *length = static_cast<std::int32_t>(bytes.size());
    if (c->faults.count("trigger") != 0 && c->faults.at("trigger") == "long-picture") {
        *length = pictureCapacity + 1;
    }
    *status = 1;
    // The plate event comes from the plugin's own thread, as an SDK's would.
    c->threads.emplace_back([c] {
        for (std::int32_t i = 0; i < c->burst; ++i) {
            RaisePlate(c, i);
        }
        if (c->burst == 0) {
            RaisePlate(c);
        }
    });
    if (c->burst > 0) {
        c->threads.back().join(); // the burst is on its way before the reply
        c->threads.pop_back();
    }
    return PARKLANE_CAMERA_SUCCESS;
}

int OpenGate(parklane_camera* c, std::int32_t handle, char* message, std::int32_t capacity) {
    if (const int r = Fault(c, "open_gate", message, capacity); r >= 0) {
        return r;
    }
    return NotOpen(c, handle, message, capacity) >= 0 ? PARKLANE_CAMERA_FAILURE
                                                      : PARKLANE_CAMERA_SUCCESS;
}

int Configure(parklane_camera* c, std::int32_t handle, std::int32_t, std::int32_t, char* message,
              std::int32_t capacity) {
    if (const int r = Fault(c, "configure", message, capacity); r >= 0) {
        return r;
    }
    return NotOpen(c, handle, message, capacity) >= 0 ? PARKLANE_CAMERA_FAILURE
                                                      : PARKLANE_CAMERA_SUCCESS;
}

int Capture(parklane_camera* c, std::int32_t handle, std::uint8_t* buffer,
            std::int32_t bufferCapacity, std::int32_t* length, std::uint8_t* status, char* message,
            std::int32_t capacity) {
    if (const int r = Fault(c, "capture", message, capacity); r >= 0) {
        return r;
    }
    if (const int r = NotOpen(c, handle, message, capacity); r >= 0) {
        return r;
    }
    const std::string mode = c->faults.count("capture") != 0 ? c->faults.at("capture") : "";
    if (mode == "long-picture") {
        *length = bufferCapacity + 1;
        *status = 1;
        return PARKLANE_CAMERA_SUCCESS;
    }
    if (mode == "overflow-picture") {
        std::memset(buffer, 0xFF, static_cast<std::size_t>(bufferCapacity) + 16);
        *length = bufferCapacity;
        *status = 1;
        return PARKLANE_CAMERA_SUCCESS;
    }
    const auto bytes =
        Pattern(std::min<std::size_t>(SnapshotSize, static_cast<std::size_t>(bufferCapacity)), 9);
    std::memcpy(buffer, bytes.data(), bytes.size());
    *length = static_cast<std::int32_t>(bytes.size());
    *status = 1;
    return PARKLANE_CAMERA_SUCCESS;
}

int SerialSend(parklane_camera* c, std::int32_t handle, const std::uint8_t* data,
               std::int32_t count, char* message, std::int32_t capacity) {
    const auto found = c->faults.find("serial_send");
    if (found != c->faults.end() && found->second == "echo-then-segv") {
        c->callbacks.serial(c->callbacks.context, c->ip.c_str(), data, count);
        std::raise(SIGSEGV);
    }
    if (const int r = Fault(c, "serial_send", message, capacity); r >= 0) {
        return r;
    }
    if (const int r = NotOpen(c, handle, message, capacity); r >= 0) {
        return r;
    }
    // Passed back from another thread, as a line would answer.
    std::vector<std::uint8_t> bytes(data, data + count);
    c->threads.emplace_back([c, bytes] {
        c->callbacks.serial(c->callbacks.context, c->ip.c_str(), bytes.data(),
                            static_cast<std::int32_t>(bytes.size()));
    });
    return PARKLANE_CAMERA_SUCCESS;
}

const parklane_camera_plugin Plugin = {
    TEST_PLUGIN_VERSION,
    sizeof(parklane_camera_plugin) + TEST_PLUGIN_SIZE_CHANGE,
    "test camera",
    Create,
    Destroy,
    Connect,
    Disconnect,
    Trigger,
    OpenGate,
    Configure,
    Capture,
    SerialSend,
};

} // namespace

extern "C" const parklane_camera_plugin* parklane_camera_plugin_entry(void) {
    return &Plugin;
}
