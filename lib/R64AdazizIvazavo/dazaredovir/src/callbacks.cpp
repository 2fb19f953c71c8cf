#include <mutex>
#include <stdexcept>

#include "dazaredovir/dazaredovir.hpp"
#include "dazaredovir/time.hpp"
#include "events_internal.hpp"
#include "fatal.hpp"

namespace dazaredovir {

namespace {

// The tables are installed once before start-up; the mutexes keep a late install well defined.
std::mutex events_mutex;
events::callbacks_t installed_events{}; // guarded by events_mutex
std::mutex rsp_mutex;
rsp::callbacks_t installed_rsp{}; // guarded by rsp_mutex

} // namespace

namespace detail {

events::callbacks_t event_callbacks() {
    std::lock_guard lock(events_mutex);
    return installed_events;
}

} // namespace detail

namespace events {

void set_callbacks(const callbacks_t& callbacks) {
    std::lock_guard lock(events_mutex);
    installed_events = callbacks;
}

} // namespace events

namespace rsp {

void set_callbacks(const callbacks_t& callbacks) {
    std::lock_guard lock(rsp_mutex);
    installed_rsp = callbacks;
}

void init() {
    callbacks_t table;
    {
        std::lock_guard lock(rsp_mutex);
        table = installed_rsp;
    }
    if (table.init != nullptr) {
        table.init();
    }
}

bool run_task(uint8_t* rdram, const OSTask* task) {
    callbacks_t table;
    {
        std::lock_guard lock(rsp_mutex);
        table = installed_rsp;
    }
    return table.run_task(rdram, task); // mandatory: every configuration installs it
}

} // namespace rsp

void set_callbacks(const rsp::callbacks_t& rsp, const renderer::callbacks_t& renderer, const audio_callbacks_t& audio,
                   const input::callbacks_t& input, const gfx_callbacks_t&, const events::callbacks_t& events,
                   const error_handling::callbacks_t& error_handling, const threads::callbacks_t& threads) {
    rsp::set_callbacks(rsp);
    renderer::set_callbacks(renderer);
    set_audio_callbacks(audio);
    input::set_callbacks(input);
    events::set_callbacks(events);
    error_handling::set_callbacks(error_handling);
    threads::set_callbacks(threads);
}

void preinit(uint8_t* rdram, SDL_Window* window) {
    set_main_thread();
    try {
        init_events(rdram, window);
    } catch (const std::runtime_error&) {
        // The reason has been shown; end here rather than let the exception escape the game-start
        // thread and abort the process.
        DAZAREDOVIR_QUICK_EXIT(1);
    }
    init_timers(rdram);
    init_audio();
    init_thread_cleanup();
}

} // namespace dazaredovir

extern "C" void osInitialize() {}
