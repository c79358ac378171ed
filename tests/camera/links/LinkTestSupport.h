// Helpers of the link tests: waiting on the event loop, requests and their outcomes, received
// bytes.
#pragma once

#include "LaneLinkRequests.h"
#include "camera/LaneLink.h"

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

inline bool WaitForState(const ByteLine& link, LinkState state, int ms = 5000) {
    return WaitFor([&] { return link.status().state == state; }, ms);
}

// Every byte of the blocks a spy on ByteLine::Received saw, in order.
inline QByteArray Collected(const QSignalSpy& spy) {
    QByteArray all;
    for (const auto& args : spy) {
        all += args.at(1).toByteArray();
    }
    return all;
}

} // namespace parklane::test
