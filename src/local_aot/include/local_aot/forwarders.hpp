#pragma once

// Host calls into the game module by name: one forwarder per guest function (generated from the
// game profile's function list), with the guest function's own name and shape, that jumps to the
// same position of the loaded module's function table. Calling one before a module is accepted
// aborts the process.

#include "game_profile/game_profile.hpp"
#include "recomp/rsp.hpp"
#include "recomp.h"

#include <cstdint>
#include <span>
#include <string_view>

extern "C" {
// The recompiled RSP audio microcode of the loaded module.
RspExitReason smr_audio(uint8_t* rdram, uint32_t ucode_addr);
// The game's entry address, sign-extended.
int64_t get_entrypoint_address();
const char* get_rom_name();

// Where every forwarder goes when no module is loaded: abort, with no message.
[[noreturn]] void dwg_local_aot_forwarder_unloaded();
}

namespace dwg::local_aot {

// The forwarders of the guest functions host code calls by name (the game profile's list), defined
// by the forwarder family linked into this program.
std::span<const profile::GuestForwarder> host_called_forwarders();

// A forwarder whose table position the game profile does not know: prints
// "Guest function <name> has no index: game profile '<profile>' does not carry the function list"
// and aborts.
[[noreturn]] void unknown_guest_function(const char* name, const char* profile);

} // namespace dwg::local_aot
