// The names and texts of frame rendering's profile output: the sampled pair counters, the
// RE64_PROFILE renderer summary line and the RE64_CAPTURE_DRAW_COUNT cap.
#include "re64/workload_frame_render.hpp"
#include "rhi/vulkan_submission_trace.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace RE64 {

const char* const SampledPairCounterNames[84] = {
    "Renderer.Pair0.Valid",
    "Renderer.Pair0.SourceIndex",
    "Renderer.Pair0.TargetPixels",
    "Renderer.Pair0.GameCalls",
    "Renderer.Pair0.RasterScenes",
    "Renderer.Pair0.RasterDrawCalls",
    "Renderer.Pair0.RasterVertices",
    "Renderer.Pair0.SpecializedDrawCalls",
    "Renderer.Pair0.SpecializedVertices",
    "Renderer.Pair0.UbershaderDrawCalls",
    "Renderer.Pair0.UbershaderVertices",
    "Renderer.Pair0.IndexedDrawCalls",
    "Renderer.Pair0.RawTriangleDrawCalls",
    "Renderer.Pair0.RectangleDrawCalls",
    "Renderer.Pair0.RasterPipelineBinds",
    "Renderer.Pair0.ScissorBinds",
    "Renderer.Pair0.DepthTransitions",
    "Renderer.Pair0.DitherExtraDrawCalls",
    "Renderer.Pair0.DitherExtraVertices",
    "Renderer.Pair0.FillRectClears",
    "Renderer.Pair0.VertexTestDispatches",
    "Renderer.Pair1.Valid",
    "Renderer.Pair1.SourceIndex",
    "Renderer.Pair1.TargetPixels",
    "Renderer.Pair1.GameCalls",
    "Renderer.Pair1.RasterScenes",
    "Renderer.Pair1.RasterDrawCalls",
    "Renderer.Pair1.RasterVertices",
    "Renderer.Pair1.SpecializedDrawCalls",
    "Renderer.Pair1.SpecializedVertices",
    "Renderer.Pair1.UbershaderDrawCalls",
    "Renderer.Pair1.UbershaderVertices",
    "Renderer.Pair1.IndexedDrawCalls",
    "Renderer.Pair1.RawTriangleDrawCalls",
    "Renderer.Pair1.RectangleDrawCalls",
    "Renderer.Pair1.RasterPipelineBinds",
    "Renderer.Pair1.ScissorBinds",
    "Renderer.Pair1.DepthTransitions",
    "Renderer.Pair1.DitherExtraDrawCalls",
    "Renderer.Pair1.DitherExtraVertices",
    "Renderer.Pair1.FillRectClears",
    "Renderer.Pair1.VertexTestDispatches",
    "Renderer.Pair2.Valid",
    "Renderer.Pair2.SourceIndex",
    "Renderer.Pair2.TargetPixels",
    "Renderer.Pair2.GameCalls",
    "Renderer.Pair2.RasterScenes",
    "Renderer.Pair2.RasterDrawCalls",
    "Renderer.Pair2.RasterVertices",
    "Renderer.Pair2.SpecializedDrawCalls",
    "Renderer.Pair2.SpecializedVertices",
    "Renderer.Pair2.UbershaderDrawCalls",
    "Renderer.Pair2.UbershaderVertices",
    "Renderer.Pair2.IndexedDrawCalls",
    "Renderer.Pair2.RawTriangleDrawCalls",
    "Renderer.Pair2.RectangleDrawCalls",
    "Renderer.Pair2.RasterPipelineBinds",
    "Renderer.Pair2.ScissorBinds",
    "Renderer.Pair2.DepthTransitions",
    "Renderer.Pair2.DitherExtraDrawCalls",
    "Renderer.Pair2.DitherExtraVertices",
    "Renderer.Pair2.FillRectClears",
    "Renderer.Pair2.VertexTestDispatches",
    "Renderer.Pair3.Valid",
    "Renderer.Pair3.SourceIndex",
    "Renderer.Pair3.TargetPixels",
    "Renderer.Pair3.GameCalls",
    "Renderer.Pair3.RasterScenes",
    "Renderer.Pair3.RasterDrawCalls",
    "Renderer.Pair3.RasterVertices",
    "Renderer.Pair3.SpecializedDrawCalls",
    "Renderer.Pair3.SpecializedVertices",
    "Renderer.Pair3.UbershaderDrawCalls",
    "Renderer.Pair3.UbershaderVertices",
    "Renderer.Pair3.IndexedDrawCalls",
    "Renderer.Pair3.RawTriangleDrawCalls",
    "Renderer.Pair3.RectangleDrawCalls",
    "Renderer.Pair3.RasterPipelineBinds",
    "Renderer.Pair3.ScissorBinds",
    "Renderer.Pair3.DepthTransitions",
    "Renderer.Pair3.DitherExtraDrawCalls",
    "Renderer.Pair3.DitherExtraVertices",
    "Renderer.Pair3.FillRectClears",
    "Renderer.Pair3.VertexTestDispatches",
};

