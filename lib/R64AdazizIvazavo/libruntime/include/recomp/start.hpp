#pragma once

// The runtime core's spine: recomp::start installs the host's tables, sets up graphics, mods and
// guest memory, starts the game-start thread and runs the main loop until the program quits; the
// game-start thread waits for start requests and runs the requested game as its first guest thread.

#include "recomp.h"
#include "recomp/rsp.hpp"
#include "recomp/version.hpp"

#include "dazaredovir/dazaredovir.hpp"
#include "dazaredovir/quit.hpp"

#include <cstdint>
#include <string>

struct SDL_Window;

namespace recomp {

// Called once on the main thread; returns when the program is to end, after every thread it
// started has been joined. Throws std::runtime_error "Failed to allocate or protect native RDRAM"
// when guest memory cannot be reserved.
void start(const Version& project_version, SDL_Window* window, const rsp::callbacks_t& rsp_callbacks,
           const dazaredovir::renderer::callbacks_t& renderer_callbacks,
           const dazaredovir::audio_callbacks_t& audio_callbacks,
           const dazaredovir::input::callbacks_t& input_callbacks, const dazaredovir::gfx_callbacks_t& gfx_callbacks,
           const dazaredovir::events::callbacks_t& events_callbacks,
           const dazaredovir::error_handling::callbacks_t& error_handling_callbacks,
           const dazaredovir::threads::callbacks_t& threads_callbacks);

// Requests the start of a registered game; ignored unless no game was requested yet.
void start_game(const std::u8string& game_id, const std::string& game_mode_id);

// The boot set-up of a game start: resets the overlays, loads the boot segment (1 MiB of ROM from
// offset 0x1000) at the entry point, copies the patch data, puts the context in its start float
// mode and writes the OS boot words (TV type, ROM base, memory size).
void init(uint8_t* rdram, recomp_context* ctx, gpr entrypoint);

// Guest addresses of the boot set-up.
inline constexpr uint32_t boot_tv_type_address = 0x80000300u;
inline constexpr uint32_t boot_rom_base_address = 0x80000308u;
inline constexpr uint32_t boot_memory_size_address = 0x80000318u;
inline constexpr uint32_t patch_data_address = 0x80801000u;
// A small stack for host-run queries of game routines (the camera ownership query), between the PI
// handles (0x80800000, 276 bytes) and the patch data, where nothing of the game lies. A routine's
// prologue stores below the top; the words above it serve as its callers' argument area.
inline constexpr uint32_t query_stack_bottom = 0x80800200u;
inline constexpr uint32_t query_stack_top = 0x80800F00u;
// Where mods are loaded, and the guest heap when no mods are.
inline constexpr uint32_t mod_load_address = 0x81000000u;

} // namespace recomp

