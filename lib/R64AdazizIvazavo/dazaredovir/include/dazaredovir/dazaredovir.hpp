#pragma once

// The console OS layer's entry: the host's service tables and the layer's start-up.

#include <cstdint>

#include "dazaredovir/audio.hpp"
#include "dazaredovir/error_handling.hpp"
#include "dazaredovir/events.hpp"
#include "dazaredovir/input.hpp"
#include "dazaredovir/renderer.hpp"
#include "dazaredovir/rsp.hpp"
#include "dazaredovir/threads.hpp"

struct SDL_Window;

namespace dazaredovir {

// Used by the runtime core on the main thread only; the layer does not keep it.
struct gfx_callbacks_t {
    using gfx_data_t = void*;
    gfx_data_t (*create_gfx)();
    SDL_Window* (*create_window)(gfx_data_t data);
    void (*update_gfx)(gfx_data_t data);
};

// Copies every table (the gfx table excepted) into the layer. Once, before preinit.
void set_callbacks(const rsp::callbacks_t& rsp, const renderer::callbacks_t& renderer, const audio_callbacks_t& audio,
                   const input::callbacks_t& input, const gfx_callbacks_t& gfx, const events::callbacks_t& events,
                   const error_handling::callbacks_t& error_handling, const threads::callbacks_t& threads);

// Brings the layer up on the game-start thread: marks it a game thread, starts the event threads,
// the timers, audio and the thread cleaner. A renderer that could not be set up ends the process
// with status 1 after its message was shown.
void preinit(uint8_t* rdram, SDL_Window* window);

} // namespace dazaredovir

extern "C" void osInitialize();
