#pragma once

// The texture-bank self-check behind the program's "--verify-texture-bank <rom>" switch: the game
// module is prepared as a game start would prepare it, then, without starting the game, the game's
// own texture-load command builder runs for every tile of the ROM's texture banks against a private
// guest memory image, and its commands are replayed into two emulated TMEM images (one cleared, one
// filled with 0xA7). Each tile must come out of the size, hash, self-containment and opacity the
// bank walk gives it. The title logo's tile also goes through the game's title-frame routine and
// the port's logo replacement, whose words and texture hash are checked.
//
// Runs on the main thread instead of the normal start-up, after configure_preparation. Prints the
// result lines on stderr and returns 0; every failure throws std::runtime_error with its message.

#include <cstdint>
#include <functional>
#include <span>

namespace dwg::textures {
struct BankTile;
}

namespace dwg::local_aot {

// A walk over the ROM's bank tiles: calls the visitor once per tile, in walk order.
using TextureBankWalk =
    std::function<void(std::span<const uint8_t> rom, const std::function<void(textures::BankTile&&)>& visit)>;

} // namespace dwg::local_aot

// With the bank walk of the texture packs over the prepared game's profile.
int dwg_check_native_texture_bank(const char* rom_path);
// With the tiles another walk hands over (the ROM is still read and the module prepared from it).
int dwg_check_native_texture_bank(const char* rom_path, const dwg::local_aot::TextureBankWalk& walk);
