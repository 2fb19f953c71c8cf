#pragma once

#include <string>

#include "game_profile/game_profile.hpp"

#include <cstdint>
#include <span>
#include <string_view>

// The test cartridge's game profile, generated at build time from the cartridge and from the CPU
// recompiler's run over it, and the cartridge's entry in the game registry.
namespace dwg::test_cartridge {

inline constexpr char8_t kCartGameId[] = u8"dwg-test-cartridge";
// The game id the cartridge's mods name; the program loads them for the built-in cartridge.
inline constexpr char kCartModGameId[] = "cart";

const dwg::profile::GameProfile& cart_profile();

// The test kit, carried in the test program's read-only data as the program carries its own kit,
// and its identity.
std::span<const std::uint8_t> cart_kit_archive();
std::string_view cart_kit_identity();

// The cartridge's module-registered hook: hands the test game's Tribal classification to the host's
// classifier and its camera selector to the camera ownership query, as the real game's profile hands
// the game's, and counts the registrations.
void cart_module_registered(const dwg::profile::ModuleRegistration& registration);
int cart_module_registrations();

// The cartridge's ROM-confirmed hook: reads the native game definitions the cartridge carries (the
// synthetic ones of the native HUD's generator, at the game's ROM offsets) with the profile's
// Tribal dialogue digest, as the production profile reads the game's.
void cart_rom_confirmed(std::span<const std::uint8_t> rom);

// Registers the cartridge as a game (id kCartGameId) with the profile's digest, size and name;
// only 32 MiB big-endian images are accepted. Registering twice keeps the first entry. Mods are
// loaded for the game only when `mod_game_id` is not empty.
void register_cart_game(const std::string& mod_game_id = {});

} // namespace dwg::test_cartridge
