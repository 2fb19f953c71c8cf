#pragma once

// The launcher's column of entries for one game: "Start Game" or "Load ROM", then entries that open
// the settings modal on a tab, and "Exit". Built in the context open on the calling thread (the
// launcher's); the entries' presses run on the thread that delivers the launcher's events.

#include "vorezadi/element.hpp"
#include "vorezadi/label.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace recomp {
enum class RomCheck : int;
} // namespace recomp

namespace vorezadi {

// Where the column sits in the launcher's options container, and how each entry's text is justified.
enum class GameOptionsMenuLayout : uint32_t {
    BottomLeft = 0,   // left 24 dp, bottom 24 dp; text at the start
    BottomCenter = 1, // centred, a quarter of the height from the bottom; text centred
    BottomRight = 2,  // right 24 dp, bottom 24 dp; text at the end
};

// The text shown when a chosen ROM file is refused; none for an accepted file and for results that
// have no text (6 and beyond 9).
std::optional<std::string_view> rom_check_message(recomp::RomCheck check);

// A focusable text entry that runs its callback when pressed. Disabled, it shows half opacity, takes
// no focus, shows no hover look and ignores presses. Focused, its text pulses.
class GameOption : public Element {
public:
    GameOption(ResourceId resource_id, Element* parent, const std::string& title, std::function<void()> callback,
               GameOptionsMenuLayout layout);
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "GameOption"; }

    void set_title(const std::string& new_title);
    // An empty callback makes presses do nothing.
    void set_callback(std::function<void()> new_callback);
    void set_styles();

    const std::string& get_title() const { return title; }
    Label* get_label() const { return label; }

private:
    std::string title;
    std::function<void()> callback;
    Label* label = nullptr;
    Style hover_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
    Style hover_disabled_style{no_resource};
};

class GameOptionsMenu : public Element {
public:
    // The thumbnail is a view of encoded image bytes that must outlive the menu. Whether a valid ROM
    // is stored for the game is read here, once.
    GameOptionsMenu(ResourceId resource_id, Element* parent, std::u8string game_id, std::string mod_game_id,
                    std::string title, std::span<const char> thumbnail, GameOptionsMenuLayout layout);
    std::string_view get_type_name() const override { return "GameOptionsMenu"; }

    GameOption* add_option(const std::string& option_title, std::function<void()> callback);
    // The primary entry: "start" while a valid ROM is stored, else "load", which asks for a ROM and
    // becomes "start" once one is accepted. It has focus whenever the launcher is shown.
    GameOption* add_start_game_or_load_rom_option(const std::string& load_title, const std::string& start_title);
    // Entries that open the settings modal on the controls, general or mods tab.
    GameOption* add_setup_controls_option(const std::string& option_title);
    GameOption* add_settings_option(const std::string& option_title);
    GameOption* add_mods_option(const std::string& option_title);
    // An entry that asks the program to quit.
    GameOption* add_exit_option(const std::string& option_title);

    // Asks for a ROM file, validates and stores it for the game; the completion hears whether one
    // was stored. A refused file is explained in a message box; a cancelled dialog is silent.
    void select_rom(std::function<void(bool)> completion);

    const std::vector<GameOption*>& get_options() const { return options; }
    GameOption* get_primary_option() const { return primary_option; }
    const std::u8string& get_game_id() const { return game_id; }
    const std::string& get_mod_game_id() const { return mod_game_id; }
    const std::string& get_title() const { return title; }
    std::span<const char> get_thumbnail() const { return thumbnail; }
    bool get_rom_valid() const { return rom_valid; }
    GameOptionsMenuLayout get_layout() const { return layout; }

private:
    GameOption* add_settings_tab_option(const std::string& option_title, const std::string& tab_id);
    void start_or_load(GameOption* entry, const std::string& start_title);

    std::vector<GameOption*> options; // children, owned by the context
    GameOption* primary_option = nullptr;
    std::u8string game_id;
    std::string mod_game_id;
    std::string title;
    std::span<const char> thumbnail;
    bool rom_valid = false;
    GameOptionsMenuLayout layout;
};

} // namespace vorezadi
