#include "supported_rom.hpp"

#include <stdexcept>
#include <string>

#include <xxhash.h>

#include "game_profile/game_profile.hpp"

namespace dwg::textures {

void require_supported_rom(const profile::GameProfile& game, std::span<const uint8_t> rom, const char* refusal) {
    if (!game.rom_xxh3) {
        throw std::runtime_error("Game profile '" + std::string(game.id) +
                                 "' lacks rom_xxh3, the supported ROM's XXH3-64 digest the texture packs check");
    }
    if (rom.size() != game.rom_size || XXH3_64bits(rom.data(), rom.size()) != *game.rom_xxh3) {
        throw std::runtime_error(refusal);
    }
}

} // namespace dwg::textures
