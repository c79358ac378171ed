// parklane-virtual-camera: the built-in virtual camera and its lane as a camera plugin, the
// reference that every plugin can be compared with.
//
// The virtual camera is a Qt object that needs an event loop (the lane's replies and the cars run
// on timers) and a GUI application object (it draws its pictures with fonts). The plugin makes
// both on a thread of its own: create starts the thread, which makes the application (offscreen,
// whatever display the host has) and the camera and runs the loop; every call is handed to that
// thread and waited for; destroy ends the loop and joins the thread. So it needs a host process
// without a Qt application of its own, which Parklane's host is.
//
// The virtual camera has one connection and no handles: the plugin gives each connection a handle
// of its own, and refuses every other handle with the text "未连接摄像机".
//
// Configuration, comma-separated: "car-interval=SECONDS" (cars that come by themselves; 0 turns
// them off), "lane-log" (every line of what the lane did goes to the error output as "lane: …"),
// "recognition-delay=SECONDS" (a trigger takes that long before it answers and the plate follows,
// as a slow camera's recognition does).
#include "camera/plugin/parklane_camera_plugin.h"
#include "camera/virtual/VirtualCamera.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QString>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <thread>

struct parklane_camera {
    parklane_camera_callbacks callbacks{};
    std::optional<double> carInterval;
    bool laneLog = false;
    std::chrono::milliseconds recognitionDelay{0};
    // The open connection's handle (0: none) and the next one to give; used by the host's thread.
    std::int32_t handle = 0;
    std::int32_t nextHandle = 1;
    std::thread thread;
    parklane::VirtualCamera* camera = nullptr; // lives on thread
    QCoreApplication* app = nullptr;           // lives on thread
};

