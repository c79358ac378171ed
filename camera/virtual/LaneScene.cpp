// Drawing the lane as the camera above the barrier sees it. Everything is laid out on a
// 1280 x 720 canvas and scaled to the picture asked for, so that the small video frames and the
// large pictures show the same scene.
#include "camera/virtual/LaneScene.h"

#include "camera/QtBytes.h"
#include "protocol/HexText.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace parklane {

namespace {

// All drawing is in these canvas units; DrawLaneScene scales the painter by the asked size over
// 1280 x 720, so every other coordinate in this file is a canvas coordinate.
constexpr qreal CanvasWidth = 1280;
constexpr qreal CanvasHeight = 720;
// Road level at scale k lies at HorizonY + (StopY - HorizonY) * k, so scale 0 sits on the horizon,
// scale 1 on the stop line at y 600, and scale 0.5 at y 425.
constexpr qreal HorizonY = 250;
constexpr qreal StopY = 600; // road level of a car at the stop line
constexpr qreal LaneX = 640;
// Half the road's width at scale 1; at scale k it is 420 * k, the same factor that shrinks a car.
constexpr qreal RoadHalfWidth = 420; // at the stop line
constexpr qreal CarWidth = 340;      // at the stop line
// The arm is drawn leftwards from the pivot, so lowered it reaches from x 1150 to x 330 at y 478.
constexpr qreal ArmLength = 820;
constexpr QPointF ArmPivot{1150, 478};
// The space-count sign stands left of where the raised arm reaches up.
constexpr qreal SpaceSignX = 820;
// At most this many rows are drawn below the multi-line screen; each further screen only raises
// the count in the "more" line.
constexpr int ListedScreens = 4; // one-line screens listed on the board before "more"
// This screen code is left out of the board's list and drawn on the space-count sign instead.
constexpr std::uint8_t SpaceCountScreen = 250;

// LedOff fills each unlit row and is the background colour of every text slot.
const QColor LedRed{255, 64, 48};
const QColor LedGreen{80, 255, 60};
const QColor LedAmber{255, 176, 0};
const QColor LedOff{14, 14, 14};

// The words written on the scene, in the console's language (any thread may draw).
struct SceneTextWords {
    // Gives the scene's words the translation context parklane::LaneScene.
    Q_DECLARE_TR_FUNCTIONS(parklane::LaneScene)
};

// Chinese text needs a CJK font: the installed one first, then those of other systems.
QFont SceneFont(qreal pixelSize, bool bold = false) {
    // The families are tried in the order given, and the style hint picks a sans-serif font when
    // none of them is installed.
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("SimHei"), QStringLiteral("黑体")});
    font.setStyleHint(QFont::SansSerif);
    // The size is rounded to whole pixels and kept at 1 or more, so the tiny fonts of small
    // pictures still give a valid font.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setBold(bold);
    return font;
}

// Text in a box, cut with an ellipsis when it does not fit.
void DrawFitted(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                const QColor& colour, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(font);
    p.setPen(colour);
    // The text is shortened with a trailing ellipsis measured in this font, so it never runs past
    // the box's right edge.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, static_cast<int>(align), shown);
}

// Light text with a dark outline, readable on any background.
void DrawCaption(QPainter& p, QPointF at, const QString& text, const QFont& font) {
    p.setFont(font);
    // The dark copy is drawn first, offset by 1.5, and the white text over it, so the outline
    // shows below and right.
    p.setPen(QColor(0, 0, 0, 200));
    p.drawText(at + QPointF(1.5, 1.5), text);
    p.setPen(Qt::white);
    p.drawText(at, text);
}

// Where a car stands in the picture: the middle of its front at road level, and its scale.
// Driving up, it comes nearer in perspective; leaving, it turns off to the right.
struct Placement {
    QPointF base;
    qreal scale;
};