const char* const SampledPairExtentNames[96] = {
    "Renderer.Pair0.NativeWidth",
    "Renderer.Pair0.NativeDrawHeight",
    "Renderer.Pair0.TrackedHeight",
    "Renderer.Pair0.RequestedWidth",
    "Renderer.Pair0.RequestedHeight",
    "Renderer.Pair0.AllocatedWidth",
    "Renderer.Pair0.AllocatedHeight",
    "Renderer.Pair0.VIWidth",
    "Renderer.Pair0.VIHeight",
    "Renderer.Pair0.DrawLeft",
    "Renderer.Pair0.DrawTop",
    "Renderer.Pair0.DrawRight",
    "Renderer.Pair0.DrawBottom",
    "Renderer.Pair0.ScissorLeft",
    "Renderer.Pair0.ScissorTop",
    "Renderer.Pair0.ScissorRight",
    "Renderer.Pair0.ScissorBottom",
    "Renderer.Pair0.ColorAddress",
    "Renderer.Pair0.EarlyPresentCandidate",
    "Renderer.Pair0.InterpolationTarget",
    "Renderer.Pair0.ResolutionScaleX",
    "Renderer.Pair0.ResolutionScaleY",
    "Renderer.Pair0.DownsampleMultiplier",
    "Renderer.Pair0.TargetMisalignment",
    "Renderer.Pair1.NativeWidth",
    "Renderer.Pair1.NativeDrawHeight",
    "Renderer.Pair1.TrackedHeight",
    "Renderer.Pair1.RequestedWidth",
    "Renderer.Pair1.RequestedHeight",
    "Renderer.Pair1.AllocatedWidth",
    "Renderer.Pair1.AllocatedHeight",
    "Renderer.Pair1.VIWidth",
    "Renderer.Pair1.VIHeight",
    "Renderer.Pair1.DrawLeft",
    "Renderer.Pair1.DrawTop",
    "Renderer.Pair1.DrawRight",
    "Renderer.Pair1.DrawBottom",
    "Renderer.Pair1.ScissorLeft",
    "Renderer.Pair1.ScissorTop",
    "Renderer.Pair1.ScissorRight",
    "Renderer.Pair1.ScissorBottom",
    "Renderer.Pair1.ColorAddress",
    "Renderer.Pair1.EarlyPresentCandidate",
    "Renderer.Pair1.InterpolationTarget",
    "Renderer.Pair1.ResolutionScaleX",
    "Renderer.Pair1.ResolutionScaleY",
    "Renderer.Pair1.DownsampleMultiplier",
    "Renderer.Pair1.TargetMisalignment",
    "Renderer.Pair2.NativeWidth",
    "Renderer.Pair2.NativeDrawHeight",
    "Renderer.Pair2.TrackedHeight",
    "Renderer.Pair2.RequestedWidth",
    "Renderer.Pair2.RequestedHeight",
    "Renderer.Pair2.AllocatedWidth",
    "Renderer.Pair2.AllocatedHeight",
    "Renderer.Pair2.VIWidth",
    "Renderer.Pair2.VIHeight",
    "Renderer.Pair2.DrawLeft",
    "Renderer.Pair2.DrawTop",
    "Renderer.Pair2.DrawRight",
    "Renderer.Pair2.DrawBottom",
    "Renderer.Pair2.ScissorLeft",
    "Renderer.Pair2.ScissorTop",
    "Renderer.Pair2.ScissorRight",
    "Renderer.Pair2.ScissorBottom",
    "Renderer.Pair2.ColorAddress",
    "Renderer.Pair2.EarlyPresentCandidate",
    "Renderer.Pair2.InterpolationTarget",
    "Renderer.Pair2.ResolutionScaleX",
    "Renderer.Pair2.ResolutionScaleY",
    "Renderer.Pair2.DownsampleMultiplier",
    "Renderer.Pair2.TargetMisalignment",
    "Renderer.Pair3.NativeWidth",
    "Renderer.Pair3.NativeDrawHeight",
    "Renderer.Pair3.TrackedHeight",
    "Renderer.Pair3.RequestedWidth",
    "Renderer.Pair3.RequestedHeight",
    "Renderer.Pair3.AllocatedWidth",
    "Renderer.Pair3.AllocatedHeight",
    "Renderer.Pair3.VIWidth",
    "Renderer.Pair3.VIHeight",
    "Renderer.Pair3.DrawLeft",
    "Renderer.Pair3.DrawTop",
    "Renderer.Pair3.DrawRight",
    "Renderer.Pair3.DrawBottom",
    "Renderer.Pair3.ScissorLeft",
    "Renderer.Pair3.ScissorTop",
    "Renderer.Pair3.ScissorRight",
    "Renderer.Pair3.ScissorBottom",
    "Renderer.Pair3.ColorAddress",
    "Renderer.Pair3.EarlyPresentCandidate",
    "Renderer.Pair3.InterpolationTarget",
    "Renderer.Pair3.ResolutionScaleX",
    "Renderer.Pair3.ResolutionScaleY",
    "Renderer.Pair3.DownsampleMultiplier",
    "Renderer.Pair3.TargetMisalignment",
};

