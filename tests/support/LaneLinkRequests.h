// Requests of a lane link as tests make them: each answer waited for on the event loop, and
// checked to come once and never from inside the call.
#pragma once

#include "camera/LaneLink.h"
#include "protocol/Bytes.h"

#include <QByteArray>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace parklane::test {

// A request's outcome as it comes: checks that it comes once, and never from inside the call.
template <typename... Values> class Answer {
public:
    using Callback = std::function<void(const Outcome&, const Values&...)>;
    // The callback to hand to the request, then Given() once the request has returned.
    Callback callback() {
        return [state = state_](const Outcome& outcome, const Values&... values) {
            EXPECT_FALSE(state->inside) << "answered from inside the call";
            EXPECT_FALSE(state->outcome.has_value()) << "answered twice";
            state->outcome = outcome;
            state->values = std::tuple<Values...>(values...);
        };
    }
    void Given() { state_->inside = false; }
    bool came() const { return state_->outcome.has_value(); }
    // Waits for the answer; a failure to come is a test failure and reads as "no answer".
    const Outcome& Wait(int ms = 10000) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return came(); }, ms)) << "no answer";
        if (!came()) {
            state_->outcome = Outcome::Failed(QStringLiteral("no answer"));
        }
        return *state_->outcome;
    }
    // The failure's text, empty when the request was done.
    QString Failure(int ms = 10000) {
        const Outcome& outcome = Wait(ms);
        return outcome.ok() ? QString() : outcome.failure();
    }
    const std::tuple<Values...>& values() const { return state_->values; }

private:
    struct State {
        bool inside = true;
        std::optional<Outcome> outcome;
        std::tuple<Values...> values;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Makes the request with a fresh answer and waits for it; the failure's text, empty when done.
template <typename Request> QString FailureOf(Request request) {
    Answer<> answer;
    request(Done(answer.callback()));
    answer.Given();
    return answer.Failure();
}

inline QString OpenNow(ByteLine& line, const QString& ip) {
    return FailureOf([&](Done done) { line.Open(ip, std::move(done)); });
}
inline QString CloseNow(ByteLine& line) {
    return FailureOf([&](Done done) { line.Close(std::move(done)); });
}
inline QString SendNow(ByteLine& line, const QByteArray& bytes) {
    return FailureOf([&](Done done) { line.Send(bytes, std::move(done)); });
}
inline QString SendNow(ByteLine& line, const Bytes& bytes) {
    return SendNow(line, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<qsizetype>(bytes.size())));
}
inline QString ConfigureNow(Camera& camera) {
    return FailureOf([&](Done done) { camera.Configure(1, 1, std::move(done)); });
}
inline QString RecognitionNow(Camera& camera) {
    return FailureOf([&](Done done) { camera.RequestRecognition(std::move(done)); });
}
inline QString GateNow(Camera& camera) {
    return FailureOf([&](Done done) { camera.OpenGate(std::move(done)); });
}
// The snapshot's failure text (empty when done) and its JPEG.
inline std::pair<QString, QByteArray> SnapshotNow(Camera& camera, int ms = 10000) {
    Answer<QByteArray> answer;
    camera.Snapshot(SnapshotDone(answer.callback()));
    answer.Given();
    const QString failure = answer.Failure(ms);
    return {failure, std::get<0>(answer.values())};
}

} // namespace parklane::test
