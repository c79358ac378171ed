// The overview's figures of a lane: each kind of fault counted once when it happens, counted
// again from nothing after the next "连接", and a request's answer timed.
#include "console/site/LaneWatch.h"
#include "camera/plugin/PluginCamera.h"
#include "session/LaneSession.h"

#include <QTest>

#include <gtest/gtest.h>

namespace parklane::test {
namespace {

// A line whose state the test sets; requests answer on the next turn of the loop.
class SetLine : public ByteLine {
public:
    void Open(const QString&, Done done) override {
        Set(LinkState::Open);
        AnswerLater(this, std::move(done), Outcome::Done());
    }
    void Close(Done done) override {
        Set(LinkState::Closed);
        AnswerLater(this, std::move(done), Outcome::Done());
    }
    void Send(const QByteArray&, Done done) override {
        AnswerLater(this, std::move(done), Outcome::Done());
    }
    LinkStatus status() const override { return status_; }
    void Set(LinkState state, const QString& reason = {}) {
        status_.state = state;
        status_.reason = reason;
        emit StatusChanged();
    }

private:
    LinkStatus status_;
};

TEST(LaneWatch, EachFaultIsCountedOnceAndAgainFromNothingAfterTheNextConnect) {
    SetLine* line = nullptr;
    LaneSession session({.makeLine = [&](const LinkAddress&) -> std::unique_ptr<ByteLine> {
        auto made = std::make_unique<SetLine>();
        line = made.get();
        return made;
    }});
    LaneWatch watch(session, QStringLiteral("1号入口"));
    watch.SetReplyTimeout(std::chrono::milliseconds(50));
    session.Connect(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.connected(); }, 5000));

    // Lost, and still down while it reconnects: one lost line.
    line->Set(LinkState::Lost, QStringLiteral("对方已关闭连接"));
    line->Set(LinkState::Reconnecting, QStringLiteral("对方已关闭连接"));
    EXPECT_TRUE(watch.State().lost);
    line->Set(LinkState::Open);
    EXPECT_FALSE(watch.State().lost);
    // The plugin's host ending is a fault of its own kind.
    line->Set(LinkState::Lost, PluginEndedText + QStringLiteral("exit 1"));
    line->Set(LinkState::Open);
    emit session.PictureWriteFailed(QStringLiteral("无法写入"));
    // A card read that nobody answers.
    emit session.FrameSent(" 55 D5 44", QByteArray::fromHex("55D544000000010005 87BB A200005C83"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.State().faults.unanswered == 1; }, 5000));
    // The same frame answered (sent back): its latency.
    const QByteArray gate = QByteArray::fromHex("55D544000000010004 0EAA D0052EF8");
    emit session.FrameSent(" 55 D5 44", gate);
    emit session.BlockReceived(QStringLiteral("127.0.0.1"), gate);

    const LaneTileState state = watch.State();
    EXPECT_EQ(state.faults,
              (LaneFaults{.lostLine = 1, .unanswered = 1, .pictureWrite = 1, .pluginExit = 1}));
    ASSERT_TRUE(state.latencyMs.has_value());
    EXPECT_GE(*state.latencyMs, 0);
    EXPECT_EQ(state.name, QStringLiteral("1号入口"));

    session.Disconnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.connected(); }, 5000));
    EXPECT_EQ(watch.State().faults.total(), 4) << "kept until the next connect";
    session.Connect(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.connected(); }, 5000));
    EXPECT_EQ(watch.State().faults, LaneFaults{});
    EXPECT_FALSE(watch.State().latencyMs.has_value());
}

} // namespace
} // namespace parklane::test
