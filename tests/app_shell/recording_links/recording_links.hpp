#pragma once

#include "app_shell/links/aim_controls_link.hpp"
#include "app_shell/links/camera_settings_link.hpp"
#include "app_shell/links/enhanced_view_link.hpp"
#include "app_shell/links/input_prompts_link.hpp"
#include "app_shell/links/modern_actions_link.hpp"
#include "app_shell/links/modernization_link.hpp"
#include "app_shell/links/native_hud_link.hpp"
#include "app_shell/links/save_states_link.hpp"
#include "app_shell/links/sound_tab_link.hpp"
#include "app_shell/links/texture_launcher_link.hpp"
#include "vorezadi/config_registry.hpp"
#include "vorezadi/links/graphics_settings_link.hpp"
#include "vorezadi/links/mods_ui_link.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/links/settings_tabs_link.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Implementations of every link of the shell, and of the mods UI's exports and tab, that record their
// calls, in order, into one log: "subsystem.slot arguments". Queries answer from the recorder's
// settings. The settings UI's tab builders are recorded too ("settings_ui.call arguments") and make
// their configurations in the recorder's own registry, as the program's do, so each recorder starts
// with no configurations and an unloaded registry.
namespace dwg::test {

struct RecordingLinks;

// The recording implementations of the shell's links, one per interface, logging into their recorder.
class RecordingNativeHud final : public app::NativeHudLink {
public:
    explicit RecordingNativeHud(RecordingLinks& log) : log_(log) {}
    void install_framebuffer_effects() override;

private:
    RecordingLinks& log_;
};

class RecordingInputPrompts final : public app::InputPromptsLink {
public:
    explicit RecordingInputPrompts(RecordingLinks& log) : log_(log) {}
    void refresh_bindings(bool controller_connected) override;

private:
    RecordingLinks& log_;
};

// Records the call, then makes the null's plain sound tab.
class RecordingSoundTab final : public app::SoundTabLink {
public:
    explicit RecordingSoundTab(RecordingLinks& log) : log_(log) {}
    void create() override;

private:
    RecordingLinks& log_;
};

class RecordingCameraSettings final : public app::CameraSettingsLink {
public:
    explicit RecordingCameraSettings(RecordingLinks& log) : log_(log) {}
    void add_options(recomp::config::Config& graphics) override;
    void create_resets(vorezadi::ContextId context, vorezadi::Element* parent) override;

private:
    RecordingLinks& log_;
};

// Records the exports' and the tab's registration; keeps no list and no id, as the null.
class RecordingModsUi final : public vorezadi::ModsUiLink {
public:
    explicit RecordingModsUi(RecordingLinks& log) : log_(log) {}
    void update_mod_list(bool) override {}
    void update_game_mod_id(const std::string&) override {}
    std::string get_game_mod_id() override { return {}; }
    void process_game_started() override {}
    void queue_ui_callback(vorezadi::ResourceId, const vorezadi::Event&, const vorezadi::UICallback&) override {}
    void register_ui_exports() override;
    void create_mods_tab() override;

private:
    RecordingLinks& log_;
};

// The settings tabs' builders, finalize and get_config, recorded ("settings_ui.call arguments") and
// made in the recorder's own registry.
class RecordingSettingsTabs final : public vorezadi::SettingsTabsLink {
public:
    explicit RecordingSettingsTabs(RecordingLinks& log) : log_(log) {}
    recomp::config::Config& create_graphics_tab(const std::string& title, const vorezadi::config::PageCallback& first,
                                                const vorezadi::config::PageCallback& second) override;
    recomp::config::Config& create_config_tab(const std::string& title, const std::string& id,
                                              bool requires_confirmation, const vorezadi::config::PageCallback& first,
                                              const vorezadi::config::PageCallback& second) override;
    recomp::config::Config& create_general_tab(vorezadi::config::GeneralTabOptions options,
                                               const std::string& title) override;
    void create_controls_tab(const std::string& title) override;
    recomp::config::Config& create_sound_tab(const std::string& title,
                                             const vorezadi::config::PageCallback& options) override;
    void create_page_tab(const std::string& title, const std::string& id, const vorezadi::config::PageCallback& create,
                         bool hidden) override;
    void finalize() override;
    recomp::config::Config& get_config(const std::string& id) override;

private:
    RecordingLinks& log_;
};

// Hands every call to `inner`; a test overrides the calls it wants to see or change.
class ForwardingSettingsTabs : public vorezadi::SettingsTabsLink {
public:
    explicit ForwardingSettingsTabs(vorezadi::SettingsTabsLink& inner) : inner_(inner) {}
    recomp::config::Config& create_graphics_tab(const std::string& title, const vorezadi::config::PageCallback& first,
                                                const vorezadi::config::PageCallback& second) override {
        return inner_.create_graphics_tab(title, first, second);
    }
    recomp::config::Config& create_config_tab(const std::string& title, const std::string& id,
                                              bool requires_confirmation, const vorezadi::config::PageCallback& first,
                                              const vorezadi::config::PageCallback& second) override {
        return inner_.create_config_tab(title, id, requires_confirmation, first, second);
    }
    recomp::config::Config& create_general_tab(vorezadi::config::GeneralTabOptions options,
                                               const std::string& title) override {
        return inner_.create_general_tab(options, title);
    }
    void create_controls_tab(const std::string& title) override { inner_.create_controls_tab(title); }
    recomp::config::Config& create_sound_tab(const std::string& title,
                                             const vorezadi::config::PageCallback& options) override {
        return inner_.create_sound_tab(title, options);
    }
    void create_page_tab(const std::string& title, const std::string& id, const vorezadi::config::PageCallback& create,
                         bool hidden) override {
        inner_.create_page_tab(title, id, create, hidden);
    }
    void finalize() override { inner_.finalize(); }
    recomp::config::Config& get_config(const std::string& id) override { return inner_.get_config(id); }

private:
    vorezadi::SettingsTabsLink& inner_;
};

// Records set_tab; builds no modal and has no context, as the null.
class RecordingSettingsModal final : public vorezadi::SettingsModalLink {
public:
    explicit RecordingSettingsModal(RecordingLinks& log) : log_(log) {}
    void init_modal() override {}
    void deinit_modal() override {}
    void open() override {}
    void close() override {}
    vorezadi::ContextId config_context_id() override { return vorezadi::no_context; }
    void set_tab(const std::string& tab_id) override;
    void set_tab_visible(const std::string&, bool) override {}

private:
    RecordingLinks& log_;
};

// Answers visual_enhancements_ready from the recorder's setting; the rest as the null.
class RecordedGraphicsSettings final : public vorezadi::GraphicsSettingsLink {
public:
    explicit RecordedGraphicsSettings(RecordingLinks& log) : log_(log) {}
    void update_msaa_supported(bool) override {}
    void update_refresh_rate(uint32_t) override {}
    void report_texture_activation_failure(uint64_t, dazaredovir::renderer::TextureMode, const std::string&) override {}
    bool visual_enhancements_ready() override;
    void toggle_visual_enhancements() override {}
    void refresh_visual_enhancement_status() override {}
    void toggle_fullscreen() override {}

private:
    RecordingLinks& log_;
};

// Makes no launcher: the handle it gives records its release.
class RecordingTextureLauncher final : public app::TextureLauncherLink {
public:
    explicit RecordingTextureLauncher(RecordingLinks& log) : log_(log) {}
    std::shared_ptr<void> create_launcher(const std::filesystem::path& app_folder,
                                          const profile::GameProfile& game) override;
    void init_graphics(vorezadi::ContextId context, vorezadi::Element* parent) override;

private:
    RecordingLinks& log_;
};

// Answers from the recorder's settings and hands out its notices.
class RecordingSaveStates final : public app::SaveStatesLink {
public:
    explicit RecordingSaveStates(RecordingLinks& log) : log_(log) {}
    bool save(std::uint32_t slot) override;
    bool restore(std::uint32_t slot) override;
    bool request(std::uint32_t action) override;
    bool take_notification(std::string& title, std::string& message) override;
    void initialize(const std::filesystem::path& app_folder) override;

private:
    RecordingLinks& log_;
};

// Answers modern_controls_enabled from the recorder's setting.
class RecordingAimControls final : public app::AimControlsLink {
public:
    explicit RecordingAimControls(RecordingLinks& log) : log_(log) {}
    bool modern_controls_enabled() override;
    void sample_aim(int player, float stick_x, float stick_y, float mouse_x, float mouse_y) override;
    void sample_direct_actions(int player, bool jump, bool crouch) override;
    void clear_mouse_aim() override;

private:
    RecordingLinks& log_;
};

// Records the setters; the graphics-task queries are not logged and answer as the null does.
class RecordingEnhancedView final : public app::EnhancedViewLink {
public:
    explicit RecordingEnhancedView(RecordingLinks& log) : log_(log) {}
    void set_output_aspect_ratio(float ratio) override;
    void set_diagnostic_capture_request(void (*request)()) override;
    bool graphics_task_is_frame(std::uint8_t* rdram, std::uint32_t task_address) override;
    std::uint32_t graphics_task_framebuffer(std::uint8_t* rdram, std::uint32_t task_address) override;
    dazaredovir::renderer::GraphicsTaskMetadata graphics_task_metadata(std::uint8_t* rdram,
                                                                       std::uint32_t task_address) override;

private:
    RecordingLinks& log_;
};

class RecordingModernActions final : public app::ModernActionsLink {
public:
    explicit RecordingModernActions(RecordingLinks& log) : log_(log) {}
    void sample_weapon_actions(std::uint16_t mask) override;
    void sample_actions(bool sprint, bool quick_switch) override;

private:
    RecordingLinks& log_;
};

// Keeps the functions handed over and answers initialize_save_metadata from the recorder's setting;
// the flush is not logged and succeeds.
class RecordingModernization final : public app::ModernizationLink {
public:
    explicit RecordingModernization(RecordingLinks& log) : log_(log) {}
    void set_settings_open_request(void (*request)()) override;
    void set_save_metadata_error_reporter(void (*reporter)(const char* text)) override;
    bool initialize_save_metadata(const std::filesystem::path& app_folder) override;
    void flush_save_metadata() override {}

private:
    RecordingLinks& log_;
};

struct RecordingLinks {
    // Written by the game's threads and the main loop's alike (under log_mutex); read directly only
    // once they have stopped.
    std::vector<std::string> log;
    bool modern_controls = false;
    // Answers of the save-state requests.
    bool save_accepted = true;
    bool restore_accepted = true;
    bool request_armed = true;
    // Save-state notices (title, message) handed out in order by take_notification.
    std::deque<std::pair<std::string, std::string>> notices;
    // Every ratio given to set_output_aspect_ratio, exactly (the log rounds it); under log_mutex.
    std::vector<float> aspect_ratios;
    // The settings UI's answer to visual_enhancements_ready.
    bool visual_enhancements_ready = false;
    // The answer of initialize_save_metadata.
    bool metadata_opens = true;
    // The functions the start-up handed over: the capture request, the settings-open request and the
    // metadata error reporter (logged by name only).
    void (*capture_request)() = nullptr;
    void (*settings_open_request)() = nullptr;
    void (*metadata_error_reporter)(const char*) = nullptr;
    std::unique_ptr<vorezadi::config::ConfigRegistry> settings;

    // Lends this recorder's implementations to every link (the settings UI's too); it must
    // outlive their use.
    void install();
    // Lends the settings UI's links alone, with a fresh registry.
    void install_settings_ui();
    // Lends the links' nulls back (the settings UI's too).
    static void uninstall();
    // Adds a call to the log.
    void record(std::string call);
    // The log so far, and forgets it.
    std::vector<std::string> take();

    std::mutex log_mutex;

    RecordingAimControls aim_controls{*this};
    RecordingEnhancedView enhanced_view{*this};
    RecordingModernActions modern_actions{*this};
    RecordingModernization modernization{*this};
    RecordingNativeHud native_hud{*this};
    RecordingInputPrompts input_prompts{*this};
    RecordingSoundTab sound_tab{*this};
    RecordingCameraSettings camera_settings{*this};
    RecordingModsUi mods_ui{*this};
    RecordingSettingsTabs settings_tabs{*this};
    RecordingSettingsModal settings_modal{*this};
    RecordedGraphicsSettings graphics_settings{*this};
    RecordingTextureLauncher texture_launcher{*this};
    RecordingSaveStates save_states{*this};
};

} // namespace dwg::test
