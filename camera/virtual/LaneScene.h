// The virtual camera's picture of its lane, drawn with QPainter from the lane model and the
// traffic: road, barrier arm, screens, card reader, voice subtitle and cars with their plates.
#pragma once

#include "lane/LaneTraffic.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>

#include <vector>

namespace parklane {

// The live video's frame size: small enough to cost little at ten frames a second.
inline constexpr QSize VideoFrameSize{640, 360};
// The size of the plate event's scene picture and of a snapshot.
inline constexpr QSize ScenePictureSize{1280, 720};
// The size of the plate close-up.
inline constexpr QSize PlateCloseUpSize{440, 140};

// What the camera writes over its picture.
struct SceneCaption {
    QString ip;
    QDateTime time;
};

// Where the display board shows one screen's text on the scene's 1280 x 720 canvas, and how:
// the text is drawn into box, in font and colour, over the dark background of an unlit row.
struct ScreenTextSlot {
    QRectF box;
    QFont font;
    QColor colour;
    QColor background;
};
// Line `line` (0 is line 1) of the multi-line screen.
ScreenTextSlot MultiLineSlot(int line);
// The `row`-th one-line screen on the board (0 the lowest code; the space count has a sign of
// its own and takes no row).
ScreenTextSlot OneLineSlot(int row);
// The digits of the space-count sign.
ScreenTextSlot SpaceCountSlot();

// What the scene shows at one moment, copied out of the lane and its traffic, so that it can be
// drawn on another thread while the lane moves on.
struct LaneSceneState {
    LaneModel model;
    std::vector<Car> cars;
    double arm = 0.0; // the barrier arm: 0 down, 1 up
};
LaneSceneState SceneStateOf(const LaneTraffic& traffic);

// Draws the whole scene into the painter's device, scaled to size.
void DrawLaneScene(QPainter& painter, QSize size, const LaneSceneState& scene,
                   const SceneCaption& caption);
// The scene as a new picture of the given size.
QImage RenderLaneScene(const LaneSceneState& scene, QSize size, const SceneCaption& caption);
QImage RenderLaneScene(const LaneTraffic& traffic, QSize size, const SceneCaption& caption);
// A close-up of a car's plate, as the camera cuts it out.
QImage RenderPlateCloseUp(const Car& car, QSize size = PlateCloseUpSize);

} // namespace parklane
