#pragma once

// Host hooks of the game module (C linkage, reached through the host import table). All run on the
// calling guest thread; the two waiting hooks block only that thread.

#include <cstdint>

#include "dwg_hook_types.h"
#include "recomp.h"

extern "C" {

// The game finished drawing CPU-side effects into the image at guest `address`: hands the image's
// effect operands and the frame to the renderer and waits until the renderer has taken them.
// Shutdown passes through as dazaredovir::thread_terminated; any other failure ends the process
// with status 1 after one line on stderr.
void dwg_complete_cpu_framebuffer(uint8_t* rdram, recomp_context* ctx, uint32_t address);

// Waits until the renderer admits a native graphics producer of the kind in r6 (0, or 3 to 5).
// Failures end the process as above.
void dwg_wait_render_admission(uint8_t* rdram, recomp_context* ctx);

// Times one call of a per-actor game function; the record is all zero when the profiler is off.
dwg_actor_profile dwg_profile_actor_begin(uint8_t* rdram, uint32_t object);
void dwg_profile_actor_end(dwg_actor_profile scope, const char* name);

// Button prompts (input_prompts.hpp). Each does nothing when ctx is null.
// In the game's string measuring: adapts the text in r4; an adapted text's address replaces r4.
void dwg_adapt_native_prompt_width_text(uint8_t* rdram, recomp_context* ctx);
// In the game's string drawing: adapts the text in r7, the fifth (stack) argument carried along.
void dwg_adapt_native_prompt_text(uint8_t* rdram, recomp_context* ctx);
// In the robot mission screen: draws the binding of the mission row in r17 with the font printer.
void dwg_draw_robot_binding(uint8_t* rdram, recomp_context* ctx);
// In the pause menu: moves the separate save-prompt tile out of view (r6 = -1024).
void dwg_hide_legacy_save_prompt_icon(uint8_t* rdram, recomp_context* ctx);
}

namespace dwg::game_hooks {

// The physical form of a directly mapped guest address (KSEG0 or KSEG1); others are returned as
// they are. The renderer addresses framebuffers physically.
uint32_t physical_address(uint32_t address);

} // namespace dwg::game_hooks
