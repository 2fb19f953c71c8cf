#include "vorezadi/game_options_menu.hpp"

#include "vorezadi/button_style.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/file.hpp"
#include "vorezadi/launcher_menu.hpp"
#include "vorezadi/message_box.hpp"
#include "vorezadi/links/mods_ui_link.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/pseudo_border.hpp"
#include "vorezadi/pulse_color.hpp"
#include "vorezadi/settings_ids.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include "recomp/mods.hpp"
#include "recomp/rom.hpp"
#include "recomp/start.hpp"

namespace vorezadi {

GameOption::GameOption(ResourceId resource_id, Element* parent, const std::string& option_title,
                       std::function<void()> pressed, GameOptionsMenuLayout layout)
    : Element(resource_id, parent, button_events, "button", false), title(option_title),
      callback(std::move(pressed)) {
    set_opacity(1.0f);
    set_cursor(Cursor::Pointer);
    enable_focus();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_align_items(AlignItems::Center);
    switch (layout) {
    case GameOptionsMenuLayout::BottomLeft: set_justify_content(JustifyContent::FlexStart); break;
    case GameOptionsMenuLayout::BottomCenter: set_justify_content(JustifyContent::Center); break;
    case GameOptionsMenuLayout::BottomRight: set_justify_content(JustifyContent::FlexEnd); break;
    }
    set_height_auto();

    disabled_style.set_tab_index_none();
    disabled_style.set_cursor(Cursor::None);

    label = create_element<Label>(this, title, theme::Typography::LabelLG);
    set_styles();
}

void GameOption::set_styles() {
    set_width(100.0f, Unit::Percent);
    set_padding(16.0f, Unit::Dp);
    set_border_radius(theme::border::radius_sm, Unit::Dp);
    set_background_color(theme::color::Transparent);
    set_color(theme::color::TextDim);

    hover_style.set_background_color(theme::color::Elevated);
    hover_style.set_color(theme::color::TextActive);
    focus_style.set_background_color(theme::color::Elevated);
    focus_style.set_color(theme::color::TextActive);
    disabled_style.set_opacity(0.5f);
    disabled_style.set_background_color(theme::color::Transparent);
    hover_disabled_style.set_opacity(0.5f);
    hover_disabled_style.set_background_color(theme::color::Transparent);

    add_style(&hover_style, hover_state);
    add_style(&focus_style, focus_state);
    add_style(&disabled_style, disabled_state);
    add_style(&hover_disabled_style, {hover_state, disabled_state});
}

void GameOption::set_title(const std::string& new_title) {
    title = new_title;
    label->set_text(title);
}

void GameOption::set_callback(std::function<void()> new_callback) { callback = std::move(new_callback); }

void GameOption::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        // An entry without a callback has nothing to do; a press must not fail the event handler.
        if (is_enabled() && callback) {
            callback();
        }
        return;
    case EventType::Focus:
    case EventType::Hover:
    case EventType::Enable:
        // No pressed callbacks: Click is handled above.
        handle_button_event(*this, event, PressedCallbacks{});
        if (event.type == EventType::Focus && event_active(event)) {
            queue_update();
        }
        return;
    case EventType::Update: pulse_focus_text(*this, focus_style); return;
    default: return;
    }
}

