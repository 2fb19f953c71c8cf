#include "recomp/start.hpp"

#include "recomp/game_status.hpp"
#include "recomp/guest_memory.hpp"
#include "recomp/heap.hpp"
#include "recomp/mods.hpp"
#include "recomp/rom.hpp"
#include "recomp/save.hpp"

#include "dazaredovir/time.hpp"

#include "current_game.hpp"
#include "game_start.hpp"

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace recomp {

void start(const Version& project_version, SDL_Window* window, const rsp::callbacks_t& rsp_callbacks,
           const dazaredovir::renderer::callbacks_t& renderer_callbacks,
           const dazaredovir::audio_callbacks_t& audio_callbacks,
           const dazaredovir::input::callbacks_t& input_callbacks, const dazaredovir::gfx_callbacks_t& gfx_callbacks,
           const dazaredovir::events::callbacks_t& events_callbacks,
           const dazaredovir::error_handling::callbacks_t& error_handling_callbacks,
           const dazaredovir::threads::callbacks_t& threads_callbacks) {
    get_project_version() = project_version;
    check_all_stored_roms();
    rsp::set_callbacks(rsp_callbacks);
    const dazaredovir::rsp::callbacks_t runtime_rsp{rsp::constants_init, rsp::run_task};
    dazaredovir::set_callbacks(runtime_rsp, renderer_callbacks, audio_callbacks, input_callbacks, gfx_callbacks,
                               events_callbacks, error_handling_callbacks, threads_callbacks);

    // Graphics set-up belongs on the main thread.
    dazaredovir::gfx_callbacks_t::gfx_data_t gfx_data =
        gfx_callbacks.create_gfx != nullptr ? gfx_callbacks.create_gfx() : nullptr;
    if (window == nullptr && gfx_callbacks.create_window != nullptr) {
        window = gfx_callbacks.create_window(gfx_data);
    }

    mods::initialize_mods();
    mods::scan_mods();

    uint8_t* rdram = reserve_guest_memory();
    register_heap_exports();
    mods::register_config_exports();
    mods::register_hook_exports();

    std::thread game_start_thread(detail::game_start_thread, rdram, window);

    while (!exited.load()) {
        dazaredovir::sleep_milliseconds(1);
        if (gfx_callbacks.update_gfx != nullptr) {
            gfx_callbacks.update_gfx(gfx_data);
        }
    }

    // The renderer outlives all guest code: the Gfx thread shuts it down only once the game-start
    // thread and every guest thread have ended. The cleaner is joined before the release because it
    // returns only when no guest thread is left; the Gfx thread has already answered every request
    // a guest thread could still wait for, so this cannot wait on the renderer.
    dazaredovir::request_game_thread_shutdown();
    game_start_thread.join();
    dazaredovir::join_thread_cleaner_thread();
    graphics_shutdown_ready.signal();
    dazaredovir::join_event_threads();
    dazaredovir::stop_audio();
    dazaredovir::join_timer_thread();
    dazaredovir::join_saving_thread();
    {
        std::lock_guard lock(current_game_mutex);
        current_game.reset();
        current_game_mode_id.clear();
    }
    if (!release_guest_memory(rdram)) {
        std::printf("Failed to free rdram\n");
    }
}

} // namespace recomp
