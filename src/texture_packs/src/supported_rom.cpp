#include "supported_rom.hpp"

#include <stdexcept>
#include <string>

#include <xxhash.h>

#include "game_profile/game_profile.hpp"

namespace dwg::textures {

const profile::PackIdentity& require_pack_identity(const profile::GameProfile& game,
                                                   const std::optional<profile::PackIdentity>& identity,
                                                   const char* field, const char* pack) {
    if (!identity) {
        throw std::runtime_error("Game profile '" + std::string(game.id) + "' lacks " + field +
                                 ", the size and XXH3-64 of the " + pack + " this build writes from the supported ROM");
    }
    return *identity;
}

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
