// A lanectl sim started by a test, on loopback TCP or a serial line, and checked as it ends.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

namespace parklane::test {

// A lanectl sim started by the test. However a test leaves it, its end is checked: a sim the
// test did not end itself is stopped with SIGTERM and must exit with 0, "stopped" as its last
// line and nothing on standard error.
class Sim {
public:
    explicit Sim(QStringList args) {
        process_.setProgram(QStringLiteral(LANECTL_PATH));
        process_.setArguments(QStringList{"sim"} + args);
        process_.start();
    }
    ~Sim() {
        if (!ended_) {
            Stop(SIGTERM);
        }
    }
    // Sends the signal and checks that the sim stops cleanly.
    void Stop(int signal) {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process_.processId()), signal);
        }
        ExpectEnd(0);
        EXPECT_TRUE(output_.endsWith("stopped\n")) << output_.toStdString();
    }
    // Waits for the sim to end and checks its exit status and its standard error (empty, or
    // holding errorPart).
    void ExpectEnd(int status, const QString& errorPart = {}) {
        ended_ = true;
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(10000)) {
            ADD_FAILURE() << "lanectl sim did not end: " << output_.toStdString();
            process_.kill();
            process_.waitForFinished(3000);
            return;
        }
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        const QString err = QString::fromUtf8(process_.readAllStandardError());
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(process_.exitCode(), status) << err.toStdString();
        if (errorPart.isEmpty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_TRUE(err.contains(errorPart)) << err.toStdString();
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        }
    }
    // Waits until the output holds a match for pattern; returns the whole output so far.
    QString WaitFor(const QString& pattern, int ms = 5000) {
        const QRegularExpression re(pattern);
        QElapsedTimer t;
        t.start();
        while (!re.match(output_).hasMatch() && t.elapsed() < ms &&
               process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(50);
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
        }
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_;
    }
    quint16 TcpPort() {
        const auto m = QRegularExpression("listening on tcp:127\\.0\\.0\\.1:(\\d+)")
                           .match(WaitFor("listening on tcp:\\S+:\\d+"));
        return m.hasMatch() ? static_cast<quint16>(m.captured(1).toUInt()) : 0;
    }
    QProcess& process() { return process_; }
    QString output() const { return output_; }

private:
    QProcess process_;
    QString output_;
    bool ended_ = false;
};

} // namespace parklane::test
