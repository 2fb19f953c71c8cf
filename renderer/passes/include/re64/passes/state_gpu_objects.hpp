#pragma once

// GPU objects the frame state owns and the calls it makes on them: the render-target manager that
// holds the sample pattern, and from setup on the framebuffer renderer and the render-framebuffer
// manager. A StateGPUMaker handed to the frame state makes them (tests hand it recording doubles);
// the framebuffer renderer is seen through the two calls the state makes on it. Without a
// maker the frame state can run display lists on the CPU side but refuses setup and multisampling
// changes, naming what is missing.

#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target_manager.hpp"

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>

namespace RE64 {

class RenderWorker;
class ShaderLibrary;

// Renders framebuffer pairs on the graphics thread when the game reads its framebuffers back: what
// the state calls of the framebuffer renderer (re64/framebuffer_renderer.hpp implements it).
class StateFramebufferRenderer {
public:
    virtual ~StateFramebufferRenderer() = default;
    // One frame more; the flag is not used.
    virtual void advanceFrame(bool unused) = 0;
    // Rebuilds what depends on the sample count.
    virtual void updateMultisampling() = 0;

    // The count advanceFrame raises; saved and restored with renderer states.
    virtual uint32_t frameCounter() const = 0;
    virtual void setFrameCounter(uint32_t value) noexcept = 0;
    // After a restore: forgets the per-frame lists, the framebuffer-change map and the
    // per-framebuffer target sets, so that nothing refers to a replaced render target.
    virtual void resetFrameLists() noexcept = 0;
};

class StateGPUMaker {
public:
    virtual ~StateGPUMaker() = default;
    // One sample, HDR off.
    virtual std::unique_ptr<RenderTargetManager> makeRenderTargetManager() = 0;
    virtual std::unique_ptr<StateFramebufferRenderer> makeFramebufferRenderer(RenderWorker* worker, bool unused,
                                                                         uint32_t graphicsAPI,
                                                                         ShaderLibrary* shaderLibrary) = 0;
    virtual std::unique_ptr<RenderFramebufferManager> makeRenderFramebufferManager(rhi::RenderDevice* device) = 0;
    // The raster shaders' sample pattern for 1, 2, 4 or 8 samples.
    virtual rhi::RenderMultisampling generateMultisamplingPattern(uint32_t sampleCount,
                                                                   bool programmableSamplePositions) = 0;
};

} // namespace RE64