GameOptionsMenu::GameOptionsMenu(ResourceId resource_id, Element* parent, std::u8string menu_game_id,
                                 std::string menu_mod_game_id, std::string menu_title,
                                 std::span<const char> menu_thumbnail, GameOptionsMenuLayout menu_layout)
    : Element(resource_id, parent, 0u, "div", false), game_id(std::move(menu_game_id)),
      mod_game_id(std::move(menu_mod_game_id)), title(std::move(menu_title)), thumbnail(menu_thumbnail),
      layout(menu_layout) {
    rom_valid = recomp::is_rom_valid(game_id);

    set_position(Position::Absolute);
    set_display(Display::Flex);
    set_height_auto();
    set_width(50.0f, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_gap(8.0f, Unit::Dp);
    set_align_items(AlignItems::Center);
    set_as_navigation_container(NavigationType::VerticalList);
    set_nav_wrapping(true);

    switch (layout) {
    case GameOptionsMenuLayout::BottomLeft:
        set_left(24.0f, Unit::Dp);
        set_bottom(24.0f, Unit::Dp);
        break;
    case GameOptionsMenuLayout::BottomCenter:
        set_left(50.0f, Unit::Percent);
        set_bottom(25.0f, Unit::Percent);
        set_translate_2D(-50.0f, 0.0f, Unit::Percent);
        break;
    case GameOptionsMenuLayout::BottomRight:
        set_right(24.0f, Unit::Dp);
        set_bottom(24.0f, Unit::Dp);
        break;
    }
}

GameOption* GameOptionsMenu::add_option(const std::string& option_title, std::function<void()> callback) {
    GameOption* option = create_element<GameOption>(this, option_title, std::move(callback), layout);
    options.push_back(option);
    return option;
}

GameOption* GameOptionsMenu::add_start_game_or_load_rom_option(const std::string& load_title,
                                                               const std::string& start_title) {
    GameOption* option = add_option(rom_valid ? start_title : load_title, {});
    option->set_as_primary_focus(true);
    get_current_context().set_autofocus_element(option);
    option->set_callback([this, option, start_title] { start_or_load(option, start_title); });
    primary_option = option;
    return option;
}

void GameOptionsMenu::start_or_load(GameOption* entry, const std::string& start_title) {
    if (rom_valid) {
        linked<ModsUiLink>().update_game_mod_id(mod_game_id);
        // With mods offering custom game modes the user picks one in the launcher's overlay, which
        // starts the game.
        if (recomp::mods::game_mode_count(mod_game_id, false) != 0) {
            if (LauncherMenu* launcher = get_launcher_menu()) {
                launcher->show_game_mode_menu(game_id, mod_game_id, title, thumbnail);
                return;
            }
        }
        hide_all_contexts();
        recomp::start_game(game_id, std::string());
        return;
    }
    select_rom([this, entry, start_title](bool stored) {
        if (!stored) {
            return;
        }
        rom_valid = true;
        const ContextId launcher = get_launcher_context_id();
        const bool opened = launcher.open_if_not_already();
        entry->set_title(start_title);
        if (opened) {
            launcher.close();
        }
    });
}

GameOption* GameOptionsMenu::add_settings_tab_option(const std::string& option_title, const std::string& tab_id) {
    return add_option(option_title, [this, tab_id] {
        linked<ModsUiLink>().update_game_mod_id(mod_game_id);
        linked<SettingsModalLink>().set_tab(tab_id);
        hide_all_contexts();
        linked<SettingsModalLink>().open();
    });
}

GameOption* GameOptionsMenu::add_setup_controls_option(const std::string& option_title) {
    return add_settings_tab_option(option_title, config::controls::id);
}

GameOption* GameOptionsMenu::add_settings_option(const std::string& option_title) {
    return add_settings_tab_option(option_title, config::general::id);
}

GameOption* GameOptionsMenu::add_mods_option(const std::string& option_title) {
    return add_settings_tab_option(option_title, config::mods::id);
}

GameOption* GameOptionsMenu::add_exit_option(const std::string& option_title) {
    return add_option(option_title, [] { dazaredovir::quit(); });
}

void GameOptionsMenu::select_rom(std::function<void(bool)> completion) {
    file::open_file_dialog([this, completion = std::move(completion)](bool chosen, std::filesystem::path path) {
        if (!chosen) {
            completion(false);
            return;
        }
        const recomp::RomCheck check = recomp::select_rom(path, game_id);
        if (check == recomp::RomCheck::accepted) {
            completion(true);
            return;
        }
        if (const std::optional<std::string_view> message = rom_check_message(check)) {
            message_box(std::string(*message).c_str());
        }
        completion(false);
    });
}

} // namespace vorezadi
