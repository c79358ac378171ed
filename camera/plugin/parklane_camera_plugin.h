/* Parklane's camera plugin interface: how a camera backend in a shared library (typically a
 * wrapper around a camera maker's SDK) gives the console its seven camera operations and its two
 * events. Plain C, so that a plugin can be written in any language that makes a C shared library.
 *
 * WHO LOADS THE PLUGIN
 * The console never loads a plugin into its own process. "--link plugin:PATH[,CONFIG]" starts
 * parklane-camera-host, a small program of Parklane's, which loads the library at PATH, calls its
 * entry point, creates one camera with CONFIG and then makes the calls that the console asks for.
 * A plugin that crashes, aborts, hangs or leaks takes only the host with it: the console says
 * "摄像机插件已退出: <reason>" and a new "连接" starts a new host.
 *
 * VERSIONS
 * The library exports one function, parklane_camera_plugin_entry (its name is the text
 * PARKLANE_CAMERA_PLUGIN_ENTRY). It returns a pointer to a parklane_camera_plugin that lives as
 * long as the library is loaded. The host reads version and struct_size first and refuses the
 * plugin, with a message that names both numbers, unless version equals
 * PARKLANE_CAMERA_PLUGIN_VERSION and struct_size equals sizeof(parklane_camera_plugin) as this
 * header defines them. Any change of a layout, an argument or a rule below raises the version.
 *
 * CALLS
 * - Every call is made from one thread of the host, one call at a time; a call that has not
 *   returned after the console's time-out (5 s by default) ends the host.
 * - Every call but destroy returns PARKLANE_CAMERA_SUCCESS (0) or, on failure, any other value.
 *   On failure the plugin writes the message the operator will see into `message`: UTF-8 text
 *   with a terminating NUL, at most `message_capacity` bytes including the NUL. A text that does
 *   not fit must be cut to fit. The host checks the terminator and that nothing was written past
 *   the buffer; a plugin that writes past it is ended, since its memory cannot be trusted. An empty
 *   message is replaced by one that names the call. On success the message is not read.
 * - Out-values (handle, length, status, texts) are set by the plugin; the host sets them to 0 or
 *   to the empty text before each call, so an out-value the plugin leaves alone reads as 0.
 * - Capacities are the sizes of the buffers the host hands over. A plugin never writes more than
 *   the capacity, and never reports a length greater than it: the host refuses such a length and
 *   the call fails with a message that gives both numbers. No byte past the capacity is read.
 * - Texts in are UTF-8 with a terminating NUL and are valid only during the call.
 *
 * EVENTS
 * The two callbacks in parklane_camera_callbacks may be called from any thread the plugin likes,
 * including from inside a call, at any time between create returning and destroy returning. They
 * copy what they are given and return quickly; the pointers they receive (texts and pictures) are
 * read only during the callback and need to stay valid only until it returns. The plugin promises
 * never to call back after destroy has returned: the host ignores such a call and reports it, and
 * the plugin's threads must be stopped by then.
 *
 * THE CONSOLE'S CONTRACT, IN SHORT
 * connect: open a connection to the camera at `ip` (the text typed in the window, unchecked;
 *   `reserved` is 0); set *handle (0 means none was opened, which is no failure).
 * disconnect: close the connection of `handle`.
 * trigger: ask for a recognition now; the plate event follows through the plate callback. The
 *   outputs (number, color, picture and its length, status) are passed on but not shown.
 * open_gate: the camera's own gate output.  configure: called with 1, 1 after every connect.
 * capture: a snapshot: *status 1 with *length > 0 means `buffer` starts with a JPEG of *length
 *   bytes; any other status, or a length of 0, means no snapshot and is silent.
 * serial_send: put `count` bytes (0 is allowed and sends nothing) on the camera's pass-through
 *   serial port; bytes that come back arrive through the serial callback, in order.
 * Calls on a handle that is not open fail, preferably with the text "未连接摄像机".
 */
#ifndef PARKLANE_CAMERA_PLUGIN_H
#define PARKLANE_CAMERA_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PARKLANE_CAMERA_PLUGIN_VERSION 1u
#define PARKLANE_CAMERA_PLUGIN_ENTRY "parklane_camera_plugin_entry"

#define PARKLANE_CAMERA_SUCCESS 0
#define PARKLANE_CAMERA_FAILURE 1

