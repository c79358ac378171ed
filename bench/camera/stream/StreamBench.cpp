// bench_stream: a 1920x1080 H.264 stream at 25 frames a second over loopback RTSP, played at
// the same time by the console's video box and by ffplay (-fflags nobuffer -flags low_delay)
// scaled to the same size. Reports each player's CPU per second of video and the age of the
// pictures on screen: the test server stamps its send time into every frame as a row of black
// and white blocks, and this program reads the row back from both windows on the X screen.
// The console's window also reports the age of each frame at its paint, and how long its
// worker takes to stop after "断开".
//
// Run under an X server (xvfb-run); PARKLANE_STREAM_SECONDS sets the measured time (30 s).
#include "camera/CameraTypes.h"
#include "camera/links/CameraLinks.h"
#include "camera/stream/StreamCamera.h"
#include "console/ConsoleSeams.h"
#include "console/PictureBox.h"
#include "console/utVideoStream.h"
#include "session/LaneSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SourceWidth = 1920;
constexpr int SourceHeight = 1080;
constexpr int StampBits = 24;
constexpr int StampModulo = 1 << StampBits;
// The server's block size: the width split into the bits and two guards.
constexpr double SourceBlock = SourceWidth / (StampBits + 2);

double Luma(QRgb pixel) {
    return 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
}

// The send time stamped into a picture shown in rect of image; none when the row cannot be
// read (a picture still partly the previous frame, or no video).
std::optional<qint64> ReadStamp(const QImage& image, QRectF rect) {
    const double sx = rect.width() / SourceWidth;
    const double sy = rect.height() / SourceHeight;
    // SourceBlock is 1920/26 in integer arithmetic, 73, so the sampled row sits 36.5 source pixels
    // down, the middle of the stamp row, scaled by sy to the shown size.
    const int y = static_cast<int>(rect.y() + SourceBlock / 2 * sy);
    // Samples the centre of a block: block 0 and block 25 are the guards, blocks 1 to 24 the bits.
    // At 960x540, sx is 0.5 and block 1 is read at rect.x + (73 + 36.5) * 0.5 = 54.75, truncated
    // to 54.
    auto at = [&](int block) {
        const int x = static_cast<int>(rect.x() + (block * SourceBlock + SourceBlock / 2) * sx);
        return Luma(
            image.pixel(std::clamp(x, 0, image.width() - 1), std::clamp(y, 0, image.height() - 1)));
    };
    // Both guards must be bright, at least 170 of 255, or the row is not taken as a stamp.
    if (at(0) < 170 || at(StampBits + 1) < 170) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (int bit = 0; bit < StampBits; ++bit) {
        const double luma = at(bit + 1);
        // The range is split in thirds of 255: 85 or less is dark, 170 or more bright. A grey in
        // between is a blend of two frames, so the whole stamp is refused rather than misread.
        if (luma > 85 && luma < 170) {
            return std::nullopt;
        }
        // Most significant bit first; a dark block is a 1 and a bright one a 0.
        value = (value << 1) | (luma <= 85 ? 1 : 0);
    }
    return value;
}

qint64 AgeMs(qint64 stamp) {
    // Takes the local clock in milliseconds modulo 2^24, like the 24-bit stamp. Adding the modulus
    // before the remainder keeps a wrapped difference positive: a stamp of 16777200 read at 10
    // gives (10 - 16777200 + 16777216) % 16777216 = 26 ms.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() % StampModulo;
    return (now - stamp + StampModulo) % StampModulo;
}

// Lower nearest rank, no interpolation: with 10 values, q = 0.9 picks index int(0.9 * 9) = 8. An
// empty list gives -1.
double Quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// Seconds of CPU (user and system, all threads) a process has used.
double CpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces, so the split starts two characters after
    // the last ')', where the state field begins.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After the command: state is field 3; utime and stime are fields 14 and 15.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    // The times are in clock ticks, turned into seconds with the system's tick rate. A process
    // that cannot be opened gives -1.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---- The console's window, as a process of its own ----------------------------------------

