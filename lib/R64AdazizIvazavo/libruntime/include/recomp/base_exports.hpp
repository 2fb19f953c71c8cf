#pragma once

// The registries that serve mods and the game start beside the game's own sections: the patch code
// (hand-written replacements of base-game functions), base exports offered to mods by name, base
// events, and manual patch symbols at fixed guest addresses. Filled once at start-up, read after.

#include "recomp_sections.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

// True for the reserved range of manual patch symbols, 0x8F000000 to 0x8FFFFFFF.
bool is_manual_patch_symbol(uint32_t vram);

namespace recomp::overlays {

struct BasePatchedFunction {
    size_t patch_section;
    size_t function_index;
};

void register_patches(const char* data, size_t size, SectionTableEntry* sections, size_t num_sections);
// Copies the patch data into guest memory from the given guest address.
void read_patch_data(uint8_t* rdram, uint64_t patch_data_address);
std::span<const uint8_t> get_patch_binary();
const std::unordered_map<uint32_t, uint16_t>& get_patch_vrom_to_section_map();
uint32_t get_patch_section_ram_addr(uint16_t index); // 0xFFFFFFFF when out of range
uint32_t get_patch_section_rom_addr(uint16_t index); // 0xFFFFFFFF when out of range
const FuncEntry* get_patch_function_entry(uint16_t index, size_t function_index);
bool get_patch_func_entry_by_section_index_function_offset(uint16_t index, uint32_t offset, FuncEntry& out);
std::span<const RelocEntry> get_patch_section_relocs(uint16_t index);
// Base-game functions whose entry in the game's section table is a patch function.
std::unordered_map<recomp_func_t*, BasePatchedFunction> get_base_patched_funcs();

// A name registered twice keeps its first function.
void register_base_export(const std::string& name, recomp_func_t* func);
void register_ext_base_export(const std::string& name, recomp_func_ext_t* func);
recomp_func_t* get_base_export(const std::string& name);
recomp_func_ext_t* get_ext_base_export(const std::string& name);
// Registers each export with the patch function at its address; an export whose address holds no
// patch function is skipped.
void register_base_exports(const FunctionExport* exports);

// A null-terminated array of names; each gets its position, and a repeated name keeps its first.
void register_base_events(const char* const* event_names);
std::ptrdiff_t get_base_event_index(const std::string& name); // -1 when unknown
size_t num_base_events();

// A list that ends with a null function; a second symbol at one address ends the process.
void register_manual_patch_symbols(const ManualPatchSymbol* symbols);

} // namespace recomp::overlays
