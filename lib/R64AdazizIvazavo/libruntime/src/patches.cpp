#include "recomp/base_exports.hpp"

#include "overlay_tables.hpp"

namespace recomp::overlays::detail {

SectionTableEntry* patch_code_sections = nullptr;
size_t num_patch_code_sections = 0;

void enter_patch_functions(FunctionMap& map) {
    for (size_t s = 0; s < num_patch_code_sections; ++s) {
        const SectionTableEntry& section = patch_code_sections[s];
        for (size_t f = 0; f < section.num_funcs; ++f) {
            map.insert_or_assign(static_cast<int32_t>(section.ram_addr + section.funcs[f].offset), section.funcs[f].func);
        }
    }
}

} // namespace recomp::overlays::detail

namespace {

using namespace recomp::overlays::detail;

// Unguarded: registered once at start-up, only read afterwards.
std::vector<uint8_t> patch_data;
std::unordered_map<uint32_t, uint16_t> patch_code_sections_by_rom;

const SectionTableEntry* patch_section(uint16_t index) {
    return index < num_patch_code_sections ? &patch_code_sections[index] : nullptr;
}

} // namespace

namespace recomp::overlays {

void register_patches(const char* data, size_t size, SectionTableEntry* sections, size_t num_sections) {
    patch_data.assign(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + (data ? size : 0));
    patch_code_sections = sections;
    num_patch_code_sections = sections != nullptr ? num_sections : 0;
    patch_code_sections_by_rom.clear();
    for (size_t i = 0; i < num_patch_code_sections; ++i) {
        patch_code_sections_by_rom.try_emplace(sections[i].rom_addr, static_cast<uint16_t>(i));
    }
}

void read_patch_data(uint8_t* rdram, uint64_t patch_data_address) {
    for (size_t k = 0; k < patch_data.size(); ++k) {
        rdram[((patch_data_address + k) & 0x1FFFFFFFu) ^ 3u] = patch_data[k];
    }
}

std::span<const uint8_t> get_patch_binary() {
    return patch_data;
}

const std::unordered_map<uint32_t, uint16_t>& get_patch_vrom_to_section_map() {
    return patch_code_sections_by_rom;
}

uint32_t get_patch_section_ram_addr(uint16_t index) {
    const SectionTableEntry* section = patch_section(index);
    return section != nullptr ? section->ram_addr : 0xFFFFFFFFu;
}

uint32_t get_patch_section_rom_addr(uint16_t index) {
    const SectionTableEntry* section = patch_section(index);
    return section != nullptr ? section->rom_addr : 0xFFFFFFFFu;
}

const FuncEntry* get_patch_function_entry(uint16_t index, size_t function_index) {
    const SectionTableEntry* section = patch_section(index);
    if (section == nullptr || function_index >= section->num_funcs) {
        return nullptr;
    }
    return &section->funcs[function_index];
}

bool get_patch_func_entry_by_section_index_function_offset(uint16_t index, uint32_t offset, FuncEntry& out) {
    const SectionTableEntry* section = patch_section(index);
    if (section == nullptr || offset >= section->size) {
        return false;
    }
    for (size_t i = 0; i < section->num_funcs; ++i) {
        if (section->funcs[i].offset == offset) {
            out = section->funcs[i];
            return true;
        }
    }
    return false;
}

std::span<const RelocEntry> get_patch_section_relocs(uint16_t index) {
    const SectionTableEntry* section = patch_section(index);
    if (section == nullptr) {
        return {};
    }
    return {section->relocs, section->num_relocs};
}

std::unordered_map<recomp_func_t*, BasePatchedFunction> get_base_patched_funcs() {
    std::unordered_map<recomp_func_t*, BasePatchedFunction> patch_funcs;
    for (size_t s = 0; s < num_patch_code_sections; ++s) {
        const SectionTableEntry& section = patch_code_sections[s];
        for (size_t f = 0; f < section.num_funcs; ++f) {
            patch_funcs.try_emplace(section.funcs[f].func, BasePatchedFunction{s, f});
        }
    }
    std::unordered_map<recomp_func_t*, BasePatchedFunction> result;
    if (patch_funcs.empty()) {
        return result;
    }
    for (size_t s = 0; s < sections_info.num_code_sections; ++s) {
        const SectionTableEntry& section = sections_info.code_sections[s];
        for (size_t f = 0; f < section.num_funcs; ++f) {
            auto it = patch_funcs.find(section.funcs[f].func);
            if (it != patch_funcs.end()) {
                result.try_emplace(it->first, it->second);
            }
        }
    }
    return result;
}

void register_base_exports(const FunctionExport* exports) {
    std::unordered_map<uint32_t, recomp_func_t*> by_address;
    for (size_t s = 0; s < num_patch_code_sections; ++s) {
        const SectionTableEntry& section = patch_code_sections[s];
        for (size_t f = 0; f < section.num_funcs; ++f) {
            by_address.try_emplace(section.ram_addr + section.funcs[f].offset, section.funcs[f].func);
        }
    }
    for (const FunctionExport* e = exports; e != nullptr && e->name != nullptr; ++e) {
        auto it = by_address.find(e->ram_addr);
        if (it != by_address.end()) {
            register_base_export(e->name, it->second);
        }
    }
}

} // namespace recomp::overlays
