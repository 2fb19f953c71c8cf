#include "vorezadi/game_mode_menu.hpp"

#include "vorezadi/button.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/launcher_menu.hpp"
#include "vorezadi/pseudo_border.hpp"
#include "vorezadi/pulse_color.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include "recomp/mods.hpp"
#include "recomp/start.hpp"

#include <uikit/document.hpp>
#include <uikit/style.hpp>

#include <stdexcept>

namespace vorezadi {

namespace {

constexpr uint32_t menu_events = event_mask(EventType::MenuAction);
constexpr uint32_t row_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                event_mask(EventType::Hover) | event_mask(EventType::Update);

void hide_overlay() {
    if (LauncherMenu* launcher = get_launcher_menu()) {
        launcher->hide_game_mode_menu();
    }
}

} // namespace

bool focus_after_display_change(Element& element) {
    if (uikit::Element* base = element.get_base()) {
        if (uikit::Document* document = base->owner_document()) {
            uikit::update_style(*document);
        }
    }
    return element.focus();
}

std::string game_thumbnail_name(const std::u8string& game_id) {
    return "?/game/" + std::string(game_id.begin(), game_id.end()) + "/thumb";
}

std::string mod_thumbnail_name(const std::string& mod_id) { return "?/mods/" + mod_id + "/thumb"; }

GameModeOption::GameModeOption(ResourceId resource_id, Element* parent, SelectCallback callback,
                               const std::string& option_mode_id, const std::string& title,
                               const std::string& thumbnail_name)
    : Element(resource_id, parent, row_events, "div", false), mode_id(option_mode_id),
      select_callback(std::move(callback)) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_width(100.0f, Unit::Percent);
    set_height(136.0f, Unit::Dp);
    set_padding(8.0f, Unit::Dp);
    set_border_left_width(2.0f, Unit::Dp);
    set_border_color(theme::color::Transparent);
    set_background_color(theme::color::Transparent);
    set_cursor(Cursor::Pointer);
    set_color(theme::color::Text);
    enable_focus();
    set_tab_index_auto();
    hover_style.set_background_color(theme::color::Elevated);
    focus_style.set_color(theme::color::SecondaryA80);

    image = create_element<Image>(this, thumbnail_name);
    image->set_width(120.0f, Unit::Dp);
    image->set_height(120.0f, Unit::Dp);
    image->set_min_width(120.0f, Unit::Dp);
    image->set_min_height(120.0f, Unit::Dp);

    text_column = create_div(this);
    text_column->set_display(Display::Flex);
    text_column->set_flex_direction(FlexDirection::Column);
    text_column->set_justify_content(JustifyContent::Center);
    text_column->set_align_items(AlignItems::FlexStart);
    text_column->set_width_auto();
    text_column->set_margin_left(16.0f, Unit::Dp);
    text_column->set_padding_top(8.0f, Unit::Dp);
    text_column->set_padding_bottom(8.0f, Unit::Dp);
    text_column->set_height(120.0f, Unit::Dp);
    text_column->set_max_height(120.0f, Unit::Dp);
    text_column->set_overflow_y(Overflow::Hidden);
    label = create_element<Label>(text_column, title, theme::Typography::Header2);

    add_style(&hover_style, hover_state);
    add_style(&focus_style, {focus_state});
}

void GameModeOption::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        // Like the launcher's entries: a row without a callback has nothing to do.
        if (select_callback) {
            select_callback(mode_id);
        }
        return;
    case EventType::Focus:
        set_style_enabled(focus_state, std::get<EventFocus>(event.variant).active);
        // The row that loses focus hears this first, so the newly focused one ends in view.
        scroll_into_view(!skip_smooth_scroll);
        skip_smooth_scroll = false;
        queue_update();
        return;
    case EventType::Hover: set_style_enabled(hover_state, std::get<EventHover>(event.variant).active); return;
    case EventType::Update: pulse_focus_text(*this, focus_style); return;
    default: return;
    }
}

GameModeMenu::GameModeMenu(ResourceId resource_id, Element* parent)
    : Element(resource_id, parent, menu_events, "div", false) {
    set_display(Display::Flex);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_position(Position::Absolute);
    set_left(0.0f, Unit::Dp);
    set_top(0.0f, Unit::Dp);
    set_height(100.0f, Unit::Percent);
    set_width(100.0f, Unit::Percent);
    set_background_color(theme::color::ModalOverlay);

    content = create_div(this);
    content->set_position(Position::Relative);
    content->set_height_auto();
    content->set_width(100.0f, Unit::Percent);
    content->set_max_width(1376.0f, Unit::Dp);
    content->set_as_navigation_container(NavigationType::VerticalList);

    header = create_div(content);
    header->set_display(Display::Flex);
    header->set_align_items(AlignItems::Center);
    header->set_justify_content(JustifyContent::Center);
    header->set_height(112.0f, Unit::Dp);
    header->set_width(100.0f, Unit::Percent);
    header->set_gap(16.0f, Unit::Dp);

    scroll_area = create_div(content);
    scroll_area->set_position(Position::Relative);
    scroll_area->set_height_auto();
    scroll_area->set_max_height(612.0f, Unit::Dp);
    scroll_area->set_width(100.0f, Unit::Percent);
    scroll_area->set_overflow_y(Overflow::Scroll);

    list = create_div(scroll_area);
    list->set_position(Position::Relative);
    list->set_height_auto();
    list->set_width(100.0f, Unit::Percent);
    list->set_as_navigation_container(NavigationType::VerticalList);

    footer = create_div(content);
    footer->set_display(Display::Flex);
    footer->set_justify_content(JustifyContent::SpaceBetween);
    footer->set_align_items(AlignItems::Center);
    footer->set_height(112.0f, Unit::Dp);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_as_navigation_container(NavigationType::HorizontalList);

    create_element<Label>(header, "Select Game Mode", theme::Typography::Header3);

    Element* footer_start = create_div(footer);
    footer_start->set_flex_grow(1.0f);
    footer_start->set_flex_shrink(1.0f);
    footer_start->set_flex_basis_auto();
    footer_start->set_display(Display::Flex);
    footer_start->set_flex_direction(FlexDirection::Row);
    footer_start->set_justify_content(JustifyContent::FlexStart);
    footer_start->set_align_items(AlignItems::Center);

    Button* back = create_element<Button>(footer_start, "Go back", ButtonStyle::Basic, ButtonSize::Medium);
    back->set_width_auto();
    back->set_white_space(WhiteSpace::NoWrap);
    back->add_pressed_callback(hide_overlay);
    back_button = back;
}

