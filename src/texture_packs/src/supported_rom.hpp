#pragma once

#include <cstdint>
#include <span>

namespace dwg::profile {
struct GameProfile;
}

namespace dwg::textures {

// Throws std::runtime_error `refusal` unless the ROM has the profile's exact size and XXH3-64 (seed
// 0); a profile that does not carry the digest throws a message naming rom_xxh3 instead.
void require_supported_rom(const profile::GameProfile& game, std::span<const uint8_t> rom, const char* refusal);

} // namespace dwg::textures
