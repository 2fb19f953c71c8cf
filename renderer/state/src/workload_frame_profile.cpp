// The texts of frame rendering's profile output: the RE64_PROFILE renderer summary line and the
// RE64_CAPTURE_DRAW_COUNT cap.
#include "re64/state/workload_frame_render.hpp"
#include "rhi/vulkan_submission_trace.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace RE64 {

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