void FrameIntervalStatistics::resetCounts() {
    const std::optional<std::chrono::steady_clock::time_point> keptStart = start;
    *this = FrameIntervalStatistics();
    start = keptStart;
}

CaptureDrawCount parseCaptureDrawCount(const char* count, const char* prefix) {
    CaptureDrawCount result;
    if (count == nullptr) {
        return result;
    }
    static constexpr uint64_t Largest = 1000000;
    uint64_t value = 0;
    const bool valid = rhi::parseDecimal(count, value) && value >= 1 && value <= Largest && prefix != nullptr &&
                       prefix[0] != '\0';
    if (!valid) {
        result.error = "RE64_CAPTURE_DRAW_COUNT requires a capture prefix and a count in 1..1000000";
        return result;
    }
    result.cap = uint32_t(value);
    return result;
}

std::string formatFrameSummary(const FrameIntervalStatistics& s, const FrameSummaryValues& v) {
    const double hz = v.elapsedUs > 0 ? double(s.workloads) * 1000000.0 / double(v.elapsedUs) : 0.0;
    const auto ms = [&](uint64_t us) { return s.workloads > 0 ? double(us) / (double(s.workloads) * 1000.0) : 0.0; };
    char line[1024];
    std::snprintf(line, sizeof(line),
                  "RE64_PROFILE renderer workloads=%" PRIu64 " workload_hz=%.2f cpu_ms=%.3f gpu_ms=%.3f matching_ms=%.3f "
                  "workload_ms=%.3f calls=%" PRIu64 " raw_tri_vertices=%" PRIu64 " specialization=%s logical=%" PRIu64
                  " interpolation_eligible=%" PRIu64 " interpolation_requested=%" PRIu64
                  " interpolation_rendered=%" PRIu64 " interpolation_time_skipped=%" PRIu64
                  " interpolation_queue_skipped=%" PRIu64 " missing_targets=%" PRIu64
                  " manager_wait_ms=%.3f prepare_ms=%.3f worker_wait_ms=%.3f command_build_ms=%.3f "
                  "upload_wait_ms=%.3f queue_submit_ms=%.3f fence_wait_ms=%.3f query_read_ms=%.3f\n",
                  s.workloads, hz, v.cpuMs, v.gpuMs, v.matchingMs, v.workloadMs, v.calls, v.rawTriVertices,
                  v.specialization ? "on" : "off", s.logical, s.interpolationEligible, s.interpolationRequested,
                  s.interpolationRendered, uint64_t(0), uint64_t(0), s.missingTargets, ms(s.managerWaitUs),
                  ms(s.prepareUs), ms(s.workerWaitUs), ms(s.commandBuildUs), ms(s.uploadWaitUs), ms(s.queueSubmitUs),
                  ms(s.fenceWaitUs), ms(s.queryReadUs));
    return line;
}

} // namespace RE64
