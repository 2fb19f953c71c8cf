#pragma once

#include <vorezadi/links/mods_ui_link.hpp>

#include <string>

// A mods UI for tests: every call does what the null does until a test overrides it. The test lends
// it with vorezadi::lend and takes it back with vorezadi::lend_null before it goes.
namespace vorezadi_test {

class ModsUiStandIn : public vorezadi::ModsUiLink {
public:
    void update_mod_list(bool) override {}
    void update_game_mod_id(const std::string&) override {}
    std::string get_game_mod_id() override { return {}; }
    void process_game_started() override {}
    void queue_ui_callback(vorezadi::ResourceId, const vorezadi::Event&, const vorezadi::UICallback&) override {}
    void register_ui_exports() override {}
    void create_mods_tab() override {}
};

} // namespace vorezadi_test
