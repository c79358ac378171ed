// A camera plugin for the benchmark, built against the plugin header alone: a trigger raises, from
// a thread of the plugin as an SDK would, one plate event with the two pictures read from the
// files that the configuration names ("scene=PATH,closeup=PATH"), or with "burst=N" N events one
// after another, numbered 粤B00000, 粤B00001, …, all before the trigger returns. The moment of the
// callback, on the system's monotonic clock, goes in reserved1 (seconds) and reserved2
// (microseconds), so that the console can tell how long the event took to reach the screen.
#include "camera/plugin/parklane_camera_plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

struct parklane_camera {
    parklane_camera_callbacks callbacks{};
    std::vector<std::uint8_t> scene;
    std::vector<std::uint8_t> closeUp;
    std::vector<std::thread> threads;
    std::string ip;
    int burst = 0; // events a trigger raises; 0: one, plated "粤B12345"
};

namespace {

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

int Done(char*, std::int32_t) {
    return PARKLANE_CAMERA_SUCCESS;
}

parklane_camera* Create(const char* config, const parklane_camera_callbacks* callbacks,
                        char* message, std::int32_t capacity) {
    auto* c = new parklane_camera;
    c->callbacks = *callbacks;
    const std::string text = config;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        if (item.rfind("burst=", 0) == 0) {
            c->burst = std::atoi(item.c_str() + 6);
            continue;
        }
        const bool scene = item.rfind("scene=", 0) == 0;
        if (!(scene || item.rfind("closeup=", 0) == 0) ||
            !ReadFile(item.substr(item.find('=') + 1), scene ? c->scene : c->closeUp)) {
            std::snprintf(message, static_cast<std::size_t>(capacity), "cannot use %s",
                          item.c_str());
            delete c;
            return nullptr;
        }
    }
    return c;
}

void Destroy(parklane_camera* c) {
    for (std::thread& t : c->threads) {
        t.join();
    }
    delete c;
}

int Connect(parklane_camera* c, const char* ip, std::int32_t, std::int32_t* handle, char*,
            std::int32_t) {
    c->ip = ip;
    *handle = 1;
    return PARKLANE_CAMERA_SUCCESS;
}

int Disconnect(parklane_camera*, std::int32_t, char* message, std::int32_t capacity) {
    return Done(message, capacity);
}

// One plate event, stamped with the moment of its callback.
void RaisePlate(parklane_camera* c, int index) {
    char number[32];
    if (c->burst > 0) {
        std::snprintf(number, sizeof number, "粤B%05d", index);
    } else {
        std::snprintf(number, sizeof number, "粤B12345");
    }
    parklane_camera_plate plate{};
    plate.struct_size = sizeof plate;
    plate.ip = c->ip.c_str();
    plate.number = number;
    plate.color = "蓝";
    plate.picture = c->scene.data();
    plate.picture_length = static_cast<std::int32_t>(c->scene.size());
    plate.close_up = c->closeUp.data();
    plate.close_up_length = static_cast<std::int32_t>(c->closeUp.size());
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    plate.reserved1 = static_cast<std::int32_t>(now.tv_sec);
    plate.reserved2 = static_cast<std::int32_t>(now.tv_nsec / 1000);
    c->callbacks.plate(c->callbacks.context, &plate);
}

int Trigger(parklane_camera* c, std::int32_t, char*, std::int32_t, char*, std::int32_t,
            std::uint8_t*, std::int32_t, std::int32_t* length, std::uint8_t* status, char*,
            std::int32_t) {
    *length = 0;
    *status = 1;
    for (std::thread& t : c->threads) {
        t.join();
    }
    c->threads.clear();
    c->threads.emplace_back([c] {
        for (int i = 0; i < std::max(c->burst, 1); ++i) {
            RaisePlate(c, i);
        }
    });
    if (c->burst > 0) {
        // The whole burst is on its way before the reply, as from a camera that answers a
        // trigger with many recognitions.
        c->threads.back().join();
        c->threads.pop_back();
    }
    return PARKLANE_CAMERA_SUCCESS;
}

int OpenGate(parklane_camera*, std::int32_t, char* message, std::int32_t capacity) {
    return Done(message, capacity);
}

int Configure(parklane_camera*, std::int32_t, std::int32_t, std::int32_t, char* message,
              std::int32_t capacity) {
    return Done(message, capacity);
}

int Capture(parklane_camera*, std::int32_t, std::uint8_t*, std::int32_t, std::int32_t* length,
            std::uint8_t* status, char*, std::int32_t) {
    *length = 0;
    *status = 0;
    return PARKLANE_CAMERA_SUCCESS;
}

int SerialSend(parklane_camera*, std::int32_t, const std::uint8_t*, std::int32_t, char* message,
               std::int32_t capacity) {
    return Done(message, capacity);
}

const parklane_camera_plugin Plugin = {
    PARKLANE_CAMERA_PLUGIN_VERSION,
    sizeof(parklane_camera_plugin),
    "bench camera",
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
