// The virtual camera's picture of its lane, drawn with QPainter from the lane model and the
// traffic: road, barrier arm, screens, card reader, voice subtitle and cars with their plates.
#pragma once

#include "LaneTraffic.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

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

// Draws the whole scene into the painter's device, scaled to size.
void DrawLaneScene(QPainter& painter, QSize size, const LaneTraffic& traffic,
                   const SceneCaption& caption);
// The scene as a new picture of the given size.
QImage RenderLaneScene(const LaneTraffic& traffic, QSize size, const SceneCaption& caption);
// A close-up of a car's plate, as the camera cuts it out.
QImage RenderPlateCloseUp(const Car& car, QSize size = PlateCloseUpSize);

} // namespace parklane
