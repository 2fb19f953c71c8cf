#include "rhi/render_interface.hpp"

#include <stdexcept>
#include <string>

namespace rhi {

namespace {

// A driver that reports ray tracing must implement it; one that does not is refused above.
[[noreturn]] void unimplementedRaytracing(const char* operation) {
    throw std::logic_error(std::string(operation) + ": the device reports ray tracing but its driver has none");
}

} // namespace

void refuseRaytracing(const char* operation) {
    throw std::runtime_error(std::string(operation) + " needs the raytracing capability, which the device does not report");
}

void requireRaytracing(const RenderDeviceCapabilities& capabilities, const char* operation) {
    if (!capabilities.raytracing) {
        refuseRaytracing(operation);
    }
}

// Only backends that keep a pipeline cache on disk need the path.
void RenderDevice::setPipelineCachePath(const std::filesystem::path&) {}

std::unique_ptr<RenderPipeline> RenderDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc&,
                                                                       const RenderPipeline*) {
    requireRaytracing(getCapabilities(), "createRaytracingPipeline");
    unimplementedRaytracing("createRaytracingPipeline");
}

std::unique_ptr<RenderAccelerationStructure> RenderDevice::createAccelerationStructure(
    const RenderAccelerationStructureDesc&) {
    requireRaytracing(getCapabilities(), "createAccelerationStructure");
    unimplementedRaytracing("createAccelerationStructure");
}

void RenderDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo&, const RenderBottomLevelASMesh*, uint32_t,
                                             bool, bool) {
    requireRaytracing(getCapabilities(), "setBottomLevelASBuildInfo");
    unimplementedRaytracing("setBottomLevelASBuildInfo");
}

void RenderDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo&, const RenderTopLevelASInstance*, uint32_t, bool,
                                          bool) {
    requireRaytracing(getCapabilities(), "setTopLevelASBuildInfo");
    unimplementedRaytracing("setTopLevelASBuildInfo");
}

void RenderDevice::setShaderBindingTableInfo(RenderShaderBindingTableInfo&, const RenderShaderBindingGroups&,
                                             const RenderPipeline*, RenderDescriptorSet**, uint32_t) {
    requireRaytracing(getCapabilities(), "setShaderBindingTableInfo");
    unimplementedRaytracing("setShaderBindingTableInfo");
}

// A list cannot see its device's capabilities; a driver with ray tracing overrides all of these.
void RenderCommandList::traceRays(uint32_t, uint32_t, uint32_t, RenderBufferReference,
                                  const RenderShaderBindingGroupsInfo&) {
    refuseRaytracing("traceRays");
}

void RenderCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout*) {
    refuseRaytracing("setRaytracingPipelineLayout");
}

void RenderCommandList::setRaytracingPushConstants(uint32_t, const void*, uint32_t, uint32_t) {
    refuseRaytracing("setRaytracingPushConstants");
}

void RenderCommandList::setRaytracingDescriptorSet(RenderDescriptorSet*, uint32_t) {
    refuseRaytracing("setRaytracingDescriptorSet");
}

void RenderCommandList::buildBottomLevelAS(const RenderAccelerationStructure*, RenderBufferReference,
                                           const RenderBottomLevelASBuildInfo&) {
    refuseRaytracing("buildBottomLevelAS");
}

void RenderCommandList::buildTopLevelAS(const RenderAccelerationStructure*, RenderBufferReference,
                                        RenderBufferReference, const RenderTopLevelASBuildInfo&) {
    refuseRaytracing("buildTopLevelAS");
}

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
