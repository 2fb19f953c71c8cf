#pragma once

// The page where the user manages the mods of the current game: the mods in load order on the left
// (rows that can be dragged to a new place), the selected mod's details on the right, and a footer
// to install mods through a file dialog, rescan the mods folder and open it in the file manager.
//
// The menu is an element of the settings context: it is built, used and destroyed only with that
// context open on the calling thread. Other threads reach it through update_mod_list and
// process_game_started, which only set flags and queue an update under the context's lock; the
// work runs at the menu's next Update.

#include "vorezadi/button.hpp"
#include "vorezadi/container.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/event.hpp"
#include "vorezadi/mod_details_panel.hpp"
#include "vorezadi/mod_entry.hpp"
#include "vorezadi/text_input.hpp"

#include "recomp/config.hpp"
#include "recomp/mod_context.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorezadi {

class Modal;

// The height a gap opens to while a dragged row could land in it, in dp.
inline constexpr float drag_gap_height = 128.0f;

// The image name of a mod's thumbnail: "?/mods/<mod id>/thumb".
std::string generate_thumbnail_src_for_mod(const std::string& mod_id);

// The list position nearest to `pos` among the rows' tops: walking from the first while the
// distance keeps strictly shrinking, so a tie keeps the earlier position. 0 without rows.
uint32_t nearest_drop_slot(std::span<const float> offsets, float pos);

// Starts the desktop's file manager on `folder` in the background, without a shell: "xdg-open"
// found on PATH gets the path as its one argument, and the child is reaped when it ends. False
// (after one line on standard error) when it cannot be started.
bool open_folder_in_file_manager(const std::filesystem::path& folder);

class ModMenu : public Element {
public:
    // Builds the layout in the context open on the calling thread and loads the list. Throws
    // std::runtime_error, registering nothing, while no mod game id was stored.
    ModMenu(ResourceId resource_id, Element* parent);
    ~ModMenu() override;
    // Update events run the pending refresh and the game-started locks; other events do nothing.
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ModMenu"; }

    // Reloads the mods (rescanning the folder first when asked and no game has started) and rebuilds
    // the list, selecting the first mod.
    void refresh_mods(bool scan);
    void create_mod_list();
    // Selects the mod at `index` (a negative or out-of-range index selects none) and shows it.
    void mod_selected(uint32_t index);
    // The details panel's toggle: enables or disables the selected mod.
    void mod_toggled(bool enabled);
    // A row's drag: start, move and end of reordering the mod at `index`.
    void mod_dragged(uint32_t index, const EventDrag& drag);
    void open_mods_folder();
    // "Install Mods": the chosen files are installed as if dropped onto the window.
    void open_install_dialog();

    // For update_mod_list and process_game_started, with the menu's context open on the calling
    // thread.
    void request_refresh(bool scan);

    // The details panel's "Configure": fills the configuration modal with the selected mod's
    // options and opens it. Nothing without a selection.
    void mod_configure_requested();
    // The closing steps of the configuration modal, with the menu's context open: the selected
    // mod's configuration is saved, "Configure" gets the focus back and the mod's texture-pack
    // switch, when it has a usable one, is applied.
    void mod_config_closed();
    // Applies `option` for the selected mod when it is the texture-pack switch; true when it is
    // (also when the value's kind does not match the option's and nothing was applied). A switch in
    // an unusable form is reported in a message box and counts as another option.
    bool handle_special_config_options(const recomp::config::ConfigOption& option,
                                       const recomp::config::ConfigValueVariant& value);
    // One value of the selected mod's configuration, written through the mods facade.
    void mod_enum_option_changed(const std::string& option_id, uint32_t value);
    void mod_number_option_changed(const std::string& option_id, double value);
    void mod_string_option_changed(const std::string& option_id, std::string value);
    // The selected mod's texture pack switched on (non-zero) or off.
    void mod_hd_textures_enabled_changed(uint32_t value);

