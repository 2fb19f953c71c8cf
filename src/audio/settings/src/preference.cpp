#include "preference.hpp"

#include "audio/output.hpp"
#include "audio/settings_texts.hpp"

#include "vorezadi/links/settings_tabs_link.hpp"
#include "vorezadi/prompt.hpp"

#include <cstdio>
#include <string>
#include <variant>

namespace dwg::audio_settings {

namespace {

const std::string& option_key() {
    static const std::string key(option_id);
    return key;
}

std::string as_text(const recomp::config::ConfigValueVariant& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr ? *text : std::string();
}

} // namespace

void apply_stored_preference(const recomp::config::ConfigValueVariant& value,
                             recomp::config::OptionChangeContext context) {
    if (context == recomp::config::OptionChangeContext::Temporary) {
        return;
    }
    if (!dwg::audio::select_output(as_text(value))) {
        dwg::audio::select_output("");
        std::fputs(std::string(invalid_preference_line).c_str(), stderr);
    }
}

std::string preference_of(std::string_view value) {
    if (value == default_value) {
        return {};
    }
    if (value.size() < device_prefix.size()) {
        throw std::out_of_range("Output choice \"" + std::string(value) + "\" names no device");
    }
    return std::string(value.substr(device_prefix.size()));
}

std::string value_of(const std::string& preference) {
    return preference.empty() ? std::string(default_value) : std::string(device_prefix) + preference;
}

void store_preference(const std::string& preference) {
    recomp::config::Config& sound =
        vorezadi::linked<vorezadi::SettingsTabsLink>().get_config(vorezadi::config::sound::id);
    const recomp::config::ConfigValueVariant old_value = sound.get_option_value(option_key());
    if (as_text(old_value) == preference) {
        return;
    }
    sound.update_option_value(option_key(), preference);
    if (sound.save_config()) {
        return;
    }
    sound.update_option_value(option_key(), old_value);
    vorezadi::open_info_prompt(std::string(save_failed_header), std::string(save_failed_text),
                               std::string(save_failed_button), [] {}, vorezadi::ButtonStyle::Danger);
}

} // namespace dwg::audio_settings
