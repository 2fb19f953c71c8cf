// The state editor's "Render" tab: the frame-time graph of the renderer's timers with their averages,
// the replacement pool and shader statistics, the ubershader switches and what the device reports.
#include "state_editor_tabs.hpp"

#include "re64/frame/display_window.hpp"
#include "re64/tools/editor_overlay.hpp"
#include "re64/tools/frame_time_plot.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/common/profiling_timer.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/state/state.hpp"
#include "re64/textures/texture_cache.hpp"
#include "re64/state/workload_queue.hpp"

#include <imgui.h>

#include <array>
#include <atomic>

namespace RE64 {

namespace {

constexpr size_t FrameTimerCount = 10;

struct FrameTimeLine {
    const char* label;   // in the graph's legend
    const char* average; // the average's line
    const ProfilingTimer* timer = nullptr;
    bool startsHidden = false;
};

// A timer the state's set-up left out shows as one that never measured anything.
const ProfilingTimer* orEmpty(const ProfilingTimer* timer) {
    static const ProfilingTimer NothingMeasured(1);
    return timer != nullptr ? timer : &NothingMeasured;
}

std::array<FrameTimeLine, FrameTimerCount> frameTimeLines(const State& state) {
    const WorkloadQueue* workloads = state.external.workloadQueue;
    const PresentQueue* presents = state.external.presentQueue;
    // The application's timers come through the state's two untyped slots.
    const auto* displayListApi = static_cast<const ProfilingTimer*>(state.external.applicationTimestamps);
    const auto* updateScreenApi = static_cast<const ProfilingTimer*>(state.external.presentTimestamps);
    return {{
        {"Present", "Average Present (OS): %fms (%.1f FPS)\n", orEmpty(presents ? &presents->presentIntervalTimer : nullptr)},
        {"Renderer (CPU)", "Average Renderer (CPU): %fms (%.1f FPS)\n", orEmpty(workloads ? &workloads->cpuTimer : nullptr)},
        {"Renderer (GPU)", "Average Renderer (GPU): %fms (%.1f FPS)\n", orEmpty(workloads ? &workloads->gpuTimer : nullptr)},
        {"Matching", "Average Matching (CPU): %fms (%.1f FPS)\n", orEmpty(workloads ? &workloads->matchingTimer : nullptr)},
        {"Workload", "Average Workload: %fms (%.1f FPS)\n", orEmpty(workloads ? &workloads->workloadTimer : nullptr)},
        {"Display List (API)", "Average Display List (API): %fms (%.1f FPS)\n", orEmpty(displayListApi)},
        {"Display List (CPU)", "Average Display List (CPU): %fms (%.1f FPS)\n", &state.displayListTimer},
        {"Update Screen (API)", "Average Update Screen (API): %fms (%.1f FPS)\n", orEmpty(updateScreenApi), true},
        {"Update Screen (VI Changed)", "Average Update Screen (VI Changed): %fms (%.1f FPS)\n", &state.viChangedTimer},
        {"Update Screen (CPU)", "Average Update Screen (CPU): %fms (%.1f FPS)\n", &state.updateScreenTimer},
    }};
}

void timerAverages(State& state, const std::array<FrameTimeLine, FrameTimerCount>& lines) {
    for (const FrameTimeLine& line : lines) {
        // A ring of no slots has measured nothing; its average would throw.
        const double average = line.timer->size() > 0 ? line.timer->average() : 0.0;
        ImGui::Text(line.average, average, 1000.0 / average);
    }
    ImGui::NewLine();
    uint64_t used = 0, cached = 0, limit = 0;
    uint64_t streamMicroseconds = 0;
    if (state.replacementTextureCache != nullptr) {
        state.replacementTextureCache->getReplacementPoolStats(used, cached, limit);
        streamMicroseconds = state.replacementTextureCache->getAverageStreamLoadTime();
    }
    constexpr double MiB = 1048576.0;
    ImGui::Text("Texture Pool Used: %.1f MB\n", double(used) / MiB);
    ImGui::Text("Texture Pool Cached: %.1f MB\n", double(cached) / MiB);
    ImGui::Text("Texture Pool Limit: %1.f MB\n", double(limit) / MiB);
    ImGui::Text("Average Texture Stream: %fms\n", double(streamMicroseconds) / 1000.0);
}

// The render thread reads the switch while this thread writes it.
void atomicCheckbox(const char* label, std::atomic<bool>& flag) {
    bool value = flag.load();
    ImGui::Checkbox(label, &value);
    flag.exchange(value);
}

const char* graphicsAPIText(UserConfiguration::GraphicsAPI api) {
    switch (api) {
    case UserConfiguration::GraphicsAPI::D3D12:
        return "Graphics API: D3D12";
    case UserConfiguration::GraphicsAPI::Vulkan:
        return "Graphics API: Vulkan";
    case UserConfiguration::GraphicsAPI::Metal:
        return "Graphics API: Metal";
    default:
        return "Graphics API: Unknown";
    }
}

void deviceFacts(const State& state) {
    const rhi::RenderDevice* device = state.external.device;
    if (device == nullptr) {
        return;
    }
    const rhi::RenderDeviceCapabilities& caps = device->getCapabilities();
    if (caps.displayTiming && state.external.swapChain != nullptr) {
        ImGui::Text("Display Refresh Rate (RHI): %d\n", int(state.external.swapChain->getRefreshRate()));
    }
    const rhi::RenderDeviceDescription& description = device->getDescription();
    ImGui::Text("Vendor ID: 0x%08x", unsigned(description.vendor));
    ImGui::Text("Driver Version: 0x%016lx", static_cast<unsigned long>(description.driverVersion));
    ImGui::Text("Raytracing: %d", int(caps.raytracing));
    ImGui::Text("Raytracing State Update: %d", int(caps.raytracingStateUpdate));
    ImGui::Text("Sample Locations: %d", int(caps.sampleLocations));
    ImGui::Text("Descriptor Indexing: %d", int(caps.descriptorIndexing));
    ImGui::Text("Scalar Block Layout: %d", int(caps.scalarBlockLayout));
    ImGui::Text("Sampler Mirror Clamp To Edge: %d", int(caps.samplerMirrorClampToEdge));
    ImGui::Text("Present Wait: %d", int(caps.presentWait));
    ImGui::Text("Display Timing: %d", int(caps.displayTiming));
    ImGui::Text("Prefer HDR: %d", int(caps.preferHDR));
}

} // namespace

void inspectRenderTab(State& state, const EditorOverlay& overlay) {
    const std::array<FrameTimeLine, FrameTimerCount> lines = frameTimeLines(state);
    std::array<FrameTimeSeries, FrameTimerCount> series;
    for (size_t i = 0; i < lines.size(); ++i) {
        series[i] = {lines[i].label, lines[i].timer, lines[i].startsHidden};
    }
    if (state.frameTimePlot.draw("Frametimes", series)) {
        timerAverages(state, lines);
    }
    ImGui::NewLine();
    const uint32_t shaders = state.external.rasterShaderCache != nullptr ? state.external.rasterShaderCache->shaderCount() : 0;
    ImGui::Text("Specialized Shaders: %u", shaders);
    ImGui::NewLine();
    if (state.external.workloadQueue != nullptr) {
        atomicCheckbox("Ubershaders Only", state.external.workloadQueue->ubershadersOnly);
        atomicCheckbox("Ubershaders Visible", state.external.workloadQueue->ubershadersVisible);
    }
    ImGui::NewLine();
    ImGui::TextUnformatted(graphicsAPIText(overlay.overlayGraphicsAPI()));
    const uint32_t osRate = state.external.applicationWindow != nullptr ? state.external.applicationWindow->getRefreshRate() : 0;
    ImGui::Text("Display Refresh Rate (OS): %d\n", int(osRate));
    deviceFacts(state);
}

} // namespace RE64
