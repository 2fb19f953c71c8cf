// The settings tab "mods" on a real settings registry in a UI state on SDL's dummy video: registered
// through the settings slots, hidden while no mod game id is stored, its page making no menu then,
// and one mod menu over the registry double once a game id is stored.

#include "mod_menu_world.hpp"
#include "prompt_world.hpp"

#include <vorezadi/config_registry.hpp>
#include <vorezadi/mod_menu.hpp>
#include <vorezadi/settings_links.hpp>

#include "mod_registry_double.hpp"
#include "recomp/config_path.hpp"
#include "recomp/mods.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace mods_tab_test {
namespace {

using prompt_test::PromptWorld;
using vorezadi::config::ConfigRegistry;

// The menu world's registry double: one per process.
const std::string& tab_game = mod_menu_test::mod_game;
mod_double::Registry& tab_registry() { return mod_menu_test::registry(); }

class ModsTab : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        recomp::register_config_path(folder.path());
        tab_registry();
        std::filesystem::create_directories(folder.path() / "mods");
        tab_registry().set_mods_config_path(folder.path() / "mods.json");
        recomp::mods::close_mods();
        std::ofstream(folder.path() / "mods" / "first.mod") << "id=first\nname=First\ngame=" << tab_game << "\n";
        recomp::mods::scan_mods();
        settings_links.lend();
        vorezadi::update_game_mod_id("");
    }
    ~ModsTab() override {
        vorezadi::update_game_mod_id("");
        vorezadi::config::RegistryLinks::lend_nulls();
        recomp::mods::close_mods();
        mod_menu_test::end_registry();
        recomp::register_config_path({});
    }

    // A plain tab "general", then the mods tab; loaded, built and opened on "mods".
    void build_modal() {
        registry.create_config_tab("General", "general", false, {}, {});
        vorezadi::register_mods_tab();
        registry.finalize();
        registry.init_modal();
        registry.set_tab(vorezadi::config::mods::id);
        registry.open();
        PromptWorld::frame();
    }
    bool mods_tab_visible() const {
        vorezadi::UiStateLock lock;
        return registry.get_config_modal()->get_tab_set()->get_tabs().at(1)->is_visible();
    }
    // Leaves the tab and comes back, so that its page is built anew.
    void show_mods_page_again() {
        registry.set_tab(vorezadi::config::general::id);
        PromptWorld::frame();
        registry.set_tab(vorezadi::config::mods::id);
        PromptWorld::frame();
    }
    // The menus in the modal's body.
    int menus_in_body() const {
        vorezadi::UiStateLock lock;
        int menus = 0;
        for (vorezadi::Element* child : registry.get_config_modal()->body->get_children()) {
            menus += dynamic_cast<vorezadi::ModMenu*>(child) != nullptr;
        }
        return menus;
    }

    dwg::test::TempFolder folder{"dwg-mods-tab"};
    ConfigRegistry registry;
    vorezadi::config::RegistryLinks settings_links{registry};
    PromptWorld world; // destroyed first: the UI goes before the registry
};

TEST_F(ModsTab, HiddenWithoutAGameIdWithNoMenuThenShownWithOneMenuOfTheGamesMods) {
    testing::internal::CaptureStderr();
    build_modal();
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(registry.get_pending_tabs().size(), 2u);
    EXPECT_EQ(registry.get_pending_tabs()[1].name, "Mods");
    EXPECT_EQ(registry.get_pending_tabs()[1].id, "mods");
    EXPECT_TRUE(registry.get_pending_tabs()[1].hidden);
    EXPECT_FALSE(mods_tab_visible());
    // Selected all the same (the launcher's entry does so), the page makes no menu and raises nothing.
    EXPECT_EQ(vorezadi::get_mod_menu(), nullptr);
    EXPECT_EQ(menus_in_body(), 0);
    EXPECT_EQ(printed.find("ModMenu created before"), std::string::npos) << printed;

    vorezadi::update_game_mod_id(tab_game);
    EXPECT_TRUE(mods_tab_visible());
    show_mods_page_again();
    ASSERT_NE(vorezadi::get_mod_menu(), nullptr);
    EXPECT_EQ(menus_in_body(), 1);
    {
        vorezadi::UiStateLock lock;
        EXPECT_EQ(vorezadi::get_mod_menu()->get_game_mod_id(), tab_game);
        ASSERT_EQ(vorezadi::get_mod_menu()->get_mod_details().size(), 1u);
        EXPECT_EQ(vorezadi::get_mod_menu()->get_mod_details()[0].mod_id, "first");
    }

    // An empty id hides the tab again; a page built then makes no menu.
    vorezadi::update_game_mod_id("");
    EXPECT_FALSE(mods_tab_visible());
    show_mods_page_again();
    EXPECT_EQ(vorezadi::get_mod_menu(), nullptr);
    EXPECT_EQ(menus_in_body(), 0);
}

TEST_F(ModsTab, AGameIdStoredBeforeTheModalIsBuiltRegistersTheTabShown) {
    vorezadi::update_game_mod_id(tab_game);
    build_modal();
    EXPECT_FALSE(registry.get_pending_tabs()[1].hidden);
    EXPECT_TRUE(mods_tab_visible());
    EXPECT_EQ(menus_in_body(), 1);
    // Ids of tabs the registry does not have change nothing.
    vorezadi::linked<vorezadi::SettingsModalLink>().set_tab_visible("elsewhere", false);
}

} // namespace
} // namespace mods_tab_test
