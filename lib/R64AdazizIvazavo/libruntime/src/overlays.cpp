#include "recomp/overlays.hpp"

#include "overlay_tables.hpp"

#include "recomp/base_exports.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

extern "C" {
int32_t* section_addresses = nullptr;
}

namespace recomp::overlays::detail {

overlay_section_table_data_t sections_info{};
overlays_by_index_t overlays_info{};
std::vector<int32_t> section_address_storage;
std::unordered_map<uint32_t, uint16_t> code_sections_by_rom;
FunctionMap func_map;
std::vector<LoadedSection> loaded_sections;

} // namespace recomp::overlays::detail

namespace {

using namespace recomp::overlays;
using namespace recomp::overlays::detail;

// Unguarded: installed at start-up before any guest code runs.
FunctionLookupFailureCallback function_lookup_failure_callback = nullptr;

void load_section(size_t position, uint32_t ram) {
    const SectionTableEntry& section = sections_info.code_sections[position];
    for (size_t i = 0; i < section.num_funcs; ++i) {
        func_map.insert_or_assign(static_cast<int32_t>(ram + section.funcs[i].offset), section.funcs[i].func);
    }
    loaded_sections.push_back({static_cast<int32_t>(ram), position});
    section_addresses[section.index] = static_cast<int32_t>(ram);
}

// Removes the functions of one loaded record and returns the section to its compiled address.
void unload_section(const LoadedSection& loaded) {
    const SectionTableEntry& section = sections_info.code_sections[loaded.section_table_index];
    for (size_t i = 0; i < section.num_funcs; ++i) {
        func_map.erase(static_cast<int32_t>(static_cast<uint32_t>(loaded.loaded_ram_addr) + section.funcs[i].offset));
    }
    section_addresses[section.index] = static_cast<int32_t>(section.ram_addr);
}

// The code-section position an overlay id names, or num_code_sections when there is none.
size_t position_of_overlay(uint32_t id) {
    if (id >= overlays_info.len || overlays_info.table == nullptr) {
        return sections_info.num_code_sections;
    }
    int position = overlays_info.table[id];
    return position < 0 ? sections_info.num_code_sections : static_cast<size_t>(position);
}

[[noreturn]] void report_lookup_failure(int32_t vram, const char* caller) {
    if (caller == nullptr) {
        caller = "unknown";
    }
    std::fprintf(stderr, "DWG_FUNCTION_LOOKUP_FAILURE target=0x%08X caller=%s loaded_sections=%zu\n",
                 static_cast<uint32_t>(vram), caller, loaded_sections.size());
    for (size_t i = 0; i < loaded_sections.size(); ++i) {
        const LoadedSection& loaded = loaded_sections[i];
        if (loaded.section_table_index < sections_info.num_code_sections) {
            const SectionTableEntry& section = sections_info.code_sections[loaded.section_table_index];
            std::fprintf(stderr,
                         "DWG_LOADED_SECTION index=%zu table_index=%u rom=0x%08X original_ram=0x%08X "
                         "loaded_ram=0x%08X size=0x%08X\n",
                         i, static_cast<unsigned>(section.index), section.rom_addr, section.ram_addr,
                         static_cast<uint32_t>(loaded.loaded_ram_addr), section.size);
        } else {
            std::fprintf(stderr, "DWG_LOADED_SECTION index=%zu invalid=1 loaded_ram=0x%08X\n", i,
                         static_cast<uint32_t>(loaded.loaded_ram_addr));
        }
    }
    if (function_lookup_failure_callback != nullptr) {
        function_lookup_failure_callback(vram, caller);
    }
    std::fflush(stderr);
    std::abort();
}

} // namespace

extern "C" void load_overlays(uint32_t rom, uint32_t ram, uint32_t size) {
    if (section_addresses == nullptr) {
        return; // no game started yet: nothing can be loaded
    }
    SectionTableEntry* begin = sections_info.code_sections;
    SectionTableEntry* end = begin + sections_info.num_code_sections;
    SectionTableEntry* lower = std::lower_bound(
        begin, end, rom, [](const SectionTableEntry& section, uint32_t value) { return section.rom_addr < value; });
    uint32_t dma_end = rom + size;
    SectionTableEntry* upper = std::find_if(begin, end, [dma_end](const SectionTableEntry& section) {
        return dma_end < static_cast<uint32_t>(section.rom_addr + section.size);
    });
    for (SectionTableEntry* section = lower; section < upper; ++section) {
        load_section(static_cast<size_t>(section - begin), ram + (section->rom_addr - rom));
    }
}

