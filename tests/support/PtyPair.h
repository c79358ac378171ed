// A pseudo-terminal pair made by socat for serial-line tests: what is written to one end comes
// out of the other, as over a null-modem cable. socat is started here and stopped by its id.
#pragma once

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace parklane::test {

class PtyPair {
public:
    PtyPair() {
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

    // Ends socat: both ends vanish, as when an adapter is pulled out.
    void Close() {
        if (socat_.state() != QProcess::NotRunning) {
            socat_.terminate();
            if (!socat_.waitForFinished(3000)) {
                socat_.kill();
                socat_.waitForFinished(3000);
            }
        }
    }

private:
    QTemporaryDir dir_;
    QString a_;
    QString b_;
    QProcess socat_;
};

} // namespace parklane::test
