#pragma once

// The game-mode overlay of the launcher: a full-screen cover titled "Select Game Mode" that lists the
// base game and every enabled mod offering a custom game mode, each a row with a thumbnail and a
// title. Choosing a row starts the game in that mode; "Go back", the back action and the toggle
// action return to the launcher's entries. It lives in the launcher context; the launcher shows and
// hides it (LauncherMenu::show_game_mode_menu, hide_game_mode_menu) and its rows are built by the
// first update after each showing, on the thread that processes the launcher's updates.
//
// Thumbnails are named UI images: "?/game/<game id>/thumb" for the base game and
// "?/mods/<mod id>/thumb" for a mod, queued only when there are bytes and released again when the
// rows are rebuilt, when the overlay is hidden and when the menu is destroyed.

#include "vorezadi/element.hpp"
#include "vorezadi/image.hpp"
#include "vorezadi/label.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorezadi {

// Brings the styles of the element's document up to date, then focuses the element (false when the
// engine refuses): the engine takes a display changed by display_show or display_hide at its next
// style update, and until then refuses focus to what was hidden.
bool focus_after_display_change(Element& element);

// The names under which the thumbnails are queued.
std::string game_thumbnail_name(const std::u8string& game_id);
std::string mod_thumbnail_name(const std::string& mod_id);

// One row: the thumbnail, the title, a hover look and a pulsing text colour while focused.
class GameModeOption : public Element {
public:
    using SelectCallback = std::function<void(const std::string& mode_id)>;

    // `mode_id` is empty for the base game. `thumbnail_name` is the image's source.
    GameModeOption(ResourceId resource_id, Element* parent, SelectCallback select_callback,
                   const std::string& mode_id, const std::string& title, const std::string& thumbnail_name);
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "GameModeOption"; }

    // The next focus change scrolls the row into view at once instead of smoothly.
    void set_skip_smooth_scroll(bool skip) { skip_smooth_scroll = skip; }
    bool get_skip_smooth_scroll() const { return skip_smooth_scroll; }

    const std::string& get_mode_id() const { return mode_id; }
    Image* get_image() const { return image; }
    Label* get_label() const { return label; }

private:
    std::string mode_id;
    SelectCallback select_callback;
    Image* image = nullptr;
    Element* text_column = nullptr;
    Label* label = nullptr;
    Style hover_style{no_resource};
    Style focus_style{no_resource};
    bool skip_smooth_scroll = false;
};

class GameModeMenu : public Element {
public:
    // Builds the overlay (heading, scrolling list, "Go back") in the context open on the calling
    // thread; no rows yet.
    GameModeMenu(ResourceId resource_id, Element* parent);
    // Releases the thumbnails it still holds.
    ~GameModeMenu() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "GameModeMenu"; }

    // The game whose modes the next rebuild lists, from the mods of its mod game id (the one that
    // decided to show the overlay); the thumbnail bytes must outlive the menu.
    void set_game(const std::u8string& game_id, const std::string& mod_game_id, const std::string& title,
                  std::span<const char> thumbnail);
    // Destroys the rows and asks for a rebuild at the next update.
    void request_rebuild();
    // Rebuilds the rows for the current game and the mods of its mod game id, focusing
    // the row of the latest game mode (the base game's when none is listed).
    void make_options();
    // Releases every thumbnail this menu queued.
    void release_thumbnails();

    const std::vector<GameModeOption*>& get_options() const { return options; }
    Element* get_content() const { return content; }
    Element* get_header() const { return header; }
    Element* get_scroll_area() const { return scroll_area; }
    Element* get_list() const { return list; }
    Element* get_footer() const { return footer; }
    Element* get_back_button() const { return back_button; }
    const std::string& get_selected_mode_id() const { return selected_mode_id; }
    const std::unordered_set<std::string>& get_loaded_image_names() const { return loaded_image_names; }
    bool get_needs_rebuild() const { return needs_rebuild; }
    int32_t get_scroll_countdown() const { return scroll_countdown; }

private:
    // Queues the thumbnail under `name` when there are bytes, and remembers the name.
    void queue_thumbnail(const std::string& name, const std::vector<char>& bytes);
    GameModeOption* add_row(const std::string& mode_id, const std::string& row_title, const std::string& name);
    void select(const std::string& mode_id);
    void scroll_selected_into_view();

    Element* content = nullptr;
    Element* list = nullptr;
    std::vector<GameModeOption*> options; // children of `list`, owned by the context
    bool needs_rebuild = false;
    int32_t scroll_countdown = 0;
    std::u8string game_id;
    std::string mod_game_id;
    std::string title;
    std::span<const char> thumbnail;
    std::string selected_mode_id;
    std::unordered_set<std::string> loaded_image_names;
    // Kept for tests and the screenshot's boxes.
    Element* header = nullptr;
    Element* scroll_area = nullptr;
    Element* footer = nullptr;
    Element* back_button = nullptr;
};

} // namespace vorezadi
