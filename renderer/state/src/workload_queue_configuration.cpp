#include "re64/state/workload_queue.hpp"

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/frame/shared_queue_resources.hpp"

#include <algorithm>
#include <stdexcept>

namespace RE64 {

namespace {

constexpr float DefaultSourceAspect = 4.0f / 3.0f;
constexpr uint32_t DefaultHeightBase = 240;
constexpr uint32_t MinimumHeightBase = 60;

} // namespace

bool WorkloadQueue::threadConfigurationUpdate(std::array<uint32_t, 2> viSize, WorkloadConfiguration& configuration) {
    SharedQueueResources* shared = external.sharedResources;
    if (shared == nullptr) {
        throw std::logic_error("The workload queue's configuration needs the shared resources");
    }
    std::unique_lock<std::mutex> configurationLock(shared->configurationMutex);
    const UserConfiguration& user = shared->userConfig;
    const bool sizeChanged = shared->swapChainSizeChanged;
    shared->swapChainSizeChanged = false;

    // A VI size with either side 0 has no shape of its own; it is drawn as the console's 4:3.
    float sourceAspect = DefaultSourceAspect;
    uint32_t heightBase = DefaultHeightBase;
    if (viSize[0] != 0 && viSize[1] != 0) {
        sourceAspect = float(viSize[0]) / float(viSize[1]);
        heightBase = std::max(viSize[1], MinimumHeightBase);
    }
    const uint32_t width = shared->swapChainWidth;
    const uint32_t height = shared->swapChainHeight;
    const bool windowKnown = width != 0 && height != 0;

    float targetAspect = sourceAspect;
    switch (user.aspectRatio) {
    case UserConfiguration::AspectRatio::Expand:
        targetAspect = windowKnown ? std::max(sourceAspect, float(width) / float(height)) : sourceAspect;
        break;
    case UserConfiguration::AspectRatio::Manual:
        targetAspect = float(user.aspectTarget);
        break;
    case UserConfiguration::AspectRatio::Original:
        break;
    }

    float extended = 0.0f;
    switch (user.extAspectRatio) {
    case UserConfiguration::AspectRatio::Expand:
        extended = 1.0f;
        break;
    case UserConfiguration::AspectRatio::Manual: {
        const float reach = float(user.extAspectTarget) - sourceAspect;
        const float span = targetAspect - sourceAspect;
        if (windowKnown && reach > 0.0f && span > 0.0f) {
            extended = std::min(1.0f, reach / span);
        }
        break;
    }
    case UserConfiguration::AspectRatio::Original:
        break;
    }

    float multiplier = 1.0f;
    switch (user.resolution) {
    case UserConfiguration::Resolution::WindowIntegerScale:
        multiplier = height != 0 ? float(std::max(1u, (height + heightBase - 1) / heightBase)) : 1.0f;
        break;
    case UserConfiguration::Resolution::Manual:
        multiplier = float(user.resolutionMultiplier);
        break;
    case UserConfiguration::Resolution::Original:
        break;
    }

    configuration.sourceAspectRatio = sourceAspect;
    configuration.targetAspectRatio = targetAspect;
    configuration.extAspectPercentage = extended;
    configuration.aspectExtension = targetAspect / sourceAspect;
    configuration.resolutionScale = {configuration.aspectExtension * multiplier, multiplier};
    shared->resolutionScale = configuration.resolutionScale;
    configuration.downsampleMultiplier = uint32_t(user.downsampleMultiplier);

    uint32_t targetRate = 0;
    switch (user.refreshRate) {
    case UserConfiguration::RefreshRate::Display:
        targetRate = shared->displayRate;
        break;
    case UserConfiguration::RefreshRate::Manual:
        targetRate = uint32_t(user.refreshRateTarget);
        if (shared->displayRate != 0 && shared->displayRate < targetRate) {
            targetRate = shared->displayRate;
        }
        break;
    case UserConfiguration::RefreshRate::Original:
        break;
    }
    configuration.targetRate = targetRate;
    shared->targetRate = targetRate;
    configuration.modernLighting = user.lightingMode == UserConfiguration::LightingMode::Modern;
    configuration.postBlendNoise = shared->emulatorConfig.postBlendNoise;
    configuration.postBlendNoiseNegative = shared->emulatorConfig.postBlendNoiseNegative;

    if (shared->discardFramebuffers || sizeChanged) {
        {
            std::unique_lock<std::mutex> outputLock(shared->outputMutex);
            shared->outputCondition.wait(outputLock, [&] {
                return !running || (!shared->outputSlots[0].active && !shared->outputSlots[1].active);
            });
            if (!running) {
                return false;
            }
        }
        // No frame in flight may still use what is destroyed next.
        retireInterpolationWorkers();
        framebufferManager.destroyAll();
        {
            std::lock_guard<std::mutex> managerLock(shared->managerMutex);
            if (shared->renderTargetManager != nullptr) {
                shared->renderTargetManager->destroyAll();
            }
            if (shared->framebufferManager != nullptr) {
                shared->framebufferManager->destroyAllTileCopies();
            }
        }
        shared->discardFramebuffers = false;
        std::lock_guard<std::mutex> outputLock(shared->outputMutex);
        for (uint32_t slot = 0; slot < SharedQueueResources::OutputSlotCount; slot++) {
            shared->outputTargets[slot].clear();
            shared->outputReadySemaphores[slot].clear();
            shared->outputSuccessorSemaphores[slot].clear();
        }
    }

    if (shared->userConfigChanged) {
        {
            std::lock_guard<std::mutex> idleLock(idleMutex);
            idleWorkActive = user.idleWorkActive;
        }
        idleCondition.notify_all();
    }
    return true;
}

void WorkloadQueue::threadConfigurationValidate() {
    SharedQueueResources* shared = external.sharedResources;
    if (shared == nullptr) {
        throw std::logic_error("The workload queue's configuration needs the shared resources");
    }
    std::lock_guard<std::mutex> lock(shared->configurationMutex);
    if (shared->userConfigChanged) {
        shared->configurationApplied = true;
        shared->userConfigChanged = false;
    }
}

} // namespace RE64
