#include "app_shell/callback_tables.hpp"

#include "re64/performance_profiler.hpp"

#include <array>

namespace dwg::app {

namespace {

// By RspTaskEvent value.
constexpr std::array<const char*, 6> rsp_event_names = {
    "Runtime.RSP.GraphicsStart",    "Runtime.RSP.GraphicsResume", "Runtime.RSP.Yield",
    "Runtime.RSP.GraphicsComplete", "Runtime.RSP.AudioStart",     "Runtime.RSP.AudioComplete",
};

} // namespace

void on_rsp_task_event(dazaredovir::events::RspTaskEvent event, std::uint64_t generation, std::uint32_t task_address) {
    auto index = static_cast<std::uint32_t>(event);
    if (index >= rsp_event_names.size()) {
        return; // the layer raises no other event
    }
    RE64::PerformanceProfiler::recordCriticalInstant(RE64::PerformanceCategory::Cpu, rsp_event_names[index],
                                                     generation, task_address, 0);
}

void on_graphics_task_event(dazaredovir::events::GraphicsTaskEvent event, std::uint64_t generation,
                            std::uint32_t display_list) {
    using dazaredovir::events::GraphicsTaskEvent;
    switch (event) {
    case GraphicsTaskEvent::Submitted:
        RE64::PerformanceProfiler::recordRuntimeGraphicsTaskSubmitted(generation, display_list);
        break;
    case GraphicsTaskEvent::Started:
        RE64::PerformanceProfiler::recordRuntimeGraphicsTaskStarted(generation, display_list);
        break;
    case GraphicsTaskEvent::Completed:
        RE64::PerformanceProfiler::recordRuntimeGraphicsTaskCompleted(generation, display_list);
        break;
    default:
        break; // not a graphics-task event: nothing to record
    }
}

} // namespace dwg::app
