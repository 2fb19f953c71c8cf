#pragma once

// The game entry's prepare hook: the module preparation over the stored ROM, then the module's
// CPU-effects shader installed in the renderer.

#include "dazaredovir/renderer.hpp"

#include <cstdint>
#include <span>

namespace dwg::local_aot {

// Confirms the ROM and makes sure an accepted module is loaded; false when the game may not start.
using PrepareRom = bool (*)(std::span<const uint8_t> rom);

// The start's first three phases (recomp/start_phases.hpp): "module" calls `prepare_rom` with the
// runtime core's ROM; when it accepts, "pipelines" waits until the renderer's drawing pipelines
// exist (after a second, a "Starting the game" prompt shows the wait with its seconds and a Cancel
// button; Cancel gives false with the "Game start cancelled" prompt); "effect_shader" parks the VI
// thread (the screen repeats its last picture) around a renderer operation that installs the
// loaded module's effect shader, and ends the pause on every road. A failure of the pause or the
// installation prints "Cannot prepare native framebuffer rendering: <reason> (start phase
// effect_shader)" on stderr, queues the "Native shader setup failed" prompt and gives false; once
// the program is quitting it prints only that the start stopped. The module stays loaded, so a
// later call repeats only the installation. Runs on the game-start thread.
bool prepare_and_install_shader(PrepareRom prepare_rom);

// The renderer operation (Gfx thread): hands the loaded module's SPIR-V and DXIL bytes to the
// renderer. `user` is not used.
void install_effect_shader(dazaredovir::renderer::RendererContext& context, void* user);

// The game entry's prepare hook: the module preparation as configured (prepare with the ROM), then
// the effect shader.
bool prepare();

} // namespace dwg::local_aot
