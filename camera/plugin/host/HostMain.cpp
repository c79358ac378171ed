// parklane-camera-host: loads one camera plugin and makes the calls the console sends it over a
// socket, sending back the results and the plugin's events. It runs as a process of its own so
// that a plugin that crashes, aborts or hangs ends only this process, never the console.
//
// Started by the console as "parklane-camera-host --channel FD". Everything the plugin or its
// SDK prints goes to the error output, which the console reads; the channel carries messages only.
#include "camera/plugin/HostProtocol.h"
#include "camera/plugin/parklane_camera_plugin.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The host's own fixed failures are written in Chinese and marked for the console's translation,
// which words them in its language when they reach the window; the host has no Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif
namespace parklane::pluginhost {
namespace {

constexpr std::int32_t MessageCapacity = 1024;
constexpr std::int32_t TextCapacity = 256;
// Bytes past every buffer handed to the plugin, filled with a pattern: a plugin that writes past
// its capacity changes them and is ended.
constexpr std::size_t GuardSize = 64;
constexpr std::uint8_t GuardByte = 0xA5;
// How long the host stays after destroy, so that a plugin that calls back late is caught and
// named here rather than left to fail in silence.
constexpr std::chrono::milliseconds LateCallbackWindow{150};
// The exit status after a fatal fault of the plugin (its reason was sent first).
constexpr int ExitPluginFault = 3;

int channel = -1;
std::mutex writeLock;
std::atomic<bool> destroyed{false};

void Say(const std::string& line) {
    std::fprintf(stderr, "parklane-camera-host: %s\n", line.c_str());
    std::fflush(stderr);
}

// Sends one message whole. When the console has gone, there is no one to work for: the host ends.
void Send(const Bytes& message) {
    const std::lock_guard lock(writeLock);
    std::size_t done = 0;
    while (done < message.size()) {
        const ssize_t n =
            ::send(channel, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::_Exit(0);
        }
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void Fatal(const std::string& reason) {
    Say(reason);
    Send(MessageWriter(Kind::Fatal).Text(reason).Finish());
    std::_Exit(ExitPluginFault);
}

// A buffer handed to the plugin, with a guard after its capacity.
class Guarded {
public:
    explicit Guarded(std::int32_t capacity)
        : capacity_(static_cast<std::size_t>(capacity > 0 ? capacity : 0)),
          bytes_(capacity_ + GuardSize, 0) {
        std::memset(bytes_.data() + capacity_, GuardByte, GuardSize);
    }
    std::uint8_t* data() { return bytes_.data(); }
    char* text() { return reinterpret_cast<char*>(bytes_.data()); }
    std::int32_t capacity() const { return static_cast<std::int32_t>(capacity_); }
    // Ends the host when the plugin wrote past the capacity during call.
    void Check(const char* call, const char* what) const {
        for (std::size_t i = capacity_; i < bytes_.size(); ++i) {
            if (bytes_[i] != GuardByte) {
                Fatal(std::string("插件在 ") + call + " 中写到了" + what + "缓冲区（" +
                      std::to_string(capacity_) + " 字节）之外");
            }
        }
    }
    std::string Text() const {
        return TextFromBuffer(reinterpret_cast<const char*>(bytes_.data()), capacity_);
    }

private:
    std::size_t capacity_;
    std::vector<std::uint8_t> bytes_;
};

std::string TextOrEmpty(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

// The picture of a plate event as it goes out: whole, or none.
void PutPicture(MessageWriter& out, const std::uint8_t* data, std::int32_t length,
                const char* which) {
    if (length > 0 && data == nullptr) {
        Say(std::string("plate event: the ") + which + " has " + std::to_string(length) +
            " bytes but no address; passed on without it");
        out.Blob(nullptr, 0).I32(0);
    } else if (length > MaxEventPicture) {
        Say(std::string("plate event: the ") + which + " has " + std::to_string(length) +
            " bytes, more than " + std::to_string(MaxEventPicture) + "; passed on without it");
        out.Blob(nullptr, 0).I32(0);
    } else if (length > 0) {
        out.Blob(data, static_cast<std::size_t>(length)).I32(length);
    } else {
        out.Blob(nullptr, 0).I32(length);
    }
}

void OnPlate(void*, const parklane_camera_plate* plate) {
    if (destroyed.load()) {
        Say("the plugin raised a plate event after destroy had returned; it was ignored");
        return;
    }
    if (plate == nullptr || plate->struct_size != sizeof(parklane_camera_plate)) {
        Say("the plugin raised a plate event whose struct_size is not " +
            std::to_string(sizeof(parklane_camera_plate)) + "; it was ignored");
        return;
    }
    MessageWriter out(Kind::Plate);
    out.Text(TextOrEmpty(plate->ip))
        .Text(TextOrEmpty(plate->number))
        .Text(TextOrEmpty(plate->color));
    PutPicture(out, plate->picture, plate->picture_length, "full scene picture");
    PutPicture(out, plate->close_up, plate->close_up_length, "close-up picture");
    out.I32(plate->speed)
        .I32(plate->cap_time)
        .I32(plate->reserved1)
        .I32(plate->reserved2)
        .F32(plate->plate_confidence)
        .I32(plate->vehicle_color)
        .I32(plate->plate_type)
        .I32(plate->vehicle_dir)
        .I32(plate->alarm_type);
    Send(out.Finish());
}

void OnSerial(void*, const char* ip, const std::uint8_t* data, std::int32_t count) {
    if (destroyed.load()) {
        Say("the plugin passed on serial bytes after destroy had returned; they were ignored");
        return;
    }
    if (count <= 0 || data == nullptr) {
        return; // nothing received
    }
    if (count > MaxEventPicture) {
        Say("the plugin passed on " + std::to_string(count) + " serial bytes at once; ignored");
        return;
    }
    Send(MessageWriter(Kind::Serial)
             .Text(TextOrEmpty(ip))
             .Blob(data, static_cast<std::size_t>(count))
             .Finish());
}

const parklane_camera_callbacks Callbacks = {sizeof(parklane_camera_callbacks), nullptr, OnPlate,
                                             OnSerial};

const parklane_camera_plugin* plugin = nullptr;
parklane_camera* camera = nullptr;

// A failed call's reply: the plugin's message, or one that names the call.
Bytes Failure(const std::string& message, const char* call) {
    return MessageWriter(Kind::Reply)
        .U8(0)
        .Text(message.empty() ? std::string("摄像机插件的 ") + call + " 调用失败" : message)
        .Finish();
}

Bytes LoadPlugin(const std::string& path, const std::string& config) {
    if (plugin != nullptr) {
        return Failure(QT_TRANSLATE_NOOP("parklane::HostMain", "摄像机插件已加载"), "open");
    }
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        return Failure("无法加载摄像机插件 " + path + ": " + (why ? why : "?"), "open");
    }
    // The library stays loaded until the host ends: a plugin's threads may outlive destroy.
    auto entry = reinterpret_cast<parklane_camera_plugin_entry_function>(
        ::dlsym(library, PARKLANE_CAMERA_PLUGIN_ENTRY));
    if (entry == nullptr) {
        return Failure(path + " 不是摄像机插件：没有导出 " PARKLANE_CAMERA_PLUGIN_ENTRY, "open");
    }
    const parklane_camera_plugin* found = entry();
    if (found == nullptr) {
        return Failure(path + " 的 " PARKLANE_CAMERA_PLUGIN_ENTRY " 返回了空指针", "open");
    }
    // The name is read only once the layout is known to be this header's.
    if (found->version != PARKLANE_CAMERA_PLUGIN_VERSION ||
        found->struct_size != sizeof(parklane_camera_plugin)) {
        return Failure("摄像机插件 " + path + " 的接口版本为 " + std::to_string(found->version) +
                           "（结构 " + std::to_string(found->struct_size) +
                           " 字节），本程序需要版本 " +
                           std::to_string(PARKLANE_CAMERA_PLUGIN_VERSION) + "（结构 " +
                           std::to_string(sizeof(parklane_camera_plugin)) + " 字节）",
                       "open");
    }
    const std::pair<const char*, bool> functions[] = {
        {"create", found->create != nullptr},
        {"destroy", found->destroy != nullptr},
        {"connect", found->connect != nullptr},
        {"disconnect", found->disconnect != nullptr},
        {"trigger", found->trigger != nullptr},
        {"open_gate", found->open_gate != nullptr},
        {"configure", found->configure != nullptr},
        {"capture", found->capture != nullptr},
        {"serial_send", found->serial_send != nullptr},
    };
    for (const auto& [name, present] : functions) {
        if (!present) {
            return Failure("摄像机插件 " + path + " 缺少函数 " + name, "open");
        }
    }
    Guarded message(MessageCapacity);
    parklane_camera* made =
        found->create(config.c_str(), &Callbacks, message.text(), message.capacity());
    message.Check("create", "消息");
    if (made == nullptr) {
        return Failure(message.Text(), "create");
    }
    plugin = found;
    camera = made;
    return MessageWriter(Kind::Reply).U8(1).Text(TextOrEmpty(found->name)).Finish();
}

// Runs one call of the plugin and returns the reply.
Bytes Call(MessageReader& in) {
    if (camera == nullptr) {
        return Failure(QT_TRANSLATE_NOOP("parklane::HostMain", "摄像机插件未加载"), "call");
    }
    Guarded message(MessageCapacity);
    const auto reply = [&](int result, const char* call) -> MessageWriter {
        message.Check(call, "消息");
        MessageWriter out(Kind::Reply);
        out.U8(result == PARKLANE_CAMERA_SUCCESS ? 1 : 0)
            .Text(result == PARKLANE_CAMERA_SUCCESS ? std::string() : message.Text());
        if (result != PARKLANE_CAMERA_SUCCESS && message.Text().empty()) {
            return MessageWriter(Kind::Reply)
                .U8(0)
                .Text(std::string("摄像机插件的 ") + call + " 调用失败");
        }
        return out;
    };
    switch (in.kind()) {
    case Kind::Connect: {
        const std::string ip = in.Text();
        const std::int32_t reserved = in.I32();
        std::int32_t handle = 0;
        const int result = plugin->connect(camera, ip.c_str(), reserved, &handle, message.text(),
                                           message.capacity());
        return reply(result, "connect").I32(handle).Finish();
    }
    case Kind::Disconnect: {
        const std::int32_t handle = in.I32();
        const int result = plugin->disconnect(camera, handle, message.text(), message.capacity());
        return reply(result, "disconnect").Finish();
    }
    case Kind::OpenGate: {
        const std::int32_t handle = in.I32();
        const int result = plugin->open_gate(camera, handle, message.text(), message.capacity());
        return reply(result, "open_gate").Finish();
    }
    case Kind::Configure: {
        const std::int32_t handle = in.I32();
        const std::int32_t a = in.I32();
        const std::int32_t b = in.I32();
        const int result =
            plugin->configure(camera, handle, a, b, message.text(), message.capacity());
        return reply(result, "configure").Finish();
    }
    case Kind::SerialSend: {
        const std::int32_t handle = in.I32();
        const ByteView data = in.Blob(); // may be empty: a send of no bytes
        const int result = plugin->serial_send(camera, handle, data.empty() ? nullptr : data.data(),
                                               static_cast<std::int32_t>(data.size()),
                                               message.text(), message.capacity());
        return reply(result, "serial_send").Finish();
    }
    case Kind::Trigger:
    case Kind::Capture: {
        const bool trigger = in.kind() == Kind::Trigger;
        const char* call = trigger ? "trigger" : "capture";
        const std::int32_t handle = in.I32();
        std::int32_t capacity = in.I32();
        capacity = capacity < 0 ? 0 : capacity > MaxCallPicture ? MaxCallPicture : capacity;
        Guarded picture(capacity);
        Guarded number(TextCapacity);
        Guarded color(TextCapacity);
        std::int32_t length = 0;
        std::uint8_t status = 0;
        const int result =
            trigger ? plugin->trigger(camera, handle, number.text(), number.capacity(),
                                      color.text(), color.capacity(), picture.data(), capacity,
                                      &length, &status, message.text(), message.capacity())
                    : plugin->capture(camera, handle, picture.data(), capacity, &length, &status,
                                      message.text(), message.capacity());
        picture.Check(call, "图片");
        number.Check(call, "车牌号码");
        color.Check(call, "车牌颜色");
        if (result == PARKLANE_CAMERA_SUCCESS && length > capacity) {
            return MessageWriter(Kind::Reply)
                .U8(0)
                .Text("摄像机插件的 " + std::string(call) + " 报告图片长度 " +
                      std::to_string(length) + " 字节，超出了缓冲区的 " + std::to_string(capacity) +
                      " 字节")
                .Finish();
        }
        MessageWriter out = reply(result, call);
        out.U8(status).I32(length);
        out.Blob(picture.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
        if (trigger) {
            out.Text(number.Text()).Text(color.Text());
        }
        return out.Finish();
    }
    default:
        return Failure(QT_TRANSLATE_NOOP("parklane::HostMain", "未知的调用"), "call");
    }
}

int Serve() {
    MessageBuffer buffer;
    std::vector<std::uint8_t> chunk(1 << 16);
    for (;;) {
        std::optional<Bytes> body = buffer.Next();
        if (!body) {
            if (buffer.bad()) {
                Say("the console sent a message that is not one; ending");
                return 2;
            }
            const ssize_t n = ::read(channel, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // The console has gone: the camera is closed as on a quit.
                if (camera != nullptr) {
                    plugin->destroy(camera);
                }
                return 0;
            }
            buffer.Append(chunk.data(), static_cast<std::size_t>(n));
            continue;
        }
        MessageReader in(*body);
        if (in.kind() == Kind::Quit) {
            if (camera != nullptr) {
                plugin->destroy(camera);
                camera = nullptr;
            }
            destroyed = true;
            std::this_thread::sleep_for(LateCallbackWindow);
            Send(MessageWriter(Kind::Reply).U8(1).Text("").Finish());
            return 0;
        }
        if (in.kind() == Kind::Open) {
            const std::string path = in.Text();
            const std::string config = in.Text();
            Send(in.ok() ? LoadPlugin(path, config)
                         : Failure(QT_TRANSLATE_NOOP("parklane::HostMain", "消息不完整"), "open"));
            continue;
        }
        Bytes reply = Call(in);
        if (!in.ok()) {
            reply = Failure(QT_TRANSLATE_NOOP("parklane::HostMain", "消息不完整"), "call");
        }
        Send(reply);
    }
}

} // namespace
} // namespace parklane::pluginhost

int main(int argc, char* argv[]) {
    using namespace parklane::pluginhost;
    if (argc != 3 || std::strcmp(argv[1], "--channel") != 0) {
        std::fprintf(stderr, "usage: parklane-camera-host --channel FD\n"
                             "Started by parklane and lanectl for --link plugin:PATH.\n");
        return 2;
    }
    char* end = nullptr;
    const long fd = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || fd < 3 || fd > 1024 ||
        ::fcntl(static_cast<int>(fd), F_GETFD) < 0) {
        std::fprintf(stderr, "parklane-camera-host: --channel %s is not an open descriptor\n",
                     argv[2]);
        return 2;
    }
    channel = static_cast<int>(fd);
    ::fcntl(channel, F_SETFD, FD_CLOEXEC);
    // What the plugin prints goes to the error output, never into the channel's way.
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    // The plugin's threads may still run: end without running destructors under them.
    const int status = Serve();
    std::fflush(stderr);
    std::_Exit(status);
}
