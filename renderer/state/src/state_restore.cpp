// Restore of a renderer state capture: everything is read, checked and built aside, then commit swaps
// it into the live renderer and resets what referred to the replaced objects.

#include "re64/frame/state_capture.hpp"

#include "state_capture_services.hpp"
#include "re64/frame/state_io_gpu_images.hpp"

#include "re64/hle/interpreter.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/state_io_records.hpp"
#include "re64/state/workload_queue.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

namespace RE64 {

struct PreparedRendererState::Impl {
    State* state = nullptr;
    CaptureServices services;
    StateIO::CoreRecord core;
    std::unique_ptr<RDP> rdp;
    RenderTargetManager nativeTargets;
    RenderTargetManager enhancedTargets;
    FramebufferManager nativeFramebuffers;
    FramebufferManager enhancedFramebuffers;
    bool committed = false;
};

namespace {

void readImage(PreparedRendererState::Impl& impl, const std::vector<uint8_t>& image) {
    StateIO::check(image.size() <= StateIO::FileBudget, "Renderer save-state exceeds file budget");
    StateIO::Reader reader(image);
    uint32_t schema = 0;
    reader.field(schema);
    StateIO::check(schema >= StateIO::OldestSchema && schema <= StateIO::Schema, "Unsupported renderer state schema");
    reader.schema = schema;
    StateIO::core(reader, impl.core);
    {
        auto record = std::make_unique<StateIO::RDPRecord>();
        StateIO::rdp(reader, *record);
        installRDP(*record, *impl.rdp);
    }
    const StateIO::GPUContext gpu{impl.state->external.framebufferGraphicsWorker};
    StateIO::managers(reader, gpu, *impl.state->renderTargetManager, impl.nativeTargets, impl.nativeFramebuffers);
    StateIO::managers(reader, gpu, *impl.services.enhancedTargets, impl.enhancedTargets, impl.enhancedFramebuffers);
    if (schema >= 2) {
        StateIO::quantizationHistory(reader, impl.nativeFramebuffers);
        StateIO::quantizationHistory(reader, impl.enhancedFramebuffers);
    } else {
        StateIO::assumeQuantization(impl.nativeFramebuffers);
        StateIO::assumeQuantization(impl.enhancedFramebuffers);
    }
    StateIO::check(reader.atEnd(), "Trailing renderer save-state data");
}

void installCore(State& state, const CaptureServices& services, const StateIO::CoreRecord& core) noexcept {
    state.rdpHalf1 = core.rdpHalf1;
    state.rdpHalf2 = core.rdpHalf2;
    state.texcoordWrapPoint = core.texcoordWrapPoint;
    state.extendedRefreshRate = core.extendedRefreshRate;
    state.renderToRAM = core.renderToRAM;
    state.vertexTestZActive = core.vertexTestZActive;
    state.ditherNoiseStrength = core.ditherNoiseStrength;
    state.extendedRDRAM = core.extendedRDRAM;
    state.nativeCopyCounter = core.nativeCopyCounter;
    state.displayListCounter = core.displayListCounter;
    state.displayListAddress = core.displayListAddress;
    state.rdramCheckRequested = core.rdramCheckRequested;
    state.taskIsFrame = core.taskIsFrame;
    state.refreshRate = core.refreshRate;
    state.lastScreenVI = core.lastScreenVI;
    state.lastScreenHash = core.lastScreenHash;
    state.viCountSinceFactor = core.viCountSinceFactor;
    state.viHistory = core.viHistory;
    // Waiting pictures belong to the frames before the restore.
    state.unshownPictures.clear();
    services.presentQueue->viHistory = core.presentVIHistory;
    {
        std::lock_guard lock(services.shared->configurationMutex);
        services.shared->targetRate = core.targetRate;
    }
    state.framebufferRenderer->setFrameCounter(core.stateFrameCounter);
    services.workloadQueue->setFramebufferRendererFrameCounter(core.workloadFrameCounter);
    for (size_t i = 0; i < core.registers.size(); ++i) {
        *services.registers[i] = core.registers[i];
    }
    std::copy(core.dmem.begin(), core.dmem.end(), services.dmem);
    std::copy(core.imem.begin(), core.imem.end(), services.imem);
}

// Interpolation must not blend frames from before the restore with frames after it, and nothing may
// keep a target of the replaced managers.
void resetInterpolationOutput(SharedQueueResources& shared) noexcept {
    {
        std::lock_guard lock(shared.outputMutex);
        for (uint32_t slot = 0; slot < SharedQueueResources::OutputSlotCount; ++slot) {
            shared.outputSlots[slot] = SharedQueueResources::OutputSlot{};
            shared.outputTargets[slot].clear();
            shared.outputReadySemaphores[slot].clear();
            shared.outputSuccessorSemaphores[slot].clear();
            shared.outputSources[slot].clear();
        }
    }
    std::lock_guard lock(shared.framebufferMutex);
    shared.colorImageAddresses.clear();
    shared.colorImageAddressSet.clear();
}

} // namespace

PreparedRendererState::PreparedRendererState(State& state, const std::vector<uint8_t>& image)
    : impl(std::make_unique<Impl>()) {
    impl->state = &state;
    impl->services = requireCaptureServices(state);
    impl->rdp = std::make_unique<RDP>(&state);
    impl->rdp->reset();
    impl->rdp->setGBI();
    // A service, not saved state: the restored RDP asks the same replacement source.
    impl->rdp->replacementLookup = state.rdp->replacementLookup;
    validateCut(state);
    readImage(*impl, image);
}

PreparedRendererState::~PreparedRendererState() = default;

bool PreparedRendererState::committed() const { return impl->committed; }

void PreparedRendererState::commit() noexcept {
    if (impl->committed) {
        return;
    }
    impl->committed = true;
    State& state = *impl->state;
    const CaptureServices& services = impl->services;
    // 1. GPU framebuffers bind the render targets about to be replaced.
    state.renderFramebufferManager->destroyAll();
    services.workloadQueue->destroyRenderFramebuffers();
    // 2, 3. The managers.
    swapManagers(*state.renderTargetManager, state.framebufferManager, impl->nativeTargets, impl->nativeFramebuffers);
    {
        std::lock_guard lock(services.shared->managerMutex);
        swapManagers(*services.enhancedTargets, *services.enhancedFramebuffers, impl->enhancedTargets,
                     impl->enhancedFramebuffers);
    }
    // 4. The RDP; the old one is freed with this object.
    std::swap(state.rdp, impl->rdp);
    // 5. The core fields.
    installCore(state, services, impl->core);
    // 6. The next task identifies its microcode again.
    services.interpreter->currentGBI = nullptr;
    services.interpreter->uCodeTextAddress = 0xFFFFFFFF;
    services.interpreter->uCodeDataAddress = 0xFFFFFFFF;
    // 7. The RSP is not saved and starts clean.
    state.rsp->reset();
    state.rsp->resetQRN();
    // 8, 9. A new draw call and a new framebuffer pair before the next draw.
    state.resetDrawCall();
    state.rdp->colorImageChanged = true;
    state.rdp->depthImageChanged = true;
    // 10, 11.
    state.spriteCommand.address = 0;
    state.drawCallLights = false;
    state.changedFramebuffers.clear();
    state.resetExtendedGBI();
    // 12, 13. Interpolation starts over.
    services.workloadQueue->resetInterpolationHistory();
    resetInterpolationOutput(*services.shared);
    // 14. The framebuffer renderers' per-frame lists.
    state.framebufferRenderer->resetFrameLists();
    services.workloadQueue->resetFramebufferRendererFrame();
    // 15. The present side makes its RAM target again from the next RAM-sourced present.
    services.presentQueue->ramTarget = nullptr;
    services.presentQueue->presentChangePool.reset();
}

void swapManagers(RenderTargetManager& liveTargets, FramebufferManager& liveFramebuffers,
                  RenderTargetManager& preparedTargets, FramebufferManager& preparedFramebuffers) noexcept {
    liveTargets.targets.swap(preparedTargets.targets);
    liveFramebuffers.framebuffers.swap(preparedFramebuffers.framebuffers);
    liveFramebuffers.tileCopies.swap(preparedFramebuffers.tileCopies);
    liveFramebuffers.regionsTMEM.swap(preparedFramebuffers.regionsTMEM);
    std::swap(liveFramebuffers.usedTimestamp, preparedFramebuffers.usedTimestamp);
    std::swap(liveFramebuffers.writeTimestamp, preparedFramebuffers.writeTimestamp);
    // The change records and operation bookkeeping belonged to the replaced state.
    liveFramebuffers.changePool.reset();
    liveFramebuffers.reinterpretPoolUsed.fill(0);
    liveFramebuffers.operationSlot = 0;
}

} // namespace RE64
