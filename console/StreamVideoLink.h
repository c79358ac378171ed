// Stream video on any link, from the --video option.
#pragma once

#include "camera/links/CameraLinks.h"
#include "camera/stream/StreamVideoFeed.h"
#include "session/LaneSession.h"

namespace parklane {

// Builds the lines of whichever link is chosen with the stream in their video box. On a link
// with a camera the stream is its video and its snapshots stay its own (the virtual camera plays
// the stream instead of its drawn lane); on the lines without a camera (tcp, serial) the snapshot
// comes from the stream too.
LaneSession::LineMaker StreamVideoLines(LinkOptions options, StreamSettings settings);

} // namespace parklane
