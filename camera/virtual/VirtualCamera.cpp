// Placeholder of the virtual camera until its lane is in place.
#include "VirtualCamera.h"

namespace parklane {

namespace {
class NoVideo : public VideoFeed {
public:
    using VideoFeed::VideoFeed;
    void SetVideoSource(const QString&) override { emit VideoEnded(); }
};
} // namespace

VirtualCamera::VirtualCamera(QObject* parent) : CameraSdk(parent) {}
VirtualCamera::~VirtualCamera() = default;
std::int32_t VirtualCamera::Connect(const QString& ip, std::int32_t) { return ip.isEmpty() ? 0 : 1; }
void VirtualCamera::Disconnect(std::int32_t) {}
std::uint8_t VirtualCamera::Trigger(std::int32_t, QString&, QString&, QByteArray&, std::int32_t,
                                    std::int32_t& length)
{
    length = 0;
    return 0;
}
void VirtualCamera::OpenGate(std::int32_t) {}
void VirtualCamera::Configure(std::int32_t, std::int32_t, std::int32_t) {}
std::uint8_t VirtualCamera::Capture(std::int32_t, QByteArray&, std::int32_t, std::int32_t& length)
{
    length = 0;
    return 0;
}
void VirtualCamera::SerialSend(std::int32_t, const std::uint8_t*, std::int32_t) {}
VideoFeed* VirtualCamera::videoFeed()
{
    static NoVideo feed;
    return &feed;
}

} // namespace parklane
