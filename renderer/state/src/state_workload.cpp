#include "re64/state/state.hpp"

#include "re64/hle/interpreter.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/state/workload_queue.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

void raiseInterrupt(State& state, uint32_t bit) {
    if (state.miInterruptRegister != nullptr) {
        *state.miInterruptRegister |= bit;
    }
    // The graphics thread posts SP and DP to the game itself, so the host may pass no callback.
    if (state.checkInterrupts != nullptr) {
        state.checkInterrupts();
    }
}

} // namespace

void State::missingWorkloadQueue() { throw std::logic_error("The frame state has no workload queue"); }

PresentQueue& State::requirePresentQueue() const {
    if (external.presentQueue == nullptr) {
        throw std::logic_error("The frame state has no present queue");
    }
    return *external.presentQueue;
}

Workload& State::currentWorkload() { return requireWorkloadQueue().writeWorkload(); }

DrawData& State::drawData() { return currentWorkload().drawData; }

void State::addCommandWarning(CommandWarning warning) { currentWorkload().commandWarnings.push_back(std::move(warning)); }

void State::addTransformVertexStart(uint32_t vertex) { currentWorkload().transformVertexStarts.push_back(vertex); }

void State::beginWalk(uint32_t dlStartAddress) {
    displayListTimer.start();
    ++displayListCounter;
    displayListAddress = dlStartAddress;
}

void State::endWalk() {
    taskFinal = false;
    displayListTimer.end();
}

bool State::prepareNextWorkload(bool allowPendingCpuFramebuffer) {
    if (cpuFramebufferPending && !allowPendingCpuFramebuffer) {
        throw std::runtime_error("Display list started before native CPU framebuffer completion");
    }
    if (!nextWorkloadNeeded) {
        return true;
    }
    WorkloadQueue& queue = requireWorkloadQueue();
    Interpreter& interpreter = requireInterpreter();
    if (!queue.waitForWorkloadSlot(lastWorkloadId)) {
        return false;
    }
    queue.writeWorkload().begin(workloadCounter);
    ++workloadCounter;
    framebufferManager.clearUsedTileCopies();
    framebufferManager.resetTracking();
    // The extended command set is off again, as are the parameters it set for the last workload.
    interpreter.extendedOpcode = 0;
    interpreter.extendedDepth = 0;
    interpreter.extendedEnabled = false;
    clearExtended();
    rsp->recordAgainInNewWorkload();
    nextWorkloadNeeded = false;
    return true;
}

void State::listProcessBegin() { displayListTimer.start(); }

void State::listProcessEnd() { displayListTimer.end(); }

void State::checkRDRAM() {
    if (!rdramCheckRequested) {
        return;
    }
    Workload& workload = currentWorkload();
    RenderWorker* worker = external.framebufferGraphicsWorker;
    // Any tracked framebuffer may turn out changed and need the upload.
    if (!framebufferManager.framebuffers.empty() && (worker == nullptr || external.shaderLibrary == nullptr)) {
        throw std::logic_error("The RDRAM check needs the framebuffer graphics worker and the shader library");
    }
    const RDRAM image = checkedRDRAM();
    framebufferManager.storeRAM(workload.fbStorage, image, uint32_t(workload.currentFramebufferPairIndex()));
    framebufferManager.checkRAM(image, changedFramebuffers, true);
    if (!changedFramebuffers.empty()) {
        // Submitted and waited for when the execution ends, so the changes are on the GPU before
        // the render thread draws them.
        RenderWorkerExecution execution(worker);
        framebufferManager.uploadRAM(worker, changedFramebuffers, workload.fbChangePool, image, true,
                                     framebufferOperations, framebufferChangeAddresses, *external.shaderLibrary);
    }
    framebufferManager.performDiscards(framebufferChangeAddresses);
    rdramCheckRequested = false;
}

void State::dpInterrupt() { raiseInterrupt(*this, MIInterruptDP); }

void State::spInterrupt() { raiseInterrupt(*this, MIInterruptSP); }

void State::advanceWorkload(Workload& workload, bool paused) {
    ++lastWorkloadId;
    workload.workloadId = lastWorkloadId;
    if (graphicsTaskId != 0) {
        PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Cpu, "Workload.GraphicsTask", lastWorkloadId,
                                                   graphicsTaskId, displayListAddress);
    }
    workload.presentId = lastPresentId;
    workload.debuggerRenderer = debuggerInspector.renderer;
    workload.debuggerInterpolationWeight = debuggerInspector.interpolationWeight;
    workload.debuggerCamera = debuggerInspector.camera;
    workload.paused = paused;
}

namespace {

void choosePresentFramebuffer(const DebuggerInspector& inspector, Present& present) {
    present.presentFramebufferAddress = int32_t(inspector.renderer.framebufferAddress);
    present.hasPresentFramebufferAddress = inspector.renderer.framebufferIndex >= 0;
}

} // namespace

void State::advancePresent(Present& present, bool paused) {
    ++lastPresentId;
    present.presentId = lastPresentId;
    present.paused = paused;
    present.workloadId = lastWorkloadId;
    present.hostRedraw = false;
    choosePresentFramebuffer(debuggerInspector, present);
}

void State::redrawScreen() {
    if (lastPresentId == 0) {
        return;
    }
    PresentQueue& presents = requirePresentQueue();
    requireWorkloadQueue().waitForWorkloadId(lastWorkloadId);
    presents.waitForPresentId(lastPresentId);
    presents.waitForIdle();

    const Present& previous = presents.presents[presents.previousWriteCursor()];
    Present& present = presents.presents[presents.writeCursor];
    present.vi = previous.vi;
    present.ramFramebufferBytes = previous.ramFramebufferBytes;
    present.framebufferOperations.clear();
    present.cpuEffectWords.clear();
    present.cpuFramebufferWidth = 0;
    present.cpuFramebufferHeight = 0;
    choosePresentFramebuffer(debuggerInspector, present);
    present.paused = false;
    present.hostRedraw = true;
    present.presentId = ++lastPresentId;
    present.workloadId = previous.workloadId;
    presents.advanceToNextPresent();
}

void State::advanceFramebufferRenderer() {
    if (framebufferRenderer == nullptr) {
        throw std::logic_error("The frame state has no framebuffer renderer before its set-up");
    }
    framebufferRenderer->advanceFrame(false);
}

} // namespace RE64
