/* An example camera plugin: the shape of an adapter that wraps a camera maker's SDK, built
 * against parklane_camera_plugin.h alone. It has no camera behind it and answers with fixed data:
 * every connect succeeds, a trigger recognises the plate "京A12345" with a small fixed picture,
 * a capture gives the same picture, and every block sent on the serial port is answered by the
 * lane controller's "no card" reply. Copy it, and put the SDK's calls where the comments say.
 *
 * Build it on its own:
 *   cc -shared -fPIC -fvisibility=hidden -I PATH/TO/camera/plugin example_camera.c \
 *      -o example-camera.so
 * and try it without the window:
 *   lanectl camera --link plugin:./example-camera.so --ip 192.0.2.1 trigger
 *   lanectl send --link plugin:./example-camera.so --ip 192.0.2.1 build card-read-controller 1 100
 *   parklane --link plugin:./example-camera.so
 */
#include "parklane_camera_plugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A 32 x 16 JPEG picture. */
static const uint8_t FixedPicture[] = {
  0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01,
  0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43,
  0x00, 0x0d, 0x09, 0x0a, 0x0b, 0x0a, 0x08, 0x0d, 0x0b, 0x0a, 0x0b, 0x0e,
  0x0e, 0x0d, 0x0f, 0x13, 0x20, 0x15, 0x13, 0x12, 0x12, 0x13, 0x27, 0x1c,
  0x1e, 0x17, 0x20, 0x2e, 0x29, 0x31, 0x30, 0x2e, 0x29, 0x2d, 0x2c, 0x33,
  0x3a, 0x4a, 0x3e, 0x33, 0x36, 0x46, 0x37, 0x2c, 0x2d, 0x40, 0x57, 0x41,
  0x46, 0x4c, 0x4e, 0x52, 0x53, 0x52, 0x32, 0x3e, 0x5a, 0x61, 0x5a, 0x50,
  0x60, 0x4a, 0x51, 0x52, 0x4f, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x0e, 0x0e,
  0x0e, 0x13, 0x11, 0x13, 0x26, 0x15, 0x15, 0x26, 0x4f, 0x35, 0x2d, 0x35,
  0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f,
  0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f,
  0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f,
  0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f,
  0x4f, 0x4f, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x20, 0x03,
  0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00,
  0x16, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x03, 0xff, 0xc4, 0x00,
  0x16, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x62, 0xff, 0xc4, 0x00,
  0x16, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x05, 0xff, 0xc4, 0x00,
  0x16, 0x11, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0x14, 0xff, 0xda, 0x00,
  0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0xc5,
  0x4c, 0x85, 0x32, 0x5d, 0xa9, 0x90, 0xa6, 0x4d, 0x2d, 0x69, 0xa2, 0x84,
  0x53, 0x21, 0x4c, 0x97, 0x6a, 0x64, 0x29, 0x91, 0xac, 0x8b, 0xff, 0xd9
};

/* The controller's word reply "no card at the reader" (address 1, word 0). */
static const uint8_t NoCardReply[] = {0x55, 0xD5, 0x44, 0x00, 0x00, 0x00, 0x01, 0x00,
                                      0x05, 0x87, 0xBB, 0xE3, 0x00, 0x00, 0xF6, 0xDF};

/* What an adapter keeps: the host's callbacks and the SDK's state. A real adapter would keep the
 * SDK's own handle beside each connection; this one has one connection at a time. */
struct parklane_camera {
    parklane_camera_callbacks callbacks;
    int32_t open_handle; /* 0: none */
    int32_t next_handle;
    char ip[64];
};

/* Writes a failure's message, cut to the buffer (snprintf always terminates it). */
static int fail(char* message, int32_t capacity, const char* text) {
    if (message != NULL && capacity > 0) {
        snprintf(message, (size_t)capacity, "%s", text);
    }
    return PARKLANE_CAMERA_FAILURE;
}

static int not_open(parklane_camera* camera, int32_t handle) {
    return handle == 0 || handle != camera->open_handle;
}

static parklane_camera* example_create(const char* config, const parklane_camera_callbacks* callbacks,
                                       char* message, int32_t capacity) {
    parklane_camera* camera;
    (void)config; /* a real adapter reads its settings here: an SDK log folder, a licence ... */
    if (callbacks == NULL || callbacks->struct_size != sizeof(parklane_camera_callbacks)) {
        fail(message, capacity, "示例摄像机插件: 回调结构不符");
        return NULL;
    }
    camera = calloc(1, sizeof *camera);
    if (camera == NULL) {
        fail(message, capacity, "示例摄像机插件: 内存不足");
        return NULL;
    }
    camera->callbacks = *callbacks;
    camera->next_handle = 1;
    /* A real adapter initialises the SDK here and registers its own callbacks, which turn the
     * SDK's plate and serial events into calls of camera->callbacks. */
    return camera;
}

static void example_destroy(parklane_camera* camera) {
    /* A real adapter closes every connection and cleans the SDK up here, and waits until the
     * SDK's threads can no longer call back: nothing may call back after this returns. */
    free(camera);
}

