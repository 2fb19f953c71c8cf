#pragma once

// Host versions of the console OS functions that generated game code imports by name and that
// neither the runtime core nor the console OS layer provides. All have the guest function shape,
// run on the calling guest thread, take arguments from a0..a3 and answer in v0.

#include <cstdint>

#include "recomp.h"

namespace dwg::libultra_extensions {

// Guest address of the OS memory-size word, set at boot.
inline constexpr uint32_t memory_size_address = 0x80000318u;
// Guest address of the game's heap-mode byte; 1 selects the extended heap.
inline constexpr uint32_t heap_mode_address = 0x800A33F0u;
inline constexpr uint32_t required_memory_size = 0x800000u;
// The console library's status for "no controller pak in this controller".
inline constexpr uint32_t no_pak_status = 1u;

} // namespace dwg::libultra_extensions

extern "C" {

// Serial-interface and signal-processor access: nothing to arbitrate or program on the host.
void __osSiGetAccess_recomp(uint8_t* rdram, recomp_context* ctx);
void __osSiRelAccess_recomp(uint8_t* rdram, recomp_context* ctx);
void __osSpSetStatus_recomp(uint8_t* rdram, recomp_context* ctx);

// Controller-pak questions: no controller ever has a pak.
void osPfsIsPlug_recomp(uint8_t* rdram, recomp_context* ctx);
void osPfsInit_recomp(uint8_t* rdram, recomp_context* ctx);
void __osPfsGetStatus_recomp(uint8_t* rdram, recomp_context* ctx);
void __osGetId_recomp(uint8_t* rdram, recomp_context* ctx);
void __osPfsSelectBank_recomp(uint8_t* rdram, recomp_context* ctx);
void __osContRamWrite_recomp(uint8_t* rdram, recomp_context* ctx);
void __osContRamRead_recomp(uint8_t* rdram, recomp_context* ctx);

// Called at the entry of the game's memory-manager set-up: selects the extended heap. Throws
// std::runtime_error when the console was not given 8 MiB of memory.
void dwg_configure_native_heap(uint8_t* rdram, recomp_context* ctx);

} // extern "C"
