// The enhanced-texture side of the graphics tab: whether the pack is installed, the quick toggle,
// activation failures reported by the renderer, the status lines, and the full-screen toggle.

#include "graphics_tab_state.hpp"

#include "vorezadi/config_registry.hpp"

#include <cstdio>
#include <utility>
#include <variant>

namespace vorezadi::config {

namespace dr = dazaredovir::renderer;
using recomp::config::Config;

namespace {

namespace ids = graphics::options;

const char unsaved_correction[] = " The corrected preference could not be saved.";

EnhancementPair enhancements_of(const dr::GraphicsConfig& record) {
    return {record.lighting_option == 1, record.texture_option == dr::TextureMode::On};
}

bool save(Config& config) { return config.save_config_json(config.get_json_config()); }

} // namespace

void GraphicsTab::set_enhanced_textures_available(bool available) {
    State& s = *state_;
    std::lock_guard lock(s.module_mutex);
    if (available == s.enhanced_textures_available) {
        return;
    }
    s.enhanced_textures_available = available;
    s.texture_activation_error.clear();
    if (!created()) {
        return; // the tab reads the flag when it is made
    }
    Config& config = s.require_config();
    config.update_option_disabled(ids::texture_option, !available);
    config.update_option_description(ids::texture_option,
                                     available ? texture_description_installed : texture_description_missing);
    apply_graphics_config();
    refresh_visual_enhancement_status();
}

void GraphicsTab::toggle_visual_enhancements() {
    State& s = *state_;
    std::lock_guard lock(s.module_mutex);
    if (!s.enhanced_textures_available) {
        return;
    }
    Config& config = s.require_config();
    const dr::GraphicsConfig requested = s.renderer.get_graphics_config();
    config.update_option_value(ids::lighting_option, uint32_t{requested.lighting_option == 1 ? 1u : 0u});
    // Flips what the renderer was last asked for, not what the tab shows.
    const bool textures_on = requested.texture_option != dr::TextureMode::On;
    config.update_option_value(ids::texture_option, uint32_t{textures_on ? 1u : 0u});
    config.apply_option_value(ids::lighting_option);
    config.apply_option_value(ids::texture_option);
    const bool saved = save(config); // its save callback sends the new record
    std::fprintf(stderr, "DWG_GRAPHICS quick_toggle=%s saved=%d\n",
                 textures_on ? "enhanced-textures" : "original-textures", saved ? 1 : 0);
}

bool GraphicsTab::visual_enhancements_ready() {
    State& s = *state_;
    std::lock_guard lock(s.module_mutex);
    if (!created()) {
        return false;
    }
    if (!s.enhanced_textures_available) {
        return true; // nothing is pending; a press is consumed and ignored
    }
    const dr::GraphicsConfig applied = s.renderer.get_applied_graphics_config();
    const dr::GraphicsConfig requested = s.renderer.get_graphics_config();
    return applied.lighting_option == requested.lighting_option && applied.texture_option == requested.texture_option;
}

void GraphicsTab::report_texture_activation_failure(uint64_t generation, dr::TextureMode mode, std::string message) {
    State& s = *state_;
    std::lock_guard lock(s.texture_failure_mutex);
    if (!s.texture_failure || generation >= s.texture_failure->generation) {
        s.texture_failure = TextureFailure{generation, mode, std::move(message)};
    }
}

void GraphicsTab::refresh_visual_enhancement_status() {
    State& s = *state_;
    std::lock_guard lock(s.module_mutex);
    std::optional<TextureFailure> failure;
    {
        std::lock_guard failure_lock(s.texture_failure_mutex);
        failure.swap(s.texture_failure);
    }
    if (failure && failure->generation == s.renderer.get_graphics_config().texture_option_changes) {
        Config& config = s.require_config();
        config.update_option_value(ids::texture_option, static_cast<uint32_t>(failure->mode));
        config.apply_option_value(ids::texture_option);
        const bool saved = save(config);
        s.texture_activation_error = std::move(failure->message);
        if (!saved) {
            s.texture_activation_error += unsaved_correction;
        }
    }

    const EnhancementPair applied = enhancements_of(s.renderer.get_applied_graphics_config());
    const EnhancementPair requested = enhancements_of(s.renderer.get_graphics_config());
    if (s.last_applied == applied && s.last_requested == requested && s.last_available == s.enhanced_textures_available &&
        s.last_error == s.texture_activation_error) {
        return;
    }
    Config& config = s.require_config();
    const char* prefix = applied == requested ? "Active: " : "Applying; active: ";
    config.update_option_enum_details(ids::lighting_option,
                                      std::string(prefix) + (applied.first ? "Modern" : "Original"));
    std::string texture_details;
    if (!s.texture_activation_error.empty()) {
        texture_details = s.texture_activation_error;
    } else if (!s.enhanced_textures_available) {
        texture_details = texture_not_installed_details;
    } else {
        texture_details = std::string(prefix) + (applied.second ? "On" : "Off");
    }
    config.update_option_enum_details(ids::texture_option, texture_details);
    s.last_applied = applied;
    s.last_requested = requested;
    s.last_available = s.enhanced_textures_available;
    s.last_error = s.texture_activation_error;
}

void GraphicsTab::toggle_fullscreen() {
    State& s = *state_;
    std::lock_guard lock(s.module_mutex);
    Config& config = s.require_config();
    const uint32_t mode = std::get<uint32_t>(config.get_temp_option_value(ids::wm_option));
    config.set_option_value(ids::wm_option, uint32_t{mode == 0 ? 1u : 0u});
    config.apply_option_value(ids::wm_option);
    apply_graphics_config(); // the file keeps the old mode until the Config is next saved
}

namespace graphics {
void set_enhanced_textures_available(bool available) {
    program_registry().graphics_tab().set_enhanced_textures_available(available);
}
void toggle_visual_enhancements() { program_registry().graphics_tab().toggle_visual_enhancements(); }
bool visual_enhancements_ready() { return program_registry().graphics_tab().visual_enhancements_ready(); }
void report_texture_activation_failure(uint64_t generation, dr::TextureMode mode, std::string message) {
    program_registry().graphics_tab().report_texture_activation_failure(generation, mode, std::move(message));
}
void refresh_visual_enhancement_status() { program_registry().graphics_tab().refresh_visual_enhancement_status(); }
void toggle_fullscreen() { program_registry().graphics_tab().toggle_fullscreen(); }
} // namespace graphics

} // namespace vorezadi::config