namespace {

// Writes text into a caller's buffer, cut to fit without splitting a UTF-8 sequence.
void PutText(const std::string& text, char* buffer, std::int32_t capacity) {
    if (buffer == nullptr || capacity <= 0) {
        return;
    }
    std::size_t size = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    while (size > 0 && size < text.size() &&
           (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
        --size;
    }
    std::memcpy(buffer, text.data(), size);
    buffer[size] = '\0';
}

int Fail(const QString& text, char* message, std::int32_t capacity) {
    PutText(text.toUtf8().toStdString(), message, capacity);
    return PARKLANE_CAMERA_FAILURE;
}

// Runs op on the camera's thread and waits for it; a camera error becomes the call's failure.
template <typename Op>
int OnCamera(parklane_camera* c, char* message, std::int32_t capacity, Op op) {
    QString failure;
    bool failed = false;
    QMetaObject::invokeMethod(
        c->camera,
        [&] {
            try {
                op(*c->camera);
            } catch (const parklane::CameraError& e) {
                failure = e.text();
                failed = true;
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
                failed = true;
            }
        },
        Qt::BlockingQueuedConnection);
    return failed ? Fail(failure, message, capacity) : PARKLANE_CAMERA_SUCCESS;
}

// Makes a request of the camera on its thread and waits for its answer, which comes on a later
// turn of that thread's loop.
template <typename Request>
int Await(parklane_camera* c, char* message, std::int32_t capacity, Request request) {
    std::promise<parklane::Outcome> answered;
    std::future<parklane::Outcome> outcome = answered.get_future();
    QMetaObject::invokeMethod(
        c->camera,
        [&] { request(*c->camera, [&](const parklane::Outcome& o) { answered.set_value(o); }); },
        Qt::QueuedConnection);
    const parklane::Outcome result = outcome.get();
    return result.ok() ? PARKLANE_CAMERA_SUCCESS : Fail(result.failure(), message, capacity);
}

// Refuses every handle but the open connection's.
bool Refused(const parklane_camera* c, std::int32_t handle, char* message, std::int32_t capacity) {
    if (handle != 0 && handle == c->handle) {
        return false;
    }
    Fail(parklane::NotConnectedText, message, capacity);
    return true;
}

// A number of seconds from 0 to most; none when the text is not one.
std::optional<double> Seconds(const std::string& value, double most) {
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > most) {
        return std::nullopt;
    }
    return seconds;
}

// Reads the configuration; returns the problem, or an empty text.
std::string ReadConfig(const std::string& config, parklane_camera& c) {
    std::size_t start = 0;
    while (start <= config.size()) {
        const std::size_t comma = std::min(config.find(',', start), config.size());
        const std::string item = config.substr(start, comma - start);
        start = comma + 1;
        if (item.empty()) {
            continue;
        }
        if (item == "lane-log") {
            c.laneLog = true;
        } else if (item.rfind("car-interval=", 0) == 0) {
            const std::optional<double> seconds = Seconds(item.substr(13), 86400);
            if (!seconds) {
                return "car-interval 应为 0 到 86400 秒: " + item.substr(13);
            }
            c.carInterval = *seconds;
        } else if (item.rfind("recognition-delay=", 0) == 0) {
            const std::optional<double> seconds = Seconds(item.substr(18), 60);
            if (!seconds) {
                return "recognition-delay 应为 0 到 60 秒: " + item.substr(18);
            }
            c.recognitionDelay = std::chrono::milliseconds(std::llround(*seconds * 1000.0));
        } else {
            return "未知的设置 " + item +
                   "（可用: car-interval=SECONDS, lane-log, recognition-delay=SECONDS）";
        }
    }
    return {};
}

void RunCamera(parklane_camera* c, std::promise<std::string>* started) {
    if (QCoreApplication::instance() != nullptr) {
        started->set_value("虚拟摄像机插件需要一个没有 Qt 应用对象的宿主进程");
        return;
    }
    static char name[] = "parklane-virtual-camera";
    static char platformOption[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, platformOption, platform, nullptr};
    int argc = 3;
    QGuiApplication app(argc, argv);
    parklane::VirtualCamera camera;
    if (c->carInterval) {
        camera.setCarInterval(std::chrono::milliseconds(std::llround(*c->carInterval * 1000.0)));
    }
    const parklane_camera_callbacks callbacks = c->callbacks;
    QObject::connect(&camera, &parklane::ByteLine::Received, &camera,
                     [callbacks](const QString& ip, const QByteArray& data) {
                         const QByteArray ipText = ip.toUtf8();
                         callbacks.serial(callbacks.context, ipText.constData(),
                                          reinterpret_cast<const std::uint8_t*>(data.constData()),
                                          static_cast<std::int32_t>(data.size()));
                     });
    QObject::connect(camera.camera(), &parklane::Camera::Plate, &camera,
                     [callbacks](const parklane::PlateEvent& e) {
                         const QByteArray ip = e.ip.toUtf8();
                         const QByteArray number = e.number.toUtf8();
                         const QByteArray color = e.color.toUtf8();
                         parklane_camera_plate plate{};
                         plate.struct_size = sizeof plate;
                         plate.ip = ip.constData();
                         plate.number = number.constData();
                         plate.color = color.constData();
                         plate.picture =
                             reinterpret_cast<const std::uint8_t*>(e.picture.constData());
                         plate.picture_length = static_cast<std::int32_t>(e.picture.size());
                         plate.close_up =
                             reinterpret_cast<const std::uint8_t*>(e.closeUp.constData());
                         plate.close_up_length = static_cast<std::int32_t>(e.closeUp.size());
                         plate.speed = e.speed;
                         plate.cap_time = e.capTime;
                         plate.reserved1 = e.reserved1;
                         plate.reserved2 = e.reserved2;
                         plate.plate_confidence = e.plateConfidence;
                         plate.vehicle_color = e.vehicleColor;
                         plate.plate_type = e.plateType;
                         plate.vehicle_dir = e.vehicleDir;
                         plate.alarm_type = e.alarmType;
                         callbacks.plate(callbacks.context, &plate);
                     });
    if (c->laneLog) {
        QObject::connect(&camera, &parklane::VirtualCamera::LaneActivity, &camera,
                         [](const QString& line) {
                             std::fprintf(stderr, "lane: %s\n", line.toUtf8().constData());
                             std::fflush(stderr);
                         });
    }
    c->camera = &camera;
    c->app = &app;
    started->set_value({});
    QCoreApplication::exec();
    c->camera = nullptr;
    c->app = nullptr;
}

parklane_camera* Create(const char* config, const parklane_camera_callbacks* callbacks,
                        char* message, std::int32_t capacity) {
    if (callbacks == nullptr || callbacks->struct_size != sizeof(parklane_camera_callbacks) ||
        callbacks->plate == nullptr || callbacks->serial == nullptr) {
        PutText("虚拟摄像机插件: 回调结构不符", message, capacity);
        return nullptr;
    }
    auto* c = new parklane_camera;
    c->callbacks = *callbacks;
    if (const std::string problem = ReadConfig(config ? config : "", *c); !problem.empty()) {
        PutText("虚拟摄像机插件: " + problem, message, capacity);
        delete c;
        return nullptr;
    }
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    c->thread = std::thread(RunCamera, c, &started);
    if (const std::string problem = result.get(); !problem.empty()) {
        c->thread.join();
        PutText(problem, message, capacity);
        delete c;
        return nullptr;
    }
    return c;
}

void Destroy(parklane_camera* c) {
    if (c == nullptr) {
        return;
    }
    // The camera and the application go with the loop, on their own thread; no callback follows.
    QMetaObject::invokeMethod(c->app, &QCoreApplication::quit, Qt::QueuedConnection);
    c->thread.join();
    delete c;
}

int Connect(parklane_camera* c, const char* ip, std::int32_t, std::int32_t* handle, char* message,
            std::int32_t capacity) {
    const QString text = QString::fromUtf8(ip ? ip : "");
    const int result = Await(c, message, capacity, [&](parklane::VirtualCamera& camera, auto done) {
        camera.Open(text, done);
    });
    if (result != PARKLANE_CAMERA_SUCCESS) {
        return result;
    }
    // The empty text opens nothing and closes what was open.
    c->handle = 0;
    if (!text.isEmpty()) {
        c->handle = c->nextHandle;
        c->nextHandle =
            c->nextHandle == std::numeric_limits<std::int32_t>::max() ? 1 : c->nextHandle + 1;
    }
    *handle = c->handle;
    return PARKLANE_CAMERA_SUCCESS;
}

int Disconnect(parklane_camera* c, std::int32_t handle, char* message, std::int32_t capacity) {
    if (Refused(c, handle, message, capacity)) {
        return PARKLANE_CAMERA_FAILURE;
    }
    c->handle = 0;
    return Await(c, message, capacity,
                 [](parklane::VirtualCamera& camera, auto done) { camera.Close(done); });
}

int Trigger(parklane_camera* c, std::int32_t handle, char*, std::int32_t, char*, std::int32_t,
            std::uint8_t*, std::int32_t, std::int32_t* length, std::uint8_t* status, char* message,
            std::int32_t capacity) {
    if (Refused(c, handle, message, capacity)) {
        return PARKLANE_CAMERA_FAILURE;
    }
    // A slow recognition keeps the call, as a camera's SDK does; the lane runs on meanwhile.
    std::this_thread::sleep_for(c->recognitionDelay);
    // The number, colour and picture are left empty: the plate event brings them.
    *length = 0;
    *status = 1;
    return Await(c, message, capacity, [](parklane::VirtualCamera& camera, auto done) {
        camera.camera()->RequestRecognition(done);
    });
}

int OpenGate(parklane_camera* c, std::int32_t handle, char* message, std::int32_t capacity) {
    if (Refused(c, handle, message, capacity)) {
        return PARKLANE_CAMERA_FAILURE;
    }
    return Await(c, message, capacity, [](parklane::VirtualCamera& camera, auto done) {
        camera.camera()->OpenGate(done);
    });
}

int Configure(parklane_camera* c, std::int32_t handle, std::int32_t a, std::int32_t b,
              char* message, std::int32_t capacity) {
    if (Refused(c, handle, message, capacity)) {
        return PARKLANE_CAMERA_FAILURE;
    }
    return Await(c, message, capacity, [a, b](parklane::VirtualCamera& camera, auto done) {
        camera.camera()->Configure(a, b, done);
    });
}

// A snapshot that does not fit the buffer is made again at lower quality; when even that does not
// fit, status 0 and nothing is written.
int Capture(parklane_camera* c, std::int32_t handle, std::uint8_t* buffer,
            std::int32_t bufferCapacity, std::int32_t* length, std::uint8_t* status, char* message,
            std::int32_t capacity) {
    if (Refused(c, handle, message, capacity)) {
        return PARKLANE_CAMERA_FAILURE;
    }
    return OnCamera(c, message, capacity, [&](parklane::VirtualCamera& camera) {
        const QByteArray jpeg = camera.SnapshotJpeg(bufferCapacity);
        *status = jpeg.isEmpty() ? 0 : 1;
        *length = static_cast<std::int32_t>(jpeg.size());
        if (!jpeg.isEmpty()) {
            std::memcpy(buffer, jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
        }
    });
}

int SerialSend(parklane_camera* c, std::int32_t handle, const std::uint8_t* data,
               std::int32_t count, char* message, std::int32_t capacity) {
    if (Refused(c, handle, message, capacity)) {
        return PARKLANE_CAMERA_FAILURE;
    }
    if (count < 0 || (count > 0 && data == nullptr)) {
        return Fail(QStringLiteral("串口数据无效（%1 字节）").arg(count), message, capacity);
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), count);
    return Await(c, message, capacity, [&bytes](parklane::VirtualCamera& camera, auto done) {
        camera.Send(bytes, done);
    });
}

const parklane_camera_plugin Plugin = {
    PARKLANE_CAMERA_PLUGIN_VERSION,
    sizeof(parklane_camera_plugin),
    "parklane-virtual-camera",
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

extern "C" PARKLANE_CAMERA_EXPORT const parklane_camera_plugin* parklane_camera_plugin_entry(void) {
    return &Plugin;
}
