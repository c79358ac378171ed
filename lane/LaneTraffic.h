// Cars on the virtual lane: they drive up, stop at the barrier with a card for the reader, and
// drive through once the gate is open; the barrier arm follows the gate. Time moves only when
// the caller says so, so the same traffic runs under a timer or step by step in a test.
#pragma once

#include "lane/LaneModel.h"
#include "lane/VirtualLane.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace parklane {

enum class CarPhase {
    Arriving, // driving up to the stop line
    Waiting,  // at the stop line, its card at the reader
    Leaving,  // driving through the open barrier
};

struct Car {
    int id = 0;
    std::string plate; // UTF-8: a region character, a letter, five letters or digits
    Card card;
    std::uint32_t colour = 0; // body colour as 0xRRGGBB
    CarPhase phase = CarPhase::Arriving;
    // Where the car is: 0 at the far end of the lane, 1 at the stop line, BarrierPosition under
    // the arm, ClearPosition past it, GonePosition out of sight.
    double position = 0;
    double waited = 0; // seconds at the stop line
};

struct TrafficEvent {
    enum class Kind {
        CarArrived, // a car has stopped at the barrier: the camera sees its plate
        CarLeft,    // a car has driven out of sight
        GateClosed, // the gate has come down by itself behind a car
    };
    Kind kind;
    Car car;          // the car concerned (for GateClosed, the one that drove through)
    std::string line; // the event line, as the lane model records it
};

class LaneTraffic {
public:
    static constexpr double DriveUpSeconds = 3.0;
    static constexpr double LeaveSeconds = 2.0;
    static constexpr double ArmSeconds = 1.2;     // the arm's travel either way
    static constexpr double ArmOpenEnough = 0.9;  // how far up the arm must be to drive on
    static constexpr double MinWaitSeconds = 0.5; // a car stops before it drives on
    static constexpr double DefaultCarIntervalSeconds = 5.0;
    static constexpr double BarrierPosition = 1.15;
    static constexpr double ClearPosition = 1.5;
    static constexpr double GonePosition = 2.0;

    explicit LaneTraffic(VirtualLane& lane, std::uint32_t seed = 1);

    // A car comes by itself this many seconds after the lane has become empty; 0 stops them.
    void SetCarInterval(double seconds);
    double carInterval() const { return interval_; }

    // Moves time on by the given seconds: the arm moves toward the gate's state, cars drive,
    // wait and leave, and a new car comes when its time is up. Returns what happened, in order.
    std::vector<TrafficEvent> Advance(double seconds);

    // A car at the barrier now: the car already waiting there, else the one driving up (it is
    // at the stop line at once), else a new car. Its card is at the reader. Returns that car.
    Car BringCarToBarrier();

    const std::vector<Car>& cars() const { return cars_; }
    // The car waiting at the stop line, or null.
    const Car* carAtBarrier() const;
    // 0 with the arm down across the lane, 1 with it up.
    double armPosition() const { return arm_; }
    const VirtualLane& lane() const { return lane_; }
    VirtualLane& lane() { return lane_; }

private:
    void Step(double dt, std::vector<TrafficEvent>& events);
    Car NewCar();
    void Arrive(Car& car);

    VirtualLane& lane_;
    std::mt19937 random_;
    std::vector<Car> cars_;
    int nextId_ = 1;
    double interval_ = DefaultCarIntervalSeconds;
    double untilNextCar_ = DefaultCarIntervalSeconds;
    double arm_ = 0.0;
};

} // namespace parklane
