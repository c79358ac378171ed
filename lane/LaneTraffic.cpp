// Cars driving up to the barrier, waiting with their cards, and driving through.
#include "lane/LaneTraffic.h"

#include "protocol/LaneFrames.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace parklane {

namespace {

// Plates leave out I and O, which read as 1 and 0.
constexpr std::string_view PlateLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr std::string_view PlateDigits = "0123456789";

constexpr std::array<std::uint32_t, 8> BodyColours = {0xF2F2F2, 0x202428, 0xB8BEC6, 0x8E1B1B,
                                                      0x1D3F7A, 0x5A6B4E, 0xD8C9A3, 0x3A3F47};

// Cars slow down toward the stop line and speed up as they leave: the position is a square of
// the phase's progress.
double ArrivingProgress(double position) {
    return 1.0 - std::sqrt(std::max(0.0, 1.0 - position));
}
double LeavingProgress(double position) {
    return std::sqrt(std::max(0.0, (position - 1.0) / (LaneTraffic::GonePosition - 1.0)));
}

} // namespace

LaneTraffic::LaneTraffic(VirtualLane& lane, std::uint32_t seed) : lane_(lane), random_(seed) {}

void LaneTraffic::SetCarInterval(double seconds) {
    interval_ = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    untilNextCar_ = interval_;
}

const Car* LaneTraffic::carAtBarrier() const {
    for (const Car& car : cars_) {
        if (car.phase == CarPhase::Waiting) {
            return &car;
        }
    }
    return nullptr;
}

Car LaneTraffic::NewCar() {
    const auto pick = [this](std::string_view from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
    };
    Car car;
    car.id = nextId_++;
    const VoiceCodeRange provinces = ProvinceVoiceCodes();
    car.plate = CharacterOfVoiceCode(static_cast<std::uint8_t>(
        std::uniform_int_distribution<int>(provinces.first, provinces.last)(random_)));
    car.plate += pick(PlateLetters);
    for (int i = 0; i < 5; ++i) {
        // Mostly digits, as on most plates.
        car.plate +=
            std::bernoulli_distribution(0.25)(random_) ? pick(PlateLetters) : pick(PlateDigits);
    }
    car.card.id = std::uniform_int_distribution<std::uint64_t>(1, MaxCardId)(random_);
    car.colour =
        BodyColours[std::uniform_int_distribution<std::size_t>(0, BodyColours.size() - 1)(random_)];
    return car;
}

void LaneTraffic::Arrive(Car& car) {
    car.phase = CarPhase::Waiting;
    car.position = 1.0;
    car.waited = 0.0;
    lane_.PresentCard(car.card);
}

Car LaneTraffic::BringCarToBarrier() {
    if (const Car* waiting = carAtBarrier()) {
        return *waiting;
    }
    for (Car& car : cars_) {
        if (car.phase == CarPhase::Arriving) {
            Arrive(car);
            return car;
        }
    }
    Car car = NewCar();
    Arrive(car);
    cars_.push_back(car);
    return car;
}

std::vector<TrafficEvent> LaneTraffic::Advance(double seconds) {
    std::vector<TrafficEvent> events;
    if (!(seconds > 0.0)) {
        return events;
    }
    // Small steps, so that a long pause still lets each car arrive, wait and leave in turn.
    constexpr double MaxStep = 0.05;
    while (seconds > 0.0) {
        const double dt = std::min(seconds, MaxStep);
        Step(dt, events);
        seconds -= dt;
    }
    return events;
}

void LaneTraffic::Step(double dt, std::vector<TrafficEvent>& events) {
    // The arm follows the gate, but never comes down on a car that is still under it.
    const bool carUnderArm = std::any_of(cars_.begin(), cars_.end(), [](const Car& car) {
        return car.phase == CarPhase::Leaving && car.position < ClearPosition;
    });
    const double target = lane_.model().gateOpen || carUnderArm ? 1.0 : 0.0;
    const double travel = dt / ArmSeconds;
    arm_ = target > arm_ ? std::min(target, arm_ + travel) : std::max(target, arm_ - travel);

    if (cars_.empty() && interval_ > 0.0) {
        untilNextCar_ -= dt;
        if (untilNextCar_ <= 0.0) {
            cars_.push_back(NewCar());
            untilNextCar_ = interval_;
        }
    }

    for (Car& car : cars_) {
        switch (car.phase) {
        case CarPhase::Arriving: {
            const double p = std::min(1.0, ArrivingProgress(car.position) + dt / DriveUpSeconds);
            car.position = 1.0 - (1.0 - p) * (1.0 - p);
            if (p >= 1.0) {
                Arrive(car);
                events.push_back({TrafficEvent::Kind::CarArrived, car,
                                  FillWords(lane_.words().carStopped, {car.plate})});
            }
            break;
        }
        case CarPhase::Waiting:
            car.waited += dt;
            if (arm_ >= ArmOpenEnough && car.waited >= MinWaitSeconds) {
                car.phase = CarPhase::Leaving;
                // The driver takes the card along.
                if (lane_.model().card && lane_.model().card->id == car.card.id) {
                    lane_.RemoveCard();
                }
            }
            break;
        case CarPhase::Leaving: {
            const double before = car.position;
            const double p = std::min(1.0, LeavingProgress(car.position) + dt / LeaveSeconds);
            car.position = 1.0 + (GonePosition - 1.0) * p * p;
            // Like a barrier's vehicle loop: once the car is through, the gate comes down.
            if (before < ClearPosition && car.position >= ClearPosition && lane_.model().gateOpen) {
                events.push_back(
                    {TrafficEvent::Kind::GateClosed, car,
                     lane_.CloseGate(FillWords(lane_.words().carDroveThrough, {car.plate}))});
            }
            if (p >= 1.0) {
                events.push_back({TrafficEvent::Kind::CarLeft, car,
                                  FillWords(lane_.words().carLeft, {car.plate})});
            }
            break;
        }
        }
    }
    std::erase_if(cars_, [](const Car& car) {
        return car.phase == CarPhase::Leaving && car.position >= GonePosition;
    });
}

} // namespace parklane
