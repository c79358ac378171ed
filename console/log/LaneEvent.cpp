// The names of the lane's kinds of events.
#include "console/log/LaneEvent.h"

namespace parklane {

namespace {
// The kinds as the event view shows them; the Chinese is also the name saved logs and captures
// keep.
constexpr Wording PlateWord{"plate", "车牌"};
constexpr Wording LinkWord{"link", "链路"};
constexpr Wording PictureWord{"picture", "图片"};
constexpr Wording OperatorWord{"operator", "操作"};

const Wording& KindWord(LaneEventKind kind) {
    switch (kind) {
    case LaneEventKind::Plate:
        return PlateWord;
    case LaneEventKind::Link:
        return LinkWord;
    case LaneEventKind::Picture:
        return PictureWord;
    case LaneEventKind::Operator:
        break;
    }
    return OperatorWord;
}
} // namespace

const char* LaneEventKindName(LaneEventKind kind) {
    return KindWord(kind).chinese;
}

const char* LaneEventKindText(LaneEventKind kind, TextLanguage language) {
    return Pick(language, KindWord(kind));
}

} // namespace parklane
