#include "recomp/mods/regenerated.hpp"

#include "recomp/overlays.hpp"

#include <algorithm>
#include <cstdio>

namespace recomp::mods {

namespace {

// The section tables one walk reads: the game's, or the patch image's.
struct SectionTables {
    const std::unordered_map<uint32_t, uint16_t>& section_map;
    uint32_t (*ram_addr)(uint16_t index);
    std::span<const RelocEntry> (*relocs)(uint16_t index);
    bool (*func_entry)(uint16_t index, uint32_t offset, FuncEntry& out);
    // Functions to set aside; null for none.
    const std::unordered_map<recomp_func_t*, overlays::BasePatchedFunction>* base_patched;
    bool patch_image; // patch sections are never relocatable
};

std::vector<ModLoadErrorDetails> build_list(const HookList& hooks, const SectionTables& tables, RegeneratedList& list) {
    bool have_section = false;
    uint32_t section_rom = 0;
    uint16_t section_index = 0;
    uint32_t section_ram = 0;
    std::span<const RelocEntry> relocs;
    size_t cursor = 0;

    bool have_function = false;
    uint32_t function_vram = 0;
    bool set_aside = false;
    overlays::BasePatchedFunction patched{};

    for (const auto& [definition, slot] : hooks) {
        if (!have_section || definition.section_rom != section_rom) {
            const auto found = tables.section_map.find(definition.section_rom);
            if (found == tables.section_map.end()) {
                return hooked_place_error(CodeModLoadError::HookedFunctionNotFound, definition);
            }
            have_section = true;
            section_rom = definition.section_rom;
            section_index = found->second;
            section_ram = tables.ram_addr(section_index);
            relocs = tables.relocs(section_index);
            list.sections.push_back({section_rom, section_ram, section_index, list.functions.size(), list.relocs.size(),
                                     !tables.patch_image && !relocs.empty()});
            have_function = false;
            cursor = 0;
        }

        if (!have_function || definition.function_vram != function_vram) {
            const uint32_t offset = definition.function_vram - section_ram;
            FuncEntry entry{};
            if (!tables.func_entry(section_index, offset, entry)) {
                return hooked_place_error(CodeModLoadError::HookedFunctionNotFound, definition);
            }
            if (entry.rom_size == 0) {
                return hooked_place_error(CodeModLoadError::FunctionNotHookable, definition);
            }
            have_function = true;
            function_vram = definition.function_vram;
            set_aside = false;
            if (tables.base_patched != nullptr) {
                const auto replaced = tables.base_patched->find(entry.func);
                if (replaced != tables.base_patched->end()) {
                    set_aside = true;
                    patched = replaced->second;
                }
            }
            if (!set_aside) {
                list.functions.push_back({offset, entry.rom_size});
                list.host_functions.push_back(entry.func);
            }
            // The section's relocations are ordered by offset and its hooked functions come in
            // address order, so the cursor only moves forward.
            while (cursor < relocs.size() && relocs[cursor].offset < offset) {
                ++cursor;
            }
            for (; cursor < relocs.size() && relocs[cursor].offset < offset + entry.rom_size; ++cursor) {
                if (!set_aside) {
                    const RelocEntry& reloc = relocs[cursor];
                    list.relocs.push_back({reloc.offset, reloc.target_section, reloc.target_section_offset,
                                           static_cast<uint32_t>(reloc.type)});
                }
            }
        }

        if (set_aside) {
            list.patched_hooks.push_back({patched, definition, slot});
        } else {
            (definition.at_return ? list.return_hooks : list.entry_hooks)[list.functions.size() - 1] = slot;
        }
    }
    return {};
}

} // namespace

std::vector<ModLoadErrorDetails> hooked_place_error(CodeModLoadError error, const HookDefinition& definition) {
    char detail[64];
    std::snprintf(detail, sizeof detail, "section: 0x%x func: 0x%08x", definition.section_rom,
                  definition.function_vram);
    return {ModLoadErrorDetails{"", ModLoadError::FailedToLoadCode, code_error_text(error, detail)}};
}

void sort_hook_list(HookList& hooks) {
    std::stable_sort(hooks.begin(), hooks.end(), [](const auto& a, const auto& b) {
        return std::pair{a.first.section_rom, a.first.function_vram} < std::pair{b.first.section_rom, b.first.function_vram};
    });
}

std::vector<ModLoadErrorDetails> build_regen_list(const HookList& hooks,
                                                  const std::unordered_map<uint32_t, uint16_t>& section_map,
                                                  const std::unordered_map<recomp_func_t*, overlays::BasePatchedFunction>& base_patched,
                                                  RegeneratedList& list) {
    const SectionTables tables{section_map,
                               overlays::get_section_ram_addr,
                               overlays::get_section_relocs,
                               overlays::get_func_entry_by_section_index_function_offset,
                               &base_patched,
                               false};
    return build_list(hooks, tables, list);
}

std::vector<ModLoadErrorDetails> build_patch_regen_list(const HookList& hooks, RegeneratedList& list) {
    const SectionTables tables{overlays::get_patch_vrom_to_section_map(),
                               overlays::get_patch_section_ram_addr,
                               overlays::get_patch_section_relocs,
                               overlays::get_patch_func_entry_by_section_index_function_offset,
                               nullptr,
                               true};
    return build_list(hooks, tables, list);
}

} // namespace recomp::mods
