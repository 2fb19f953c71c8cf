#pragma once

// The process-wide overlay and patch tables, shared by the files that load, look up and restore.

#include "recomp/function_map.hpp"
#include "recomp/overlays.hpp"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "dazaredovir/error_handling.hpp"

#define RECOMP_QUICK_EXIT_AS(function, status)                                                                \
    ::dazaredovir::error_handling::quick_exit("lib/R64AdazizIvazavo/libruntime/src/" __FILE_NAME__, __LINE__, \
                                              function, status)

namespace recomp::overlays::detail {

struct LoadedSection {
    int32_t loaded_ram_addr;
    size_t section_table_index; // position in the sorted code-section array
};

// Unguarded: see the header of overlays.hpp for who may touch them and when.
extern overlay_section_table_data_t sections_info;
extern overlays_by_index_t overlays_info;
extern std::vector<int32_t> section_address_storage; // backs section_addresses
extern std::unordered_map<uint32_t, uint16_t> code_sections_by_rom;
extern FunctionMap func_map;
extern std::vector<LoadedSection> loaded_sections;

extern SectionTableEntry* patch_code_sections;
extern size_t num_patch_code_sections;

// Enters every patch function at its patch section's compiled address plus its offset.
void enter_patch_functions(FunctionMap& map);

// The manual patch symbol registered at that address, or null.
recomp_func_t* find_manual_patch_symbol(uint32_t vram);

} // namespace recomp::overlays::detail
