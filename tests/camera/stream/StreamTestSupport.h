// What the stream tests share: test videos made with the ffmpeg program, the loopback test
// stream server as a process of its own, and waiting for a condition while events run.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTest>

#include <csignal>

namespace parklane::test {

template <typename Condition> bool WaitFor(Condition condition, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return condition();
}

// Makes a test video with ffmpeg from a generated source; false when ffmpeg failed.
inline bool MakeVideo(const QString& path, const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-v", "error", "-y"} + arguments + QStringList{path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

inline quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A process the test starts (the test stream server, lanectl sim), its output collected, stopped
// by its process id.
class TestProcess {
public:
    TestProcess(const QString& program, const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, arguments);
    }
    ~TestProcess() { Stop(); }
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    // The first capture of the pattern in the output, once it has appeared; empty when the
    // process ended or the wait ran out first.
    QString WaitFor(const QString& pattern, int ms = 10000) {
        const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
        QRegularExpressionMatch match;
        parklane::test::WaitFor(
            [&] {
                output_ += QString::fromUtf8(process_.readAll());
                match = expression.match(output_);
                return match.hasMatch() || process_.state() == QProcess::NotRunning;
            },
            ms);
        return match.hasMatch() ? match.captured(match.lastCapturedIndex()) : QString();
    }
    QString output() {
        output_ += QString::fromUtf8(process_.readAll());
        return output_;
    }
    void Stop() {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
            process_.waitForFinished(5000);
        }
    }

private:
    QProcess process_;
    QString output_;
};

// The test stream server (stream_server.py) on 127.0.0.1.
class StreamServer : public TestProcess {
public:
    explicit StreamServer(const QStringList& arguments)
        : TestProcess(QStringLiteral("/usr/bin/python3"),
                      QStringList{QStringLiteral(STREAM_SERVER_PATH)} + arguments) {}
    // The address the server printed for the kind ("rtsp" or "mjpeg"), once it is ready.
    QString Url(const QString& kind) { return WaitFor(QStringLiteral("^%1 (\\S+)$").arg(kind)); }
};

} // namespace parklane::test
