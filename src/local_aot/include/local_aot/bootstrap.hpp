#pragma once

// The game entry's on-init hook: runs once per game start on the game-start thread, after the
// module was accepted and the boot code copied, before any guest thread exists.

#include "game_profile/game_profile.hpp"
#include "recomp.h"

#include <cstddef>
#include <cstdint>

namespace dwg::local_aot {

// In this order: queues the base texture packs ("assets/branding", then the native font pack the
// profile's game makes from the ROM) for the renderer, or the branding alone when the font pack
// fails (its reason goes to stderr as "Native fonts: <reason>", and the start goes on); finds the
// code section holding the profile's bootstrap function in the accepted module; copies that
// section from the ROM to its RAM address in guest memory.
// Throws std::runtime_error "Bootstrap overlay metadata is missing" (no section holds the
// function), "Bootstrap overlay is outside the selected ROM" (nothing is copied then) or one naming
// what the profile lacks; std::logic_error when no module has been accepted. The pack list is
// queued before any of these.
void load_bootstrap_overlay_data(uint8_t* rdram, const profile::GameProfile& profile);

// The position of the profile's bootstrap function in the module's function table; throws
// std::runtime_error when the profile cannot place it.
std::size_t bootstrap_function_index(const profile::GameProfile& profile);

} // namespace dwg::local_aot

// The real game's on-init hook. `ctx` is not used.
void dwg_load_bootstrap_overlay_data(uint8_t* rdram, recomp_context* ctx);
