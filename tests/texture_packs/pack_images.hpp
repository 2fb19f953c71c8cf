#pragma once

// The synthetic game image the pack tests write packs of: the generator's "many_tiles" variant, with
// more than 512 distinct small textures (some repeated) and none of the large ones, so a whole pack
// is quick to make. Read once per program; the profile takes the image as its supported ROM.

#include <xxhash.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game_profile/game_profile.hpp"
#include "test_support/files.hpp"

namespace texture_test {

inline const std::vector<uint8_t>& many_tiles_rom() {
    static const std::vector<uint8_t> rom = [] {
        const std::filesystem::path folder = DWG_NATIVE_ROM_DIR;
        std::vector<uint8_t> bytes = dwg::test::read_file_bytes(folder / "native_rom.bin");
        std::istringstream patches(dwg::test::read_file_text(folder / "native_rom.many_tiles"));
        auto nibble = [](char c) { return uint8_t(c <= '9' ? c - '0' : c - 'a' + 10); };
        for (std::string word, at, hex; patches >> word >> at >> hex;) {
            std::size_t offset = std::stoull(at, nullptr, 16);
            for (std::size_t i = 0; i < hex.size(); i += 2) {
                bytes.at(offset + i / 2) = uint8_t(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
            }
        }
        return bytes;
    }();
    return rom;
}

// The test profile with `rom` as its supported ROM.
inline dwg::profile::GameProfile profile_for(std::span<const uint8_t> rom) {
    dwg::profile::GameProfile game = dwg::profile::test_profile();
    game.rom_size = rom.size();
    game.rom_xxh3 = XXH3_64bits(rom.data(), rom.size());
    return game;
}

} // namespace texture_test