int RunWindow(const QString& url) {
    // QApplication keeps argc by reference, so these locals must outlive app.exec(), which they do
    // in this frame.
    int argc = 1;
    char name[] = "bench_stream";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir pictures;
    parklane::StreamSettings settings;
    settings.videoTemplate = url;
    settings.verbose = qEnvironmentVariableIsSet("PARKLANE_STREAM_DEBUG");
    parklane::StreamVideoFeed* feed = nullptr;
    // makeLine stores the stream camera's feed in feed, so that the stop command can poll its
    // workers later.
    parklane::LaneSession session(
        {.makeLine = [&settings,
                      &feed](const parklane::LinkAddress&) -> std::unique_ptr<parklane::ByteLine> {
             auto line = std::make_unique<parklane::StreamCamera>(
                 parklane::CreateLaneLink(QStringLiteral("virtual"), {}), settings);
             feed = line->feed();
             return line;
         },
         .pictureDir = pictures.path()});
    parklane::TfmVideoStream window(parklane::ProductSeams(&session));
    // Placed at the screen's corner, where the bench grabs the X screen; the box reports its own
    // global position once video shows.
    window.move(0, 0);
    window.show();
    auto* video = window.findChild<parklane::VideoClient*>(QStringLiteral("axclient1"));
    window.findChild<QLineEdit*>(QStringLiteral("edtCameraIP"))->setText("127.0.0.1");

    // The age of every frame at its paint.
    std::vector<double> paintAges;
    std::optional<qint64> lastStamp;
    // The filter returns false, so every paint still reaches the video box. It runs before the
    // box's own handler, so picture() is the frame about to be drawn.
    struct PaintWatch : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                onPaint();
            }
            return false;
        }
    } watch;
    bool measuring = false;
    watch.onPaint = [&] {
        if (!measuring || video->picture().isNull()) {
            return;
        }
        const std::optional<qint64> stamp =
            ReadStamp(video->picture(), QRectF(QPointF(0, 0), QSizeF(video->picture().size())));
        // Only a stamp that differs from the last one counts, so repaints of the same frame add no
        // sample.
        if (stamp && stamp != lastStamp) {
            lastStamp = stamp;
            paintAges.push_back(static_cast<double>(AgeMs(*stamp)));
        }
    };
    video->installEventFilter(&watch);
    // BitBtn1 is clicked only after the camera address is set in edtCameraIP.
    window.findChild<QAbstractButton*>(QStringLiteral("BitBtn1"))->click();

    // Commands from the bench on standard input: "measure", then "stop".
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        // Reads at most 63 bytes, leaving the buffer's last byte zero. A read of 0 or less means
        // the bench's pipe has closed, and that is handled as "stop".
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        const QByteArray command = QByteArray(line, got > 0 ? static_cast<int>(got) : 0).trimmed();
        if (command == "measure") {
            paintAges.clear();
            measuring = true;
        } else if (command == "stop" || got <= 0) {
            // Disabled first because QTest::qWait below runs the event loop, where a closed input
            // would fire the notifier again.
            input.setEnabled(false);
            measuring = false;
            QElapsedTimer stopping;
            stopping.start();
            // The click on BitBtn4 is the one the bench reports as "断开". Its return time and the
            // time until runningWorkers() reaches 0 are measured apart, with the wait capped at 5
            // s.
            window.findChild<QAbstractButton*>(QStringLiteral("BitBtn4"))->click();
            const qint64 clicked = stopping.elapsed();
            while (feed->runningWorkers() > 0 && stopping.elapsed() < 5000) {
                QTest::qWait(1);
            }
            // The bench splits these lines on spaces and expects "paint median p90 count" and
            // "stop clicked gone".
            std::printf("paint %.0f %.0f %zu\nstop %lld %lld\n", Quantile(paintAges, 0.5),
                        Quantile(paintAges, 0.9), paintAges.size(), static_cast<long long>(clicked),
                        static_cast<long long>(stopping.elapsed()));
            std::fflush(stdout);
            app.quit();
        }
    });
    // Tell the bench where the video is on the screen once frames are shown.
    QTimer ready;
    // Polled every 100 ms until the first picture arrives, then printed once as "box x y w h", the
    // five fields RunBench checks for.
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (!video->picture().isNull()) {
            const QPoint at = video->mapToGlobal(QPoint(0, 0));
            std::printf("box %d %d %d %d\n", at.x(), at.y(), video->width(), video->height());
            std::fflush(stdout);
            ready.stop();
        }
    });
    ready.start(100);
    return app.exec();
}

// ---- The bench ---------------------------------------------------------------------------

