// Registers the camera contract's types with Qt's meta-type system.
#include "CameraSdk.h"
#include "VideoFeed.h"

namespace parklane {
namespace {
// Registered at static initialisation, so PlateEvent can be carried by queued signals.
const int PlateEventTypeId = qRegisterMetaType<PlateEvent>("parklane::PlateEvent");
} // namespace
} // namespace parklane

namespace parklane {

void CheckSendArguments(const std::uint8_t* data, std::int32_t count) {
    if (count < 0 || (count > 0 && data == nullptr)) {
        throw CameraError(QStringLiteral("串口数据无效（%1 字节）").arg(count));
    }
}

void CameraSdk::SetLinkState(LinkState state, const QString& reason) {
    // A repeat of the same state and reason emits nothing.
    if (status_.state == state && status_.reason == reason) {
        return;
    }
    status_.state = state;
    status_.reason = reason;
    // Leaving or skipping Reconnecting clears the attempt and its time.
    if (state != LinkState::Reconnecting) {
        status_.attempt = 0;
        status_.retryAt = {};
    }
    // Any state but Open clears the stall.
    if (state != LinkState::Open) {
        status_.stalled = false;
    }
    emit LinkStatusChanged();
}

} // namespace parklane
