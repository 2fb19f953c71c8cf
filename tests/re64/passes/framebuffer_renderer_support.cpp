#include "framebuffer_renderer_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fb_renderer_test {

namespace {

std::unique_ptr<RecordingRaster> sharedRaster;

// Render workers take slots in process-wide registries, so the shared one lives only as long as
// the suite that made it; tests of the registries count on finding them empty.
class ReleaseAtSuiteEnd : public testing::EmptyTestEventListener {
    void OnTestSuiteEnd(const testing::TestSuite&) override { sharedRaster.reset(); }
};

} // namespace

RecordingRaster& RecordingRaster::get() {
    if (sharedRaster == nullptr) {
        static const bool listening = [] {
            testing::UnitTest::GetInstance()->listeners().Append(new ReleaseAtSuiteEnd);
            return true;
        }();
        (void)listening;
        sharedRaster = std::make_unique<RecordingRaster>();
    }
    return *sharedRaster;
}

RecordingRaster::RecordingRaster() : device(renderInterface.createDevice("")) {
    unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
    library.setupCommonShaders(renderInterface, *device);
    library.setupMultisamplingShaders(renderInterface, *device, {});
    cache.setup(device.get(), rhi::RenderShaderFormat::SPIRV, library, {});
    cache.getGPUShaderUber()->waitForPipelineCreation();
    worker = std::make_unique<RE64::RenderWorker>(device.get(), "Framebuffer renderer", rhi::RenderCommandListType::DIRECT);
    worker->commandList->begin();
}

void RecordingRaster::freshList() {
    worker->commandList->end();
    worker->commandList->begin();
}

std::vector<rhi::RecordedCommand>& RecordingRaster::commands() {
    return static_cast<rhi::RecordingCommandList&>(*worker->commandList).commands;
}

Targets::Targets(RecordingRaster& raster, uint32_t width, uint32_t height, bool depthOnly) {
    if (!depthOnly) {
        color = std::make_unique<RE64::RenderTarget>(0x100000, RE64::Framebuffer::Type::Color, rhi::RenderMultisampling{},
                                                     false);
        color->setupColor(raster.worker.get(), width, height);
    }
    depth = std::make_unique<RE64::RenderTarget>(0x200000, RE64::Framebuffer::Type::Depth, rhi::RenderMultisampling{},
                                                 false);
    depth->setupDepth(raster.worker.get(), width, height);
    storage.setup(raster.device.get(), {}, color.get(), depth.get());
}

RE64::FixedRect pixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return RE64::FixedRect(left * 4, top * 4, right * 4, bottom * 4);
}

RE64::GameCall gameCall(uint32_t omH, uint32_t omL, const RE64::FixedRect& rect, const RE64::FixedRect& scissor,
                        uint32_t triangles) {
    RE64::GameCall call;
    call.callDesc.otherMode.H = omH;
    call.callDesc.otherMode.L = omL;
    call.callDesc.rect = rect;
    call.callDesc.scissorRect = scissor;
    call.callDesc.triangleCount = triangles;
    call.shaderDesc.omH = omH;
    call.shaderDesc.omL = omL;
    return call;
}

std::unique_ptr<RE64::Workload> makeWorkload() {
    auto workload = std::make_unique<RE64::Workload>();
    workload->fbPairCount = 1;
    RE64::FramebufferPair& pair = workload->fbPairs[0];
    pair.colorAddress = 0x100000;
    pair.colorSiz = 2;
    pair.colorWidth = 320;
    pair.drawColorRect = pixels(0, 0, 320, 240);
    RE64::DrawData& data = workload->drawData;
    // Transform 0 (the lists start with an entry 0 of their own).
    data.viewports.assign(1, {RE64::float3(160.0f, 120.0f, 0.5f), RE64::float3(160.0f, 120.0f, 0.5f)});
    data.clipRatios.assign(1, {1, 1, -1, -1});
    data.viewportOrigins.assign(1, RE64::DrawCall::NoOrigin);
    return workload;
}

RE64::FramebufferRenderer::DrawParams drawParams(RecordingRaster& raster, Targets& targets,
                                                 const RE64::Workload& workload) {
    RE64::FramebufferRenderer::DrawParams params;
    params.worker = raster.worker.get();
    params.fbStorage = &targets.storage;
    params.workload = &workload;
    params.fbPairIndex = 0;
    params.fbWidth = 320;
    params.fbHeight = 240;
    params.targetWidth = 320;
    params.targetHeight = 240;
    params.rasterShaderCache = &raster.cache;
    params.resolutionScale = RE64::float2(1.0f, 1.0f);
    return params;
}

} // namespace fb_renderer_test