class Child {
public:
    Child(const QString& program, const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        // Only standard output is parsed, by WaitLine. Standard error is shown when
        // PARKLANE_STREAM_DEBUG is set and thrown away otherwise.
        process_.setStandardErrorFile(qEnvironmentVariableIsSet("PARKLANE_STREAM_DEBUG")
                                          ? QStringLiteral("/dev/stderr")
                                          : QProcess::nullDevice());
        process_.start(program, arguments);
    }
    // Sends SIGTERM and gives the process 3 s to exit, then SIGKILL and 3 s more.
    ~Child() {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
            if (!process_.waitForFinished(3000)) {
                ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
                process_.waitForFinished(3000);
            }
        }
    }
    // Waits for a line that starts with prefix and returns it.
    QByteArray WaitLine(const QByteArray& prefix, int ms) {
        QElapsedTimer timer;
        timer.start();
        // Complete lines without the prefix are consumed and dropped. The wait ends early when the
        // process exits, and an empty array stands for a timeout or an exit.
        while (timer.elapsed() < ms) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith(prefix)) {
                    return line;
                }
            }
            if (process_.state() == QProcess::NotRunning) {
                break;
            }
            process_.waitForReadyRead(100);
        }
        return {};
    }
    QProcess& process() { return process_; }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};

struct ScreenAges {
    std::vector<double> ages;
    std::optional<qint64> last;
    // Keeps the same rule as the window's paint watch: one age per new stamp read.
    void Sample(const QImage& strip, QRectF rect) {
        const std::optional<qint64> stamp = ReadStamp(strip, rect);
        if (stamp && stamp != last) {
            last = stamp;
            ages.push_back(static_cast<double>(AgeMs(*stamp)));
        }
    }
};

