#pragma once

// The game definitions of the native HUD tests' synthetic game image, read once per test process.

#include <filesystem>
#include <string>

#include "native_hud/native_data.hpp"
#include "test_support/files.hpp"

namespace native_definitions {

inline const dwg::native_data::Definitions& ensure() {
    static const bool read = [] {
        const std::filesystem::path folder = DWG_NATIVE_ROM_DIR;
        const auto rom = dwg::test::read_file_bytes(folder / "native_rom.bin");
        std::string digest = dwg::test::read_file_text(folder / "native_rom.digest");
        digest.resize(64);
        dwg::native_data::initialize(rom, digest);
        return true;
    }();
    (void)read;
    return dwg::native_data::get();
}

} // namespace native_definitions
