#include "state_capture_services.hpp"

#include "re64/frame/console_capture_source.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/state/workload_queue.hpp"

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
        const ConsoleCaptureSource::Console console = ext.application->captureConsole();
        services.registers = console.registers;
        services.dmem = console.dmem;
        services.imem = console.imem;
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

namespace {

// The fields the RDP and its record name and hold alike, in either direction.
// A new RDP field must not silently drop out of save states: when either layout changes, these
// fail until the field is saved (in RDPRecord, its codec and the copies here) or its owner decides it
// is rebuilt rather than saved, and the sizes are updated.
static_assert(sizeof(RDP) == 31832, "The RDP's fields changed: save the new field or say why it is not saved");
static_assert(sizeof(StateIO::RDPRecord) == 31464,
              "The saved RDP record changed: copy the new field here and give it a place in the codec");

template <typename From, typename To>
void copySharedRDPFields(const From& from, To& to) {
    to.tmem = from.tmem;
    to.texture = from.texture;
    to.tiles = from.tiles;
    to.tileReplacementHashes = from.tileReplacementHashes;
    to.colorImage = {from.colorImage.address, from.colorImage.fmt, from.colorImage.siz, from.colorImage.width};
    to.colorImageChanged = from.colorImageChanged;
    to.depthImageAddress = from.depthImageAddress;
    to.depthImageChanged = from.depthImageChanged;
    to.rectAlign = from.rectAlign;
    to.scissorAlign = from.scissorAlign;
    to.rectAspect = from.rectAspect;
    to.tmemLoadOperations = from.tmemLoadOperations;
    to.combineStackSize = from.combineStackSize;
    to.envColorStackSize = from.envColorStackSize;
    to.envColorStack = from.envColorStack;
    to.primColorStackSize = from.primColorStackSize;
    to.primColorStack = from.primColorStack;
    to.primLODStack = from.primLODStack;
    to.primDepthStackSize = from.primDepthStackSize;
    to.primDepthStack = from.primDepthStack;
    to.blendColorStackSize = from.blendColorStackSize;
    to.blendColorStack = from.blendColorStack;
    to.fogColorStackSize = from.fogColorStackSize;
    to.fogColorStack = from.fogColorStack;
    to.fillColorStackSize = from.fillColorStackSize;
    to.fillColorStack = from.fillColorStack;
    to.scissorStackSize = from.scissorStackSize;
    to.scissorStack = from.scissorStack;
    to.scissorModeStack = from.scissorModeStack;
    to.scissorLeftOrigins = from.scissorLeftOrigins;
    to.scissorRightOrigins = from.scissorRightOrigins;
    to.convertK = from.convertK;
    to.keyCenter = from.keyCenter;
    to.keyScale = from.keyScale;
    to.pendingCommandSize = from.pendingCommandSize;
    to.pendingCommandMissing = from.pendingCommandMissing;
    to.pendingCommandBytes = from.pendingCommandBytes;
    to.rectBatch = from.rectBatch;
    to.drawSuppressed = from.drawSuppressed;
    to.modernLightingScene = from.modernLightingScene;
    to.crashed = from.crashed;
}

} // namespace

void snapshotRDP(const RDP& rdp, StateIO::RDPRecord& record) {
    copySharedRDPFields(rdp, record);
    record.extendedFlags = StateIO::unpackExtendedFlags(rdp.extendedFlags);
    record.otherModeL = rdp.otherMode.L;
    record.otherModeH = rdp.otherMode.H;
    for (size_t i = 0; i < rdp.combineStack.size(); ++i) {
        record.combineL[i] = rdp.combineStack[i].L;
        record.combineH[i] = rdp.combineStack[i].H;
    }
    record.crashReason = static_cast<StateIO::RDPRecord::CrashReason>(rdp.crashReason);
}

void installRDP(const StateIO::RDPRecord& record, RDP& rdp) {
    copySharedRDPFields(record, rdp);
    rdp.extendedFlags = StateIO::packExtendedFlags(record.extendedFlags, rdp.extendedFlags);
    rdp.otherMode = {record.otherModeL, record.otherModeH};
    for (size_t i = 0; i < rdp.combineStack.size(); ++i) {
        rdp.combineStack[i] = {record.combineL[i], record.combineH[i]};
    }
    rdp.crashReason = static_cast<RDP::CrashReason>(record.crashReason);
}

} // namespace RE64
