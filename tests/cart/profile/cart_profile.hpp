#pragma once

#include "game_profile/game_profile.hpp"

// The test cartridge's game profile, generated at build time from the cartridge and from the CPU
// recompiler's run over it, and the cartridge's entry in the game registry.
namespace cart_test {

inline constexpr char8_t kCartGameId[] = u8"dwg-test-cartridge";

const dwg::profile::GameProfile& cart_profile();

// Registers the cartridge as a game (id kCartGameId) with the profile's digest, size and name;
// only 32 MiB big-endian images are accepted. Registering twice keeps the first entry.
void register_cart_game();

} // namespace cart_test