    const std::string& get_game_mod_id() const { return game_mod_id; }
    const std::vector<recomp::mods::ModDetails>& get_mod_details() const { return mod_details; }
    int32_t get_active_mod_index() const { return active_mod_index; }
    const std::vector<ModEntryButton*>& get_mod_entry_buttons() const { return mod_entry_buttons; }
    const std::vector<ModEntrySpacer*>& get_mod_entry_spacers() const { return mod_entry_spacers; }
    const std::vector<float>& get_mod_entry_offsets() const { return mod_entry_offsets; }
    uint32_t get_mod_drag_target_index() const { return mod_drag_target_index; }
    ModEntryView* get_mod_entry_floating_view() const { return mod_entry_floating_view; }
    const std::unordered_set<std::string>& get_loaded_thumbnails() const { return loaded_thumbnails; }
    Container* get_body_container() const { return body_container; }
    Container* get_list_container() const { return list_container; }
    ScrollContainer* get_list_scroll_container() const { return list_scroll_container; }
    ModDetailsPanel* get_mod_details_panel() const { return mod_details_panel; }
    Container* get_body_empty_container() const { return body_empty_container; }
    Container* get_footer_container() const { return footer_container; }
    Button* get_install_mods_button() const { return install_mods_button; }
    IconButton* get_refresh_button() const { return refresh_button; }
    Button* get_mods_folder_button() const { return mods_folder_button; }

private:
    // The selected mod's index when it names a listed mod, else -1.
    int32_t valid_active_index() const;
    void set_selected_mod_config_value(const std::string& option_id, recomp::config::ConfigValueVariant value);
    bool mod_shown_enabled(const std::string& mod_id) const;
    // The gap that shows drop position `slot` while row `dragged` is hidden.
    ModEntrySpacer* drag_gap(uint32_t dragged, uint32_t slot) const;
    void drag_start(uint32_t index, const EventDrag& drag);
    void drag_move(uint32_t index, const EventDrag& drag);
    void drag_end(uint32_t index);

    std::string game_mod_id;
    std::vector<recomp::mods::ModDetails> mod_details; // in list order, the load order
    int32_t active_mod_index = -1;
    std::vector<ModEntryButton*> mod_entry_buttons;
    std::vector<ModEntrySpacer*> mod_entry_spacers; // N + 2 for N mods: k above row k, N below the last
    std::vector<float> mod_entry_offsets;           // px, the rows' offset tops when a drag started
    ModEntryView* mod_entry_floating_view = nullptr;
    float mod_drag_start_pointer_y = 0.0f; // px
    float mod_drag_start_entry_top = 0.0f; // px
    uint32_t mod_drag_target_index = 0;
    std::unordered_set<std::string> loaded_thumbnails;
    bool mods_dirty = false;
    bool mod_scan_queued = false;

    Container* body_container = nullptr;
    Container* list_container = nullptr;
    ScrollContainer* list_scroll_container = nullptr;
    ModDetailsPanel* mod_details_panel = nullptr;
    Container* body_empty_container = nullptr;
    Container* footer_container = nullptr;
    Button* install_mods_button = nullptr;
    IconButton* refresh_button = nullptr;
    Button* mods_folder_button = nullptr;
};

// The text of the error of building a menu before a mod game id was stored.
inline constexpr std::string_view mod_menu_without_game_id_error =
    "ModMenu created before game mod ID was set. call update_game_mod_id() first.";

// The mod game id a menu built from now on lists; a menu that exists keeps its own. The settings
// tab "mods" is shown for a non-empty id and hidden for an empty one.
void update_game_mod_id(const std::string& mod_game_id);
const std::string& get_game_mod_id();
// Any thread: asks the live menu for a refresh at its next update, rescanning the folder when asked
// (the last request before that update decides). False, doing nothing, without a live menu.
bool update_mod_list(bool scan);
// Any thread: the live menu applies the game-started locks at its next update. Nothing without one.
void process_game_started();
// Gives keyboard focus to the live menu's Configure button; nothing without a menu.
void focus_mod_configure_button();
// The live menu, or null; read it only with the settings context open.
ModMenu* get_mod_menu();

// The page of the settings tab "mods", with the settings context open: one menu in `parent`, the
// tab's content element. While no mod game id is stored there is no game to list mods of, and no
// menu is made.
void create_mods_tab_page(ContextId context, Element* parent);
// Registers the settings tab "mods" ("Mods") through the settings UI, hidden while no mod game id
// is stored. Once, before the settings are finalized.
void register_mods_tab();

// Makes the mod configuration modal, in a new context of its own, unless it exists. A context open
// on the calling thread is set aside meanwhile. The modal stays until the UI destroys its context.
void create_mod_config_modal();
// The mod configuration modal, or null before create_mod_config_modal (and after the UI went down).
Modal* get_mod_config_modal();

} // namespace vorezadi
