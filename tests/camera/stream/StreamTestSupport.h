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

#include <gtest/gtest.h>

#include <csignal>
#include <string>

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
// by its process id, and how it ended checked.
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
    // Stops the process with SIGTERM, as a service is stopped, and waits for it. It must end
    // with status 0: one that had ended before, crashed, ended with another status, or has to be
    // killed, fails the test with what it printed.
    void Stop() {
        if (stopped_) {
            return;
        }
        stopped_ = true;
        const std::string name = process_.program().toStdString();
        if (process_.state() == QProcess::NotRunning) {
            ADD_FAILURE() << name << " ended before it was stopped (" << End()
                          << "): " << output().toStdString();
            return;
        }
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(10000)) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
            process_.waitForFinished(5000);
            ADD_FAILURE() << name << " did not stop on SIGTERM: " << output().toStdString();
            return;
        }
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
            ADD_FAILURE() << name << " did not end cleanly on SIGTERM (" << End()
                          << "): " << output().toStdString();
        }
    }

private:
    std::string End() const {
        return process_.exitStatus() == QProcess::CrashExit
                   ? std::string("crashed")
                   : "status " + std::to_string(process_.exitCode());
    }

    QProcess process_;
    QString output_;
    bool stopped_ = false;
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
