#include "recomp/mods/mod_registry.hpp"

#include "recomp/mods/mod_code_handle.hpp"

#include <MipsXlat/context.hpp>

namespace recomp::mods {

ModHandle::ModHandle(const ModRegistry& context, ModManifest&& manifest_, std::shared_ptr<config::Config> config_,
                     std::vector<size_t>&& game_indices_, std::vector<ModContentTypeId>&& content_types_,
                     std::vector<char>&& thumbnail_)
    : manifest(std::move(manifest_)),
      config(std::move(config_)),
      config_schema(config ? config->get_config_schema() : config::ConfigSchema{}),
      recompiler_context(std::make_unique<MipsXlat::Context>()),
      content_types(std::move(content_types_)),
      thumbnail(std::move(thumbnail_)),
      game_indices(std::move(game_indices_)) {
    for (ModContentTypeId id : content_types) {
        if (id.value < context.content_types_.size() && !context.content_types_[id.value].allow_runtime_toggle) {
            runtime_toggleable = false;
            break;
        }
    }
}

ModHandle::ModHandle(ModHandle&&) noexcept = default;
ModHandle& ModHandle::operator=(ModHandle&&) noexcept = default;
ModHandle::~ModHandle() = default;

void ModHandle::populate_exports() {
    for (size_t function_index : recompiler_context->exported_funcs) {
        exports_by_name.try_emplace(recompiler_context->functions.at(function_index).name, function_index);
    }
}

void ModHandle::populate_events() {
    for (size_t i = 0; i < recompiler_context->event_symbols.size(); ++i) {
        events_by_name.try_emplace(recompiler_context->event_symbols[i].name, i);
    }
}

size_t ModHandle::num_exports() const {
    return recompiler_context->exported_funcs.size();
}

size_t ModHandle::num_events() const {
    return recompiler_context->event_symbols.size();
}

bool ModHandle::get_export_function(const std::string& name, FunctionHandle& func) const {
    if (auto found = exports_by_name.find(name); found != exports_by_name.end()) {
        func = code_handle->get_function_handle(found->second);
        return true;
    }
    if (auto found = native_library_exports.find(name); found != native_library_exports.end()) {
        func = found->second;
        return true;
    }
    return false;
}

bool ModHandle::get_global_event_index(const std::string& name, size_t& index) const {
    auto found = events_by_name.find(name);
    if (found == events_by_name.end()) {
        return false;
    }
    index = found->second + code_handle->get_base_event_index();
    return true;
}

ModDetails ModHandle::get_details() const {
    ModDetails details;
    details.mod_id = manifest.mod_id;
    details.display_name = manifest.display_name;
    details.description = manifest.description;
    details.short_description = manifest.short_description;
    details.version = manifest.version;
    details.authors = manifest.authors;
    details.dependencies = manifest.dependencies;
    details.runtime_toggleable = runtime_toggleable;
    details.enabled_by_default = manifest.enabled_by_default;
    details.custom_gamemode = manifest.custom_gamemode;
    return details;
}

} // namespace recomp::mods
