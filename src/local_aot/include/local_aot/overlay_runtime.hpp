#pragma once

// Keeps the runtime core's function map in step with the game's own overlay loader: the game
// copies and relocates a runlink module and records it in its runlink table in guest memory; the
// hooks below map, unmap, repair and check those modules. Only one guest thread runs at a time and
// save states touch loaded_overlays only while every guest thread is parked, so there is no lock.

#include <cstdint>
#include <unordered_map>

#include "recomp.h"

namespace dwg::overlay_runtime {

// One mapped runlink module: a copy of its header at the time of mapping, and the mapped range.
struct OverlayLocation {
    uint32_t module = 0;
    uint32_t rom = 0;
    uint32_t base = 0;
    uint32_t text = 0;
    uint32_t data = 0;
    uint32_t rodata = 0;
    uint32_t relocations = 0;
    uint32_t init = 0;
    uint32_t size = 0; // text + data
    uint32_t resume = 0;

    bool operator==(const OverlayLocation&) const = default;
};

// Keyed by base. At most one location per module; no two mapped ranges overlap.
extern std::unordered_map<uint32_t, OverlayLocation> loaded_overlays;

// Maps one location: first unloads every mapping of the same module or overlapping its range.
void register_overlay(const OverlayLocation& location);

// Whether a module whose header gives these ROM offset and code and data lengths may be mapped at
// guest address `base`: lengths and ROM range within the cartridge's 32 MiB, the range inside the
// 8 MiB of guest memory in the directly mapped windows.
bool metadata_valid_for_mapping(uint32_t rom, uint32_t text, uint32_t data, uint32_t base);

// Guest addresses of the game's runlink table pointer and module count.
inline constexpr uint32_t runlink_table_pointer = 0x800FEAA0u;
inline constexpr uint32_t runlink_count_pointer = 0x800FEAACu;
inline constexpr uint32_t runlink_header_size = 32;
inline constexpr uint32_t max_runlink_modules = 158;

} // namespace dwg::overlay_runtime

extern "C" {

// The console's instruction-cache invalidation (a0 address, a1 length): the game's loader ends
// a module load with an invalidation of exactly the module's code, which maps it.
void osInvalICache_recomp(uint8_t* rdram, recomp_context* ctx);
// After the game frees or unloads a module: unmaps every module whose base the game cleared.
void dwg_unregister_overlay(uint8_t* rdram, recomp_context* ctx);
// After the game restores a suspended module (index in s7): maps it.
void dwg_register_resumed_overlay(uint8_t* rdram, recomp_context* ctx);
// Before the game reads a module's resume function (index in a0): repairs the guest header from
// the mapping. 0 when the module has no mapping, else 1.
uint32_t dwg_restore_registered_runlink_header(uint8_t* rdram, recomp_context* ctx);
// Immediately before the game's indirect resume call: 1 when the transaction agrees with the
// header and the mapping, else reports it and gives 0.
uint32_t dwg_validate_runlink_resume_target(uint8_t* rdram, recomp_context* ctx);

} // extern "C"