extern "C" void unload_overlays(uint32_t ram, uint32_t size) {
    if (size == 0) {
        return;
    }
    uint64_t start = ram;
    uint64_t end = start + size;
    if (end > 0x100000000ull) {
        std::fprintf(stderr, "Invalid overlay unload range: ram=0x%08X size=0x%08X\n", ram, size);
        RECOMP_QUICK_EXIT_AS("unload_overlays", 1);
    }
    for (auto it = loaded_sections.begin(); it != loaded_sections.end();) {
        const SectionTableEntry& section = sections_info.code_sections[it->section_table_index];
        uint64_t section_start = static_cast<uint32_t>(it->loaded_ram_addr);
        uint64_t section_end = section_start + section.size;
        bool meets = section_start < end && section_end > start;
        if (!meets) {
            ++it;
            continue;
        }
        if (section_start < start || section_end > end) {
            std::fprintf(stderr,
                         "Cannot partially unload section\n  rom: 0x%08X size: 0x%08X loaded_addr: 0x%08X\n"
                         "  unloaded_ram: 0x%08X unloaded_size : 0x%08X\n",
                         section.rom_addr, section.size, static_cast<uint32_t>(it->loaded_ram_addr), ram, size);
            RECOMP_QUICK_EXIT_AS("unload_overlays", 1);
        }
        unload_section(*it);
        it = loaded_sections.erase(it);
    }
}

extern "C" void unload_overlay_by_id(uint32_t id) {
    size_t position = position_of_overlay(id);
    auto it = std::find_if(loaded_sections.begin(), loaded_sections.end(),
                           [position](const LoadedSection& loaded) { return loaded.section_table_index == position; });
    if (it == loaded_sections.end()) {
        return;
    }
    unload_section(*it);
    loaded_sections.erase(it);
}

extern "C" void load_overlay_by_id(uint32_t id, uint32_t ram) {
    size_t position = position_of_overlay(id);
    if (position >= sections_info.num_code_sections || section_addresses == nullptr) {
        return;
    }
    const SectionTableEntry& section = sections_info.code_sections[position];
    // A section loaded elsewhere moves: it is unloaded first, then loaded where the caller asks.
    if (static_cast<uint32_t>(section_addresses[section.index]) != section.ram_addr) {
        unload_overlay_by_id(id);
    }
    load_section(position, ram);
}

extern "C" recomp_func_t* get_function_with_caller(int32_t vram, const char* caller) {
    if (recomp_func_t* func = func_map.find(vram)) {
        return func;
    }
    report_lookup_failure(vram, caller);
}

extern "C" recomp_func_t* get_function(int32_t vram) {
    return get_function_with_caller(vram, "runtime-thread-entry");
}

namespace recomp::overlays {

void register_overlays(const overlay_section_table_data_t& sections, const overlays_by_index_t& overlays) {
    sections_info = sections;
    overlays_info = overlays;
}

void register_function_lookup_failure_callback(FunctionLookupFailureCallback callback) {
    function_lookup_failure_callback = callback;
}

void init_overlays() {
    func_map.clear();
    section_address_storage.assign(sections_info.total_num_sections, 0);
    section_addresses = section_address_storage.data();

    SectionTableEntry* begin = sections_info.code_sections;
    SectionTableEntry* end = begin + sections_info.num_code_sections;
    std::sort(begin, end,
              [](const SectionTableEntry& a, const SectionTableEntry& b) { return a.rom_addr < b.rom_addr; });

    code_sections_by_rom.clear();
    for (size_t i = 0; i < sections_info.num_code_sections; ++i) {
        const SectionTableEntry& section = begin[i];
        section_addresses[section.index] = static_cast<int32_t>(section.ram_addr);
        code_sections_by_rom[section.rom_addr] = static_cast<uint16_t>(i);
    }
    enter_patch_functions(func_map);
}

void add_loaded_function(int32_t vram, recomp_func_t* func) {
    func_map.insert_or_assign(vram, func);
}

const std::unordered_map<uint32_t, uint16_t>& get_vrom_to_section_map() {
    return code_sections_by_rom;
}

uint32_t get_section_ram_addr(uint16_t index) {
    if (index >= sections_info.num_code_sections) {
        return 0xFFFFFFFFu;
    }
    return sections_info.code_sections[index].ram_addr;
}

std::span<const RelocEntry> get_section_relocs(uint16_t index) {
    if (index >= sections_info.num_code_sections) {
        return {};
    }
    const SectionTableEntry& section = sections_info.code_sections[index];
    return {section.relocs, section.num_relocs};
}

bool get_func_entry_by_section_index_function_offset(uint16_t index, uint32_t offset, FuncEntry& out) {
    if (index >= sections_info.num_code_sections) {
        return false;
    }
    const SectionTableEntry& section = sections_info.code_sections[index];
    if (offset >= section.size) {
        return false;
    }
    for (size_t i = 0; i < section.num_funcs; ++i) {
        if (section.funcs[i].offset == offset) {
            out = section.funcs[i];
            return true;
        }
    }
    return false;
}

recomp_func_t* get_func_by_section_index_function_offset(uint16_t index, uint32_t offset) {
    FuncEntry entry;
    if (get_func_entry_by_section_index_function_offset(index, offset, entry)) {
        return entry.func;
    }
    if (index == manual_patch_symbol_section && is_manual_patch_symbol(offset)) {
        return find_manual_patch_symbol(offset);
    }
    return nullptr;
}

recomp_func_t* get_func_by_section_rom_function_vram(uint32_t rom, uint32_t vram) {
    auto it = code_sections_by_rom.find(rom);
    if (it == code_sections_by_rom.end()) {
        return nullptr;
    }
    return get_func_by_section_index_function_offset(it->second, vram - sections_info.code_sections[it->second].ram_addr);
}

} // namespace recomp::overlays
