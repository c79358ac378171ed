// Registers the camera types with Qt's meta-type system; the link state's bookkeeping.
#include "camera/CameraTypes.h"

namespace parklane {
namespace {
const int PlateEventTypeId = qRegisterMetaType<PlateEvent>("parklane::PlateEvent");
} // namespace

bool SetLinkState(LinkStatus& status, LinkState state, const QString& reason) {
    if (status.state == state && status.reason == reason) {
        return false;
    }
    status.state = state;
    status.reason = reason;
    if (state != LinkState::Reconnecting) {
        status.attempt = 0;
        status.retryAt = {};
    }
    if (state != LinkState::Open) {
        status.stalled = false;
    }
    return true;
}

} // namespace parklane
