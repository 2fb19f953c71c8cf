#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace dwg::profile {
struct GameProfile;
struct PackIdentity;
}

namespace dwg::textures {

// Throws std::runtime_error `refusal` unless the ROM has the profile's exact size and XXH3-64 (seed
// 0); a profile that does not carry the digest throws a message naming rom_xxh3 instead.
// The identity the profile carries for one of its packs; a profile without it cannot prepare or
// recognise that pack, and the refusal names the profile's `field` and the `pack` it describes.
const profile::PackIdentity& require_pack_identity(const profile::GameProfile& game,
                                                   const std::optional<profile::PackIdentity>& identity,
                                                   const char* field, const char* pack);

void require_supported_rom(const profile::GameProfile& game, std::span<const uint8_t> rom, const char* refusal);

} // namespace dwg::textures
