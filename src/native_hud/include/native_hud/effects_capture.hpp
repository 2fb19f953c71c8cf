#pragma once

// The capture of the effects the game draws into its finished frame with the CPU: rain lines,
// additive glows, refraction copies and the aim cursor. Every captured 16-bit write becomes an
// operation of the effects packet (effects_builder.hpp); the frame's completion seals the packet
// and hands it to the renderer. The aim cursor, queued in one frame and drawn in the next, is
// separated into its own layers together with its motion since the previous frame.
//
// Everything here runs on the game's guest threads, one at a time, and shares its state without
// locks; only `invalidate_cursor` may be called from any thread. Broken invariants are reported by
// exceptions thrown into the game thread.

#include "dwg_hook_types.h"
#include "native_hud/effects_builder.hpp"
#include "native_hud/framebuffer_effects.hpp"

#include <cstdint>

namespace dwg::framebuffer_effects {

// Opens the frame whose framebuffer the game is finishing, read from guest memory.
void begin_frame(const uint8_t* rdram);

// Makes the next frame, cursor producer or cursor replay forget every cursor it has seen, so that
// no motion is reported across a change of aspect ratio or a restored state.
void invalidate_cursor();

// How many invalidations have been asked for so far.
uint64_t cursor_revision();

// The capture as the provider of `pending`, `frame_address` and `completed`.
const Provider& capture_provider();

// The packet writer of the open (or last) image, for inspection.
const Builder& capture_builder();

// Forgets every frame, image and cursor state; for tests and a restarted game.
void reset_capture();

// Starts the capture afresh and installs it as the provider of `pending`, `frame_address` and
// `completed`; called once before the game starts.
void install_capture();

} // namespace dwg::framebuffer_effects

extern "C" {
void dwg_cpu_effect_begin(uint8_t* rdram, uint32_t address, uint32_t width, uint32_t height);
void dwg_cpu_effect_rain(uint32_t address, uint32_t color, uint32_t shift, uint32_t opaque);
void dwg_cpu_effect_add(uint32_t address, int32_t r, int32_t g, int32_t b, uint32_t alpha);
dwg_refraction_capture dwg_cpu_effect_refraction_begin(uint32_t descriptors, uint32_t framebuffer, uint32_t bytes);
void dwg_cpu_effect_refraction_bounds_error();
void dwg_cpu_effect_refraction_copy(uint32_t destination, uint32_t bytes);
void dwg_cpu_cursor_begin(uint8_t* rdram, uint32_t player, int32_t x, int32_t y, uint32_t weapon, uint32_t enabled);
void dwg_cpu_cursor_end(uint8_t* rdram);
void dwg_cpu_cursor_output_begin(uint8_t* rdram);
void dwg_cpu_cursor_line(uint32_t address);
void dwg_cpu_cursor_text(uint32_t address);
void dwg_cpu_cursor_output_end();
void dwg_cpu_cursor_clear();
}
