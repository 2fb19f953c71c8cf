#pragma once

// The UI's answers to what the input layer asks of it. The application installs one with
// gameinput::set_ui_hooks. The settings questions go to the settings UI's links
// (vorezadi/links/), whose nulls answer with the input layer's defaults until the links are lent.

#include <gameinput/ui_hooks.hpp>

#include <cstdint>
#include <functional>

namespace vorezadi {

class InputHooks : public gameinput::UiHooks {
public:
    // Whether a shown context captures input; one atomic read, no lock.
    bool is_context_capturing_input() override;
    // Into the UI's event queue (ui_events.hpp); any thread, never blocking.
    void queue_event(const SDL_Event& event) override;
    // The quit question during a game: runs the opener the prompt installed when it was built
    // (set_quit_prompt_opener); before then the request is reported on stderr and dropped.
    void open_quit_game_prompt() override;
    // Runs the closer the player-assignment dialog installed when it was built; nothing before
    // then, as there is no dialog to close.
    void close_assign_players_modal() override;
    // Raises the controls page's rebuild request count (request_controls_page_update).
    void update_controls_page() override;
    // Tells the mods UI (the linked ModsUiLink).
    void process_game_started() override;

    // The settings modal: shown, topmost input context, opened and closed (from the main thread).
    // Before the modal is built there is nothing to show: opening and closing do nothing.
    bool is_config_shown() override;
    bool is_config_top_input_context() override;
    void open_config() override;
    void close_config() override;
    // The general tab's values.
    double get_joystick_deadzone() override;
    double get_gyro_sensitivity() override;
    double get_mouse_sensitivity() override;
    double get_mouse_sensitivity_x() override;
    double get_mouse_sensitivity_y() override;
    double get_rumble_strength() override;
    bool has_rumble_strength_option() override;
    bool has_mouse_sensitivity_option() override;
    // The graphics tab's enhanced-texture status and window mode.
    bool visual_enhancements_ready() override;
    void toggle_visual_enhancements() override;
    void refresh_visual_enhancement_status() override;
    void toggle_fullscreen() override;
};

// The prompt installs its quit prompt here when it is built and removes it (empty) when the UI
// ends; the prompt lies above the UI core. Any thread.
void set_quit_prompt_opener(std::function<void()> opener);
// The player-assignment dialog installs its closer here when it is built and removes it (empty)
// when it goes; the dialog lies above the UI core. Any thread.
void set_assign_players_modal_closer(std::function<void()> closer);

// The controls page's rebuild requests: a process-wide count that any thread raises and that a live
// page compares at each of its updates, so no page pointer crosses threads and a page destroyed
// meanwhile is simply not asked.
void request_controls_page_update();
uint64_t get_controls_page_update_requests();

} // namespace vorezadi
