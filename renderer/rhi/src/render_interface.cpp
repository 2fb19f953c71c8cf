#include "rhi/render_interface.hpp"

namespace rhi {

// Only backends that keep a pipeline cache on disk need the path.
void RenderDevice::setPipelineCachePath(const std::filesystem::path&) {}

bool RenderCommandQueue::getProfileClockCalibration(ProfileClockCalibration& calibration) {
    calibration = {};
    return false;
}

bool RenderCommandQueue::sharesNativeQueue(const RenderCommandQueue* other) const {
    return other == this;
}

uint32_t RenderCommandQueue::queryCommandFenceStatus(RenderCommandFence*) {
    return 0;
}

} // namespace rhi
