// Registers the camera contract's types with Qt's meta-type system.
#include "CameraSdk.h"
#include "VideoFeed.h"

namespace parklane {
namespace {
const int PlateEventTypeId = qRegisterMetaType<PlateEvent>("parklane::PlateEvent");
} // namespace
} // namespace parklane
