#pragma once

// Host calls into the game module by name: one forwarder per guest function (generated from the
// game profile's function list by dwg_add_forwarders), with the guest function's shape and its name
// behind the profile's prefix (dwg_fwd_<profile id>_<name>), that jumps to the same position of the
// loaded module's function table. Each game's family declares itself in
// "local_aot/forwarders_<profile id>.hpp"; the families of several games link into one program.
// The audio entry and the two constant queries below are the loaded module's, whichever game it
// is. Calling any of them before a module is accepted aborts the process.

#include "game_profile/game_profile.hpp"
#include "recomp/rsp.hpp"
#include "recomp.h"

#include <cstdint>
#include <span>
#include <string_view>

extern "C" {
// The recompiled RSP audio microcode of the loaded module.
RspExitReason smr_audio(uint8_t* rdram, uint32_t ucode_addr);
// The loaded game's entry address, sign-extended, and the file name its profile reports.
int64_t get_entrypoint_address();
const char* get_rom_name();

// Where every forwarder goes when no module is loaded: abort, with no message.
[[noreturn]] void dwg_local_aot_forwarder_unloaded();
}

namespace dwg::local_aot {

// A forwarder whose table position the game profile does not know: prints
// "Guest function <name> has no index: game profile '<profile>' does not carry the function list"
// and aborts.
[[noreturn]] void unknown_guest_function(const char* name, const char* profile);

} // namespace dwg::local_aot
