#include "recomp/mods/mod_registry.hpp"

#include "recomp/base_exports.hpp"

namespace recomp::mods {

namespace {

std::vector<ModLoadErrorDetails> internal_error() {
    return {ModLoadErrorDetails{"", ModLoadError::FailedToLoadCode, code_error_text(CodeModLoadError::InternalError, "")}};
}

} // namespace

std::vector<ModLoadErrorDetails> ModRegistry::regenerate_with_hooks(
    const HookList& sorted_unprocessed_hooks, const std::unordered_map<uint32_t, uint16_t>& section_vrom_map,
    const std::unordered_map<recomp_func_t*, overlays::BasePatchedFunction>& base_patched_funcs,
    std::span<const uint8_t> rom) {
    RegeneratedList base_list;
    std::vector<ModLoadErrorDetails> errors =
        build_regen_list(sorted_unprocessed_hooks, section_vrom_map, base_patched_funcs, base_list);
    if (!errors.empty()) {
        return errors;
    }

    if (!base_list.functions.empty()) {
        // The earlier code gives its host functions back before new redirections are written.
        regenerated_code_handle_.reset();
        regenerated_code_handle_ = apply_regenlist(base_list, rom);
        if (!regenerated_code_handle_) {
            return internal_error();
        }
    }

    if (!base_list.patched_hooks.empty()) {
        HookList patch_hooks;
        for (const PatchedHook& hook : base_list.patched_hooks) {
            const auto section = static_cast<uint16_t>(hook.patched_function.patch_section);
            const FuncEntry* entry = overlays::get_patch_function_entry(section, hook.patched_function.function_index);
            const uint32_t section_rom = overlays::get_patch_section_rom_addr(section);
            if (entry == nullptr) {
                return hooked_place_error(CodeModLoadError::HookedFunctionNotFound,
                                          {section_rom, hook.definition.function_vram, hook.definition.at_return});
            }
            patch_hooks.push_back({HookDefinition{section_rom, overlays::get_patch_section_ram_addr(section) + entry->offset,
                                                  hook.definition.at_return},
                                   static_cast<size_t>(hook.slot)});
        }
        sort_hook_list(patch_hooks);

        RegeneratedList patch_list;
        errors = build_patch_regen_list(patch_hooks, patch_list);
        if (!errors.empty()) {
            return errors;
        }
        base_patched_code_handle_.reset();
        base_patched_code_handle_ = apply_regenlist(patch_list, overlays::get_patch_binary());
        if (!base_patched_code_handle_) {
            regenerated_code_handle_.reset();
            return internal_error();
        }
    }
    return {};
}

void ModRegistry::release_regenerated_code() {
    base_patched_code_handle_.reset();
    regenerated_code_handle_.reset();
}

} // namespace recomp::mods
