// General frame reader (filled in by the parser work).
#include "FrameParser.h"

namespace parklane {

ParsedFrame ParseFrame(ByteView bytes)
{
    ParsedFrame f;
    (void)bytes;
    f.problems.push_back("not implemented");
    return f;
}

const char* FrameKindName(FrameKind kind)
{
    switch (kind) {
    case FrameKind::Controller: return "controller";
    case FrameKind::DirectVoice: return "direct-voice";
    case FrameKind::DirectScreen: return "direct-screen";
    case FrameKind::Unknown: break;
    }
    return "unknown";
}

} // namespace parklane
