#include "texture_pack_queue.hpp"

#include "vorezadi/message_box.hpp"

#include "recomp/config.hpp"
#include "recomp/mod_context.hpp"
#include "recomp/mods.hpp"
#include "recomp/mods/mod_registry.hpp"

#include "re64/textures/replacement_files.hpp"

#include <stdexcept>

#include <utility>

namespace vorezadi::renderer {

const std::string special_option_texture_pack_enabled = "_recomp_texture_pack_enabled";

moodycamel::ConcurrentQueue<TexturePackAction>& texture_pack_action_queue() {
    static moodycamel::ConcurrentQueue<TexturePackAction> queue;
    return queue;
}

namespace {

void enqueue(TexturePackAction action) {
    texture_pack_action_queue().enqueue(std::move(action));
}

// Whether the option's current value switches the pack on: a non-zero enum index or true.
bool switched_on(const recomp::config::ConfigOption& option, const recomp::config::ConfigValueVariant& value) {
    if (option.type == recomp::config::ConfigOptionType::Enum) {
        const uint32_t* index = std::get_if<uint32_t>(&value);
        return index != nullptr && *index != 0;
    }
    const bool* flag = std::get_if<bool>(&value);
    return flag != nullptr && *flag;
}

void report_option_form(const std::string& complaint) {
    const std::string text = "Mod has the special config option id for enabling an HD texture pack (\"" +
                             special_option_texture_pack_enabled + "\"), but the config option " + complaint;
    vorezadi::message_box(text.c_str());
}

} // namespace

void register_texture_pack_mods() {
    const recomp::mods::ModContentTypeId pack = recomp::mods::register_mod_content_type(
        {std::string(RE64::ReplacementDatabaseFilename), true, &enable_texture_pack, &disable_texture_pack});
    if (!recomp::mods::register_mod_container_type(std::string(RE64::ReplacementPackExtension).substr(1), {pack},
                                                   false)) {
        throw std::logic_error("The texture pack archive extension is registered already");
    }
}

void enable_texture_pack(recomp::mods::ModContext& context, const recomp::mods::ModHandle& mod) {
    const std::string& mod_id = mod.manifest.mod_id;
    enqueue(TexturePackEnableAction{mod_id});

    const recomp::config::ConfigSchema& schema = context.get_mod_config_schema(mod_id);
    auto found = schema.option_index.find(special_option_texture_pack_enabled);
    if (found == schema.option_index.end() || found->second >= schema.options.size()) {
        return;
    }
    const recomp::config::ConfigOption& option = schema.options[found->second];
    if (!is_texture_pack_enable_config_option(option, false)) {
        return;
    }
    const recomp::config::ConfigValueVariant value =
        context.get_mod_config_value(mod_id, special_option_texture_pack_enabled);
    if (switched_on(option, value)) {
        enqueue(TexturePackSecondaryEnableAction{mod_id});
    } else {
        enqueue(TexturePackSecondaryDisableAction{mod_id});
    }
}

void disable_texture_pack(recomp::mods::ModContext&, const recomp::mods::ModHandle& mod) {
    enqueue(TexturePackDisableAction{mod.manifest.mod_id});
}

void secondary_enable_texture_pack(const std::string& mod_id) {
    enqueue(TexturePackSecondaryEnableAction{mod_id});
}

void secondary_disable_texture_pack(const std::string& mod_id) {
    enqueue(TexturePackSecondaryDisableAction{mod_id});
}

void trigger_texture_pack_update() {
    enqueue(TexturePackUpdateAction{});
}

void set_base_texture_pack_paths(std::vector<std::filesystem::path> paths) {
    TexturePackUpdateAction update;
    update.base_paths = std::move(paths);
    enqueue(std::move(update));
}

std::future<bool> set_builtin_texture_pack_path(std::filesystem::path path) {
    TexturePackUpdateAction update;
    update.builtin_path = std::move(path);
    std::future<bool> result = update.promise.emplace().get_future();
    enqueue(std::move(update));
    return result;
}

bool is_texture_pack_enable_config_option(const recomp::config::ConfigOption& option, bool report) {
    if (option.id != special_option_texture_pack_enabled) {
        return false;
    }
    switch (option.type) {
    case recomp::config::ConfigOptionType::Enum: {
        const auto* choices = std::get_if<recomp::config::ConfigOptionEnum>(&option.variant);
        if (choices != nullptr && choices->options.size() == 2) {
            return true;
        }
        if (report) {
            report_option_form("doesn't have exactly 2 values.");
        }
        return false;
    }
    case recomp::config::ConfigOptionType::Bool:
        return true;
    default:
        if (report) {
            report_option_form("is not an enum.");
        }
        return false;
    }
}

} // namespace vorezadi::renderer
