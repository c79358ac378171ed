// The drawn scene: every state of the lane's devices and cars shows in the picture.
#include "camera/virtual/LaneScene.h"

#include "protocol/GbkText.h"
#include "protocol/LaneFrames.h"

#include <gtest/gtest.h>

#include <QPainter>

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

// Whether the scene's slot shows exactly `text`: the slot is drawn anew over a copy of the scene,
// blank with the text alone, and the two must agree pixel for pixel inside it.
bool SlotShows(const QImage& scene, const ScreenTextSlot& slot, const QString& text,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    QImage expected = scene.copy();
    QPainter p(&expected);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(slot.box, slot.background);
    p.setFont(slot.font);
    p.setPen(slot.colour);
    p.drawText(slot.box, static_cast<int>(align), text);
    p.end();
    const QRect region = slot.box.toAlignedRect();
    return scene.copy(region) == expected.copy(region);
}

TEST(LaneScene, EachScreenShowsTheTextOfItsLastFrame) {
    VirtualLane lane;
    LaneTraffic traffic(lane);
    traffic.SetCarInterval(0);
    lane.Receive(BuildOneLineControllerFrame(1, 254, ToGbk("欢迎光临")));
    lane.Receive(BuildOneLineDirectFrame(9, ToGbk("9号")));
    lane.Receive(BuildOneLineControllerFrame(1, 254, ToGbk("一路顺风"))); // replaces 欢迎光临
    lane.Receive(
        BuildThreeLineControllerFrame(1, ToGbk("粤B12345"), ToGbk("无需取卡"), ToGbk("一车一杆")));
    lane.Receive(BuildOneLineDirectFrame(250, ToGbk("158")));
    // At the canvas's own size, so that the slots are in picture pixels.
    const QImage scene = RenderLaneScene(traffic, ScenePictureSize, Caption);

    struct Shown {
        const char* where;
        ScreenTextSlot slot;
        const char* text;
        const char* wrong; // as long as the text, differing in one character
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    };
    const Shown cases[] = {
        {"one-line screen 9, listed first", OneLineSlot(0), "9号", "8号"},
        {"one-line screen 254, listed second", OneLineSlot(1), "一路顺风", "欢迎光临"},
        {"multi-line line 1", MultiLineSlot(0), "粤B12345", "粤B12346"},
        {"multi-line line 2", MultiLineSlot(1), "无需取卡", "无需刷卡"},
        {"multi-line line 3", MultiLineSlot(2), "一车一杆", "一车两杆"},
        {"multi-line line 4, not in the frame", MultiLineSlot(3), "", "一"},
        {"space count", SpaceCountSlot(), "158", "157", Qt::AlignCenter},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_TRUE(SlotShows(scene, c.slot, QString::fromUtf8(c.text), c.align));
        // The comparison tells one text from another (no missing glyphs drawn alike as boxes).
        EXPECT_FALSE(SlotShows(scene, c.slot, QString::fromUtf8(c.wrong), c.align));
    }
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
