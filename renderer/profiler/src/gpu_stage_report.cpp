#include "gpu_stage_report.hpp"

#include "summary_text.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace RE64 {

namespace {

constexpr std::string_view kDrawPrefix = "GPU.Draw.";
constexpr size_t kGpuTableLimit = 40;

constexpr uint8_t kGpuCategory = uint8_t(PerformanceCategory::Gpu);
constexpr uint8_t kPacingCategory = uint8_t(PerformanceCategory::Pacing);

// Pacing spans that measure the display, not a wait of the renderer.
constexpr std::array<std::string_view, 6> kDisplayIntervals = {
    "Present.ActualScanoutInterval",          "Present.DesktopOutputChangeInterval",
    "Present.DisplayVBlankInterval",          "Present.EstimatedDisplayedFrameInterval",
    "Present.PresentWaitCompletionInterval",  "Present.SwapChainImageReleaseObservationInterval",
};

bool isDrawName(std::string_view name) {
    return name.starts_with(kDrawPrefix);
}

void appendShaderHash(std::string& out, uint32_t hash) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += '"';
    for (int shift = 28; shift >= 0; shift -= 4) {
        out += kDigits[(hash >> shift) & 0xF];
    }
    out += '"';
}

// {"available":…,"entries":[…]} of one table, its line closed.
template <typename Entries, typename Write>
void appendGpuTable(std::string& out, std::string_view key, const Entries& entries, size_t limit, Write&& write) {
    ProfilerDetail::openSummaryKey(out, key);
    out += "{\"available\":";
    out += entries.empty() ? "false" : "true";
    out += ",\"entries\":[";
    size_t written = 0;
    for (const auto* entry : entries) {
        if (written == limit) {
            break;
        }
        if (written != 0) {
            out += ',';
        }
        ProfilerDetail::CompactMembers members(out);
        write(members, *entry);
        members.close();
        written++;
    }
    out += "]},\n";
}

} // namespace

void addDrawHotspot(DrawHotspotMap& hotspots, const Event& event) {
    const std::string_view name = eventName(event);
    if (event.durationNs == 0 || !isDrawName(name)) {
        return;
    }
    const uint32_t hash = uint32_t(event.argument1);
    auto found = hotspots.find({std::string(name), hash});
    if (found == hotspots.end()) {
        DrawHotspotStatistics fresh;
        fresh.name = std::string(name);
        fresh.shaderHashLow32 = hash;
        found = hotspots.emplace(std::pair{std::string(name), hash}, std::move(fresh)).first;
    }
    DrawHotspotStatistics& hotspot = found->second;
    const double ms = double(event.durationNs) / 1e6;
    hotspot.samples++;
    hotspot.faces += event.argument1 >> 32;
    hotspot.totalMs += ms;
    hotspot.durations.push_back(ms);
}

double gpuFrameP95Ms(const std::vector<Statistics>& ranked) {
    const Statistics* frame = findStatistics(ranked, kGpuCategory, "GPU.Frame");
    return frame != nullptr ? frame->durations.p95() : 0.0;
}

double pacingWaitP95Ms(const std::vector<Statistics>& ranked) {
    const Statistics* chosen = nullptr;
    double chosenP95 = 0.0;
    for (const Statistics& stage : ranked) {
        if (stage.category != kPacingCategory ||
            std::find(kDisplayIntervals.begin(), kDisplayIntervals.end(), stage.name) != kDisplayIntervals.end()) {
            continue;
        }
        const double p95 = stage.durations.p95();
        if (chosen == nullptr || p95 > chosenP95) {
            chosen = &stage;
            chosenP95 = p95;
        }
    }
    return chosenP95;
}

void appendGpuHeadlines(std::string& out, const std::vector<Statistics>& ranked) {
    ProfilerDetail::openSummaryKey(out, "gpu_frame_p95_ms");
    ProfilerDetail::appendSummaryFloat(out, gpuFrameP95Ms(ranked));
    out += ",\n";
    ProfilerDetail::openSummaryKey(out, "pacing_wait_p95_ms");
    ProfilerDetail::appendSummaryFloat(out, pacingWaitP95Ms(ranked));
    out += ",\n";
}

void appendGpuTables(std::string& out, const std::vector<Statistics>& ranked, const DrawHotspotMap& hotspots) {
    std::vector<const Statistics*> gpuStages;
    std::vector<const Statistics*> drawStages;
    for (const Statistics& stage : ranked) {
        if (stage.category == kGpuCategory) {
            gpuStages.push_back(&stage);
            if (isDrawName(stage.name)) {
                drawStages.push_back(&stage);
            }
        }
    }
    std::sort(drawStages.begin(), drawStages.end(),
              [](const Statistics* a, const Statistics* b) { return a->totalMs > b->totalMs; });
    std::vector<const DrawHotspotStatistics*> draws;
    draws.reserve(hotspots.size());
    for (const auto& [key, hotspot] : hotspots) {
        draws.push_back(&hotspot);
    }
    std::sort(draws.begin(), draws.end(),
              [](const DrawHotspotStatistics* a, const DrawHotspotStatistics* b) { return a->totalMs > b->totalMs; });

    appendGpuTable(out, "gpu_stages", gpuStages, kGpuTableLimit,
                   [](ProfilerDetail::CompactMembers& members, const Statistics& stage) {
                       members.text("name", stage.name);
                       members.integer("count", stage.durations.size());
                       members.number("mean_ms", stage.totalMs / double(stage.durations.size()));
                       members.number("p95_ms", stage.durations.p95());
                       members.number("p99_ms", stage.durations.percentile(0.99));
                       members.number("max_ms", stage.durations.maximum());
                   });
    appendGpuTable(out, "gpu_draw_breakdown", drawStages, drawStages.size(),
                   [](ProfilerDetail::CompactMembers& members, const Statistics& stage) {
                       members.text("name", stage.name);
                       members.integer("count", stage.durations.size());
                       members.number("total_ms", stage.totalMs);
                       members.number("mean_ms", stage.totalMs / double(stage.durations.size()));
                       members.number("p95_ms", stage.durations.p95());
                       members.number("max_ms", stage.durations.maximum());
                   });
    appendGpuTable(out, "gpu_draw_hotspots", draws, kGpuTableLimit,
                   [](ProfilerDetail::CompactMembers& members, const DrawHotspotStatistics& draw) {
                       members.text("name", draw.name);
                       appendShaderHash(members.member("shader_hash_low32"), draw.shaderHashLow32);
                       members.integer("samples", draw.samples);
                       members.integer("faces", draw.faces);
                       members.number("total_ms", draw.totalMs);
                       members.number("mean_ms", draw.totalMs / double(draw.samples));
                       members.number("p95_ms", ProfilerDetail::percentile95(draw.durations));
                       members.number("max_ms", ProfilerDetail::maximum(draw.durations));
                   });
}

} // namespace RE64
