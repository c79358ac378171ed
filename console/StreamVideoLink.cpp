// Putting stream video on the lines of a lane.
#include "console/StreamVideoLink.h"

#include "camera/stream/StreamCamera.h"

namespace parklane {

LaneSession::LineMaker StreamVideoLines(LinkOptions options, StreamSettings settings) {
    return [options = std::move(options), settings = std::move(settings)](
               const LinkAddress& chosen) -> std::unique_ptr<ByteLine> {
        return std::make_unique<StreamCamera>(CreateLaneLink(chosen, options), settings);
    };
}

} // namespace parklane