// Up to the stop line, depth falls from 8 at position 0 to 1 at position 1 and the scale is its
// inverse: position 0 gives k 0.125 at y 293.75, position 0.5 gives depth 4.5 and k about 0.22.
// Past 1 the car moves right and down and grows: d = 1 puts its front at x 1940, off the canvas,
// at scale 1.3. Both branches meet at (640, 600) with scale 1.
Placement Place(double position) {
    if (position <= 1.0) {
        const qreal depth = 1.0 + 7.0 * (1.0 - position);
        const qreal k = 1.0 / depth;
        return {{LaneX, HorizonY + (StopY - HorizonY) * k}, k};
    }
    const qreal d = position - 1.0;
    return {{LaneX + 1300.0 * std::pow(d, 1.6), StopY + 90.0 * d}, 1.0 + 0.3 * d};
}

// The road edge at scale k, as the x of its left side and the y of road level.
QPointF RoadLeft(qreal k) {
    return {LaneX - RoadHalfWidth * k, HorizonY + (StopY - HorizonY) * k};
}
QPointF RoadRight(qreal k) {
    return {LaneX + RoadHalfWidth * k, HorizonY + (StopY - HorizonY) * k};
}

void DrawGround(QPainter& p) {
    QLinearGradient sky(0, 0, 0, HorizonY);
    sky.setColorAt(0, QColor(150, 190, 225));
    sky.setColorAt(1, QColor(214, 226, 236));
    p.fillRect(QRectF(0, 0, CanvasWidth, HorizonY), sky);
    // The car park building at the far end, with its dark entrance.
    p.fillRect(QRectF(0, 165, CanvasWidth, HorizonY - 165), QColor(120, 124, 132));
    p.fillRect(QRectF(0, 165, CanvasWidth, 8), QColor(90, 94, 100));
    p.fillRect(QRectF(575, 200, 130, HorizonY - 200), QColor(38, 40, 44));
    p.fillRect(QRectF(0, HorizonY, CanvasWidth, CanvasHeight - HorizonY), QColor(136, 140, 138));

    // The scale at which road level reaches the canvas bottom: 470 / 350, about 1.34, so the road
    // polygon runs from near the horizon (k 0.04, y 264) to y 720.
    const qreal nearK = (CanvasHeight - HorizonY) / (StopY - HorizonY);
    const QPolygonF road{RoadLeft(0.04), RoadRight(0.04), RoadRight(nearK), RoadLeft(nearK)};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(78, 81, 86));
    p.drawPolygon(road);
    // Past the barrier the lane turns off to the right, into the car park.
    p.drawRect(QRectF(LaneX, StopY + 20, CanvasWidth - LaneX, CanvasHeight - StopY - 20));

    p.setPen(QPen(QColor(235, 235, 235), 4));
    p.drawLine(RoadLeft(0.04), RoadLeft(nearK));
    // The right edge line stops just past the stop line (k 1.05, y 617.5), leaving the turn-off
    // open.
    p.drawLine(RoadRight(0.04), RoadRight(1.05));
    // The stop line.
    p.setPen(QPen(QColor(245, 245, 245), 8));
    p.drawLine(RoadLeft(1.0) + QPointF(4, 0), RoadRight(1.0) - QPointF(4, 0));
}

void DrawPlate(QPainter& p, const QRectF& r, const QString& plate) {
    // The border grows with the plate's height but stays at least 1 wide.
    p.setPen(QPen(QColor(240, 240, 240), std::max(1.0, r.height() * 0.06)));
    p.setBrush(QColor(22, 72, 196));
    p.drawRoundedRect(r, r.height() * 0.12, r.height() * 0.12);
    const qreal size = r.height() * 0.64;
    // Below 4 pixels the text is left out and only the blue plate is drawn.
    if (size >= 4) {
        p.setFont(SceneFont(size, true));
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, plate);
    }
}