GameModeMenu::~GameModeMenu() {
    try {
        release_thumbnails();
    } catch (const std::logic_error&) {
        // No UI state: its renderer took every named image with it, so nothing is left to release.
    }
}

void GameModeMenu::set_game(const std::u8string& menu_game_id, const std::string& menu_mod_game_id,
                            const std::string& menu_title, std::span<const char> menu_thumbnail) {
    game_id = menu_game_id;
    mod_game_id = menu_mod_game_id;
    title = menu_title;
    thumbnail = menu_thumbnail;
}

void GameModeMenu::request_rebuild() {
    list->clear_children();
    options.clear();
    needs_rebuild = true;
    queue_update();
}

void GameModeMenu::release_thumbnails() {
    // Emptied first: a name leaves the set once, so it is released once whatever follows.
    std::unordered_set<std::string> names;
    names.swap(loaded_image_names);
    for (const std::string& name : names) {
        release_image(name);
    }
}

void GameModeMenu::queue_thumbnail(const std::string& name, const std::vector<char>& bytes) {
    if (bytes.empty()) {
        return;
    }
    queue_image_from_bytes_file(name, bytes);
    loaded_image_names.insert(name);
}

GameModeOption* GameModeMenu::add_row(const std::string& mode_id, const std::string& row_title,
                                      const std::string& name) {
    GameModeOption* row = create_element<GameModeOption>(
        list, [this](const std::string& chosen) { select(chosen); }, mode_id, row_title, name);
    options.push_back(row);
    return row;
}

void GameModeMenu::make_options() {
    release_thumbnails();
    list->clear_children();
    options.clear();
    selected_mode_id.clear();
    const std::string latest_mode_id = recomp::mods::get_latest_game_mode_id();

    const std::string base_name = game_thumbnail_name(game_id);
    queue_thumbnail(base_name, std::vector<char>(thumbnail.begin(), thumbnail.end()));
    GameModeOption* base_row = add_row(std::string(), title, base_name);

    bool latest_found = false;
    for (const recomp::mods::ModDetails& details :
         recomp::mods::get_all_mod_details(mod_game_id)) {
        if (!details.custom_gamemode ||
            !(recomp::mods::is_mod_enabled(details.mod_id) || recomp::mods::is_mod_auto_enabled(details.mod_id))) {
            continue;
        }
        const std::string name = mod_thumbnail_name(details.mod_id);
        queue_thumbnail(name, recomp::mods::get_mod_thumbnail(details.mod_id));
        GameModeOption* row = add_row(details.mod_id, details.display_name, name);
        if (details.mod_id == latest_mode_id) {
            row->set_skip_smooth_scroll(true);
            focus_after_display_change(*row);
            latest_found = true;
        }
    }

    if (latest_found && !latest_mode_id.empty()) {
        selected_mode_id = latest_mode_id;
    } else {
        base_row->set_skip_smooth_scroll(true);
        focus_after_display_change(*base_row);
    }
}

void GameModeMenu::select(const std::string& mode_id) {
    selected_mode_id = mode_id;
    // Hiding keeps this menu; the ids are copied for the start all the same.
    const std::u8string chosen_game = game_id;
    const std::string chosen_mode = selected_mode_id;
    hide_overlay();
    hide_all_contexts();
    recomp::start_game(chosen_game, chosen_mode);
}

void GameModeMenu::scroll_selected_into_view() {
    for (GameModeOption* row : options) {
        if (row->get_mode_id() == selected_mode_id) {
            row->scroll_into_view(false);
            return;
        }
    }
}

void GameModeMenu::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Update:
        if (needs_rebuild) {
            make_options();
            needs_rebuild = false;
            // The new rows are laid out by the next frame: scroll on the second update from now.
            scroll_countdown = 2;
            queue_update();
        } else if (scroll_countdown != 0) {
            --scroll_countdown;
            if (scroll_countdown != 0) {
                queue_update();
            } else {
                scroll_selected_into_view();
            }
        }
        return;
    case EventType::MenuAction: {
        const MenuAction action = std::get<EventMenuAction>(event.variant).action;
        if (action == MenuAction::Back || action == MenuAction::Toggle) {
            hide_overlay();
        }
        return;
    }
    default: return;
    }
}

} // namespace vorezadi
