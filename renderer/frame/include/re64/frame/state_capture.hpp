#pragma once

// Capture and restore of the renderer's state for game save states. A capture writes one
// self-contained image (re64/state_io.hpp gives its encoding) of the frame state, the RDP, the VI
// histories, the console's RSP memories and DP registers, and both pairs of render-target and
// framebuffer managers. A restore is two-phase: a PreparedRendererState reads and checks the whole
// image and builds everything it describes aside, without touching the live renderer; only commit
// installs it. Dropping a prepared state that was not committed changes nothing.
//
// Both run on the graphics thread while the caller holds the renderer at a save-state barrier: the
// workload and present queues drained and their threads idle, so live objects are read and replaced
// without further locking. Every failure is a std::runtime_error with a fixed text; a failed capture
// or preparation changes nothing that is live.

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/frame/state_io.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace RE64 {

class RenderWorker;
struct State;

// The save-state boundary: refuses a renderer inside a display list ("Renderer has an unfinished
// display list at save-state boundary") or held by the debugger ("Exit renderer debugger/script
// execution before using game save states"). Only reads.
void validateCut(State& state);

// A complete image of the state and of the shared queue resources, present queue and workload
// queue its External block names. A failure in a manager section carries the byte counts of the
// sections written before it.
std::vector<uint8_t> captureRendererState(State& state);

class PreparedRendererState {
public:
    struct Impl;

    // Reads, checks and builds; throws the first failed check's message and releases what it built.
    PreparedRendererState(State& state, const std::vector<uint8_t>& image);
    // Frees what it holds: the prepared objects before a commit, the replaced live ones after it.
    ~PreparedRendererState();
    PreparedRendererState(const PreparedRendererState&) = delete;
    PreparedRendererState& operator=(const PreparedRendererState&) = delete;

    // Installs the prepared state into the live renderer and resets everything that referred to
    // what it replaced. At most once; a second call does nothing.
    void commit() noexcept;
    bool committed() const;

private:
    std::unique_ptr<Impl> impl;
};

// Exchanges the contents of the live and the prepared managers: target maps, framebuffers, tile
// copies, TMEM regions and timestamps; sample pattern, HDR flag and overrides stay with each manager.
// Then the now-live framebuffer manager forgets the change records and operation bookkeeping of the
// workload in progress. Containers move whole, so nothing can fail.
void swapManagers(RenderTargetManager& liveTargets, FramebufferManager& liveFramebuffers,
                  RenderTargetManager& preparedTargets, FramebufferManager& preparedFramebuffers) noexcept;

namespace StateIO {

// The GPU a manager section reads its images from or builds them on: the State's render worker,
// which records, submits and waits for every transfer.
struct GPUContext {
    RenderWorker* worker = nullptr;
    rhi::RenderShaderFormat shaderFormat = rhi::RenderShaderFormat::SPIRV;
};

// The manager sections (render-target manager with its framebuffer manager, every GPU image they
// own read back or rebuilt on the context's worker) and the quantization sections that follow
// them. The reader refuses a sample pattern or HDR setting other than `live`'s before it builds
// anything.
void managers(Writer& io, const GPUContext& gpu, RenderTargetManager& targets, FramebufferManager& framebuffers);
void managers(Reader& io, const GPUContext& gpu, const RenderTargetManager& live, RenderTargetManager& targets,
              FramebufferManager& framebuffers);
void quantizationHistory(Writer& io, FramebufferManager& framebuffers);
void quantizationHistory(Reader& io, FramebufferManager& framebuffers);
// An image without quantization sections: every native target quantizes, and every write buffer
// takes the conversion that leaves the choice to it.
void assumeQuantization(FramebufferManager& framebuffers);

} // namespace StateIO

} // namespace RE64