// Every car measure is given at the stop line and multiplied by k; x0 is the body's left edge and
// yb its road level, and the body colour is car.colour read as a QRgb.
void DrawCar(QPainter& p, const Car& car) {
    const Placement at = Place(car.position);
    const qreal k = at.scale;
    const qreal w = CarWidth * k;
    const qreal x0 = at.base.x() - w / 2;
    const qreal yb = at.base.y();
    const QColor body = QColor::fromRgb(static_cast<QRgb>(car.colour));

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    // A flat shadow, then the two wheels, all drawn before the body so it covers their tops.
    p.drawEllipse(QRectF(x0 - 8 * k, yb - 12 * k, w + 16 * k, 24 * k));
    p.setBrush(QColor(24, 24, 24));
    p.drawRoundedRect(QRectF(x0 + 16 * k, yb - 44 * k, 50 * k, 44 * k), 6 * k, 6 * k);
    p.drawRoundedRect(QRectF(x0 + w - 66 * k, yb - 44 * k, 50 * k, 44 * k), 6 * k, 6 * k);

    // Roof and windscreen.
    p.setBrush(body.darker(112));
    // Roof and windscreen reach down to yb - 112 and the body starts at yb - 122, so the body
    // hides their lower edge.
    p.drawPolygon(QPolygonF{{x0 + 64 * k, yb - 200 * k},
                            {x0 + w - 64 * k, yb - 200 * k},
                            {x0 + w - 26 * k, yb - 112 * k},
                            {x0 + 26 * k, yb - 112 * k}});
    p.setBrush(QColor(58, 78, 98));
    p.drawPolygon(QPolygonF{{x0 + 76 * k, yb - 188 * k},
                            {x0 + w - 76 * k, yb - 188 * k},
                            {x0 + w - 42 * k, yb - 120 * k},
                            {x0 + 42 * k, yb - 120 * k}});

    p.setBrush(body);
    p.drawRoundedRect(QRectF(x0, yb - 122 * k, w, 92 * k), 16 * k, 16 * k);
    p.setBrush(QColor(255, 250, 218));
    p.drawRoundedRect(QRectF(x0 + 14 * k, yb - 110 * k, 64 * k, 24 * k), 8 * k, 8 * k);
    p.drawRoundedRect(QRectF(x0 + w - 78 * k, yb - 110 * k, 64 * k, 24 * k), 8 * k, 8 * k);
    p.setBrush(QColor(32, 32, 34));
    // The grille is centred on the car's front; the plate drawn next lies over its lower part.
    p.drawRoundedRect(QRectF(at.base.x() - 72 * k, yb - 110 * k, 144 * k, 26 * k), 6 * k, 6 * k);

    DrawPlate(p, QRectF(at.base.x() - 66 * k, yb - 78 * k, 132 * k, 42 * k), Utf8(car.plate));
}

// The barrier: its cabinet by the lane and the striped arm, turning up as the gate opens.
void DrawBarrier(QPainter& p, double arm) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(226, 190, 40));
    p.drawRoundedRect(QRectF(ArmPivot.x() - 30, ArmPivot.y() - 14, 64, 170), 6, 6);
    p.save();
    p.translate(ArmPivot);
    // The arm turns by up to 88 degrees about the pivot; arm outside 0 to 1 is clamped. A positive
    // turn on the downward y axis lifts the leftward arm, so at 1 it stands almost upright.
    p.rotate(88.0 * std::clamp(arm, 0.0, 1.0));
    const QRectF bar(-ArmLength, -9, ArmLength, 18);
    p.setBrush(QColor(250, 250, 250));
    p.drawRoundedRect(bar, 6, 6);
    p.setBrush(QColor(214, 30, 36));
    // Red stripes every 100 units, each 50 wide, from x -800 up to -100: eight stripes, the last
    // 100 units by the pivot left white.
    for (qreal x = -ArmLength + 20; x < -40; x += 100) {
        p.drawRect(QRectF(x, -9, 50, 18));
    }
    p.restore();
    // The pivot cap is drawn after restore, unturned and over the arm's end.
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(ArmPivot, 12, 12);
}

// The display board: the multi-line screen on top, the one-line screens by code below it.
constexpr QRectF Board(10, 62, 300, 320);

