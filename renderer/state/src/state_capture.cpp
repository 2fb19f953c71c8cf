// Capture of the renderer state: the boundary check, then the core and RDP sections from a snapshot
// of their owners, then the manager and quantization sections.

#include "re64/frame/state_capture.hpp"

#include "state_capture_services.hpp"
#include "re64/frame/state_io_gpu_images.hpp"

#include "re64/hle/rdp.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/state_io_records.hpp"
#include "re64/state/workload_queue.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

constexpr size_t CoreAndRDPBytes = 175000 + 512;

} // namespace

void validateCut(State& state) {
    const Workload* assembling =
        state.external.workloadQueue != nullptr ? &state.external.workloadQueue->writeWorkload() : nullptr;
    const bool unfinished = state.cpuFramebufferPending || state.nextWorkloadNeeded ||
                            state.taskCompletionCallback != nullptr || state.returnAddressStack.depth() != 0 ||
                            state.drawCall.triangleCount != 0 || state.rdp->uiAlphaScopeDepth != 0 ||
                            state.hasFramebufferOperationsPending() ||
                            (assembling != nullptr && (assembling->fbPairCount != 0 || assembling->drawCallCount != 0));
    StateIO::check(!unfinished, "Renderer has an unfinished display list at save-state boundary");
    StateIO::check(!state.debuggerInspector.paused && state.debuggerCommands.empty(),
                   "Exit renderer debugger/script execution before using game save states");
}

std::vector<uint8_t> captureRendererState(State& state) {
    const CaptureServices services = requireCaptureServices(state);
    validateCut(state);
    StateIO::Writer writer;
    // The core and RDP sections alone take 175,000 bytes; growing into them would copy them again.
    writer.image.reserve(CoreAndRDPBytes);
    writer.setContext("core", "metadata");
    uint32_t schema = StateIO::Schema;
    writer.field(schema);
    StateIO::CoreRecord core = snapshotCore(state, services);
    StateIO::core(writer, core);
    auto rdp = std::make_unique<StateIO::RDPRecord>();
    snapshotRDP(*state.rdp, *rdp);
    StateIO::rdp(writer, *rdp);

    const uint64_t completedCore = writer.image.size();
    uint64_t completedNative = 0;
    uint64_t completedEnhanced = 0;
    const StateIO::GPUContext gpu{state.external.framebufferGraphicsWorker};
    try {
        writer.setContext("native", "metadata");
        StateIO::managers(writer, gpu, *state.renderTargetManager, state.framebufferManager);
        completedNative = writer.image.size() - completedCore;
        std::lock_guard lock(services.shared->managerMutex);
        writer.setContext("enhanced", "metadata");
        StateIO::managers(writer, gpu, *services.enhancedTargets, *services.enhancedFramebuffers);
        completedEnhanced = writer.image.size() - completedCore - completedNative;
        writer.setContext("native-quantization", "metadata");
        StateIO::quantizationHistory(writer, state.framebufferManager);
        writer.setContext("enhanced-quantization", "metadata");
        StateIO::quantizationHistory(writer, *services.enhancedFramebuffers);
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string(error.what()) + " completed_core=" + std::to_string(completedCore) +
                                 " completed_native=" + std::to_string(completedNative) +
                                 " completed_enhanced=" + std::to_string(completedEnhanced));
    }
    return std::move(writer.image);
}

} // namespace RE64
