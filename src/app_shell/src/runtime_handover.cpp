#include "app_shell/runtime_handover.hpp"

#include "app_shell/identity.hpp"
#include "dazaredovir/message_queues.hpp"
#include "re64/performance_profiler.hpp"
#include "recomp/start.hpp"

#include <atomic>

namespace dwg::app {

namespace {

void start_with_recomp(const recomp::Version& version, SDL_Window* window, const CallbackTables& tables) {
    recomp::start(version, window, tables.rsp, tables.renderer, tables.audio, tables.input, tables.gfx,
                  tables.events, tables.error_handling, tables.threads);
}

// Written before start_runtime on the main thread.
std::atomic<RuntimeStart> runtime_start{start_with_recomp};

} // namespace

void install_runtime_start(RuntimeStart start) {
    runtime_start.store(start != nullptr ? start : start_with_recomp);
}

void start_runtime() {
    const CallbackTables tables = callback_tables();
    if (RE64::PerformanceProfiler::mode() != 0) {
        RE64::PerformanceProfiler::setMetadata("producer.guest_vi.supported", "1");
        RE64::PerformanceProfiler::setMetadata("producer.guest_vi.enabled", "1");
        RE64::PerformanceProfiler::setMetadata("producer.guest_vi.owner", "guest_retrace_consumption");
        dazaredovir::diagnostic_vi::setCallback(RE64::ProfilerGuestVI::observe);
    }
    runtime_start.load()(program_version(), nullptr, tables);
}

} // namespace dwg::app
