// The signals that ask the console to end (SIGTERM, SIGINT, SIGHUP), turned into a Qt signal on
// the window's thread, so that the console ends as it does when its window is closed.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace parklane {

// While it lives, SIGTERM, SIGINT and SIGHUP are caught: the handler only writes the signal's
// number to a pipe (all it may safely do), and the window's thread reads it and emits
// StopRequested. Each signal is caught once: the same signal again ends the process at once, as
// it would have without the console asking, for when the polite way hangs. One at a time.
class StopSignals : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when the pipe or a handler cannot be set up, or another one
    // lives.
    explicit StopSignals(QObject* parent = nullptr);
    // Restores the default handlers.
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

signals:
    void StopRequested(int signal);

private:
    void Read();
    // Restores the default handlers and closes the pipe.
    void Release();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace parklane
