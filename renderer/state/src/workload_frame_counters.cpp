// The counters frame rendering records for a sampled frame, and the raster statistics of one pair.
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/performance_event_names.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/workload_frame_render.hpp"

#include <algorithm>

namespace RE64 {

RasterWorkStats difference(const RasterWorkStats& after, const RasterWorkStats& before) {
    RasterWorkStats d;
    d.rasterScenes = after.rasterScenes - before.rasterScenes;
    d.rasterDrawCalls = after.rasterDrawCalls - before.rasterDrawCalls;
    d.rasterVertices = after.rasterVertices - before.rasterVertices;
    d.specializedDrawCalls = after.specializedDrawCalls - before.specializedDrawCalls;
    d.specializedVertices = after.specializedVertices - before.specializedVertices;
    d.ubershaderDrawCalls = after.ubershaderDrawCalls - before.ubershaderDrawCalls;
    d.ubershaderVertices = after.ubershaderVertices - before.ubershaderVertices;
    d.indexedDrawCalls = after.indexedDrawCalls - before.indexedDrawCalls;
    d.rawTriangleDrawCalls = after.rawTriangleDrawCalls - before.rawTriangleDrawCalls;
    d.rectangleDrawCalls = after.rectangleDrawCalls - before.rectangleDrawCalls;
    d.rasterPipelineBinds = after.rasterPipelineBinds - before.rasterPipelineBinds;
    d.scissorBinds = after.scissorBinds - before.scissorBinds;
    d.depthTransitions = after.depthTransitions - before.depthTransitions;
    d.ditherExtraDrawCalls = after.ditherExtraDrawCalls - before.ditherExtraDrawCalls;
    d.ditherExtraVertices = after.ditherExtraVertices - before.ditherExtraVertices;
    d.fillRectClears = after.fillRectClears - before.fillRectClears;
    d.vertexTestDispatches = after.vertexTestDispatches - before.vertexTestDispatches;
    return d;
}

// Step 23's counters of a sampled frame, then the four pair records.
void recordFrameCounters(const WorkloadFrameInputs& in, const FrameRenderRequest& request, uint64_t workloadId,
                         uint64_t frameNumber, const SampledFrameCounts& frame,
                         const std::array<SampledPairRecord, WorkloadFrameRenderer::SampledPairCount>& pairs) {
    const auto counter = [&](const char* name, double value) {
        PerformanceProfiler::recordCounter(name, value, frameNumber, workloadId, request.workerIndex);
    };
    const RenderTargetManager& targets = *in.renderTargetManager;
    uint64_t pixelSamples = 0;
    for (const auto& [key, target] : targets.targets) {
        pixelSamples += uint64_t(target->width) * target->height * std::max<uint32_t>(target->multisampling.sampleCount, 1);
    }
    uint64_t interpolatedPixels = 0;
    for (const auto& slotTargets : in.sharedResources->outputTargets) {
        for (const RenderTarget* target : slotTargets) {
            if (target != nullptr) {
                interpolatedPixels += uint64_t(target->width) * target->height;
            }
        }
    }
    counter("Framebuffer.TargetCache.Entries", double(targets.targets.size()));
    counter("Framebuffer.TargetCache.PixelSamples", double(pixelSamples));
    counter("Framebuffer.InterpolatedTargets.Pixels", double(interpolatedPixels));
    counter("Framebuffer.NativeCache.Entries", double(in.framebufferManager->framebuffers.size()));
    counter("Framebuffer.TileCopies.Entries", double(in.framebufferManager->tileCopies.size()));
    counter("Framebuffer.BindingCache.Entries", double(in.renderFramebufferManager->framebuffers.size()));
    counter(PerformanceEventNames::RendererFrameWorkloads.data(), double(request.currentFrame->workloadIndices.size()));
    counter("Renderer.SampledWorkload.SourceGameCalls", double(frame.sampledGameCalls));
    counter("Renderer.SampledWorkload.RawTriVertices", double(frame.sampledRawVertices));
    counter("Renderer.SampledWorkload.RenderedFramebufferPairs", double(frame.renderedPairs));
    counter("Renderer.SampledWorkload.SourceFramebufferPairs", double(frame.sampledPairs));
    counter("Renderer.SampledWorkload.RenderedGameCalls", double(frame.renderedGameCalls));
    counter("Renderer.SampledWorkload.UnrenderedGameCalls", double(frame.sampledGameCalls) - double(frame.renderedGameCalls));
    counter("Renderer.SampledWorkload.TargetPixelWork", double(frame.targetPixelWork));
    counter("Renderer.SampledWorkload.MaxTargetPixels", double(frame.maxTargetPixels));
    counter("Renderer.SampledWorkload.MSAASamples", double(targets.multisampling.sampleCount));
    counter("Renderer.SampledWorkload.CurrentWeight", double(request.currentWeight));
    counter("Renderer.SampledWorkload.ModernLightingCalls", double(frame.sampledModernCalls));
    counter("Renderer.SampledWorkload.OriginalTextureTiles", double(frame.tileUsage.nativeTextures));
    counter("Renderer.SampledWorkload.ReplacementTextureTiles", double(frame.tileUsage.replacementTextures));
    counter("Renderer.SampledWorkload.FramebufferCopyTiles", double(frame.tileUsage.tileCopies));
    counter("Renderer.SampledWorkload.MissingTextureTiles", double(frame.tileUsage.missingReferences));
    counter("Renderer.SampledWorkload.RasterDrawCalls", double(frame.rasterStats.rasterDrawCalls));
    counter("Renderer.SampledWorkload.RasterVertices", double(frame.rasterStats.rasterVertices));
    counter("Renderer.SampledWorkload.DitherExtraDrawCalls", double(frame.rasterStats.ditherExtraDrawCalls));
    counter("Renderer.SampledWorkload.DitherExtraVertices", double(frame.rasterStats.ditherExtraVertices));
    counter("Renderer.SampledWorkload.FillRectClears", double(frame.rasterStats.fillRectClears));
    counter("Renderer.SampledWorkload.VertexTestDispatches", double(frame.rasterStats.vertexTestDispatches));

    constexpr uint32_t StatFields = 21;
    constexpr uint32_t ExtentFields = 24;
    for (uint32_t t = 0; t < pairs.size(); ++t) {
        const SampledPairRecord& r = pairs[t];
        const RasterWorkStats& s = r.stats;
        const double stats[StatFields] = {
            r.valid ? 1.0 : 0.0, double(r.sourceIndex), double(r.targetPixels), double(r.gameCalls),
            double(s.rasterScenes), double(s.rasterDrawCalls), double(s.rasterVertices),
            double(s.specializedDrawCalls), double(s.specializedVertices), double(s.ubershaderDrawCalls),
            double(s.ubershaderVertices), double(s.indexedDrawCalls), double(s.rawTriangleDrawCalls),
            double(s.rectangleDrawCalls), double(s.rasterPipelineBinds), double(s.scissorBinds),
            double(s.depthTransitions), double(s.ditherExtraDrawCalls), double(s.ditherExtraVertices),
            double(s.fillRectClears), double(s.vertexTestDispatches)};
        for (uint32_t f = 0; f < StatFields; ++f) {
            counter(SampledPairCounterNames[t * StatFields + f].data(), stats[f]);
        }
        const bool filled = r.valid;
        const auto edge = [&](int32_t value) { return filled ? double(value) : 0.0; };
        const double extents[ExtentFields] = {
            double(r.nativeWidth), double(r.nativeDrawHeight), double(r.trackedHeight), double(r.requestedWidth),
            double(r.requestedHeight), double(r.allocatedWidth), double(r.allocatedHeight), double(r.viWidth),
            double(r.viHeight), edge(r.draw.ulx), edge(r.draw.uly), edge(r.draw.lrx), edge(r.draw.lry),
            edge(r.scissor.ulx), edge(r.scissor.uly), edge(r.scissor.lrx), edge(r.scissor.lry),
            double(r.colorAddress), r.earlyPresentCandidate ? 1.0 : 0.0, r.interpolationTarget ? 1.0 : 0.0,
            filled ? double(r.resolutionScale.x) : 0.0, filled ? double(r.resolutionScale.y) : 0.0,
            filled ? double(r.downsampleMultiplier) : 0.0, double(r.misalignment)};
        for (uint32_t f = 0; f < ExtentFields; ++f) {
            counter(SampledPairExtentNames[t * ExtentFields + f].data(), extents[f]);
        }
    }
}

} // namespace RE64
