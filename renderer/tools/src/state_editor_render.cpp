// The state editor's "Render" tab: the frame-time graph of the renderer's timers with their averages,
// the replacement pool and shader statistics, the ubershader switches and what the device reports.
#include "state_editor_tabs.hpp"

#include "re64/display_window.hpp"
#include "re64/editor_overlay.hpp"
#include "re64/present_queue.hpp"
#include "re64/profiling_timer.hpp"
#include "re64/raster_shader_cache.hpp"
#include "re64/state.hpp"
#include "re64/texture_cache.hpp"
#include "re64/workload_queue.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace RE64 {

namespace {

constexpr size_t FrameTimerCount = 10;

struct FrameTimeLine {
    const char* label;   // in the graph's legend
    const char* average; // the average's line
    const ProfilingTimer* timer = nullptr;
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
        {"Update Screen (API)", "Average Update Screen (API): %fms (%.1f FPS)\n", orEmpty(updateScreenApi)},
        {"Update Screen (VI Changed)", "Average Update Screen (VI Changed): %fms (%.1f FPS)\n", &state.viChangedTimer},
        {"Update Screen (CPU)", "Average Update Screen (CPU): %fms (%.1f FPS)\n", &state.updateScreenTimer},
    }};
}

// The graph keeps the legend's choices for the run; "Update Screen (API)" starts hidden.
struct FrameTimePlotState {
    std::array<bool, FrameTimerCount> shown{true, true, true, true, true, true, true, false, true, true};
    bool appeared = false;
};

ImU32 lineColor(size_t line) {
    return ImColor::HSV(float(line) / float(FrameTimerCount), 0.65f, 0.95f);
}

// The samples of each shown line from the oldest slot of its ring, over 0 ms to the largest shown
// sample (0 to 20 ms at first). Returns whether the graph was shown.
bool frameTimePlot(const std::array<FrameTimeLine, FrameTimerCount>& lines) {
    static FrameTimePlotState plot;
    if (!ImGui::BeginChild("Frametimes", ImVec2(0.0f, 300.0f), true)) {
        ImGui::EndChild();
        return false;
    }
    double top = 20.0;
    if (plot.appeared) {
        top = 0.0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (plot.shown[i]) {
                const ProfilingTimer& timer = *lines[i].timer;
                top = std::max(top, *std::max_element(timer.data(), timer.data() + timer.size()));
            }
        }
        top = top > 0.0 ? top * 1.1 : 1.0;
    }
    plot.appeared = true;

    ImGui::TextUnformatted("ms");
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 area(ImGui::GetContentRegionAvail().x, 180.0f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRect(origin, ImVec2(origin.x + area.x, origin.y + area.y), ImGui::GetColorU32(ImGuiCol_Border));
    for (size_t i = 0; i < lines.size(); ++i) {
        const ProfilingTimer& timer = *lines[i].timer;
        if (!plot.shown[i] || timer.size() < 2) {
            continue;
        }
        const float step = area.x / float(timer.size() - 1);
        ImVec2 previous;
        for (uint32_t n = 0; n < timer.size(); ++n) {
            const double sample = timer.data()[(timer.index() + n) % timer.size()];
            const ImVec2 point(origin.x + step * float(n),
                               origin.y + area.y - float(std::clamp(sample / top, 0.0, 1.0)) * area.y);
            if (n > 0) {
                draw->AddLine(previous, point, lineColor(i));
            }
            previous = point;
        }
    }
    ImGui::Dummy(area);
    for (size_t i = 0; i < lines.size(); ++i) {
        ImGui::PushStyleColor(ImGuiCol_CheckMark, lineColor(i));
        ImGui::Checkbox(lines[i].label, &plot.shown[i]);
        ImGui::PopStyleColor();
        if (i % 5 != 4) {
            ImGui::SameLine();
        }
    }
    ImGui::EndChild();
    return true;
}

void timerAverages(State& state, const std::array<FrameTimeLine, FrameTimerCount>& lines) {
    for (const FrameTimeLine& line : lines) {
        const double average = line.timer->average();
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
    if (frameTimePlot(lines)) {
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
