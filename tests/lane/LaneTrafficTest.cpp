// Cars on the virtual lane, moved step by step: arrival, card at the reader, gate, departure.
#include "lane/LaneTraffic.h"

#include "protocol/ControllerReply.h"
#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <gtest/gtest.h>

#include <set>

namespace parklane {
namespace {

using Kind = TrafficEvent::Kind;

// Kinds keeps only each event's kind, in order, so a whole sequence can be compared against one
// vector.
std::vector<Kind> Kinds(const std::vector<TrafficEvent>& events) {
    std::vector<Kind> kinds;
    for (const TrafficEvent& e : events) {
        kinds.push_back(e.kind);
    }
    return kinds;
}

// A plate is a province character, a letter and five letters or digits; no I or O.
void ExpectPlateForm(const std::string& plate) {
    // The first three bytes are taken as one UTF-8 character, and VoiceCodeOfCharacter must place
    // it within 41..71. The plate is then 9 bytes in total: that character plus six ASCII
    // characters, the first of which must be a letter.
    const std::string region = plate.substr(0, 3); // one three-byte UTF-8 character
    const int code = VoiceCodeOfCharacter(region);
    EXPECT_GE(code, 41) << plate;
    EXPECT_LE(code, 71) << plate;
    ASSERT_EQ(plate.size(), 3u + 6u) << plate;
    EXPECT_TRUE(plate[3] >= 'A' && plate[3] <= 'Z') << plate;
    for (std::size_t i = 3; i < plate.size(); ++i) {
        const char c = plate[i];
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << plate;
        EXPECT_TRUE(c != 'I' && c != 'O') << plate;
    }
}

TEST(LaneTraffic, ACarComesAfterTheIntervalAndWaitsAtTheBarrierWithItsCard) {
    VirtualLane lane;
    LaneTraffic traffic(lane);
    traffic.SetCarInterval(2.0);
    // With an interval of 2.0, 1.9 seconds bring no car. The extra 0.2 makes 2.1 seconds, which
    // passes the interval, so one car appears in the Arriving phase without yet reaching the
    // reader.
    EXPECT_TRUE(traffic.Advance(1.9).empty());
    EXPECT_TRUE(traffic.cars().empty());
    traffic.Advance(0.2);
    ASSERT_EQ(traffic.cars().size(), 1u);
    EXPECT_EQ(traffic.cars()[0].phase, CarPhase::Arriving);
    EXPECT_FALSE(lane.model().card.has_value()); // not at the reader yet

    // DriveUpSeconds completes the approach. It yields one CarArrived event, puts the car at
    // position 1.0, and places its card in the lane model.
    const std::vector<TrafficEvent> events = traffic.Advance(LaneTraffic::DriveUpSeconds);
    ASSERT_EQ(Kinds(events), std::vector<Kind>{Kind::CarArrived});
    const Car& car = events[0].car;
    ExpectPlateForm(car.plate);
    ASSERT_NE(traffic.carAtBarrier(), nullptr);
    EXPECT_EQ(traffic.carAtBarrier()->id, car.id);
    EXPECT_EQ(traffic.carAtBarrier()->position, 1.0);
    ASSERT_TRUE(lane.model().card.has_value());
    EXPECT_EQ(lane.model().card->id, car.card.id);

    // A card read now gets this car's card.
    ControllerReply reply;
    // The card-read reply must decode with status 0 and carry command 0xA2 and the waiting car's
    // card id.
    ASSERT_EQ(
        DecodeControllerReply(lane.Receive(BuildCardReadControllerFrame(1, 100)).reply, reply), 0);
    EXPECT_EQ(reply.command, 0xA2);
    EXPECT_EQ(reply.card, car.card.id);

    // With the gate shut it waits for good, and no further car comes meanwhile.
    EXPECT_TRUE(traffic.Advance(30.0).empty());
    // The waiting car holds the lane while the gate is shut. Even after 30 seconds, which is far
    // more than the 2-second interval, no second car is added and the arm stays down.
    EXPECT_EQ(traffic.cars().size(), 1u);
    EXPECT_EQ(traffic.armPosition(), 0.0);
}

TEST(LaneTraffic, AnOpenGateLetsTheCarThroughAndComesDownBehindIt) {
    VirtualLane lane;
    LaneTraffic traffic(lane);
    traffic.SetCarInterval(0);
    // An interval of 0 stops cars from coming on their own. BringCarToBarrier puts one car
    // straight at the barrier in the Waiting phase.
    const Car car = traffic.BringCarToBarrier();

    lane.Receive(BuildGateOpenControllerFrame(1, 5));
    // Half of ArmSeconds lifts the arm to somewhere between 0.3 and 0.7. That is not enough to
    // release the car.
    traffic.Advance(LaneTraffic::ArmSeconds / 2);
    EXPECT_GT(traffic.armPosition(), 0.3);
    EXPECT_LT(traffic.armPosition(), 0.7);
    EXPECT_EQ(traffic.carAtBarrier()->id, car.id); // the arm is not up far enough yet

    // A further ArmSeconds takes the arm fully up, and the car leaves the barrier in the Leaving
    // phase, taking its card out of the model.
    std::vector<TrafficEvent> events = traffic.Advance(LaneTraffic::ArmSeconds);
    EXPECT_EQ(traffic.armPosition(), 1.0);
    EXPECT_EQ(traffic.carAtBarrier(), nullptr);
    ASSERT_EQ(traffic.cars().size(), 1u);
    EXPECT_EQ(traffic.cars()[0].phase, CarPhase::Leaving);
    EXPECT_FALSE(lane.model().card.has_value()); // the driver took the card along

    const std::vector<TrafficEvent> rest = traffic.Advance(LaneTraffic::LeaveSeconds);
    events.insert(events.end(), rest.begin(), rest.end());
    // GateClosed comes before CarLeft and names the same car. The lane's last event records the
    // drive-through. Once the car is gone, another ArmSeconds brings the arm back to 0.
    EXPECT_EQ(Kinds(events), (std::vector<Kind>{Kind::GateClosed, Kind::CarLeft}));
    EXPECT_EQ(events[0].car.id, car.id);
    EXPECT_FALSE(lane.model().gateOpen);
    EXPECT_NE(lane.model().lastEvent.find("has driven through"), std::string::npos);
    EXPECT_TRUE(traffic.cars().empty());
    traffic.Advance(LaneTraffic::ArmSeconds);
    EXPECT_EQ(traffic.armPosition(), 0.0);
}

TEST(LaneTraffic, TheArmStaysUpWhileACarIsUnderIt) {
    VirtualLane lane;
    LaneTraffic traffic(lane);
    traffic.SetCarInterval(0);
    traffic.BringCarToBarrier();
    lane.OpenGate("camera");
    // After this step the arm is up and the car is leaving, but it is still short of
    // ClearPosition, which means it is under the arm.
    traffic.Advance(LaneTraffic::ArmSeconds + LaneTraffic::MinWaitSeconds);
    ASSERT_EQ(traffic.cars()[0].phase, CarPhase::Leaving);
    ASSERT_LT(traffic.cars()[0].position, LaneTraffic::ClearPosition);

    // A close command arrives while the car is under the arm. The arm stays at 1.0 after 0.2
    // seconds, and it is down, with the lane empty, only after LeaveSeconds plus ArmSeconds.
    lane.Receive(BuildGateCloseControllerFrame(1));
    traffic.Advance(0.2);
    EXPECT_EQ(traffic.armPosition(), 1.0);
    traffic.Advance(LaneTraffic::LeaveSeconds + LaneTraffic::ArmSeconds);
    EXPECT_EQ(traffic.armPosition(), 0.0);
    EXPECT_TRUE(traffic.cars().empty());
}

TEST(LaneTraffic, BringingACarUsesTheOneAtOrNearTheBarrier) {
    VirtualLane lane;
    LaneTraffic traffic(lane);
    traffic.SetCarInterval(1.0);
    // An interval of 1.0 advanced by 1.5 seconds leaves exactly one car still driving up.
    traffic.Advance(1.5); // a car is driving up
    ASSERT_EQ(traffic.cars().size(), 1u);
    const int driving = traffic.cars()[0].id;

    // BringCarToBarrier reuses the car that is already driving up instead of adding one, and sets
    // it to Waiting. A repeated call returns the same car, and the count stays at one.
    const Car brought = traffic.BringCarToBarrier();
    EXPECT_EQ(brought.id, driving);
    EXPECT_EQ(brought.phase, CarPhase::Waiting);
    EXPECT_EQ(traffic.BringCarToBarrier().id, driving); // already there: the same car
    EXPECT_EQ(traffic.cars().size(), 1u);
    ASSERT_TRUE(lane.model().card.has_value());
    EXPECT_EQ(lane.model().card->id, brought.card.id);
    // Having been brought, it does not arrive a second time.
    for (const TrafficEvent& e : traffic.Advance(LaneTraffic::DriveUpSeconds)) {
        EXPECT_NE(e.kind, Kind::CarArrived);
    }
}

TEST(LaneTraffic, NoCarsComeByThemselvesWithIntervalZero) {
    VirtualLane lane;
    LaneTraffic traffic(lane);
    traffic.SetCarInterval(0);
    // With an interval of 0, even 600 seconds produce no events. A negative interval is clamped to
    // 0.
    EXPECT_TRUE(traffic.Advance(600.0).empty());
    EXPECT_TRUE(traffic.cars().empty());
    traffic.SetCarInterval(-5);
    EXPECT_EQ(traffic.carInterval(), 0.0);
}

TEST(LaneTraffic, ALongPauseStillPlaysEveryStepInOrder) {
    VirtualLane lane;
    lane.OpenGate("test");
    LaneTraffic traffic(lane);
    traffic.SetCarInterval(1.0);
    // A single Advance spans the interval, the drive-up, the minimum wait, the leaving time and
    // 0.5 seconds more, with the gate already open. All three events must still appear, in order.
    const std::vector<TrafficEvent> events =
        traffic.Advance(1.0 + LaneTraffic::DriveUpSeconds + LaneTraffic::MinWaitSeconds +
                        LaneTraffic::LeaveSeconds + 0.5);
    EXPECT_EQ(Kinds(events),
              (std::vector<Kind>{Kind::CarArrived, Kind::GateClosed, Kind::CarLeft}));
}

TEST(LaneTraffic, CarsDifferAndFollowThePlateForm) {
    VirtualLane lane;
    LaneTraffic traffic(lane, 7);
    traffic.SetCarInterval(0);
    std::set<std::string> plates;
    std::set<std::uint64_t> cards;
    // Forty cars pass one at a time. Each is let through and given time to clear, so the lane is
    // empty before the next car is brought. Card ids must lie in (0, MaxCardId], and more than 35
    // plates and more than 35 cards must be distinct.
    for (int i = 0; i < 40; ++i) {
        const Car car = traffic.BringCarToBarrier();
        ExpectPlateForm(car.plate);
        EXPECT_GT(car.card.id, 0u);
        EXPECT_LE(car.card.id, MaxCardId);
        plates.insert(car.plate);
        cards.insert(car.card.id);
        lane.OpenGate("test");
        traffic.Advance(LaneTraffic::ArmSeconds + LaneTraffic::MinWaitSeconds +
                        LaneTraffic::LeaveSeconds + 0.1);
        ASSERT_TRUE(traffic.cars().empty());
    }
    EXPECT_GT(plates.size(), 35u);
    EXPECT_GT(cards.size(), 35u);
}

} // namespace
} // namespace parklane
