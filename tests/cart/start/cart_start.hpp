#pragma once

#include "local_aot/prepare_hook.hpp"
#include "recomp.h"

#include <cstdint>

// The test cartridge's game entry wired as the program wires the real game's: the prepare hook (the
// module preparation, then the effect shader), the bootstrap on-init hook and the entry forwarder.
namespace cart_test {

// Registers the entry under kCartGameId with Flashram saves; `prepare_rom` is the module
// preparation the prepare hook runs first. Call once, before the first start request.
void register_cart_start_entry(dwg::local_aot::PrepareRom prepare_rom);

// The hooks themselves.
bool cart_prepare();
void cart_on_init(uint8_t* rdram, recomp_context* ctx);

} // namespace cart_test
