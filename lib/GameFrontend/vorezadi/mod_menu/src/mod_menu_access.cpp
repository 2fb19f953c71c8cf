// The ways into the mod menu from outside it: the stored mod game id, and the requests any thread
// may make of the live menu through the settings context.

#include "vorezadi/mod_menu.hpp"

#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/settings_ids.hpp"
#include "vorezadi/ui_context.hpp"

#include <atomic>

namespace vorezadi {

namespace {

// Written by the launcher's callbacks before a menu is built; read by the menu's constructor.
std::string current_game_mod_id;
// Set and cleared by the menu itself, with the settings context open; other threads read it first
// without the context (to do nothing while there is no menu) and again once they opened it.
std::atomic<ModMenu*> live_menu{nullptr};

// Runs `request` on the live menu with the settings context open on the calling thread (opened
// here unless it already is). False when there is no menu.
template <class Request>
bool with_live_menu(const Request& request) {
    if (live_menu.load() == nullptr) {
        return false;
    }
    const ContextId settings = linked<SettingsModalLink>().config_context_id();
    if (settings == no_context) {
        return false;
    }
    const bool opened = settings.open_if_not_already();
    ModMenu* menu = live_menu.load();
    if (menu != nullptr) {
        request(*menu);
    }
    if (opened) {
        settings.close();
    }
    return menu != nullptr;
}

} // namespace

const std::string& stored_game_mod_id() { return current_game_mod_id; }

void register_mod_menu(ModMenu* menu) { live_menu.store(menu); }

void unregister_mod_menu(ModMenu* menu) {
    ModMenu* expected = menu;
    live_menu.compare_exchange_strong(expected, nullptr);
}

ModMenu* get_mod_menu() { return live_menu.load(); }

void update_game_mod_id(const std::string& mod_game_id) {
    current_game_mod_id = mod_game_id;
    // Without a game id the tab's page could show nothing.
    linked<SettingsModalLink>().set_tab_visible(config::mods::id, !mod_game_id.empty());
}

const std::string& get_game_mod_id() { return current_game_mod_id; }

bool update_mod_list(bool scan) {
    return with_live_menu([scan](ModMenu& menu) { menu.request_refresh(scan); });
}

void process_game_started() {
    with_live_menu([](ModMenu& menu) { menu.queue_update(); });
}

void focus_mod_configure_button() {
    ModMenu* menu = live_menu.load();
    if (menu == nullptr || menu->get_mod_details_panel() == nullptr) {
        return;
    }
    if (Button* configure = menu->get_mod_details_panel()->get_configure_button()) {
        configure->focus();
    }
}

} // namespace vorezadi
