#include "vorezadi/launcher_menu.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/document.hpp"
#include "vorezadi/links/mods_ui_link.hpp"
#include "vorezadi/programconfig.hpp"

#include "recomp/game.hpp"
#include "recomp/version.hpp"

#include <stdexcept>

namespace vorezadi {

namespace {

// Written while the UI starts (before any frame), read afterwards: no lock.
std::vector<recomp::GameEntry> supported_games;
ContextId launcher_context = no_context;
LauncherMenu* launcher_menu = nullptr;
// Registered during start-up, before the launcher is built; not changed while it runs.
std::function<void(LauncherMenu*)> launcher_init_callback;
std::function<void(LauncherMenu*)> launcher_update_callback;

// "v" and major.minor.patch with the suffix kept as it is ("v1.2.3", "v1.2.3-rc1").
std::string version_text(const recomp::Version& version) {
    return "v" + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch) + version.suffix;
}

} // namespace

LauncherMenu::LauncherMenu(ResourceId resource_id, Document* parent, ContextId context)
    : Element(resource_id, parent, 0u, "div", false) {
    if (get_current_context() != context) {
        throw std::logic_error("The launcher is built in its own context, which must be open");
    }
    set_position(Position::Relative);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_background_color(theme::color::Background1);

    background_container = create_div(this);
    background_container->set_position(Position::Absolute);
    background_container->set_top(0.0f, Unit::Dp);
    background_container->set_left(0.0f, Unit::Dp);
    background_container->set_height(100.0f, Unit::Percent);
    background_container->set_width(100.0f, Unit::Percent);

    title_container = create_div(this);
    title_container->set_position(Position::Absolute);
    title_container->set_top(25.0f, Unit::Percent);
    title_container->set_left(50.0f, Unit::Percent);
    title_container->set_translate_2D(-50.0f, -50.0f, Unit::Percent);
    title_container->set_width_auto();
    title_container->set_height_auto();
    Label* program_name =
        create_element<Label>(title_container, programconfig::get_program_name(), theme::Typography::Header1);
    program_name->set_color(theme::color::Primary);

    options_container = create_div(this);
    options_container->set_position(Position::Absolute);
    options_container->set_top(24.0f, Unit::Dp);
    options_container->set_right(24.0f, Unit::Dp);
    options_container->set_bottom(24.0f, Unit::Dp);
    options_container->set_left(24.0f, Unit::Dp);

    version_label = create_element<Label>(this, version_text(recomp::get_project_version()), LabelStyle::Normal);
    version_label->set_position(Position::Absolute);
    version_label->set_bottom(4.0f, Unit::Dp);
    version_label->set_left(4.0f, Unit::Dp);
}

Svg* LauncherMenu::set_launcher_background_svg(const std::string& path) {
    if (background_svg != nullptr) {
        background_container->clear_children();
        background_svg = nullptr;
    }
    background_svg = create_element<Svg>(background_container, path);
    background_svg->set_position(Position::Absolute);
    background_svg->set_top(50.0f, Unit::Percent);
    background_svg->set_left(0.0f, Unit::Dp);
    background_svg->set_height_auto();
    background_svg->set_width(100.0f, Unit::Percent);
    background_svg->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    return background_svg;
}

void LauncherMenu::remove_default_title() {
    if (title_container == nullptr) {
        return;
    }
    remove_child(title_container->get_resource_id(), true);
    title_container = nullptr;
}

GameOptionsMenu* LauncherMenu::init_game_options_menu(const std::u8string& game_id, const std::string& mod_game_id,
                                                      const std::string& title, std::span<const char> thumbnail,
                                                      GameOptionsMenuLayout layout) {
    if (game_options_menu != nullptr) {
        options_container->remove_child(game_options_menu->get_resource_id(), false);
    }
    game_options_menu =
        create_element<GameOptionsMenu>(options_container, game_id, mod_game_id, title, thumbnail, layout);
    linked<ModsUiLink>().update_game_mod_id(mod_game_id);
    return game_options_menu;
}

void LauncherMenu::show_game_mode_menu(const std::u8string& game_id, const std::string& mod_game_id,
                                       const std::string& title, std::span<const char> thumbnail) {
    if (game_options_menu != nullptr) {
        game_options_menu->display_hide();
    }
    if (game_mode_menu == nullptr) {
        game_mode_menu = create_element<GameModeMenu>(this);
    }
    game_mode_menu->set_game(game_id, mod_game_id, title, thumbnail);
    game_mode_menu->display_show();
    game_mode_menu->request_rebuild();
}

void LauncherMenu::hide_game_mode_menu() {
    if (game_mode_menu != nullptr) {
        game_mode_menu->display_hide();
        game_mode_menu->release_thumbnails();
    }
    if (game_options_menu == nullptr) {
        return;
    }
    game_options_menu->display_show();
    if (GameOption* primary = game_options_menu->get_primary_option()) {
        focus_after_display_change(*primary);
    }
}

void set_supported_games(const std::vector<recomp::GameEntry>& games) { supported_games = games; }

const std::vector<recomp::GameEntry>& get_supported_games() { return supported_games; }

void init_launcher_menu() {
    launcher_context = create_context();
    launcher_context.open();
    try {
        Document* root = launcher_context.get_root_element();
        const ResourceId id = launcher_context.create_resource_impl(true);
        launcher_menu = static_cast<LauncherMenu*>(
            launcher_context.add_resource_impl(id, std::make_unique<LauncherMenu>(id, root, launcher_context)));
        if (launcher_init_callback) {
            launcher_init_callback(launcher_menu);
        } else {
            default_launcher_init_callback(launcher_menu);
        }
    } catch (...) {
        launcher_context.close();
        throw;
    }
    launcher_context.close();
}

ContextId get_launcher_context_id() { return launcher_context; }

LauncherMenu* get_launcher_menu() { return launcher_menu; }

void register_launcher_init_callback(std::function<void(LauncherMenu*)> callback) {
    launcher_init_callback = std::move(callback);
}

void register_launcher_update_callback(std::function<void(LauncherMenu*)> callback) {
    launcher_update_callback = std::move(callback);
}

void update_launcher_menu() {
    launcher_context.open();
    try {
        if (launcher_update_callback) {
            launcher_update_callback(launcher_menu);
        }
    } catch (...) {
        launcher_context.close();
        throw;
    }
    launcher_context.close();
}

const char no_supported_game_message[] = "The launcher has no supported game to offer";

void default_launcher_init_callback(LauncherMenu* menu) {
    if (supported_games.empty()) {
        throw std::logic_error(no_supported_game_message);
    }
    const recomp::GameEntry& game = supported_games.front();
    const std::span<const char> thumbnail(reinterpret_cast<const char*>(game.thumbnail.data()), game.thumbnail.size());
    GameOptionsMenu* options = menu->init_game_options_menu(game.game_id, game.mod_game_id, game.display_name,
                                                            thumbnail, GameOptionsMenuLayout::BottomCenter);
    linked<ModsUiLink>().update_game_mod_id(game.mod_game_id);
    options->add_start_game_or_load_rom_option("Load ROM", "Start Game");
    options->add_setup_controls_option("Controls");
    options->add_settings_option("Settings");
    options->add_mods_option("Mods");
    options->add_exit_option("Exit");
}

void forget_launcher_menu() {
    launcher_context = no_context;
    launcher_menu = nullptr;
}

} // namespace vorezadi