// Rows are 30 high and 34 apart. One-line rows start 156 below the board's top, so the fourth ends
// at y 350 and the "more" line fits between y 358 and 378 above the board's bottom at 382.
QRectF MultiLineRow(int line) {
    return QRectF(Board.left() + 10, Board.top() + 10 + line * 34, Board.width() - 20, 30);
}
QRectF OneLineRow(int row) {
    return QRectF(Board.left() + 10, Board.top() + 156 + row * 34, Board.width() - 20, 30);
}
// The sign covers x 820 to 1082 and y 26 to 152; the address and time captions sit below it.
constexpr QRectF SpaceSign(SpaceSignX, 26, 262, 126);

void DrawSlot(QPainter& p, const ScreenTextSlot& slot, const std::string& text) {
    DrawFitted(p, slot.box, Utf8(text), slot.font, slot.colour);
}

void DrawScreens(QPainter& p, const LaneModel& model) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 72, 76));
    // The board's post runs from its bottom down to y 640.
    p.drawRect(QRectF(Board.center().x() - 7, Board.bottom(), 14, 640 - Board.bottom()));
    p.setBrush(QColor(36, 38, 42));
    p.drawRoundedRect(Board, 6, 6);
    DrawCaption(p, {Board.left() + 4, Board.top() - 6}, SceneTextWords::tr("显示屏"),
                SceneFont(18));

    const QFont code = SceneFont(14);
    // Every multi-line row is drawn unlit; only the first multiLineCount of them get text.
    for (int i = 0; i < MultiLineScreenLines; ++i) {
        p.fillRect(MultiLineRow(i), LedOff);
        if (i < model.multiLineCount) {
            DrawSlot(p, MultiLineSlot(i), model.multiLine[static_cast<std::size_t>(i)]);
        }
    }

    int row = 0;
    int more = 0;
    // Screens take rows in the order model.screens yields them.
    for (const auto& [screenCode, text] : model.screens) {
        if (screenCode == SpaceCountScreen) {
            continue; // it has a sign of its own
        }
        // With six screens besides the space count, four get rows and the "more" line reports 2.
        if (row == ListedScreens) {
            ++more;
            continue;
        }
        const QRectF r = OneLineRow(row);
        p.fillRect(r, LedOff);
        // The code sits in a 36-wide box at the row's left; OneLineSlot starts its text 42 in,
        // right of it.
        DrawFitted(p, QRectF(r.left() + 2, r.top(), 36, r.height()), QString::number(screenCode),
                   code, QColor(150, 150, 150), Qt::AlignCenter);
        DrawSlot(p, OneLineSlot(row), text);
        ++row;
    }
    if (more > 0) {
        DrawFitted(p, QRectF(Board.left() + 12, Board.bottom() - 24, Board.width() - 24, 20),
                   SceneTextWords::tr("另有 %1 块单行屏").arg(more), code, QColor(200, 200, 200));
    }
}

void DrawSpaceCount(QPainter& p, const LaneModel& model) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 32, 36));
    p.drawRoundedRect(SpaceSign, 6, 6);
    DrawFitted(p, QRectF(SpaceSign.left() + 12, SpaceSign.top() + 6, SpaceSign.width() - 24, 26),
               SceneTextWords::tr("剩余车位"), SceneFont(20), QColor(230, 230, 230),
               Qt::AlignCenter);
    const ScreenTextSlot digits = SpaceCountSlot();
    p.fillRect(digits.box, LedOff);
    // Without a text for the space-count screen the sign shows a dim "---".
    const auto it = model.screens.find(SpaceCountScreen);
    if (it != model.screens.end()) {
        DrawFitted(p, digits.box, Utf8(it->second), digits.font, digits.colour, Qt::AlignCenter);
    } else {
        DrawFitted(p, digits.box, QStringLiteral("---"), digits.font, QColor(70, 50, 0),
                   Qt::AlignCenter);
    }
}

