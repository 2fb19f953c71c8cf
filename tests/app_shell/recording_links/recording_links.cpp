#include "recording_links.hpp"

#include "game_profile/game_profile.hpp"
#include "vorezadi/links/general_options_link.hpp"
#include "vorezadi/links/sound_options_link.hpp"

#include "recomp/config.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <tuple>
#include <type_traits>
#include <utility>

namespace dwg::test {

using recomp::config::Config;
using vorezadi::config::PageCallback;

namespace {

// Enumerations are written as their numbers.
template <typename Value>
auto printable(const Value& value) {
    if constexpr (std::is_enum_v<Value>) {
        return static_cast<std::underlying_type_t<Value>>(value);
    } else {
        return value;
    }
}

template <typename... Values>
std::string entry(const char* name, const Values&... values) {
    std::ostringstream text;
    text << name;
    ((text << ' ' << printable(values)), ...);
    return text.str();
}

} // namespace

void RecordingLinks::install() {
    app::lend<app::AimControlsLink>(aim_controls);
    app::lend<app::EnhancedViewLink>(enhanced_view);
    app::lend<app::ModernActionsLink>(modern_actions);
    app::lend<app::ModernizationLink>(modernization);
    app::lend<app::CameraSettingsLink>(camera_settings);
    app::lend<app::TextureLauncherLink>(texture_launcher);
    app::lend<app::SoundTabLink>(sound_tab);
    app::lend<app::SaveStatesLink>(save_states);
    app::lend<app::InputPromptsLink>(input_prompts);
    app::lend<app::NativeHudLink>(native_hud);
    install_settings_ui();
    vorezadi::lend<vorezadi::ModsUiLink>(mods_ui);
}

void RecordingLinks::install_settings_ui() {
    settings = std::make_unique<vorezadi::config::ConfigRegistry>();
    vorezadi::lend<vorezadi::SettingsTabsLink>(settings_tabs);
    vorezadi::lend<vorezadi::SettingsModalLink>(settings_modal);
    vorezadi::lend<vorezadi::GraphicsSettingsLink>(graphics_settings);
}

Config& RecordingSettingsTabs::create_graphics_tab(const std::string& title, const PageCallback& first,
                                                   const PageCallback& second) {
    log_.record("settings_ui.create_graphics_tab " + title);
    return log_.settings->create_graphics_tab(title, first, second);
}

Config& RecordingSettingsTabs::create_config_tab(const std::string& title, const std::string& id,
                                                 bool requires_confirmation, const PageCallback& first,
                                                 const PageCallback& second) {
    log_.record(entry("settings_ui.create_config_tab", title, id, requires_confirmation));
    return log_.settings->create_config_tab(title, id, requires_confirmation, first, second);
}

Config& RecordingSettingsTabs::create_general_tab(vorezadi::config::GeneralTabOptions options,
                                                  const std::string& title) {
    log_.record(entry("settings_ui.create_general_tab", options.has_rumble_strength, options.has_gyro_sensitivity,
                      options.has_mouse_sensitivity, title));
    return log_.settings->create_general_tab(options, title);
}

void RecordingSettingsTabs::create_controls_tab(const std::string& title) {
    log_.record("settings_ui.create_controls_tab " + title);
    log_.settings->create_controls_tab(title);
}

Config& RecordingSettingsTabs::create_sound_tab(const std::string& title, const PageCallback& options) {
    log_.record("settings_ui.create_sound_tab " + title);
    return log_.settings->create_sound_tab(title, options);
}

// Not recorded, and refused as by the null: the program's start-up makes no page tab of its own.
void RecordingSettingsTabs::create_page_tab(const std::string& title, const std::string& id,
                                            const PageCallback& create, bool hidden) {
    vorezadi::NoSettingsTabs{}.create_page_tab(title, id, create, hidden);
}

void RecordingSettingsTabs::finalize() {
    log_.record("settings_ui.finalize");
    log_.settings->finalize();
}

Config& RecordingSettingsTabs::get_config(const std::string& id) {
    log_.record("settings_ui.get_config " + id);
    return log_.settings->get_config(id);
}

void RecordingSettingsModal::set_tab(const std::string& tab_id) { log_.record("settings_ui.set_tab " + tab_id); }

bool RecordedGraphicsSettings::visual_enhancements_ready() { return log_.visual_enhancements_ready; }

void RecordingLinks::uninstall() {
    vorezadi::lend_null<vorezadi::SettingsTabsLink>();
    vorezadi::lend_null<vorezadi::SettingsModalLink>();
    vorezadi::lend_null<vorezadi::GeneralOptionsLink>();
    vorezadi::lend_null<vorezadi::SoundOptionsLink>();
    vorezadi::lend_null<vorezadi::GraphicsSettingsLink>();
    vorezadi::lend_null<vorezadi::ModsUiLink>();
    app::lend_null<app::CameraSettingsLink>();
    app::lend_null<app::TextureLauncherLink>();
    app::lend_null<app::SoundTabLink>();
    app::lend_null<app::AimControlsLink>();
    app::lend_null<app::EnhancedViewLink>();
    app::lend_null<app::ModernActionsLink>();
    app::lend_null<app::ModernizationLink>();
    app::lend_null<app::InputPromptsLink>();
    app::lend_null<app::SaveStatesLink>();
    app::lend_null<app::NativeHudLink>();
}

void RecordingModsUi::register_ui_exports() { log_.record("mods_ui.register_ui_exports"); }

void RecordingModsUi::create_mods_tab() { log_.record("mods_ui.create_mods_tab"); }

void RecordingNativeHud::install_framebuffer_effects() { log_.record("native_hud.install_framebuffer_effects"); }

void RecordingInputPrompts::refresh_bindings(bool controller_connected) {
    log_.record(entry("input_prompts.refresh_bindings", controller_connected));
}

void RecordingSoundTab::create() {
    log_.record("audio_settings.create");
    app::PlainSoundTab().create();
}

void RecordingCameraSettings::add_options(recomp::config::Config& graphics) {
    log_.record("camera_settings.add_options " + graphics.get_id());
}

void RecordingCameraSettings::create_resets(vorezadi::ContextId, vorezadi::Element*) {
    log_.record("camera_settings.create_resets");
}

std::shared_ptr<void> RecordingTextureLauncher::create_launcher(const std::filesystem::path& app_folder,
                                                                const profile::GameProfile& game) {
    log_.record(entry("textures.create_launcher", app_folder.string() + " " + std::string(game.id)));
    RecordingLinks* log = &log_;
    return std::shared_ptr<void>(nullptr, [log](void*) { log->record("textures.launcher_destroyed"); });
}

void RecordingTextureLauncher::init_graphics(vorezadi::ContextId, vorezadi::Element*) {
    log_.record("textures.init_graphics");
}

bool RecordingSaveStates::save(std::uint32_t slot) {
    log_.record(entry("save_states.save", slot));
    return log_.save_accepted;
}

bool RecordingSaveStates::restore(std::uint32_t slot) {
    log_.record(entry("save_states.restore", slot));
    return log_.restore_accepted;
}

bool RecordingSaveStates::request(std::uint32_t action) {
    log_.record(entry("save_states.request", action));
    return log_.request_armed;
}

bool RecordingSaveStates::take_notification(std::string& title, std::string& message) {
    if (log_.notices.empty()) {
        return false; // asked on every main-loop pass: not logged
    }
    log_.record("save_states.take_notification");
    std::tie(title, message) = log_.notices.front();
    log_.notices.pop_front();
    return true;
}

void RecordingSaveStates::initialize(const std::filesystem::path& app_folder) {
    log_.record(entry("save_states.initialize", app_folder.string()));
}

bool RecordingAimControls::modern_controls_enabled() {
    log_.record("enhancements.modern_controls_enabled");
    return log_.modern_controls;
}

void RecordingAimControls::sample_aim(int player, float stick_x, float stick_y, float mouse_x, float mouse_y) {
    log_.record(entry("enhancements.sample_aim", player, stick_x, stick_y, mouse_x, mouse_y));
}

void RecordingAimControls::sample_direct_actions(int player, bool jump, bool crouch) {
    log_.record(entry("enhancements.sample_direct_actions", player, jump, crouch));
}

void RecordingAimControls::clear_mouse_aim() { log_.record("enhancements.clear_mouse_aim"); }

void RecordingEnhancedView::set_output_aspect_ratio(float ratio) {
    log_.record(entry("enhancements.set_output_aspect_ratio", ratio));
    std::lock_guard lock(log_.log_mutex);
    log_.aspect_ratios.push_back(ratio);
}

void RecordingEnhancedView::set_diagnostic_capture_request(void (*request)()) {
    log_.record("enhancements.set_diagnostic_capture_request");
    log_.capture_request = request;
}

bool RecordingEnhancedView::graphics_task_is_frame(std::uint8_t* rdram, std::uint32_t task_address) {
    return app::NoEnhancedView().graphics_task_is_frame(rdram, task_address);
}

std::uint32_t RecordingEnhancedView::graphics_task_framebuffer(std::uint8_t* rdram, std::uint32_t task_address) {
    return app::NoEnhancedView().graphics_task_framebuffer(rdram, task_address);
}

dazaredovir::renderer::GraphicsTaskMetadata RecordingEnhancedView::graphics_task_metadata(std::uint8_t* rdram,
                                                                                         std::uint32_t task_address) {
    return app::NoEnhancedView().graphics_task_metadata(rdram, task_address);
}

void RecordingModernActions::sample_weapon_actions(std::uint16_t mask) {
    log_.record(entry("modernization.sample_weapon_actions", mask));
}

void RecordingModernActions::sample_actions(bool sprint, bool quick_switch) {
    log_.record(entry("modernization.sample_actions", sprint, quick_switch));
}

void RecordingModernization::set_settings_open_request(void (*request)()) {
    log_.record("modernization.set_settings_open_request");
    log_.settings_open_request = request;
}

void RecordingModernization::set_save_metadata_error_reporter(void (*reporter)(const char*)) {
    log_.record("modernization.set_save_metadata_error_reporter");
    log_.metadata_error_reporter = reporter;
}

bool RecordingModernization::initialize_save_metadata(const std::filesystem::path& app_folder) {
    log_.record(entry("modernization.initialize_save_metadata", app_folder.string()));
    return log_.metadata_opens;
}

void RecordingLinks::record(std::string call) {
    std::lock_guard lock(log_mutex);
    log.push_back(std::move(call));
}

std::vector<std::string> RecordingLinks::take() {
    std::lock_guard lock(log_mutex);
    return std::exchange(log, {});
}

} // namespace dwg::test
