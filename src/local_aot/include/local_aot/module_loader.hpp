#pragma once

// Loading the game module: the acceptance checks of its table and the one table the host keeps.

#include "local_aot_abi.h"

#include "game_profile/game_profile.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace dwg::local_aot {

// Names this revision of the host/module boundary; every module carries the same text.
inline constexpr std::string_view kAbiIdentity = DWG_LOCAL_AOT_ABI_IDENTITY;

// The accepted module's table: all zero until a keeping load succeeds, then fixed for the rest of
// the process. Written once before the first guest thread starts and read without locks after.
// The forwarders read it from assembly under this symbol name.
extern DwgAotModule loaded asm("dwg_local_aot_loaded");
// What the profile the accepted module was loaded for says of its game; written with `loaded`.
struct LoadedGame {
    std::string rom_name;
    uint32_t entry_address = 0;
};
extern LoadedGame loaded_game;

// Opens the module at `file` (RTLD_NOW, no global binding), runs its entry point with the host
// table and checks the table it returns against the profile's module shape. With keep false it is
// a probe that leaves nothing behind; with keep true an accepted module stays mapped for the rest
// of the process and its table becomes `loaded`. A refused module is closed and gives false with
// no message; a file the dynamic loader cannot open gives "Local module: <reason>" on stderr and
// false. A symbolic link throws std::runtime_error.
bool load(const std::filesystem::path& file, bool keep, const profile::GameProfile& profile);
// The same for the real game.
bool load(const std::filesystem::path& file, bool keep);

// The accepted module's table; std::logic_error before a keeping load has succeeded.
DwgAotModule& module();

} // namespace dwg::local_aot
