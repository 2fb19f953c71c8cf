#include "app_shell/vi_callback.hpp"

#include "app_shell/crash_reporter.hpp"
#include "app_shell/links/save_states_link.hpp"
#include "app_shell/scripted_input.hpp"
#include "app_shell/shell_state.hpp"

#include "gameinput/rumble.hpp"
#include "re64/performance_profiler.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace dwg::app {

namespace {

constexpr std::uint32_t manual_slot = 0;
constexpr std::uint32_t save_action = 1;

ViCalls vi_calls;

// The VI-rate window; only on_vi touches them.
std::chrono::steady_clock::time_point profile_vi_start{};
std::uint64_t profile_vi_count = 0;

void hide_all_contexts() {
    if (vi_calls.hide_all_contexts) {
        vi_calls.hide_all_contexts();
    } else {
        vorezadi::hide_all_contexts();
    }
}

void start_game(const std::u8string& game_id) {
    if (vi_calls.start_game) {
        vi_calls.start_game(game_id, "");
    } else {
        recomp::start_game(game_id, "");
    }
}

std::chrono::steady_clock::time_point now() {
    return vi_calls.now ? vi_calls.now() : std::chrono::steady_clock::now();
}

void run_state_requests(std::uint64_t vi) {
    SaveStatesLink& slots = linked<SaveStatesLink>();
    if (vi != 0 && vi == state_save_vi) {
        const bool accepted = slots.save(manual_slot);
        std::fprintf(stderr, "DWG_STATE scripted_save_requested=%u vi=%" PRIu64 "\n", accepted ? 1u : 0u, vi);
    }
    if (state_restore_vi != 0 && vi == state_restore_vi) {
        const bool accepted = slots.restore(manual_slot);
        std::fprintf(stderr, "DWG_STATE scripted_restore_requested=%u vi=%" PRIu64 "\n", accepted ? 1u : 0u, vi);
    }
    if (state_probe_vi != 0 && vi == state_probe_vi) {
        // Through the rendezvous itself: the probe's transaction writes nothing.
        const bool armed = slots.request(save_action);
        std::fprintf(stderr, "DWG_STATE_PROBE requested=%u vi=%" PRIu64 " no_state_written=1\n", armed ? 1u : 0u,
                     vi);
    }
}

void report_vi_rate() {
    if (profile_vi_interval == 0) {
        return;
    }
    const auto time = now();
    if (profile_vi_start == std::chrono::steady_clock::time_point{}) {
        profile_vi_start = time;
    }
    if (++profile_vi_count < profile_vi_interval) {
        return;
    }
    const double seconds = std::chrono::duration<double>(time - profile_vi_start).count();
    const double rate = seconds > 0 ? static_cast<double>(profile_vi_count) / seconds : 0.0;
    std::fprintf(stderr, "DWG_PROFILE vi_events=%" PRIu64 " vi_hz=%.2f\n", profile_vi_count, rate);
    profile_vi_count = 0;
    profile_vi_start = time;
}

// value - 1 < vi on unsigned numbers: "vi reached value", with 0 meaning off.
bool reached(std::uint64_t limit, std::uint64_t vi) {
    return limit - 1 < vi;
}

} // namespace

void install_vi_calls(ViCalls calls) {
    vi_calls = std::move(calls);
}

void on_vi() {
    RE64::PerformanceProfiler::recordRuntimeVI(0, 0, false);
    if (!startup_game.empty()) {
        hide_all_contexts();
        start_game(startup_game);
        startup_game.clear();
    }
    const std::uint64_t vi = dazaredovir::is_game_initialized() ? vi_number.fetch_add(1) + 1 : 0;
    run_state_requests(vi);
    crash_reporter::set_vi(vi);
    report_vi_rate();
    if (reached(graceful_quit_after_vi, vi)) {
        std::fprintf(stderr, "DWG_DIAGNOSTIC graceful_quit vi=%" PRIu64 "\n", vi);
        dazaredovir::quit();
        return;
    }
    if (reached(exit_after_vi, vi)) {
        std::fflush(nullptr);
        std::quick_exit(0);
    }
    scripted_input::inject_mouse_motion(vi, game_window_id.load(std::memory_order_relaxed));
    gameinput::update_rumble();
}

std::string game_thread_name(const dazaredovir::OSThread* thread) {
    if (thread == nullptr) {
        return "SMR";
    }
    return "SMR " + std::to_string(thread->id);
}

} // namespace dwg::app
