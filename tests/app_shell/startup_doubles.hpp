#pragma once

// What the start-up and process-entry tests share: a synthetic game (its image and entry) and start-up
// calls that record each step on stderr as it happens.

#include "app_shell/startup.hpp"
#include "game_profile/game_profile.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace startup_doubles {

namespace app = dwg::app;
namespace fs = std::filesystem;

constexpr std::uint64_t synthetic_rom_size = 0x2000;
inline const std::u8string synthetic_game_id = u8"synthetic-us-rev0";

// A big-endian image with the synthetic header name; `revision` changes one byte of the content.
inline std::vector<std::uint8_t> synthetic_rom(std::uint8_t revision = 0) {
    std::vector<std::uint8_t> rom(synthetic_rom_size, 0);
    rom[0] = 0x80; rom[1] = 0x37; rom[2] = 0x12; rom[3] = 0x40;
    const std::string name = "SYNTHETIC";
    std::copy(name.begin(), name.end(), rom.begin() + 0x20);
    rom[0x1000] = revision;
    return rom;
}

inline app::GameSetup synthetic_setup(bool with_digest = true) {
    recomp::GameEntry entry;
    if (with_digest) {
        const std::vector<std::uint8_t> rom = synthetic_rom();
        entry.rom_digest = XXH3_64bits(rom.data(), rom.size());
    }
    entry.internal_name = "SYNTHETIC";
    entry.display_name = "Synthetic";
    entry.game_id = synthetic_game_id;
    entry.save_type = recomp::SaveType::Flashram;
    entry.rom_size = synthetic_rom_size;
    return {"synthetic", {entry}, synthetic_game_id};
}

inline void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void step(const char* name) { std::fprintf(stderr, "step %s\n", name); }

// Every slot a recording double; `metadata_opens` answers the save metadata.
inline app::StartupCalls recording_calls(bool metadata_opens = true) {
    app::StartupCalls calls;
    calls.set_diagnostic_capture_request = [] { step("diagnostic_capture_request"); };
    calls.set_program_identity = [] { step("program_identity"); };
    calls.install_crash_reporter = [](const fs::path&) { step("crash_reporter"); };
    calls.initialize_save_metadata = [metadata_opens](const fs::path&) {
        step("save_metadata");
        return metadata_opens;
    };
    calls.initialize_save_states = [](const fs::path&) { step("save_states"); };
    calls.load_fonts = [] { step("fonts"); };
    calls.create_texture_launcher = [](const fs::path&, const dwg::profile::GameProfile& game) {
        std::fprintf(stderr, "step texture_launcher %s\n", std::string(game.id).c_str());
        return std::shared_ptr<void>(nullptr, [](void*) { step("texture_launcher_destroyed"); });
    };
    calls.register_and_apply_options = [](const fs::path&) { step("options"); };
    calls.set_single_player_mode = [] { step("single_player"); };
    calls.register_ui_exports = [] { step("ui_exports"); };
    calls.open_host_audio = [] {
        step("host_audio");
        return true;
    };
    calls.install_runtime_services = [](const fs::path&) { step("runtime_services"); };
    calls.start_runtime = [] { step("start_runtime"); };
    return calls;
}

} // namespace startup_doubles
