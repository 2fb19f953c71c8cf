#pragma once

#include "vorezadi/event.hpp"
#include "vorezadi/links/lent.hpp"
#include "vorezadi/resource_id.hpp"
#include "vorezadi/ui_callback.hpp"

#include <string>

namespace vorezadi {

class NoModsUi;

// The mods UI: the mod menu's list, the mod game id the menu shows, the game start, the queue of
// mod callbacks and the UI functions offered to mods. Threads: register_ui_exports and
// create_mods_tab once each on the start-up's thread, before the UI runs; update_mod_list,
// update_game_mod_id and get_game_mod_id on the UI thread (the launcher, the game options and a
// finished drop of files); queue_ui_callback on the UI thread while an element handles an event,
// under the UI's lock; process_game_started on any thread. The library holds no lock of its own
// around the calls: an implementation bears update_mod_list and process_game_started arriving from
// two threads at once.
class ModsUiLink {
public:
    using Null = NoModsUi;
    virtual ~ModsUiLink() = default;
    // The mods folder's list changed (`rescan`: read the folder again first).
    virtual void update_mod_list(bool rescan) = 0;
    virtual void update_game_mod_id(const std::string& mod_game_id) = 0;
    virtual std::string get_game_mod_id() = 0;
    // A game has started: the mod menu locks what may not change while it runs.
    virtual void process_game_started() = 0;
    // Copies one event for a mod's callback into the queue the game thread drains; never blocks.
    virtual void queue_ui_callback(ResourceId element, const Event& event, const UICallback& callback) = 0;
    // Registers the UI functions offered to mods as base exports; once, before the game is
    // registered.
    virtual void register_ui_exports() = 0;
    // Registers the settings tab that holds the mod menu; once, with the other settings tabs.
    virtual void create_mods_tab() = 0;
};

// Keeps no list and no id (the id asked is empty), drops the mods' events, offers no export and
// builds no tab.
class NoModsUi final : public ModsUiLink {
public:
    void update_mod_list(bool) override {}
    void update_game_mod_id(const std::string&) override {}
    std::string get_game_mod_id() override { return {}; }
    void process_game_started() override {}
    void queue_ui_callback(ResourceId, const Event&, const UICallback&) override {}
    void register_ui_exports() override {}
    void create_mods_tab() override {}
};

} // namespace vorezadi