void DrawCardReader(QPainter& p, const LaneModel& model) {
    const QRectF box(196, 430, 96, 72);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 72, 76));
    p.drawRect(QRectF(box.center().x() - 6, box.bottom(), 12, 124));
    p.setBrush(QColor(28, 30, 34));
    p.drawRoundedRect(box, 8, 8);
    // The lamp is green while the model holds a card, dark red otherwise.
    const bool card = model.card.has_value();
    p.setBrush(card ? QColor(60, 230, 90) : QColor(90, 30, 30));
    p.drawEllipse(QPointF(box.right() - 14, box.top() + 14), 6, 6);
    DrawFitted(p, QRectF(box.left() + 8, box.top() + 4, 60, 22), SceneTextWords::tr("读卡器"),
               SceneFont(15), QColor(210, 210, 210));
    if (card) {
        p.save();
        // The card is drawn turned by -12 degrees about a point just below the reader's middle.
        p.translate(box.center() + QPointF(-6, 12));
        p.rotate(-12);
        p.setPen(QPen(QColor(20, 60, 140), 2));
        p.setBrush(QColor(236, 242, 252));
        p.drawRoundedRect(QRectF(-34, -20, 68, 42), 5, 5);
        p.fillRect(QRectF(-28, -12, 14, 10), QColor(214, 170, 40));
        p.restore();
        DrawCaption(p, {box.left() - 40, box.top() - 10},
                    SceneTextWords::tr("卡号 %1").arg(
                        QString::fromStdString(CardNumberText(model.card->id))),
                    SceneFont(18, true));
    } else {
        DrawFitted(p, QRectF(box.left() + 8, box.top() + 30, box.width() - 16, 36),
                   SceneTextWords::tr("无卡"), SceneFont(16), QColor(140, 140, 140),
                   Qt::AlignCenter);
    }
}

void DrawGateState(QPainter& p, const LaneModel& model) {
    // The argument is added only while the gate is open and the model has one.
    QString text = model.gateOpen ? SceneTextWords::tr("道闸 开") : SceneTextWords::tr("道闸 关");
    if (model.gateOpen && model.gateArgument) {
        text += SceneTextWords::tr(" (参数 %1)").arg(*model.gateArgument);
    }
    DrawCaption(p, {1080, 664}, text, SceneFont(20, true));
}

void DrawSpeaker(QPainter& p, QPointF at) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF{at + QPointF(0, -6), at + QPointF(8, -6), at + QPointF(18, -15),
                            at + QPointF(18, 15), at + QPointF(8, 6), at + QPointF(0, 6)});
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(Qt::NoBrush);
    // Arc angles are in sixteenths of a degree: both arcs span -50 to +50 degrees, opening to the
    // right of the speaker.
    p.drawArc(QRectF(at.x() + 12, at.y() - 10, 16, 20), -50 * 16, 100 * 16);
    p.drawArc(QRectF(at.x() + 12, at.y() - 17, 26, 34), -50 * 16, 100 * 16);
}

// The last announcement as a subtitle, and the lane's last event above it.
void DrawSubtitles(QPainter& p, const LaneModel& model) {
    // The event strip ends at the canvas width minus 240, clear of the gate state caption at x
    // 1080; the announcement strip below spans the full width.
    if (!model.lastEvent.empty()) {
        const QRectF strip(0, 640, 1040, 30);
        p.fillRect(strip, QColor(0, 0, 0, 110));
        DrawFitted(p, strip.adjusted(12, 0, -8, 0), Utf8(model.lastEvent), SceneFont(17),
                   QColor(255, 236, 150));
    }
    if (!model.announcement) {
        return;
    }
    const Announcement& a = *model.announcement;
    const QRectF strip(0, 674, CanvasWidth, 46);
    p.fillRect(strip, QColor(0, 0, 0, 170));
    DrawSpeaker(p, {18, strip.center().y()});
    // The board number is named only when the announcement carries one.
    const QString who =
        a.board ? SceneTextWords::tr("语音(板 %1)：%2").arg(QString::number(*a.board), Utf8(a.text))
                : SceneTextWords::tr("语音：%1").arg(Utf8(a.text));
    DrawFitted(p, strip.adjusted(66, 0, -16, 0), who, SceneFont(26, true), Qt::white);
}

} // namespace

