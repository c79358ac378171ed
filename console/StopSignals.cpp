// SIGTERM, SIGINT and SIGHUP through a self-pipe to the window's thread.
#include "console/StopSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace parklane {
namespace {

// The signals the constructor hooks and Release returns to SIG_DFL; both loop over this one list,
// so a signal added here is set up and torn down alike.
constexpr int Caught[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's end the handler writes to; -1 while no StopSignals lives.
volatile sig_atomic_t writeEnd = -1;

// Runs as the signal handler, so it only writes the signal's number as one byte and puts errno
// back, leaving the interrupted code's errno as it was.
extern "C" void OnStopSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Non-blocking: a pipe full of unread signals has already said enough.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &number, 1);
    errno = saved;
}

// The message ends with strerror(errno), so callers set errno first: EBUSY for a second instance,
// or the sigaction error saved across Release.
[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("cannot catch the stop signals: ") + what + ": " +
                             std::strerror(errno));
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    // writeEnd doubles as the flag that a StopSignals is alive, since the handler has only this
    // one global to write to.
    if (writeEnd != -1) {
        errno = EBUSY;
        Fail("already caught");
    }
    // O_NONBLOCK keeps the handler from blocking on a full pipe and lets Read stop when it is
    // empty; O_CLOEXEC keeps both ends out of started programs.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        Fail("pipe");
    }
    // Set before any handler is installed, so a signal arriving right after sigaction already
    // finds the pipe.
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::Read);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND puts the default action back after the first delivery, so the same signal again
    // ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : Caught) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            const int error = errno;
            // The destructor does not run when the constructor throws, so handlers already
            // installed for earlier entries of Caught are undone here and the pipe is closed.
            Release();
            errno = error;
            Fail("sigaction");
        }
    }
}

StopSignals::~StopSignals() {
    Release();
}

void StopSignals::Release() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : Caught) {
        ::sigaction(signal, &action, nullptr);
    }
    // Cleared only after the handlers are back to default, so no handler can write to a closed
    // descriptor.
    writeEnd = -1;
    delete notifier_;
    notifier_ = nullptr;
    for (int& end : pipe_) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
}

void StopSignals::Read() {
    unsigned char number = 0;
    // Drains every pending byte, one StopRequested each; on an empty pipe the non-blocking read
    // fails, which ends the loop.
    while (::read(pipe_[0], &number, 1) == 1) {
        emit StopRequested(number);
    }
}

} // namespace parklane
