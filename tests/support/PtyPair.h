// A pseudo-terminal pair made by socat for serial-line tests: what is written to one end comes
// out of the other, as over a null-modem cable. socat is started here and stopped by its id, and
// a socat that ends any other way than asked is reported (the tests make that a failure).
#pragma once

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <string>

namespace parklane::test {

class PtyPair {
public:
    // Told what went wrong when socat ended in a way it was not asked to.
    using Report = std::function<void(const std::string& what)>;

    explicit PtyPair(Report report) : report_(std::move(report)) {
        a_ = dir_.filePath("a");
        b_ = dir_.filePath("b");
        Start();
    }
    ~PtyPair() { Close(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Makes the pair (again, after Close) at the same two paths, as when an adapter is put back.
    void Start() {
        socat_.start("socat", {"pty,raw,echo=0,link=" + a_, "pty,raw,echo=0,link=" + b_});
        if (!socat_.waitForStarted(3000)) {
            return;
        }
        started_ = true;
        QElapsedTimer t;
        t.start();
        while (!(QFileInfo::exists(a_) && QFileInfo::exists(b_)) && t.elapsed() < 3000) {
            socat_.waitForFinished(20);
        }
    }

    // Both ends exist: socat is running and has made its links.
    bool ready() const {
        return socat_.state() == QProcess::Running && QFileInfo::exists(a_) &&
               QFileInfo::exists(b_);
    }
    const QString& a() const { return a_; }
    const QString& b() const { return b_; }

    // Ends socat: both ends vanish, as when an adapter is pulled out. socat is asked to stop with
    // SIGTERM, which it answers with status 143; a socat that had ended before, or ended any
    // other way, is reported, as is one that has to be killed.
    void Close() {
        if (!started_) {
            return;
        }
        started_ = false;
        if (socat_.state() == QProcess::NotRunning) {
            report_("socat ended before the pair was closed: " + EndOf(socat_));
            return;
        }
        socat_.terminate();
        if (!socat_.waitForFinished(10000)) {
            socat_.kill();
            socat_.waitForFinished(3000);
            report_("socat did not stop on SIGTERM");
            return;
        }
        if (socat_.exitStatus() != QProcess::NormalExit || socat_.exitCode() != 128 + SIGTERM) {
            report_("socat did not end as SIGTERM ends it: " + EndOf(socat_));
        }
    }

private:
    static std::string EndOf(QProcess& process) {
        const QString how = process.exitStatus() == QProcess::CrashExit
                                ? QStringLiteral("crashed")
                                : QStringLiteral("status %1").arg(process.exitCode());
        return (how + QStringLiteral(", ") + QString::fromUtf8(process.readAllStandardError()))
            .toStdString();
    }

    Report report_;
    QTemporaryDir dir_;
    QString a_;
    QString b_;
    QProcess socat_;
    bool started_ = false;
};

} // namespace parklane::test
