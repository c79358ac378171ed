#!/usr/bin/python3
"""Test streams on 127.0.0.1: H.264 over RTSP (GStreamer's RTSP server) and MJPEG over HTTP.

Prints one line per server when it is ready, "rtsp rtsp://127.0.0.1:PORT/test" and
"mjpeg http://127.0.0.1:PORT/video", then serves until it is stopped (SIGTERM or SIGINT).

With --stamp, every RTSP frame carries the wall-clock time at which it was made, in
milliseconds modulo 2**24, as a row of 24 black (1) or white (0) blocks across the top of the
picture, most significant bit first, between two white guard blocks; the rest of the picture is
grey with a moving bar. A viewer that finds the row in what it shows can tell how old the
picture is.
"""

import argparse
import signal
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

STAMP_BITS = 24


class StampedFrames:
    """I420 frames of a textured scene that scrolls upwards, with the time row at the top.

    The texture gives the encoder and the decoder a picture's worth of detail to work on, as a
    camera's scene would, rather than flat grey.
    """

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.block = width // (STAMP_BITS + 2)
        self.rows = min(self.block, height // 2)
        # Twice the picture's height, so that any window of it is one slice.
        self.texture = b"".join(
            bytes(((x * 5 + y * 3 + ((x * y) >> 7)) & 0x7F) + 0x40 for x in range(width))
            for y in range(2 * height)
        )
        self.chroma = b"\x80" * (width * height // 2)

    def frame(self, number, now_ms):
        width = self.width
        top = bytearray(b"\xeb" * width)  # white guards and zero bits
        value = now_ms % (1 << STAMP_BITS)
        for bit in range(STAMP_BITS):
            if value & (1 << (STAMP_BITS - 1 - bit)):
                start = (bit + 1) * self.block
                top[start : start + self.block] = b"\x10" * self.block
        start = ((number * 4) % self.height) * width
        scene = self.texture[start : start + (self.height - self.rows) * width]
        return bytes(top) * self.rows + scene + self.chroma


class StampedFactory(GstRtspServer.RTSPMediaFactory):
    def __init__(self, width, height, fps, bitrate, key_frames):
        super().__init__()
        self.width, self.height, self.fps = width, height, fps
        self.launch = (
            # When the encoder falls behind, the oldest frames waiting for it are dropped, so
            # that what goes out is always the newest picture.
            "( appsrc name=src is-live=true format=time do-timestamp=true max-buffers=2 "
            "leaky-type=downstream "
            f"caps=video/x-raw,format=I420,width={width},height={height},framerate={fps}/1 "
            f"! x264enc tune=zerolatency speed-preset=ultrafast key-int-max={key_frames} "
            f"bitrate={bitrate} ! rtph264pay name=pay0 pt=96 config-interval=1 )"
        )
        self.set_shared(True)
        self.frames = StampedFrames(width, height)  # made before the server says it is ready

    def do_create_element(self, url):
        return Gst.parse_launch(self.launch)

    def do_configure(self, media):
        source = media.get_element().get_child_by_name("src")
        frames = self.frames
        state = {"number": 0, "due": time.monotonic()}

        def push():
            # Frames go out at their own times, however long making one took.
            now = time.monotonic()
            if now < state["due"]:
                return True
            state["due"] += 1.0 / self.fps
            if now - state["due"] > 1.0:
                state["due"] = now  # far behind (a busy machine): start the clock anew
            frame = frames.frame(state["number"], int(time.time() * 1000))
            state["number"] += 1
            return source.emit("push-buffer", Gst.Buffer.new_wrapped(frame)) == Gst.FlowReturn.OK

        GLib.timeout_add(2, push)


def start_rtsp(port, size, fps, stamp, bitrate, key_seconds):
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(port))
    width, height = size
    key_frames = max(1, round(fps * key_seconds))
    if stamp:
        factory = StampedFactory(width, height, fps, bitrate, key_frames)
    else:
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(
            "( videotestsrc is-live=true pattern=ball "
            f"! video/x-raw,format=I420,width={width},height={height},framerate={fps}/1 "
            f"! x264enc tune=zerolatency speed-preset=ultrafast key-int-max={key_frames} "
            "! rtph264pay name=pay0 pt=96 config-interval=1 )"
        )
        factory.set_shared(True)
    server.get_mount_points().add_factory("/test", factory)
    if server.attach(None) == 0:
        sys.exit(f"RTSP port {port} is not free")
    print(f"rtsp rtsp://127.0.0.1:{server.get_bound_port()}/test", flush=True)
    return server


class Jpegs:
    """The newest JPEG of a live test pattern, for every HTTP client."""

    def __init__(self, size, fps):
        width, height = size
        self.pipeline = Gst.parse_launch(
            "videotestsrc is-live=true pattern=ball "
            f"! video/x-raw,width={width},height={height},framerate={fps}/1 "
            "! jpegenc ! appsink name=sink emit-signals=true max-buffers=1 drop=true"
        )
        self.condition = threading.Condition()
        self.jpeg, self.number = None, 0
        self.pipeline.get_by_name("sink").connect("new-sample", self.on_sample)
        self.pipeline.set_state(Gst.State.PLAYING)

    def on_sample(self, sink):
        sample = sink.emit("pull-sample")
        buffer = sample.get_buffer()
        data = buffer.extract_dup(0, buffer.get_size())
        with self.condition:
            self.jpeg, self.number = data, self.number + 1
            self.condition.notify_all()
        return Gst.FlowReturn.OK

    def next_after(self, number):
        with self.condition:
            self.condition.wait_for(lambda: self.number > number, timeout=5)
            return self.jpeg, self.number


def start_mjpeg(port, size, fps):
    jpegs = Jpegs(size, fps)

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path != "/video":
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "multipart/x-mixed-replace;boundary=frame")
            self.end_headers()
            number = 0
            try:
                while True:
                    jpeg, number = jpegs.next_after(number)
                    if jpeg is None:
                        continue
                    self.wfile.write(
                        b"--frame\r\nContent-Type: image/jpeg\r\n"
                        + f"Content-Length: {len(jpeg)}\r\n\r\n".encode()
                        + jpeg
                        + b"\r\n"
                    )
            except (BrokenPipeError, ConnectionResetError):
                pass

    ThreadingHTTPServer.allow_reuse_address = True
    ThreadingHTTPServer.daemon_threads = True
    httpd = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    print(f"mjpeg http://127.0.0.1:{httpd.server_address[1]}/video", flush=True)
    return httpd, jpegs


def size_arg(text):
    width, height = text.lower().split("x")
    return int(width), int(height)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rtsp-port", type=int, help="serve H.264 over RTSP at this port")
    parser.add_argument("--mjpeg-port", type=int, help="serve MJPEG over HTTP at this port")
    parser.add_argument("--size", type=size_arg, default=(320, 240), help="WIDTHxHEIGHT")
    parser.add_argument("--fps", type=int, default=25)
    parser.add_argument("--bitrate", type=int, default=4000, help="kbit/s of the stamped stream")
    parser.add_argument(
        "--key-interval", type=float, default=1.0, help="seconds between H.264 key frames"
    )
    parser.add_argument("--stamp", action="store_true", help="stamp the send time into frames")
    args = parser.parse_args()
    Gst.init(None)
    keep = []
    if args.rtsp_port is not None:
        keep.append(
            start_rtsp(
                args.rtsp_port, args.size, args.fps, args.stamp, args.bitrate, args.key_interval
            )
        )
    if args.mjpeg_port is not None:
        keep.append(start_mjpeg(args.mjpeg_port, args.size, min(args.fps, 10)))
    loop = GLib.MainLoop()
    for number in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
