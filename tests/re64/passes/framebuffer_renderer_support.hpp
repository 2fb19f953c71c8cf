#pragma once

// What the framebuffer renderer's tests share on the recording driver: a device with the shader
// library, the raster shader cache and a direct worker, render targets of one native size, and
// small workloads built from framebuffer pairs of projections and game calls.

#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/workload.hpp"
#include "recording/recording_command_list.hpp"
#include "recording/recording_interface.hpp"

#include <memory>
#include <vector>

namespace fb_renderer_test {

// Other-mode words.
constexpr uint32_t CycleOne = 0u << 20, CycleTwo = 1u << 20, CycleCopy = 2u << 20, CycleFill = 3u << 20;
constexpr uint32_t ZCmp = 1u << 4, ZUpd = 1u << 5, ZModeDecal = 3u << 10;
constexpr uint32_t NoiseDither = 2u << 6;
// A one-cycle combiner whose second cycle's RGB input a is the shade colour, and one without it.
constexpr uint32_t ShadeCombinerH = 4u << 5;

// The recording device's shared pieces, made once per test suite.
struct RecordingRaster {
    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    RE64::ShaderLibrary library{false, false};
    RE64::RasterShaderCache cache{1, 1};
    std::unique_ptr<RE64::RenderWorker> worker;

    // Made on first use and released when the suite that made it ends.
    static RecordingRaster& get();
    RecordingRaster();

    // Ends and reopens the worker's list, so that its log holds only what follows.
    void freshList();
    std::vector<rhi::RecordedCommand>& commands();
};

// A colour target (unless depthOnly) and a depth target of `width` x `height` at scale 1, with
// their framebuffers.
struct Targets {
    std::unique_ptr<RE64::RenderTarget> color;
    std::unique_ptr<RE64::RenderTarget> depth;
    RE64::RenderFramebufferStorage storage;

    Targets(RecordingRaster& raster, uint32_t width, uint32_t height, bool depthOnly = false);
};

// Quarter-pixel rectangle of whole pixels.
RE64::FixedRect pixels(int32_t left, int32_t top, int32_t right, int32_t bottom);

RE64::GameCall gameCall(uint32_t omH, uint32_t omL, const RE64::FixedRect& rect, const RE64::FixedRect& scissor,
                        uint32_t triangles);

// A workload with one pair over a 320 x 240 16-bit colour image whose drawn area is the whole image,
// and transform 0's viewport covering it (origin none).
std::unique_ptr<RE64::Workload> makeWorkload();

// Draw parameters for pair 0 of `workload` on `targets` at scale 1, 4:3 to 4:3.
RE64::FramebufferRenderer::DrawParams drawParams(RecordingRaster& raster, Targets& targets,
                                                 const RE64::Workload& workload);

} // namespace fb_renderer_test
