#include "state_capture_services.hpp"

#include "re64/application.hpp"
#include "re64/present_queue.hpp"
#include "re64/rdp.hpp"
#include "re64/shared_queue_resources.hpp"
#include "re64/state.hpp"
#include "re64/workload_queue.hpp"

#include <algorithm>

namespace RE64 {

CaptureServices requireCaptureServices(State& state) {
    const State::External& ext = state.external;
    CaptureServices services;
    services.interpreter = ext.interpreter;
    services.workloadQueue = ext.workloadQueue;
    services.presentQueue = ext.presentQueue;
    services.shared = ext.sharedQueueResources;
    bool complete = ext.application != nullptr && ext.interpreter != nullptr && ext.workloadQueue != nullptr &&
                    ext.presentQueue != nullptr && ext.sharedQueueResources != nullptr &&
                    state.renderTargetManager != nullptr && state.framebufferRenderer != nullptr &&
                    state.renderFramebufferManager != nullptr;
    if (complete) {
        services.enhancedTargets = services.shared->renderTargetManager;
        services.enhancedFramebuffers = services.shared->framebufferManager.get();
        const Application::Core& core = ext.application->core;
        services.registers = {core.MI_INTR_REG,     core.DPC_START_REG,   core.DPC_END_REG,
                              core.DPC_CURRENT_REG, core.DPC_STATUS_REG,  core.DPC_CLOCK_REG,
                              core.DPC_BUFBUSY_REG, core.DPC_PIPEBUSY_REG, core.DPC_TMEM_REG};
        services.dmem = core.DMEM;
        services.imem = core.IMEM;
        complete = services.enhancedTargets != nullptr && services.enhancedFramebuffers != nullptr &&
                   services.dmem != nullptr && services.imem != nullptr &&
                   std::ranges::none_of(services.registers, [](const uint32_t* r) { return r == nullptr; });
    }
    StateIO::check(complete, "Renderer state capture needs a set-up renderer");
    return services;
}

StateIO::CoreRecord snapshotCore(State& state, const CaptureServices& services) {
    StateIO::CoreRecord core;
    core.rdpHalf1 = state.rdpHalf1;
    core.rdpHalf2 = state.rdpHalf2;
    core.extendedRefreshRate = state.extendedRefreshRate;
    core.renderToRAM = state.renderToRAM;
    core.vertexTestZActive = state.vertexTestZActive;
    core.ditherNoiseStrength = state.ditherNoiseStrength;
    core.extendedRDRAM = state.extendedRDRAM;
    core.texcoordWrapPoint = state.texcoordWrapPoint;
    core.nativeCopyCounter = state.nativeCopyCounter;
    core.displayListCounter = state.displayListCounter;
    core.displayListAddress = state.displayListAddress;
    core.rdramCheckRequested = state.rdramCheckRequested;
    core.taskIsFrame = state.taskIsFrame;
    core.refreshRate = state.refreshRate;
    core.lastScreenHash = state.lastScreenHash;
    core.viCountSinceFactor = state.viCountSinceFactor;
    core.lastScreenVI = state.lastScreenVI;
    core.viHistory = state.viHistory;
    core.presentVIHistory = services.presentQueue->viHistory;
    {
        std::lock_guard lock(services.shared->configurationMutex);
        core.targetRate = services.shared->targetRate;
    }
    core.stateFrameCounter = state.framebufferRenderer->frameCounter();
    core.workloadFrameCounter = services.workloadQueue->framebufferRendererFrameCounter();
    for (size_t i = 0; i < core.registers.size(); ++i) {
        core.registers[i] = *services.registers[i];
    }
    std::copy_n(services.dmem, core.dmem.size(), core.dmem.begin());
    std::copy_n(services.imem, core.imem.size(), core.imem.begin());
    return core;
}

void snapshotRDP(const RDP& rdp, StateIO::RDPRecord& record) {
    record.tmem = rdp.tmem;
    record.texture = rdp.texture;
    record.tiles = rdp.tiles;
    record.tileReplacementHashes = rdp.tileReplacementHashes;
    record.colorImage = {rdp.colorImage.address, rdp.colorImage.fmt, rdp.colorImage.siz, rdp.colorImage.width};
    record.colorImageChanged = rdp.colorImageChanged;
    record.depthImageAddress = rdp.depthImageAddress;
    record.depthImageChanged = rdp.depthImageChanged;
    record.rectAlign = rdp.rectAlign;
    record.scissorAlign = rdp.scissorAlign;
    record.rectAspect = rdp.rectAspect;
    record.extendedFlags = StateIO::unpackExtendedFlags(rdp.extendedFlags);
    record.tmemLoadOperations = rdp.tmemLoadOperations;
    record.otherModeL = rdp.otherMode.L;
    record.otherModeH = rdp.otherMode.H;
    record.combineStackSize = rdp.combineStackSize;
    for (size_t i = 0; i < rdp.combineStack.size(); ++i) {
        record.combineL[i] = rdp.combineStack[i].L;
        record.combineH[i] = rdp.combineStack[i].H;
    }
    record.envColorStackSize = rdp.envColorStackSize;
    record.envColorStack = rdp.envColorStack;
    record.primColorStackSize = rdp.primColorStackSize;
    record.primColorStack = rdp.primColorStack;
    record.primLODStack = rdp.primLODStack;
    record.primDepthStackSize = rdp.primDepthStackSize;
    record.primDepthStack = rdp.primDepthStack;
    record.blendColorStackSize = rdp.blendColorStackSize;
    record.blendColorStack = rdp.blendColorStack;
    record.fogColorStackSize = rdp.fogColorStackSize;
    record.fogColorStack = rdp.fogColorStack;
    record.fillColorStackSize = rdp.fillColorStackSize;
    record.fillColorStack = rdp.fillColorStack;
    record.scissorStackSize = rdp.scissorStackSize;
    record.scissorStack = rdp.scissorStack;
    record.scissorModeStack = rdp.scissorModeStack;
    record.scissorLeftOrigins = rdp.scissorLeftOrigins;
    record.scissorRightOrigins = rdp.scissorRightOrigins;
    record.convertK = rdp.convertK;
    record.keyCenter = rdp.keyCenter;
    record.keyScale = rdp.keyScale;
    record.pendingCommandSize = rdp.pendingCommandSize;
    record.pendingCommandMissing = rdp.pendingCommandMissing;
    record.pendingCommandBytes = rdp.pendingCommandBytes;
    record.rectBatch = rdp.rectBatch;
    record.drawSuppressed = rdp.drawSuppressed;
    record.modernLightingScene = rdp.modernLightingScene;
    record.crashed = rdp.crashed;
    record.crashReason = static_cast<StateIO::RDPRecord::CrashReason>(rdp.crashReason);
}

void installRDP(const StateIO::RDPRecord& record, RDP& rdp) {
    rdp.tmem = record.tmem;
    rdp.texture = record.texture;
    rdp.tiles = record.tiles;
    rdp.tileReplacementHashes = record.tileReplacementHashes;
    rdp.colorImage = {record.colorImage.address, record.colorImage.fmt, record.colorImage.siz, record.colorImage.width};
    rdp.colorImageChanged = record.colorImageChanged;
    rdp.depthImageAddress = record.depthImageAddress;
    rdp.depthImageChanged = record.depthImageChanged;
    rdp.rectAlign = record.rectAlign;
    rdp.scissorAlign = record.scissorAlign;
    rdp.rectAspect = record.rectAspect;
    rdp.extendedFlags = StateIO::packExtendedFlags(record.extendedFlags, rdp.extendedFlags);
    rdp.tmemLoadOperations = record.tmemLoadOperations;
    rdp.otherMode = {record.otherModeL, record.otherModeH};
    rdp.combineStackSize = record.combineStackSize;
    for (size_t i = 0; i < rdp.combineStack.size(); ++i) {
        rdp.combineStack[i] = {record.combineL[i], record.combineH[i]};
    }
    rdp.envColorStackSize = record.envColorStackSize;
    rdp.envColorStack = record.envColorStack;
    rdp.primColorStackSize = record.primColorStackSize;
    rdp.primColorStack = record.primColorStack;
    rdp.primLODStack = record.primLODStack;
    rdp.primDepthStackSize = record.primDepthStackSize;
    rdp.primDepthStack = record.primDepthStack;
    rdp.blendColorStackSize = record.blendColorStackSize;
    rdp.blendColorStack = record.blendColorStack;
    rdp.fogColorStackSize = record.fogColorStackSize;
    rdp.fogColorStack = record.fogColorStack;
    rdp.fillColorStackSize = record.fillColorStackSize;
    rdp.fillColorStack = record.fillColorStack;
    rdp.scissorStackSize = record.scissorStackSize;
    rdp.scissorStack = record.scissorStack;
    rdp.scissorModeStack = record.scissorModeStack;
    rdp.scissorLeftOrigins = record.scissorLeftOrigins;
    rdp.scissorRightOrigins = record.scissorRightOrigins;
    rdp.convertK = record.convertK;
    rdp.keyCenter = record.keyCenter;
    rdp.keyScale = record.keyScale;
    rdp.pendingCommandSize = record.pendingCommandSize;
    rdp.pendingCommandMissing = record.pendingCommandMissing;
    rdp.pendingCommandBytes = record.pendingCommandBytes;
    rdp.rectBatch = record.rectBatch;
    rdp.drawSuppressed = record.drawSuppressed;
    rdp.modernLightingScene = record.modernLightingScene;
    rdp.crashed = record.crashed;
    rdp.crashReason = static_cast<RDP::CrashReason>(record.crashReason);
}

} // namespace RE64
