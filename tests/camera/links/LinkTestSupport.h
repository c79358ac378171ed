// Helpers of the link tests: waiting on the event loop, failures as texts, received bytes.
#pragma once

#include "CameraSdk.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

namespace parklane::test {

// Runs the event loop until pred holds or the time is up.
template <typename Pred> bool WaitFor(Pred pred, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return pred();
}

inline bool WaitForState(const CameraSdk& link, LinkState state, int ms = 5000) {
    return WaitFor([&] { return link.linkStatus().state == state; }, ms);
}

// The text of the CameraError that op throws; empty when it throws none.
template <typename Op> QString FailureOf(Op op) {
    try {
        op();
    } catch (const CameraError& e) {
        return e.text();
    }
    return {};
}

// Every byte of the serial events a spy on CameraSdk::TransSerialPort saw, in order.
inline QByteArray Collected(const QSignalSpy& spy) {
    QByteArray all;
    for (const auto& args : spy) {
        all += args.at(1).toByteArray();
    }
    return all;
}

} // namespace parklane::test
