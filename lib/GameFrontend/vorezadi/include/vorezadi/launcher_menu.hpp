#pragma once

// The launcher: the start screen shown while no game runs. One UI context of its own whose root
// element fills the window with the program's name, its version, an optional background picture
// and the game options menu of the supported game, over which the game-mode overlay opens when mods
// offer custom game modes. Another component may shape it through an init callback registered
// before the UI starts; without one the first supported game gets the default entries.

#include "vorezadi/element.hpp"
#include "vorezadi/game_mode_menu.hpp"
#include "vorezadi/game_options_menu.hpp"
#include "vorezadi/image.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/ui_context.hpp"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace recomp {
struct GameEntry;
} // namespace recomp

namespace vorezadi {

class LauncherMenu : public Element {
public:
    // The children are built in `context`, which must be open on the calling thread.
    LauncherMenu(ResourceId resource_id, Document* parent, ContextId context);
    std::string_view get_type_name() const override { return "LauncherMenu"; }

    // Replaces any earlier background picture by the SVG asset at `path`.
    Svg* set_launcher_background_svg(const std::string& path);
    // Removes the program-name title; nothing once it is gone.
    void remove_default_title();
    // Puts a new game options menu into the options container (an earlier one is only unlinked from
    // the container's children) and records the mod game id as the UI's current one. The thumbnail
    // must outlive the menu.
    GameOptionsMenu* init_game_options_menu(const std::u8string& game_id, const std::string& mod_game_id,
                                            const std::string& title, std::span<const char> thumbnail,
                                            GameOptionsMenuLayout layout);

    // Hides the game options menu and shows the game-mode overlay for this game (made at the first
    // showing, reused afterwards), whose rows are rebuilt at its next update from the mods of
    // `mod_game_id`. The thumbnail must outlive the launcher.
    void show_game_mode_menu(const std::u8string& game_id, const std::string& mod_game_id, const std::string& title,
                             std::span<const char> thumbnail);
    // Hides the overlay, releases its thumbnails and shows the game options menu again with its
    // primary entry focused.
    void hide_game_mode_menu();

    Element* get_background_container() const { return background_container; }
    Svg* get_background_svg() const { return background_svg; }
    Element* get_options_container() const { return options_container; }
    Label* get_version_label() const { return version_label; }
    Element* get_title_container() const { return title_container; }
    GameOptionsMenu* get_game_options_menu() const { return game_options_menu; }
    // Null until the first show_game_mode_menu.
    GameModeMenu* get_game_mode_menu() const { return game_mode_menu; }

private:
    Element* background_container = nullptr;
    Svg* background_svg = nullptr;
    Element* options_container = nullptr;
    Label* version_label = nullptr;
    Element* title_container = nullptr;
    GameOptionsMenu* game_options_menu = nullptr;
    GameModeMenu* game_mode_menu = nullptr;
};

// The games the launcher offers, set by the application before the UI starts; the default init
// callback takes the first. Entries are copied; their thumbnail bytes must outlive the program's UI.
void set_supported_games(const std::vector<recomp::GameEntry>& games);
const std::vector<recomp::GameEntry>& get_supported_games();

// Creates the launcher context (left hidden), builds the LauncherMenu and runs the init callback
// with the context open. Once, from the UI's init hook; exceptions pass to the caller.
void init_launcher_menu();
ContextId get_launcher_context_id();
// Null until init_launcher_menu built it.
LauncherMenu* get_launcher_menu();
// Take effect when registered before init_launcher_menu; an empty function restores the default.
void register_launcher_init_callback(std::function<void(LauncherMenu*)> callback);
void register_launcher_update_callback(std::function<void(LauncherMenu*)> callback);
// Opens the launcher context, runs the update callback (when one is registered), closes it. Called
// by the per-frame driver in each frame that shows the launcher.
void update_launcher_menu();
// "The launcher has no supported game to offer": the std::logic_error of a launcher builder given
// no supported game.
extern const char no_supported_game_message[];
// The first supported game in layout 1 with "Load ROM"/"Start Game", "Controls", "Settings", "Mods"
// and "Exit". std::logic_error when no game is supported.
void default_launcher_init_callback(LauncherMenu* menu);

// Forgets the launcher (its context is destroyed with the others at UI teardown), so a later UI
// start builds a new one. For the UI's deinit hook.
void forget_launcher_menu();

} // namespace vorezadi