static int example_connect(parklane_camera* camera, const char* ip, int32_t reserved,
                           int32_t* handle, char* message, int32_t capacity) {
    (void)reserved;
    (void)message;
    (void)capacity;
    if (ip[0] == '\0') {
        *handle = 0; /* nothing to connect to: no failure, handle 0 */
        return PARKLANE_CAMERA_SUCCESS;
    }
    /* One connection at a time: a new connect replaces the one before. */
    snprintf(camera->ip, sizeof camera->ip, "%s", ip);
    camera->open_handle = camera->next_handle;
    camera->next_handle = camera->next_handle == INT32_MAX ? 1 : camera->next_handle + 1;
    *handle = camera->open_handle;
    return PARKLANE_CAMERA_SUCCESS;
}

static int example_disconnect(parklane_camera* camera, int32_t handle, char* message,
                              int32_t capacity) {
    if (not_open(camera, handle)) {
        return fail(message, capacity, "未连接摄像机");
    }
    camera->open_handle = 0;
    return PARKLANE_CAMERA_SUCCESS;
}

static void raise_plate(parklane_camera* camera) {
    parklane_camera_plate plate;
    memset(&plate, 0, sizeof plate);
    plate.struct_size = sizeof plate;
    plate.ip = camera->ip;
    plate.number = "京A12345";
    plate.color = "蓝";
    plate.picture = FixedPicture;
    plate.picture_length = (int32_t)sizeof FixedPicture;
    plate.close_up = FixedPicture;
    plate.close_up_length = (int32_t)sizeof FixedPicture;
    plate.plate_confidence = 0.9f;
    /* The pictures need to stay valid only until the callback returns: the host copies them. */
    camera->callbacks.plate(camera->callbacks.context, &plate);
}

static int example_trigger(parklane_camera* camera, int32_t handle, char* number,
                           int32_t number_capacity, char* color, int32_t color_capacity,
                           uint8_t* picture, int32_t picture_capacity, int32_t* length,
                           uint8_t* status, char* message, int32_t capacity) {
    if (not_open(camera, handle)) {
        return fail(message, capacity, "未连接摄像机");
    }
    snprintf(number, (size_t)number_capacity, "%s", "京A12345");
    snprintf(color, (size_t)color_capacity, "%s", "蓝");
    if ((int32_t)sizeof FixedPicture <= picture_capacity) {
        memcpy(picture, FixedPicture, sizeof FixedPicture);
        *length = (int32_t)sizeof FixedPicture;
    }
    *status = 1;
    /* Called back from inside the call here; an SDK would call back later, from its thread. */
    raise_plate(camera);
    return PARKLANE_CAMERA_SUCCESS;
}

static int example_open_gate(parklane_camera* camera, int32_t handle, char* message,
                             int32_t capacity) {
    return not_open(camera, handle) ? fail(message, capacity, "未连接摄像机")
                                    : PARKLANE_CAMERA_SUCCESS;
}

static int example_configure(parklane_camera* camera, int32_t handle, int32_t a, int32_t b,
                             char* message, int32_t capacity) {
    (void)a;
    (void)b;
    return not_open(camera, handle) ? fail(message, capacity, "未连接摄像机")
                                    : PARKLANE_CAMERA_SUCCESS;
}

static int example_capture(parklane_camera* camera, int32_t handle, uint8_t* buffer,
                           int32_t buffer_capacity, int32_t* length, uint8_t* status,
                           char* message, int32_t capacity) {
    if (not_open(camera, handle)) {
        return fail(message, capacity, "未连接摄像机");
    }
    if ((int32_t)sizeof FixedPicture > buffer_capacity) {
        *status = 0; /* does not fit: no snapshot, never a longer length */
        return PARKLANE_CAMERA_SUCCESS;
    }
    memcpy(buffer, FixedPicture, sizeof FixedPicture);
    *length = (int32_t)sizeof FixedPicture;
    *status = 1;
    return PARKLANE_CAMERA_SUCCESS;
}

static int example_serial_send(parklane_camera* camera, int32_t handle, const uint8_t* data,
                               int32_t count, char* message, int32_t capacity) {
    (void)data;
    if (not_open(camera, handle)) {
        return fail(message, capacity, "未连接摄像机");
    }
    if (count > 0) {
        /* An SDK would put the bytes on the camera's RS-485 port; the controller's answer would
         * come back through its serial callback. Here the answer is fixed. */
        camera->callbacks.serial(camera->callbacks.context, camera->ip, NoCardReply,
                                 (int32_t)sizeof NoCardReply);
    }
    return PARKLANE_CAMERA_SUCCESS;
}

static const parklane_camera_plugin ExamplePlugin = {
    PARKLANE_CAMERA_PLUGIN_VERSION,
    sizeof(parklane_camera_plugin),
    "example-camera",
    example_create,
    example_destroy,
    example_connect,
    example_disconnect,
    example_trigger,
    example_open_gate,
    example_configure,
    example_capture,
    example_serial_send,
};

PARKLANE_CAMERA_EXPORT const parklane_camera_plugin* parklane_camera_plugin_entry(void) {
    return &ExamplePlugin;
}
