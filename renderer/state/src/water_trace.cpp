#include "re64/state/water_trace.hpp"

#include "re64/frame/framebuffer_pair.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace RE64 {

namespace {

constexpr uint32_t CycleTypeMask = 0x300000u;
constexpr uint32_t CycleTwo = 0x100000u;

// Positions of the call's last 3 x triangles face indices: whether all were stored, and their bounds.
struct PositionBounds {
    bool valid = false;
    std::array<float, 3> min{};
    std::array<float, 3> max{};
};

PositionBounds positionBounds(const Workload& workload, const DrawCall& call) {
    PositionBounds bounds;
    const auto& faces = workload.drawData.faceIndices;
    const auto& positions = workload.drawData.screenPositions;
    const uint64_t count = uint64_t(call.triangleCount) * 3;
    if (count == 0 || count > faces.size()) {
        return bounds;
    }
    bounds.min.fill(std::numeric_limits<float>::max());
    bounds.max.fill(std::numeric_limits<float>::lowest());
    for (size_t i = faces.size() - count; i < faces.size(); ++i) {
        if (faces[i] >= positions.size()) {
            return PositionBounds{};
        }
        const float3& p = positions[faces[i]];
        const float values[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis) {
            bounds.min[axis] = std::min(bounds.min[axis], values[axis]);
            bounds.max[axis] = std::max(bounds.max[axis], values[axis]);
        }
    }
    bounds.valid = true;
    return bounds;
}

} // namespace

WaterTraceSettings WaterTraceSettings::parse(const char* trace, const char* startWorkload) {
    WaterTraceSettings settings;
    settings.enabled = trace != nullptr && trace[0] != '\0' && std::strcmp(trace, "0") != 0;
    settings.all = settings.enabled && std::strcmp(trace, "all") == 0;
    if (startWorkload != nullptr) {
        const char* end = startWorkload + std::strlen(startWorkload);
        uint64_t value = 0;
        const auto result = std::from_chars(startWorkload, end, value);
        if (end != startWorkload && result.ec == std::errc() && result.ptr == end) {
            settings.startWorkload = value;
        }
    }
    return settings;
}

const WaterTraceSettings& WaterTraceSettings::fromEnvironment() {
    static const WaterTraceSettings settings =
        parse(std::getenv("DWG_WATER_TRACE"), std::getenv("DWG_WATER_TRACE_START_WORKLOAD"));
    return settings;
}

bool WaterTrace::watchedCombiner(const DrawCall::Combine& combine) {
    return (combine.H & 0x1FFu) == 0xACu && (combine.L & 0x0FFC01FFu) == 0x0010003Fu;
}

bool WaterTrace::admit(const DrawCall& call, uint64_t workloadId) {
    if (!settings_.enabled || workloadId < settings_.startWorkload) {
        return false;
    }
    const bool watched = watchedCombiner(call.colorCombiner) && lines_ < settings_.lineLimit();
    const bool twoCycle =
        settings_.all && (call.otherMode.H & CycleTypeMask) == CycleTwo && lines_ < WaterTraceSettings::AllLines;
    if (!watched && !twoCycle) {
        return false;
    }
    ++lines_;
    return true;
}

std::string waterTraceLine(const State& state, const Workload& workload, const DrawCall& call, const FramebufferPair& pair, uint32_t sample) {
    const PositionBounds bounds = positionBounds(workload, call);
    const interop::RSPViewport& viewport = state.rsp->viewportStack[state.rsp->viewportStackSize - 1];
    // Quarter pixels, as the triangle bounds use them.
    const int32_t viewportRect[4] = {
        int32_t((viewport.translate.x - viewport.scale.x) * 4.0f), int32_t((viewport.translate.y - viewport.scale.y) * 4.0f),
        int32_t((viewport.translate.x + viewport.scale.x) * 4.0f), int32_t((viewport.translate.y + viewport.scale.y) * 4.0f)};
    const uint32_t L = call.otherMode.L;
    char line[1024];
    std::snprintf(line, sizeof(line),
                  "DWG_WATER_DRAW sample=%u workload=%lu dl=0x%08X dl_counter=%lu call=%u triangles=%u indices_valid=%u "
                  "cc_h=0x%08X cc_l=0x%08X other_h=0x%08X other_l=0x%08X cycle=0x%X z_cmp=%u z_upd=%u z_mode=0x%X "
                  "early_far_clip=%u xyz=[%.4f,%.4f,%.6f]-[%.4f,%.4f,%.6f] viewport=[%d,%d,%d,%d] viewport_z=[%.6f,%.6f] "
                  "scissor=[%d,%d,%d,%d] fb_draw=[%d,%d,%d,%d]\n",
                  sample, static_cast<unsigned long>(state.lastWorkloadId), state.displayListAddress,
                  static_cast<unsigned long>(state.displayListCounter), call.callIndex, call.triangleCount,
                  bounds.valid ? 1u : 0u, call.colorCombiner.H, call.colorCombiner.L, call.otherMode.H, L,
                  call.otherMode.H & CycleTypeMask, (L >> 4) & 1u, (L >> 5) & 1u, L & 0xC00u,
                  call.earlyFarClip ? 1u : 0u, double(bounds.min[0]), double(bounds.min[1]), double(bounds.min[2]),
                  double(bounds.max[0]), double(bounds.max[1]), double(bounds.max[2]), viewportRect[0], viewportRect[1],
                  viewportRect[2], viewportRect[3], double(viewport.translate.z - viewport.scale.z),
                  double(viewport.translate.z + viewport.scale.z), call.scissorRect.ulx, call.scissorRect.uly,
                  call.scissorRect.lrx, call.scissorRect.lry, pair.drawColorRect.ulx, pair.drawColorRect.uly,
                  pair.drawColorRect.lrx, pair.drawColorRect.lry);
    return line;
}

void traceWaterDraw(const State& state, const Workload& workload, const DrawCall& call, const FramebufferPair& pair) {
    const WaterTraceSettings& settings = WaterTraceSettings::fromEnvironment();
    if (!settings.enabled) {
        return;
    }
    // Graphics thread only, like the flush that calls it.
    static WaterTrace trace(settings);
    if (trace.admit(call, state.lastWorkloadId)) {
        std::fputs(waterTraceLine(state, workload, call, pair, trace.lines()).c_str(), stderr);
    }
}

} // namespace RE64
