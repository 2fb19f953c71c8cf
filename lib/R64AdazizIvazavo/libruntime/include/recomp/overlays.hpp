#pragma once

// Which code section of the game is loaded at which guest address, and the map from guest address
// to compiled function that every indirect guest call goes through. Loading a section changes only
// these tables: the game's own DMA copies the bytes, and the compiled functions never change.
// No locks: one guest thread runs at a time, and save states work while every guest thread is parked.

#include "recomp_sections.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

extern "C" {
// Per section slot, the guest address it lives at now; relocated references in the compiled code
// read it. Null until init_overlays runs.
extern int32_t* section_addresses;

void load_overlays(uint32_t rom, uint32_t ram, uint32_t size);
void unload_overlays(uint32_t ram, uint32_t size);
void load_overlay_by_id(uint32_t id, uint32_t ram);
void unload_overlay_by_id(uint32_t id);
// Never null: a missing function is reported and the process aborts.
recomp_func_t* get_function(int32_t vram);
recomp_func_t* get_function_with_caller(int32_t vram, const char* caller);
}

namespace recomp::overlays {

struct overlay_section_table_data_t {
    SectionTableEntry* code_sections; // sorted in place by init_overlays
    size_t num_code_sections;
    size_t total_num_sections; // slots of section_addresses
};

struct overlays_by_index_t {
    int* table; // per overlay id, a position in the code-section array
    size_t len;
};

// Must not throw.
using FunctionLookupFailureCallback = void (*)(int32_t vram, const char* caller);

void register_overlays(const overlay_section_table_data_t& sections, const overlays_by_index_t& overlays);
void register_function_lookup_failure_callback(FunctionLookupFailureCallback callback);

// Prepares the tables for a game start: empties the function map, sorts the sections by ROM
// address, sets every section to its compiled address and enters the patch functions.
void init_overlays();

void add_loaded_function(int32_t vram, recomp_func_t* func);

const std::unordered_map<uint32_t, uint16_t>& get_vrom_to_section_map();
// Positions are those of the sorted code-section array; out of range gives 0xFFFFFFFF.
uint32_t get_section_ram_addr(uint16_t index);
std::span<const RelocEntry> get_section_relocs(uint16_t index);
bool get_func_entry_by_section_index_function_offset(uint16_t index, uint32_t offset, FuncEntry& out);
// Section index used to look up a manual patch symbol by its address.
inline constexpr uint16_t manual_patch_symbol_section = 0xFFFE;
recomp_func_t* get_func_by_section_index_function_offset(uint16_t index, uint32_t offset);
recomp_func_t* get_func_by_section_rom_function_vram(uint32_t rom, uint32_t vram);

// One loaded section as a save state records it.
struct SectionBinding {
    uint32_t rom_addr;
    uint32_t ram_addr;
    uint32_t size;
};
static_assert(sizeof(SectionBinding) == 12);

// A complete replacement of the loaded sections, the function map and the section addresses,
// checked in full before anything live changes.
class PreparedState {
public:
    struct Impl;

    PreparedState();
    explicit PreparedState(std::unique_ptr<Impl> impl);
    PreparedState(PreparedState&&) noexcept;
    PreparedState& operator=(PreparedState&&) noexcept;
    ~PreparedState();

    // Swaps the prepared tables in. Cannot fail; calling it on an empty or already committed
    // state is a contract violation and terminates.
    void commit();

private:
    std::unique_ptr<Impl> impl_;
};

// The loaded sections as bindings; throws std::runtime_error when the live function map holds
// anything the bindings would not rebuild (mod code, stale entries).
std::vector<SectionBinding> capture_state(uint32_t rdram_size);
// Throws std::runtime_error for bindings that do not describe a consistent set of loaded sections.
PreparedState prepare_state(std::span<const SectionBinding> bindings, uint32_t rdram_size);

} // namespace recomp::overlays
