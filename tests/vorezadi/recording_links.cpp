#include "recording_links.hpp"

#include <dazaredovir/renderer.hpp>

namespace vorezadi_test {

RecordingLinks::RecordingLinks() {
    vorezadi::lend<vorezadi::SettingsModalLink>(modal_);
    vorezadi::lend<vorezadi::GeneralOptionsLink>(general_);
    vorezadi::lend<vorezadi::GraphicsSettingsLink>(graphics_);
    vorezadi::lend<vorezadi::ModsUiLink>(mods_);
}

RecordingLinks::~RecordingLinks() {
    vorezadi::lend_null<vorezadi::SettingsModalLink>();
    vorezadi::lend_null<vorezadi::GeneralOptionsLink>();
    vorezadi::lend_null<vorezadi::GraphicsSettingsLink>();
    vorezadi::lend_null<vorezadi::ModsUiLink>();
}

void RecordingLinks::RecordingModal::init_modal() {
    if (owner_.on_init_modal) {
        owner_.on_init_modal();
        return;
    }
    owner_.calls.push_back("config::init_modal");
}

void RecordingLinks::RecordingModal::open() { owner_.calls.push_back("config::open"); }

void RecordingLinks::RecordingModal::set_tab(const std::string& tab_id) {
    owner_.calls.push_back("config::set_tab " + tab_id);
}

bool RecordingLinks::RecordingGeneralOptions::background_input_mode_enabled() {
    owner_.calls.push_back("config::general::get_background_input_mode_enabled");
    return owner_.background_input_mode;
}

bool RecordingLinks::RecordingGeneralOptions::debug_mode_enabled() {
    owner_.calls.push_back("config::general::get_debug_mode_enabled");
    return owner_.debug_mode;
}

void RecordingLinks::RecordingGraphics::update_msaa_supported(bool sample_positions_supported) {
    owner_.calls.push_back(std::string("config::graphics::update_msaa_supported ") +
                           (sample_positions_supported ? "true" : "false"));
}

void RecordingLinks::RecordingGraphics::update_refresh_rate(uint32_t refresh_rate) {
    owner_.calls.push_back("config::graphics::update_refresh_rate " + std::to_string(refresh_rate));
}

void RecordingLinks::RecordingGraphics::report_texture_activation_failure(uint64_t generation,
                                                                          dazaredovir::renderer::TextureMode mode,
                                                                          const std::string& message) {
    owner_.calls.push_back("config::graphics::report_texture_activation_failure " + std::to_string(generation) + " " +
                           std::to_string(static_cast<int32_t>(mode)) + " " + message);
}

void RecordingLinks::RecordingModsUi::update_mod_list(bool rescan) {
    owner_.calls.push_back(std::string("update_mod_list ") + (rescan ? "true" : "false"));
}

void RecordingLinks::RecordingModsUi::update_game_mod_id(const std::string& id) {
    owner_.calls.push_back("update_game_mod_id " + id);
    owner_.game_mod_id = id;
}

std::string RecordingLinks::RecordingModsUi::get_game_mod_id() {
    owner_.calls.push_back("get_game_mod_id");
    return owner_.game_mod_id;
}

void RecordingLinks::RecordingModsUi::queue_ui_callback(vorezadi::ResourceId element, const vorezadi::Event& event,
                                                        const vorezadi::UICallback& callback) {
    owner_.calls.push_back("queue_ui_callback " + std::to_string(element.id) + " event " +
                           std::to_string(static_cast<uint32_t>(event.type)) + " callback " +
                           std::to_string(callback.callback) + " userdata " + std::to_string(callback.userdata));
}

} // namespace vorezadi_test
