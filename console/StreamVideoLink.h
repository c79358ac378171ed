// Stream video on any camera link, from the --video option.
#pragma once

#include "CameraLinks.h"
#include "StreamVideoFeed.h"

namespace parklane {

// The link with the stream in its video box. On the links without a camera (tcp, serial) the
// snapshot comes from the stream too; the virtual camera keeps its own snapshots and plays the
// stream instead of its drawn lane.
CameraLink AddStreamVideo(CameraLink link, const QString& linkName, StreamSettings settings);

} // namespace parklane
