#pragma once

#include "game_profile/game_profile.hpp"
#include "local_aot/prepare_hook.hpp"
#include "recomp.h"
#include "recomp/game.hpp"

#include <cstdint>
#include <span>
#include <string>

// The test cartridge's game entry wired as the program wires the real game's: the prepare hook (the
// module preparation, then the effect shader), the bootstrap on-init hook and the entry forwarder.
namespace dwg::test_cartridge {

// Called on the game-start thread just before the game's entry function, with guest memory holding
// the game's image (benchmarks time it; tests may set up guest words the game reads).
using EntryObserver = void (*)(uint8_t* rdram);

// The entry, with the id kCartGameId and Flashram saves; `prepare_rom` is the module preparation the
// prepare hook runs first, `on_entry` (optional) runs right before the entry function; mods are
// loaded for the game only when `mod_game_id` is not empty. The hooks read `prepare_rom` and
// `on_entry` of the last call: make it once, before the first start request.
recomp::GameEntry cart_start_entry(dwg::local_aot::PrepareRom prepare_rom, EntryObserver on_entry = nullptr,
                                   const std::string& mod_game_id = {});
// The same entry registered with the runtime core.
void register_cart_start_entry(dwg::local_aot::PrepareRom prepare_rom, EntryObserver on_entry = nullptr,
                               const std::string& mod_game_id = {});

// The cartridge's host-called forwarders (its family's), for the preparation setup.
std::span<const dwg::profile::GuestForwarder> cart_forwarders();

// The module preparation of the cartridge as a game of the program: the preparation setup the
// program configured (its services and application folder) turned to the cartridge's profile and
// forwarders, then the preparation. Runs on the game-start thread, before any other preparation.
bool prepare_in_program(std::span<const std::uint8_t> rom);

// The hooks themselves.
bool cart_prepare();
void cart_on_init(uint8_t* rdram, recomp_context* ctx);

} // namespace dwg::test_cartridge
