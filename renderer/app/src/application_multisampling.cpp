#include "re64/app/application.hpp"

#include "re64/gpu/render_target.hpp"
#include "re64/frame/shared_queue_resources.hpp"

#include <array>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace RE64 {

namespace {

using Antialiasing = UserConfiguration::Antialiasing;

// Tried from the most samples down when the requested count is not available.
constexpr std::array<Antialiasing, 4> FallbackLevels{Antialiasing::MSAA8X, Antialiasing::MSAA4X, Antialiasing::MSAA2X,
                                                     Antialiasing::None};

} // namespace

rhi::RenderSampleCounts Application::getSupportedSampleCounts(bool usesHDR) const {
    // Every multisampled draw goes into a colour and a depth target.
    rhi::RenderSampleCounts counts = device->getSampleCountsSupported(RenderTarget::colorBufferFormat(usesHDR)) &
                                     device->getSampleCountsSupported(RenderTarget::depthBufferFormat());
    // The raster shaders place their samples themselves; without sample locations only one will do.
    if (!device->getCapabilities().sampleLocations) {
        counts &= rhi::RenderSampleCount::COUNT_1;
    }
    return counts;
}

void Application::validateMultisampling(bool usesHDR) {
    const rhi::RenderSampleCounts supported = getSupportedSampleCounts(usesHDR);
    if ((supported & rhi::RenderSampleCount::COUNT_1) == 0) {
        throw std::runtime_error("Graphics device does not support the selected color/depth attachment formats.");
    }
    const uint32_t requested = userConfig.msaaSampleCount();
    if ((supported & requested) != 0) {
        return;
    }
    for (Antialiasing level : FallbackLevels) {
        const uint32_t count = UserConfiguration::msaaSampleCount(level);
        if (count <= requested && (supported & count) != 0) {
            userConfig.antialiasing = level;
            std::fprintf(stderr, "Requested %ux MSAA is unavailable for the active attachments; using %ux.\n", requested,
                         count);
            return;
        }
    }
}

void Application::destroyShaderCache() {
    requireRunning();
    workloadQueue->waitForWorkloadId(state->lastWorkloadId());
    presentQueue->waitForPresentId(state->lastPresentId());
    workloadQueue->waitForIdle();
    presentQueue->waitForIdle();
    rasterShaderCache->waitForAll();
    rasterShaderCache->destroyAll();
}

void Application::updateMultisampling() {
    requireRunning();
    validateMultisampling(shaderLibrary->usesHDR());
    const rhi::RenderDeviceCapabilities& capabilities = device->getCapabilities();
    if (!capabilities.sampleLocations) {
        return;
    }

    destroyShaderCache();

    const rhi::RenderMultisampling multisampling =
        components->generateMultisamplingPattern(userConfig.msaaSampleCount(), capabilities.sampleLocations);
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    rasterShaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, shaderLibrary.get(),
                             multisampling);

    // The interpolation outputs were drawn with the old pattern; the render thread refills them.
    {
        std::lock_guard lock(sharedQueueResources->outputMutex);
        for (SharedQueueResources::OutputSlot& slot : sharedQueueResources->outputSlots) {
            slot.invalidated = true;
        }
    }
    {
        std::lock_guard lock(sharedQueueResources->managerMutex);
        renderTargetManager->destroyAll();
        renderTargetManager->setMultisampling(multisampling);
    }

    workloadQueue->updateMultisampling();
    state->updateMultisampling();
    rasterShaderCache->waitForUberPipelineCreation();
}

} // namespace RE64
