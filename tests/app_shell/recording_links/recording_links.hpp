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
#include "vorezadi/links/mods_ui_link.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Implementations of every link of the shell, and of the mods UI's exports and tab, that record their
// calls, in order, into one log: "subsystem.slot arguments". Queries answer from the recorder's
// settings. The settings UI's builder slots are recorded too ("settings_ui.slot arguments") and make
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

    // Lends this recorder's implementations to every link and fills the settings UI's slots; it must
    // outlive their use.
    void install();
    // Replaces the settings UI's slots alone, with a fresh registry.
    void install_settings_ui();
    // Puts the program's slots and the links' nulls back (the settings UI's too).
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
    RecordingTextureLauncher texture_launcher{*this};
    RecordingSaveStates save_states{*this};
};

} // namespace dwg::test
