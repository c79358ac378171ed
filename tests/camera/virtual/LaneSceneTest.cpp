// The drawn scene: every state of the lane's devices and cars shows in the picture.
#include "LaneScene.h"

#include "GbkText.h"
#include "LaneFrames.h"

#include <gtest/gtest.h>

#include <functional>

namespace parklane {
namespace {

const SceneCaption Caption{QStringLiteral("192.168.1.100"),
                           QDateTime(QDate(2024, 5, 1), QTime(12, 0))};

TEST(LaneScene, EveryChangeOnTheLaneShowsInThePicture) {
    VirtualLane lane;
    LaneTraffic traffic(lane);
    traffic.SetCarInterval(0);
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"text screen", [&] { lane.Receive(BuildOneLineControllerFrame(1, 254, ToGbk("欢迎"))); }},
        {"another one-line screen",
         [&] { lane.Receive(BuildOneLineDirectFrame(9, ToGbk("9号"))); }},
        {"space count", [&] { lane.Receive(BuildOneLineControllerFrame(1, 250, ToGbk("158"))); }},
        {"space count again", [&] { lane.Receive(BuildOneLineDirectFrame(250, ToGbk("157"))); }},
        {"multi-line screen",
         [&] {
             lane.Receive(BuildThreeLineControllerFrame(1, ToGbk("粤B12345"), ToGbk("无需取卡"),
                                                        ToGbk("一车一杆")));
         }},
        {"announcement", [&] { lane.Receive(BuildSpeechDirectFrame(98, ToGbk("欢迎光临"))); }},
        {"card at the reader", [&] { lane.PresentCard(Card{.id = 0x1234567890}); }},
        {"car at the barrier", [&] { traffic.BringCarToBarrier(); }},
        {"gate opens, arm rising",
         [&] {
             lane.Receive(BuildGateOpenControllerFrame(1, 5));
             traffic.Advance(LaneTraffic::ArmSeconds / 2);
         }},
        {"arm up, car leaving", [&] { traffic.Advance(LaneTraffic::ArmSeconds); }},
        {"car through, arm coming down", [&] { traffic.Advance(LaneTraffic::LeaveSeconds); }},
        {"an ignored frame",
         [&] {
             lane.Receive(Bytes{0x01, 0x02});
         }},
    };
    QImage last = RenderLaneScene(traffic, VideoFrameSize, Caption);
    EXPECT_EQ(last.size(), VideoFrameSize);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const QImage now = RenderLaneScene(traffic, VideoFrameSize, Caption);
        EXPECT_NE(now, last);
        last = now;
    }
    // The same state draws the same picture, at any size.
    EXPECT_EQ(RenderLaneScene(traffic, VideoFrameSize, Caption), last);
    EXPECT_EQ(RenderLaneScene(traffic, ScenePictureSize, Caption).size(), ScenePictureSize);
}

TEST(LaneScene, ThePlateCloseUpShowsThePlatesOwnCharacters) {
    Car car;
    car.colour = 0x202428;
    car.plate = "粤B12345";
    const QImage yue = RenderPlateCloseUp(car);
    car.plate = "京B12345"; // only the Chinese character differs: it must be drawn, not a box
    const QImage jing = RenderPlateCloseUp(car);
    car.plate = "粤B12346";
    const QImage digit = RenderPlateCloseUp(car);
    EXPECT_EQ(yue.size(), PlateCloseUpSize);
    EXPECT_NE(yue, jing);
    EXPECT_NE(yue, digit);
}

} // namespace
} // namespace parklane