/* The export of the entry point from a plugin built with hidden symbols. */
#if defined(__GNUC__)
#define PARKLANE_CAMERA_EXPORT __attribute__((visibility("default")))
#else
#define PARKLANE_CAMERA_EXPORT
#endif

/* One recognised plate: the seventeen parameters of the console's plate event. A picture length
 * of 0 or less means no picture (its pointer is then not read). The host passes pictures whole,
 * up to 16 MiB each; a longer one is dropped and reported. */
typedef struct parklane_camera_plate {
    uint32_t struct_size;   /* sizeof(parklane_camera_plate) */
    const char* ip;         /* the camera's IP text, UTF-8; NULL reads as empty */
    const char* number;     /* the plate text, UTF-8 */
    const char* color;      /* the plate colour, UTF-8 */
    const uint8_t* picture; /* the full scene, a JPEG */
    int32_t picture_length;
    const uint8_t* close_up; /* the plate close-up, a JPEG */
    int32_t close_up_length;
    int32_t speed;
    int32_t cap_time;
    int32_t reserved1;
    int32_t reserved2;
    float plate_confidence;
    int32_t vehicle_color;
    int32_t plate_type;
    int32_t vehicle_dir;
    int32_t alarm_type;
} parklane_camera_plate;

/* What the host hands to create. The structure and the functions stay valid for the host's
 * lifetime; `context` is passed back unchanged as the callbacks' first argument. */
typedef struct parklane_camera_callbacks {
    uint32_t struct_size; /* sizeof(parklane_camera_callbacks) */
    void* context;
    /* A recognised plate. */
    void (*plate)(void* context, const parklane_camera_plate* plate);
    /* count bytes received on the pass-through serial port of the camera at ip. */
    void (*serial)(void* context, const char* ip, const uint8_t* data, int32_t count);
} parklane_camera_callbacks;

/* A camera instance of the plugin; its layout is the plugin's own. */
typedef struct parklane_camera parklane_camera;

typedef struct parklane_camera_plugin {
    uint32_t version;     /* PARKLANE_CAMERA_PLUGIN_VERSION */
    uint32_t struct_size; /* sizeof(parklane_camera_plugin) */
    const char* name;     /* a short name for messages, UTF-8 */

    /* Makes the camera. config is the text after the first comma of the link (empty when none),
     * for the plugin to read as it likes (an SDK's log folder, a licence file, ...). It is typed
     * on a command line or remembered with the link choice, so it names files that hold secrets
     * rather than holding them. Returns NULL with a message on failure. */
    parklane_camera* (*create)(const char* config, const parklane_camera_callbacks* callbacks,
                               char* message, int32_t message_capacity);
    /* Closes every connection, stops every thread of the camera and frees it. No callback may
     * follow its return. */
    void (*destroy)(parklane_camera* camera);

    int (*connect)(parklane_camera* camera, const char* ip, int32_t reserved, int32_t* handle,
                   char* message, int32_t message_capacity);
    int (*disconnect)(parklane_camera* camera, int32_t handle, char* message,
                      int32_t message_capacity);
    /* number and color receive NUL-terminated UTF-8 texts within their capacities; picture
     * receives at most picture_capacity bytes and *length says how many. */
    int (*trigger)(parklane_camera* camera, int32_t handle, char* number, int32_t number_capacity,
                   char* color, int32_t color_capacity, uint8_t* picture, int32_t picture_capacity,
                   int32_t* length, uint8_t* status, char* message, int32_t message_capacity);
    int (*open_gate)(parklane_camera* camera, int32_t handle, char* message,
                     int32_t message_capacity);
    int (*configure)(parklane_camera* camera, int32_t handle, int32_t a, int32_t b, char* message,
                     int32_t message_capacity);
    int (*capture)(parklane_camera* camera, int32_t handle, uint8_t* buffer, int32_t capacity,
                   int32_t* length, uint8_t* status, char* message, int32_t message_capacity);
    int (*serial_send)(parklane_camera* camera, int32_t handle, const uint8_t* data, int32_t count,
                       char* message, int32_t message_capacity);
} parklane_camera_plugin;

/* The type of the entry point, for the host's lookup. */
typedef const parklane_camera_plugin* (*parklane_camera_plugin_entry_function)(void);

/* Defined by every plugin. */
PARKLANE_CAMERA_EXPORT const parklane_camera_plugin* parklane_camera_plugin_entry(void);

#ifdef __cplusplus
}
#endif

#endif /* PARKLANE_CAMERA_PLUGIN_H */
