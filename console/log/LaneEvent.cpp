// The names of the lane's kinds of events.
#include "console/log/LaneEvent.h"

namespace parklane {

const char* LaneEventKindName(LaneEventKind kind) {
    switch (kind) {
    case LaneEventKind::Plate:
        return "车牌";
    case LaneEventKind::Link:
        return "链路";
    case LaneEventKind::Picture:
        return "图片";
    case LaneEventKind::Operator:
        break;
    }
    return "操作";
}

} // namespace parklane
