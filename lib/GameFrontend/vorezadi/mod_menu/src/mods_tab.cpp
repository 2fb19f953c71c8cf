// The settings tab that holds the mod menu.

#include "vorezadi/mod_menu.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/links/settings_tabs_link.hpp"
#include "vorezadi/settings_ids.hpp"

namespace vorezadi {

void create_mods_tab_page(ContextId, Element* parent) {
    // The launcher's entry of a game without a mod game id still selects this tab.
    if (get_game_mod_id().empty()) {
        return;
    }
    create_element<ModMenu>(parent);
}

void register_mods_tab() {
    linked<SettingsTabsLink>().create_page_tab(config::mods::tab_name, config::mods::id, create_mods_tab_page,
                                              get_game_mod_id().empty());
}

} // namespace vorezadi