int RunBench(const QString& self) {
    // Screen grabs of window 0 read the whole X screen, and only the xcb platform is accepted for
    // that.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr,
                     "bench_stream: run it under an X server: xvfb-run -a -s \"-screen 0 "
                     "1280x1024x24\" %s\n",
                     qPrintable(self));
        return 2;
    }
    const QByteArray secondsText = qgetenv("PARKLANE_STREAM_SECONDS");
    // A value below 5 is raised to 5, and text that is not a number reads as 0, so it is raised
    // too.
    const int seconds = secondsText.isEmpty() ? 30 : std::max(5, secondsText.toInt());
    QTcpServer probe;
    // Listening on port 0 makes the system pick a free port. It is closed again at once so the
    // server can bind it.
    probe.listen(QHostAddress::LocalHost, 0);
    const QString port = QString::number(probe.serverPort());
    probe.close();

    Child server(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(STREAM_SERVER_PATH), "--stamp", "--size", "1920x1080", "--fps",
                  "25", "--rtsp-port", port});
    const QByteArray ready = server.WaitLine("rtsp ", 20000);
    if (ready.isEmpty()) {
        std::fprintf(stderr, "bench_stream: the test stream server did not start\n");
        return 1;
    }
    // Drops the five characters of "rtsp " and keeps the rest of the line as the stream URL.
    const QString url = QString::fromUtf8(ready.mid(5));

    // The same program is started again in window mode, so the console's CPU is counted apart from
    // the bench's own.
    Child console(self, {"--window", url});
    const QList<QByteArray> box = console.WaitLine("box ", 120000).split(' ');
    if (box.size() != 5) {
        std::fprintf(stderr, "bench_stream: the console showed no video\n");
        return 1;
    }
    const QRect consoleRect(box[1].toInt(), box[2].toInt(), box[3].toInt(), box[4].toInt());
    // ffplay keeps the picture's proportions inside its window: the video is centred in it.
    const QPoint ffplayAt(0, 600);
    Child ffplay(QStringLiteral("ffplay"), {"-v",
                                            "error",
                                            "-fflags",
                                            "nobuffer",
                                            "-flags",
                                            "low_delay",
                                            "-rtsp_transport",
                                            "tcp",
                                            "-an",
                                            "-sn",
                                            "-noborder",
                                            "-x",
                                            QString::number(consoleRect.width()),
                                            "-y",
                                            QString::number(consoleRect.height()),
                                            "-left",
                                            QString::number(ffplayAt.x()),
                                            "-top",
                                            QString::number(ffplayAt.y()),
                                            url});
    // Fits 16:9 inside ffplay's window. For a 640x480 box the scale is min(0.333, 0.444) = 0.333,
    // giving 640x360 at y 600 + 60 = 660.
    const double scale = std::min(consoleRect.width() / double(SourceWidth),
                                  consoleRect.height() / double(SourceHeight));
    const QSizeF ffplaySize(SourceWidth * scale, SourceHeight * scale);
    const QRectF ffplayRect(
        QPointF(ffplayAt.x() + (consoleRect.width() - ffplaySize.width()) / 2,
                ffplayAt.y() + (consoleRect.height() - ffplaySize.height()) / 2),
        ffplaySize);

    QTest::qWait(5000); // both players settle
    QScreen* screen = QGuiApplication::primaryScreen();
    auto grab = [screen](const QRectF& rect) {
        // Only the top strip with the stamp row.
        const QRect strip = rect.toAlignedRect();
        // Grabs just the stamp row plus a margin. At 360 pixels tall that is int(73 * 360 / 1080)
        // + 2 = 26 rows, never fewer than 4.
        const int height =
            std::max(4, static_cast<int>(SourceBlock * rect.height() / SourceHeight) + 2);
        // The rect is returned relative to the grabbed strip, so ReadStamp's coordinates fall
        // inside the small image.
        return std::make_pair(
            screen->grabWindow(0, strip.x(), strip.y(), strip.width(), height).toImage(),
            QRectF(rect.x() - strip.x(), rect.y() - strip.y(), rect.width(), rect.height()));
    };
    ScreenAges consoleAges;
    ScreenAges ffplayAges;
    // Paint ages inside the console are cleared and counted from this point on, the same moment
    // the CPU counters are read.
    console.process().write("measure\n");
    const double consoleCpu0 = CpuSeconds(console.pid());
    const double ffplayCpu0 = CpuSeconds(ffplay.pid());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        const auto [consoleStrip, consoleIn] = grab(QRectF(consoleRect));
        consoleAges.Sample(consoleStrip, consoleIn);
        const auto [ffplayStrip, ffplayIn] = grab(ffplayRect);
        ffplayAges.Sample(ffplayStrip, ffplayIn);
        QTest::qWait(4);
    }
    const double elapsed = static_cast<double>(clock.elapsed()) / 1000.0;
    // CPU seconds per second of wall time, so 1.0 is one full core; row() prints it times 100.
    const double consoleCpu = (CpuSeconds(console.pid()) - consoleCpu0) / elapsed;
    const double ffplayCpu = (CpuSeconds(ffplay.pid()) - ffplayCpu0) / elapsed;
    console.process().write("stop\n");
    const QList<QByteArray> paint = console.WaitLine("paint ", 10000).split(' ');
    const QList<QByteArray> stop = console.WaitLine("stop ", 10000).split(' ');

    std::printf("bench_stream: 1920x1080 H.264, 25 fps, RTSP over loopback TCP, shown at %dx%d, "
                "%.0f s measured (machine shared and busy: medians)\n",
                consoleRect.width(), consoleRect.height(), elapsed);
    std::printf("%-18s %14s %14s %16s %12s\n", "player", "CPU % of core", "frames shown/s",
                "age median (ms)", "age p90 (ms)");
    auto row = [elapsed](const char* name, double cpu, const ScreenAges& ages) {
        std::printf("%-18s %14.1f %14.1f %16.0f %12.0f\n", name, cpu * 100.0,
                    static_cast<double>(ages.ages.size()) / elapsed, Quantile(ages.ages, 0.5),
                    Quantile(ages.ages, 0.9));
    };
    row("parklane window", consoleCpu, consoleAges);
    row("ffplay", ffplayCpu, ffplayAges);
    // Extra lines are printed only when both answers came whole; on a timeout WaitLine returns an
    // empty array and these sizes do not match.
    if (paint.size() == 4 && stop.size() == 3) {
        std::printf("parklane, send to paint: median %s ms, p90 %s ms over %s frames\n",
                    paint[1].constData(), paint[2].constData(), paint[3].constData());
        std::printf("parklane, \"断开\": click returned after %s ms, worker gone after %s ms\n",
                    stop[1].constData(), stop[2].constData());
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // The window child is recognised only by exactly "--window URL"; any other arguments run the
    // bench.
    if (argc == 3 && QByteArray(argv[1]) == "--window") {
        return RunWindow(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    return RunBench(QCoreApplication::applicationFilePath());
}
