#pragma once

// The summary's GPU keys: the GPU frame's and the pacing wait's p95, the table of GPU stages, the
// draw kinds and the heaviest draws by shader.

#include "event.hpp"
#include "stage_statistics.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace RE64 {

struct DrawHotspotStatistics {
    std::string name;
    uint32_t shaderHashLow32 = 0;
    uint64_t samples = 0;
    uint64_t faces = 0;
    double totalMs = 0.0;
    std::vector<double> durations; // ms
};

// Keyed by (draw span name, low 32 bits of the shader hash).
using DrawHotspotMap = std::map<std::pair<std::string, uint32_t>, DrawHotspotStatistics>;

// A retained span of any category with a non-zero duration; only "GPU.Draw." names count. Its
// argument1 holds the shader hash's low 32 bits and, above them, the faces drawn.
void addDrawHotspot(DrawHotspotMap& hotspots, const Event& event);

// p95 of (gpu, "GPU.Frame"); 0 without it.
double gpuFrameP95Ms(const std::vector<Statistics>& ranked);
// The largest p95 of the pacing stages that are not display intervals, the first of equals; 0 without one.
double pacingWaitP95Ms(const std::vector<Statistics>& ranked);

// The "gpu_frame_p95_ms" and "pacing_wait_p95_ms" lines.
void appendGpuHeadlines(std::string& out, const std::vector<Statistics>& ranked);
// The "gpu_stages", "gpu_draw_breakdown" and "gpu_draw_hotspots" lines.
void appendGpuTables(std::string& out, const std::vector<Statistics>& ranked, const DrawHotspotMap& hotspots);

} // namespace RE64