// The same slots fix where DrawScreens writes each screen's text, with the font and LED colour for
// it.
ScreenTextSlot MultiLineSlot(int line) {
    return {MultiLineRow(line).adjusted(6, 0, -4, 0), SceneFont(22, true), LedRed, LedOff};
}

ScreenTextSlot OneLineSlot(int row) {
    return {OneLineRow(row).adjusted(42, 0, -4, 0), SceneFont(22, true), LedGreen, LedOff};
}

ScreenTextSlot SpaceCountSlot() {
    return {QRectF(SpaceSign.left() + 12, SpaceSign.top() + 36, SpaceSign.width() - 24, 80),
            SceneFont(60, true), LedAmber, LedOff};
}

// Bundles the lane's model, its cars and the arm's position, the three inputs DrawLaneScene draws
// from.
LaneSceneState SceneStateOf(const LaneTraffic& traffic) {
    return {traffic.lane().model(), traffic.cars(), traffic.armPosition()};
}

void DrawLaneScene(QPainter& p, QSize size, const LaneSceneState& scene,
                   const SceneCaption& caption) {
    const LaneModel& model = scene.model;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Scales each axis by itself: 640 x 360 gives 0.5 on both, while a picture of another shape
    // stretches the scene.
    p.scale(size.width() / CanvasWidth, size.height() / CanvasHeight);

    DrawGround(p);
    DrawScreens(p, model);
    DrawSpaceCount(p, model);
    DrawCardReader(p, model);

    // Far cars first; the arm stands in front of a car at the stop line and behind one that
    // has driven through.
    std::vector<const Car*> cars;
    for (const Car& car : scene.cars) {
        cars.push_back(&car);
    }
    std::sort(cars.begin(), cars.end(),
              [](const Car* a, const Car* b) { return a->position < b->position; });
    auto car = cars.begin();
    // Cars up to BarrierPosition are drawn before the arm, which then covers them; the rest are
    // drawn over it.
    for (; car != cars.end() && (*car)->position <= LaneTraffic::BarrierPosition; ++car) {
        DrawCar(p, **car);
    }
    DrawBarrier(p, scene.arm);
    for (; car != cars.end(); ++car) {
        DrawCar(p, **car);
    }

    DrawGateState(p, model);
    DrawSubtitles(p, model);
    DrawCaption(p, {SpaceSignX, 180}, caption.ip, SceneFont(20, true));
    DrawCaption(p, {SpaceSignX, 204}, caption.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                SceneFont(20, true));
    p.restore();
}

QImage RenderLaneScene(const LaneSceneState& scene, QSize size, const SceneCaption& caption) {
    // The image is not filled first: DrawGround paints the whole canvas, sky above the horizon and
    // ground below.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawLaneScene(painter, size, scene, caption);
    // The painter is ended before the image is returned.
    painter.end();
    return image;
}

QImage RenderLaneScene(const LaneTraffic& traffic, QSize size, const SceneCaption& caption) {
    return RenderLaneScene(SceneStateOf(traffic), size, caption);
}

QImage RenderPlateCloseUp(const Car& car, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // The background is the car's colour darkened, so the plate stands out as it does on the car.
    image.fill(QColor::fromRgb(static_cast<QRgb>(car.colour)).darker(115));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // The close-up is drawn in the picture's own pixels, not the canvas: a 200 x 100 picture gets
    // a 176 x 76 plate with 12 pixels of margin all round.
    const QRectF all(QPointF(0, 0), QSizeF(size));
    DrawPlate(p,
              all.adjusted(all.width() * 0.06, all.height() * 0.12, -all.width() * 0.06,
                           -all.height() * 0.12),
              Utf8(car.plate));
    p.end();
    return image;
}

} // namespace parklane
