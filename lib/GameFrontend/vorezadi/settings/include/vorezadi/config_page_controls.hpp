#pragma once

// The page of the settings modal's controls tab. In multiplayer mode it shows one card per player
// slot (lines of four) and opens a player's profile for editing; in single-player mode it edits the
// keyboard or the controller profile, chosen by a toggle in the footer. A profile is edited as rows
// of game inputs (vorezadi/game_input_row.hpp) whose slots record new bindings through the input
// layer's scanner.
//
// The page runs on the thread that drives the settings modal's context and re-renders itself at its
// own updates: a view change, force_update or a rebuild request of the input layer
// (vorezadi::request_controls_page_update, any thread) takes effect at the next one. Profiles,
// players, bindings and the scanner belong to the input layer; the page only calls it.

#include "vorezadi/button.hpp"
#include "vorezadi/config_page.hpp"
#include "vorezadi/game_input_row.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/player_card.hpp"
#include "vorezadi/toggle.hpp"

#include <gameinput/game_input.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorezadi {

class ConfigPageControls : public ConfigPage {
public:
    struct Section {
        std::string name;
        std::vector<GameInputContext> contexts;
    };
    // The general section (no title), "Menu Inputs", then any further ones, always walked so.
    struct GameInputSections {
        Section general;
        Section menu{"Menu Inputs", {}};
        std::vector<Section> further;
    };

    ConfigPageControls(ResourceId resource_id, Element* parent);
    ~ConfigPageControls() override;

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ConfigPageControls"; }

    // The whole page again at its next update; any thread.
    void force_update();
    bool should_show_mappings() const;
    gameinput::InputDevice get_player_input_device() const;
    void set_selected_player(int player);
    void set_current_profile_index();

    void on_select_player_profile(int player, int profile);
    void on_edit_player_profile(int player);
    void on_bind_click(gameinput::GameInput input, int slot);
    void on_clear_or_reset_game_input(gameinput::GameInput input, bool reset);
    void on_option_hover(gameinput::GameInput input);

    void render_all();
    void render_header();
    void render_body();
    void render_body_players();
    void render_body_mappings();
    void render_control_mappings();
    void render_footer();
    void create_game_input_contexts();
    // Relabels the rows from the profile without rebuilding them.
    void update_control_mappings();

    // Run when a menu input's binding ends: the modal's footer prompts show those bindings. The tab
    // sets it; empty, nothing runs.
    std::function<void()> menu_bindings_changed;

    // For tests and the tab.
    bool is_multiplayer() const { return multiplayer; }
    int get_profile_index() const { return profile_index; }
    int get_selected_player() const { return selected_player; }
    const std::vector<PlayerCard*>& get_player_cards() const { return player_cards; }
    const std::vector<GameInputRowsWrapper*>& get_section_wrappers() const { return section_wrappers; }
    const std::vector<GameInputRow*>& get_rows() const { return rows; }
    const GameInputSections& get_sections() const { return sections; }
    IconToggle* get_device_toggle() const { return device_toggle; }
    Element* get_description() const { return description; }
    Label* get_editing_label() const { return editing_label; }
    Button* get_go_back_button() const { return go_back_button; }
    Button* get_assign_players_button() const { return assign_players_button; }
    Element* get_scroll_container() const { return scroll_container; }
    bool is_focus_first_binding_pending() const { return focus_first_binding; }
    bool labels_pending() const { return labels_need_fitting; }
    // How often the fitting pass and render_all ran, and the input layer's rebuild requests taken
    // in (tests).
    uint64_t get_fitting_passes() const { return fitting_passes; }
    uint64_t get_renders() const { return renders; }
    uint64_t get_seen_update_requests() const { return seen_update_requests; }

private:
    void show_body_for_view();
    void check_binding_end();
    void fit_labels_if_needed();

    uint32_t rendered_update_count = 0;
    // Raised by force_update (any thread) and by the page's own view changes; read at updates.
    std::atomic<uint32_t> update_count{0};
    // The input layer's rebuild requests this page has taken in (UI thread only).
    uint64_t seen_update_requests = 0;
    float last_client_width = -1.0f;
    float last_dp_ratio = -1.0f;
    bool labels_need_fitting = true;
    int32_t selected_player = 0;
    int32_t profile_index = -1;
    std::size_t player_count = 1;
    bool multiplayer = false;
    bool showing_mappings = true;
    gameinput::InputDevice sp_device = gameinput::InputDevice::Controller;
    bool awaiting_binding = false;
    bool binding_menu_input = false;
    bool focus_first_binding = false;
    bool focus_selected_card = false;
    GameInputSections sections;
    // Element pointers below are owned by the context.
    std::vector<PlayerCard*> player_cards;
    std::vector<GameInputRowsWrapper*> section_wrappers;
    std::vector<GameInputRow*> rows;
    IconToggle* device_toggle = nullptr;
    Element* description = nullptr;
    Label* editing_label = nullptr;
    std::string editing_text;
    Button* go_back_button = nullptr;
    Button* assign_players_button = nullptr;
    Element* scroll_container = nullptr;
    uint64_t fitting_passes = 0;
    uint64_t renders = 0;
};

} // namespace vorezadi
