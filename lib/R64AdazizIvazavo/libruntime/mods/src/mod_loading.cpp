// Loading the enabled mods of a started game, phase by phase: selection, the ROM patch, dependencies,
// code placement, code handles, binding, regenerated hooked functions. Each phase tries every mod
// and the first phase with failures ends the load with everything undone.
#include "recomp/base_exports.hpp"
#include "recomp/cartridge.hpp"
#include "recomp/game.hpp"
#include "recomp/mods/mod_code_handle.hpp"
#include "recomp/mods/mod_events.hpp"
#include "recomp/mods/mod_hooks.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "recomp/overlays.hpp"
#include "recomp/patcher.hpp"
#include "recomp/version.hpp"

#include <MipsXlat/live_generator.hpp>

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace recomp::mods {

namespace {

bool version_below(const Version& version, const Version& minimum) {
    return std::tie(version.major, version.minor, version.patch) < std::tie(minimum.major, minimum.minor, minimum.patch);
}

std::string version_numbers(const Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

// The bytes hooked game functions are compiled from: the ROM, or its decompressed form when the
// code is stored compressed (empty when the entry cannot decompress it). Made on first use, since
// most starts load no code mod and need none of it; an uncompressed ROM is read where it lies
// until the ROM patch replaces the image.
class RomView {
public:
    explicit RomView(const GameEntry& entry) : entry_(entry) {}

    std::span<const uint8_t> bytes() {
        if (!made_) {
            made_ = true;
            if (!entry_.has_compressed_code) {
                view_ = get_rom();
            } else if (entry_.decompression_routine != nullptr) {
                owned_ = entry_.decompression_routine(get_rom());
                view_ = owned_;
            }
        }
        return view_;
    }

    // Called before the ROM patch replaces the image: a view of the image in place keeps a copy.
    void keep_before_patch() {
        const std::span<const uint8_t> current = bytes();
        if (!current.empty() && current.data() != owned_.data()) {
            owned_.assign(current.begin(), current.end());
            view_ = owned_;
        }
    }

private:
    const GameEntry& entry_;
    bool made_ = false;
    std::vector<uint8_t> owned_;     // a decompressed image, or the copy kept before the patch
    std::span<const uint8_t> view_;  // owned_, or the ROM image itself
};

} // namespace

bool ModRegistry::keep_loaded_mods() {
    if (active_game_ == no_index) {
        return false;
    }
    if (!told_mods_kept_) {
        std::printf("Mods are loaded for a running game; the opened mods stay until the program restarts\n");
        told_mods_kept_ = true;
    }
    return true;
}

std::vector<ModLoadErrorDetails> ModRegistry::load_mods(const GameEntry& game_entry, const std::string& game_mode_id,
                                                        uint8_t* rdram, int32_t load_address, uint32_t& ram_used) {
    const size_t game = game_index(game_entry.mod_game_id);
    if (game == no_index) {
        ram_used = 0;
        return {ModLoadErrorDetails{game_entry.mod_game_id, ModLoadError::InvalidGame, ""}};
    }
    // Also with only hooks loaded (nothing patched): the heap must still go behind the mods.
    if (active_game_ != no_index || !patched_funcs_.empty()) {
        std::printf("Mods already loaded!\n");
        ram_used = loaded_ram_used_;
        return {};
    }

    ram_used = 0;
    num_events_ = overlays::num_base_events();
    loaded_code_mods_.clear();
    RomView rom_view(game_entry);
    const auto base_patched_funcs = overlays::get_base_patched_funcs();
    const std::unordered_map<uint32_t, uint16_t> sections_by_vrom = overlays::get_vrom_to_section_map();

    auto fail = [this](std::vector<ModLoadErrorDetails>&& failures) {
        unload_mods();
        return std::move(failures);
    };
    std::vector<ModLoadErrorDetails> failures;

    // Selection.
    std::vector<size_t> taken;
    for (size_t index = 0; index < opened_mods_.size(); ++index) {
        ModHandle& mod = opened_mods_[index];
        const std::string& id = mod.manifest.mod_id;
        bool for_game = std::find(mod.game_indices.begin(), mod.game_indices.end(), game) != mod.game_indices.end();
        bool enabled = enabled_mods_.contains(id) || auto_enabled_mods_.contains(id);
        bool in_game_mode = !mod.manifest.custom_gamemode || id == game_mode_id;
        if (!for_game || !enabled || !in_game_mode) {
            continue;
        }
        taken.push_back(index);
        loaded_mods_by_id_.try_emplace(id, index);
        std::printf("Loading mod %s\n", id.c_str());
        std::string error_param;
        ModLoadError error = load_mod(mod, error_param);
        if (error != ModLoadError::Good) {
            failures.push_back({id, error, error_param});
        }
    }
    if (!failures.empty()) {
        return fail(std::move(failures));
    }

    // At most one ROM patch.
    const ModHandle* patch_mod = nullptr;
    for (size_t index : taken) {
        const ModHandle& mod = opened_mods_[index];
        if (std::find(mod.content_types.begin(), mod.content_types.end(), rom_patch_content_type_id_) ==
            mod.content_types.end()) {
            continue;
        }
        if (patch_mod == nullptr) {
            patch_mod = &mod;
        } else {
            failures.push_back({mod.manifest.mod_id, ModLoadError::RomPatchConflict,
                                "conflicts with " + patch_mod->manifest.display_name});
        }
    }
    if (!failures.empty()) {
        return fail(std::move(failures));
    }
    if (patch_mod != nullptr) {
        bool exists = false;
        std::vector<char> patch;
        if (patch_mod->manifest.file_handle) {
            patch = patch_mod->manifest.file_handle->read_file("patch.bps", exists);
        }
        if (!exists) {
            return fail({{patch_mod->manifest.mod_id, ModLoadError::InvalidRomPatch, "Internal error"}});
        }
        std::vector<uint8_t> patched;
        rom_view.keep_before_patch();
        const auto* patch_bytes = reinterpret_cast<const uint8_t*>(patch.data());
        if (patcher::patch_rom(get_rom(), {patch_bytes, patch.size()}, patched) != patcher::PatchResult::success) {
            return fail({{patch_mod->manifest.mod_id, ModLoadError::InvalidRomPatch, ""}});
        }
        set_rom_contents(std::move(patched));
    }

    // Dependencies.
    for (size_t index : taken) {
        ModHandle& mod = opened_mods_[index];
        std::vector<std::pair<ModLoadError, std::string>> errors;
        check_dependencies(mod, errors);
        for (auto& [error, text] : errors) {
            failures.push_back({mod.manifest.mod_id, error, std::move(text)});
        }
    }
    if (!failures.empty()) {
        return fail(std::move(failures));
    }

    // Code placement.
    std::vector<uint32_t> base_event_indices(opened_mods_.size(), 0);
    int32_t cursor = load_address;
    for (size_t index : loaded_code_mods_) {
        ModHandle& mod = opened_mods_[index];
        const uint32_t first_event = static_cast<uint32_t>(num_events_);
        uint32_t used = 0;
        std::string error_param;
        CodeModLoadError error =
            init_mod_code(rdram, sections_by_vrom, mod, cursor, !rom_view.bytes().empty(), used, error_param);
        if (error == CodeModLoadError::Good) {
            cursor = static_cast<int32_t>(static_cast<uint32_t>(cursor) + used);
            ram_used += used;
            base_event_indices[index] = first_event;
        } else {
            failures.push_back(code_load_error(mod.manifest.mod_id, error, error_param));
        }
    }
    if (!failures.empty()) {
        ram_used = 0;
        return fail(std::move(failures));
    }

    setup_events(num_events_);
    setup_hooks(hook_slots_.size());
    processed_hook_slots_.assign(hook_slots_.size(), false);

    // Code handles, then binding.
    for (size_t index : loaded_code_mods_) {
        ModHandle& mod = opened_mods_[index];
        std::string error_param;
        CodeModLoadError error = load_mod_code(rdram, mod, base_event_indices[index], error_param);
        if (error != CodeModLoadError::Good) {
            failures.push_back(code_load_error(mod.manifest.mod_id, error, error_param));
        }
    }
    if (!failures.empty()) {
        ram_used = 0;
        return fail(std::move(failures));
    }
    for (size_t index : loaded_code_mods_) {
        ModHandle& mod = opened_mods_[index];
        std::string error_param;
        CodeModLoadError error = resolve_code_dependencies(mod, index, base_patched_funcs, error_param);
        if (error != CodeModLoadError::Good) {
            failures.push_back(code_load_error(mod.manifest.mod_id, error, error_param));
        }
    }
    if (!failures.empty()) {
        ram_used = 0;
        return fail(std::move(failures));
    }

    // Hooked game functions that no replacement carries are compiled again with their hooks.
    HookList unprocessed;
    for (const auto& [definition, slot] : hook_slots_) {
        if (!processed_hook_slots_[slot]) {
            unprocessed.emplace_back(definition, slot);
        }
        set_hook_type(slot, definition.at_return);
    }
    if (!unprocessed.empty()) {
        sort_hook_list(unprocessed);
        failures = regenerate_with_hooks(unprocessed, sections_by_vrom, base_patched_funcs, rom_view.bytes());
        if (!failures.empty()) {
            ram_used = 0;
            return fail(std::move(failures));
        }
    }

    finish_event_setup(*this);
    finish_hook_setup(*this);
    active_game_ = game;
    loaded_ram_used_ = ram_used;
    return {};
}

ModLoadError ModRegistry::load_mod(ModHandle& mod, std::string& error_param) {
    mod.section_load_addresses.clear();
    if (version_below(get_project_version(), mod.manifest.minimum_recomp_version)) {
        error_param = mod.manifest.minimum_recomp_version.to_string();
        return ModLoadError::RequiresNewerVersion;
    }
    for (ModContentTypeId id : mod.content_types) {
        if (id.value < content_types_.size() && content_types_[id.value].on_enabled != nullptr) {
            content_types_[id.value].on_enabled(*this, mod);
        }
    }
    return ModLoadError::Good;
}

void ModRegistry::check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors) {
    errors.clear();
    if (mod.manifest.dependencies.empty()) {
        return;
    }
    mod.runtime_toggleable = false;
    for (const Dependency& dependency : mod.manifest.dependencies) {
        if (dependency.optional) {
            continue;
        }
        auto found = loaded_mods_by_id_.find(dependency.mod_id);
        if (found == loaded_mods_by_id_.end()) {
            errors.emplace_back(ModLoadError::MissingDependency, dependency.mod_id);
            continue;
        }
        ModHandle& dependency_mod = opened_mods_[found->second];
        if (version_below(dependency_mod.manifest.version, dependency.version)) {
            errors.emplace_back(ModLoadError::WrongDependencyVersion,
                                "requires mod \"" + dependency.mod_id + "\" " + version_numbers(dependency.version) +
                                    ", got " + version_numbers(dependency_mod.manifest.version));
        }
        dependency_mod.runtime_toggleable = false;
    }
}

void ModRegistry::unload_mods() {
    // Undone in the reverse order of writing: the regenerated redirections went in last.
    release_regenerated_code();
    for (const auto& [func, data] : patched_funcs_) {
        unpatch_func(reinterpret_cast<void*>(func), data);
    }
    patched_funcs_.clear();
    loaded_mods_by_id_.clear();
    hook_slots_.clear();
    processed_hook_slots_.clear();
    shim_functions_.clear();
    reset_events();
    reset_hooks();
    active_game_ = no_index;
    num_events_ = overlays::num_base_events();
    loaded_ram_used_ = 0;
    told_mods_kept_ = false;
}

} // namespace recomp::mods
