// Changing one of a mod's option values, which queues the mod's file for the saver.
#include "recomp/mods/mod_registry.hpp"

namespace recomp::mods {

namespace {

// A value the option cannot hold would make the mod's file unwritable (the store cannot encode it)
// and hand mod code a value of the wrong kind.
bool fits_option(const config::Config& config, const std::string& option_id, const config::ConfigValueVariant& value) {
    if (!config.has_option(option_id)) {
        return true; // the store ignores it
    }
    config::ConfigOption option = config.get_option(option_id);
    switch (option.type) {
    case config::ConfigOptionType::Enum: {
        const auto* number = std::get_if<uint32_t>(&value);
        const auto& kind = std::get<config::ConfigOptionEnum>(option.variant);
        return number != nullptr && kind.find_option_from_value(*number) != kind.options.end();
    }
    case config::ConfigOptionType::Number:
        return std::holds_alternative<double>(value);
    case config::ConfigOptionType::String:
        return std::holds_alternative<std::string>(value);
    case config::ConfigOptionType::Bool:
        return std::holds_alternative<bool>(value);
    }
    return false;
}

} // namespace

void ModRegistry::set_mod_config_value(size_t index, const std::string& option_id,
                                       const config::ConfigValueVariant& value) {
    if (index >= opened_mods_.size()) {
        return;
    }
    const ModHandle& mod = opened_mods_[index];
    std::lock_guard lock{mod_config_storage_mutex_};
    if (!mod.config || !fits_option(*mod.config, option_id, value)) {
        return;
    }
    mod.config->set_option_value(option_id, value);
    push_saver_item(ModConfigQueueSaveMod{mod.manifest.mod_id});
}

void ModRegistry::set_mod_config_value(const std::string& mod_id, const std::string& option_id,
                                       const config::ConfigValueVariant& value) {
    size_t index = find_opened(mod_id);
    if (index != no_index) {
        set_mod_config_value(index, option_id, value);
    }
}

} // namespace recomp::mods
