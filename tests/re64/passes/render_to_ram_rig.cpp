#include "render_to_ram_rig.hpp"

#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/gbi/rdram.hpp"
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

namespace re64_test {

namespace {
constexpr uint32_t CycleFill = 3u << 20;
}

RenderToRAMRig::RenderToRAMRig(rhi::RenderDevice* device, RE64::ShaderLibrary* library, RE64::RasterShaderCache* cache)
    : memory(RDRAMBytes + GuardBytes, GuardByte),
      worker(device, "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT), drawDataUploader(device),
      transformUploader(device), tileUploader(device), state(memory.data(), nullptr, nullptr) {
    std::fill(memory.begin(), memory.begin() + RDRAMBytes, uint8_t(0));
    RE64::PresentQueue::External presentExternal;
    presentExternal.sharedResources = &shared;
    presents.setupRing(presentExternal);
    interpreter.setup(&state);
    state.external.interpreter = &interpreter;
    state.external.device = device;
    state.external.framebufferGraphicsWorker = &worker;
    state.external.shaderLibrary = library;
    state.external.drawDataUploader = &drawDataUploader;
    state.external.drawDataUploaderSecondary = &transformUploader;
    state.external.tilesUploader = &tileUploader;
    state.external.workloadQueue = &queue;
    state.external.presentQueue = &presents;
    state.external.rasterShaderCache = cache;
    state.external.textureCache = &textures;
    state.external.emulatorConfig = &emulator;
    state.external.enhancementConfig = &enhancements;
    emulator.renderToRAM = true;
    state.rdramSize = RDRAMBytes;
    state.renderTargetManager = std::make_unique<RE64::RenderTargetManager>();
    state.renderFramebufferManager = std::make_unique<RE64::RenderFramebufferManager>(device);
    state.rspProcessor = std::make_unique<RE64::RSPProcessor>(device);
    state.framebufferRenderer = std::make_unique<RE64::FramebufferRenderer>(&worker, library);
    state.nextWorkloadNeeded = true;
    state.prepareNextWorkload(true);
}

RenderToRAMRig::~RenderToRAMRig() {
    worker.wait();
    state.renderFramebufferManager->destroyAll();
    state.sharedDepthTarget.reset();
    state.renderTargetManager->destroyAll();
}

RE64::FramebufferPair& RenderToRAMRig::addFill(uint32_t address, RE64::FixedRect rect, uint16_t color,
                                               uint32_t depthAddress, uint16_t width) {
    RE64::Workload& w = state.currentWorkload();
    w.addFramebufferPair(address, 0, 2, width, depthAddress);
    w.fbPairSubmitted = w.fbPairCount - 1;
    RE64::FramebufferPair& pair = w.fbPairs[w.fbPairCount - 1];
    pair.changeProjection(0, RE64::Projection::Type::Rectangle);
    RE64::GameCall fill;
    fill.callDesc.callIndex = nextCall++;
    fill.callDesc.otherMode.H = CycleFill;
    fill.callDesc.rect = rect;
    fill.callDesc.scissorRect = rect;
    fill.callDesc.triangleCount = 2;
    fill.callDesc.fillColor = color;
    pair.addGameCall(fill);
    pair.drawColorRect = rect;
    pair.scissorRect = rect;
    if (depthAddress != 0) {
        pair.depthWrite = true;
        pair.drawDepthRect = rect;
    }
    return pair;
}

void RenderToRAMRig::fullSync() {
    state.fullSync();
    worker.wait();
    nextCall = 0;
}

uint16_t RenderToRAMRig::pixel(uint32_t address, uint32_t x, uint32_t y, uint32_t width) const {
    return RE64::RDRAM(const_cast<uint8_t*>(memory.data()), RDRAMBytes).readHalf(address + 2 * (y * width + x));
}

// RDRAM keeps native words: the console halfword at a is the host halfword at a XOR 2.
void RenderToRAMRig::fillImage(uint32_t address, uint32_t width, uint32_t height, uint16_t value) {
    for (uint32_t i = 0; i < width * height; ++i) {
        std::memcpy(memory.data() + ((address + 2 * i) ^ 2), &value, 2);
    }
}

} // namespace re64_test
