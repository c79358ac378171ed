// A lane link over a camera of the seven calls: each request is made at once and its outcome
// follows queued, so that callers see the same order as from a link that answers later.
#pragma once

#include "CameraSdk.h"
#include "LaneLink.h"

#include <cstdint>
#include <memory>

namespace parklane {

class SdkLine : public ByteLine {
    Q_OBJECT
public:
    // sdk outlives the line; video may be null.
    SdkLine(CameraSdk* sdk, VideoFeed* video, QObject* parent = nullptr);
    ~SdkLine() override;

    void Open(const QString& ip, Done done) override;
    void Close(Done done) override;
    void Send(const QByteArray& bytes, Done done) override;
    LinkStatus status() const override;
    Camera* camera() override;

    CameraSdk* sdk() const { return sdk_; }
    std::int32_t handle() const { return handle_; }

private:
    class SdkCamera;
    // Runs the call, catching its failure, and hands the outcome to done on a later turn.
    void Answer(const std::function<void()>& call, Done done);

    CameraSdk* sdk_;
    std::int32_t handle_ = 0;
    std::unique_ptr<SdkCamera> camera_;
};

} // namespace parklane
