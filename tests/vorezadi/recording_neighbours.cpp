#include "recording_neighbours.hpp"

#include <dazaredovir/renderer.hpp>

namespace vorezadi_test {

RecordingNeighbours::RecordingNeighbours() {
    vorezadi::neighbours::SettingsUi settings;
    settings.init_modal = [this] { calls.push_back("config::init_modal"); };
    settings.open = [this] { calls.push_back("config::open"); };
    settings.set_tab = [this](const std::string& tab) { calls.push_back("config::set_tab " + tab); };
    settings.general_get_background_input_mode_enabled = [this] {
        calls.push_back("config::general::get_background_input_mode_enabled");
        return background_input_mode;
    };
    settings.general_get_debug_mode_enabled = [this] {
        calls.push_back("config::general::get_debug_mode_enabled");
        return debug_mode;
    };
    settings.graphics_update_msaa_supported = [this](bool supported) {
        calls.push_back(std::string("config::graphics::update_msaa_supported ") + (supported ? "true" : "false"));
    };
    settings.graphics_update_refresh_rate = [this](uint32_t rate) {
        calls.push_back("config::graphics::update_refresh_rate " + std::to_string(rate));
    };
    settings.graphics_report_texture_activation_failure = [this](uint64_t generation,
                                                                 dazaredovir::renderer::TextureMode mode,
                                                                 const std::string& message) {
        calls.push_back("config::graphics::report_texture_activation_failure " + std::to_string(generation) + " " +
                        std::to_string(static_cast<int32_t>(mode)) + " " + message);
    };
    vorezadi::neighbours::install(std::move(settings));

    vorezadi::lend<vorezadi::ModsUiLink>(mods_);
}

RecordingNeighbours::~RecordingNeighbours() {
    vorezadi::neighbours::install(vorezadi::neighbours::SettingsUi{});
    vorezadi::lend_null<vorezadi::ModsUiLink>();
}

void RecordingNeighbours::RecordingModsUi::update_mod_list(bool rescan) {
    owner_.calls.push_back(std::string("update_mod_list ") + (rescan ? "true" : "false"));
}

void RecordingNeighbours::RecordingModsUi::update_game_mod_id(const std::string& id) {
    owner_.calls.push_back("update_game_mod_id " + id);
    owner_.game_mod_id = id;
}

std::string RecordingNeighbours::RecordingModsUi::get_game_mod_id() {
    owner_.calls.push_back("get_game_mod_id");
    return owner_.game_mod_id;
}

void RecordingNeighbours::RecordingModsUi::queue_ui_callback(vorezadi::ResourceId element,
                                                             const vorezadi::Event& event,
                                                             const vorezadi::UICallback& callback) {
    owner_.calls.push_back("queue_ui_callback " + std::to_string(element.id) + " event " +
                           std::to_string(static_cast<uint32_t>(event.type)) + " callback " +
                           std::to_string(callback.callback) + " userdata " + std::to_string(callback.userdata));
}

} // namespace vorezadi_test
