// Binding one loaded code mod into the game: its calls into the game, its imports from the base
// game, itself and other mods, its event callbacks and hooks, its section addresses, and the game
// functions it replaces.
#include "recomp/base_exports.hpp"
#include "recomp/mods/mod_code_handle.hpp"
#include "recomp/mods/mod_events.hpp"
#include "recomp/mods/mod_hooks.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "recomp/overlays.hpp"

#include <MipsXlat/context.hpp>
#include <MipsXlat/live_generator.hpp>

#include <cstdio>

namespace recomp::mods {

namespace {

std::string replaced_place(const MipsXlat::FunctionReplacement& replacement) {
    char text[48];
    std::snprintf(text, sizeof(text), "section: 0x%x func: 0x%08x", replacement.game_section_vrom,
                  replacement.game_vram);
    return text;
}

} // namespace

CodeModLoadError ModRegistry::resolve_code_dependencies(
    ModHandle& mod, size_t mod_index,
    const std::unordered_map<recomp_func_t*, overlays::BasePatchedFunction>& base_patched_funcs,
    std::string& error_param) {
    const MipsXlat::Context& context = *mod.recompiler_context;
    ModCodeHandle& handle = *mod.code_handle;
    CodeModLoadError error = handle.populate_reference_symbols(context, error_param);
    if (error != CodeModLoadError::Good) {
        return error;
    }

    std::vector<std::string> dependency_names(context.dependencies_by_name.size());
    for (const auto& [name, index] : context.dependencies_by_name) {
        if (index >= dependency_names.size()) {
            dependency_names.resize(index + 1);
        }
        dependency_names[index] = name;
    }
    auto dependency_name = [&](size_t index) -> std::string {
        return index < dependency_names.size() ? dependency_names[index] : std::string{};
    };
    // A shim's trampoline becomes the function; shim_functions_ keeps it alive.
    auto add_shim = [this](void (*target)(uint8_t*, void*, uint64_t), uint64_t value) -> recomp_func_t* {
        auto shim = std::make_unique<MipsXlat::ShimFunction>(target, value);
        auto* entry = reinterpret_cast<recomp_func_t*>(shim->entry);
        shim_functions_.push_back(std::move(shim));
        return entry;
    };

    for (size_t i = 0; i < context.import_symbols.size(); ++i) {
        const MipsXlat::ImportSymbol& import = context.import_symbols[i];
        const std::string dep = dependency_name(import.dependency_index);
        FunctionHandle func{static_cast<recomp_func_t*>(nullptr)};
        bool found = false;
        if (dep == "*") {
            if (recomp_func_t* base = overlays::get_base_export(import.name)) {
                func = base;
                found = true;
            } else if (recomp_func_ext_t* ext = overlays::get_ext_base_export(import.name)) {
                func = add_shim(reinterpret_cast<void (*)(uint8_t*, void*, uint64_t)>(ext), mod_index);
                found = std::get<recomp_func_t*>(func) != nullptr;
                if (!found) {
                    return CodeModLoadError::InternalError;
                }
            }
        } else if (dep == ".") {
            found = mod.get_export_function(import.name, func);
        } else if (auto loaded = loaded_mods_by_id_.find(dep); loaded != loaded_mods_by_id_.end()) {
            found = opened_mods_[loaded->second].get_export_function(import.name, func);
        } else {
            if (!mod.manifest.dependencies_by_id.contains(dep)) {
                error_param = "Failed to find import dependency while loading code: " + dep;
                return CodeModLoadError::InternalError;
            }
            // A declared dependency that is not loaded can only be an optional one: calling the
            // import says so and ends the program.
            auto* handler = reinterpret_cast<void (*)(uint8_t*, void*, uint64_t)>(&unmet_dependency_handler);
            func = add_shim(handler, uint64_t{static_cast<uint32_t>(mod_index)} | (uint64_t{i} << 32));
            found = std::get<recomp_func_t*>(func) != nullptr;
            if (!found) {
                return CodeModLoadError::InternalError;
            }
        }
        if (!found) {
            error_param = dep + ":" + import.name;
            return CodeModLoadError::ImportNotFound;
        }
        handle.set_imported_function(i, func);
    }

    for (const MipsXlat::Callback& callback : context.callbacks) {
        if (callback.dependency_event_index >= context.dependency_events.size()) {
            error_param = "Failed to find callback dependency while loading code: ";
            return CodeModLoadError::InternalError;
        }
        const MipsXlat::DependencyEvent& event = context.dependency_events[callback.dependency_event_index];
        const std::string dep = dependency_name(event.dependency_index);
        size_t event_index = 0;
        bool found = false;
        if (dep == "*") {
            const std::ptrdiff_t base = overlays::get_base_event_index(event.event_name);
            found = base >= 0;
            event_index = static_cast<size_t>(base);
        } else if (dep == ".") {
            found = mod.get_global_event_index(event.event_name, event_index);
        } else if (auto loaded = loaded_mods_by_id_.find(dep); loaded != loaded_mods_by_id_.end()) {
            found = opened_mods_[loaded->second].get_global_event_index(event.event_name, event_index);
        } else {
            auto declared = mod.manifest.dependencies_by_id.find(dep);
            if (declared == mod.manifest.dependencies_by_id.end() ||
                !mod.manifest.dependencies[declared->second].optional) {
                error_param = "Failed to find callback dependency while loading code: " + dep;
                return CodeModLoadError::InternalError;
            }
            continue; // an absent optional dependency never fires
        }
        if (!found) {
            error_param = dep + ":" + event.event_name;
            return CodeModLoadError::CallbackEventNotFound;
        }
        register_event_callback(event_index, mod_index, handle.get_function_handle(callback.function_index));
    }

    for (const MipsXlat::FunctionHook& hook : context.hooks) {
        auto slot = hook_slots_.find(HookDefinition{hook.game_section_vrom, hook.game_vram, (hook.flags & 1) != 0});
        if (slot == hook_slots_.end()) {
            error_param = "Failed to register hook";
            return CodeModLoadError::InternalError;
        }
        register_hook(slot->second, mod_index, handle.get_function_handle(hook.func_index));
    }

    for (size_t i = 0; i < mod.section_load_addresses.size(); ++i) {
        handle.set_local_section_address(i, static_cast<int32_t>(mod.section_load_addresses[i]));
    }

    for (const MipsXlat::FunctionReplacement& replacement : context.replacements) {
        recomp_func_t* host =
            overlays::get_func_by_section_rom_function_vram(replacement.game_section_vrom, replacement.game_vram);
        if (host == nullptr) {
            error_param = replaced_place(replacement);
            return CodeModLoadError::ReplacedFunctionNotFound;
        }
        if ((replacement.flags & 1) == 0 && base_patched_funcs.contains(host)) {
            error_param = replaced_place(replacement);
            return CodeModLoadError::ReplacesBasePatchedFunction;
        }
        if (auto patched = patched_funcs_.find(host); patched != patched_funcs_.end()) {
            error_param = patched->second.patched_by;
            return CodeModLoadError::ModConflict;
        }
        patched_funcs_.emplace(host, PatchData{read_function_start(host), mod.manifest.mod_id});
        patch_func(host, handle.get_function_handle(replacement.func_index));
    }
    return CodeModLoadError::Good;
}

} // namespace recomp::mods
