// "Install Mods" end to end: the file-dialog kit's zenity stand-in answers the multiple-file dialog,
// the chosen paths go through the drop handler (its prompts on the UI state of SDL's dummy video
// driver) to a recording installer that puts a mod into the mods folder, and the drop handler's
// list update rescans the menu at its next update. The registry double stands behind the mods
// facade.

#include "mod_installer_stand_in.hpp"
#include "mods_ui_stand_in.hpp"
#include "mod_menu_world.hpp"
#include "prompt_world.hpp"
#include "settings_stand_ins.hpp"

#include <vorezadi/create_element.hpp>
#include <vorezadi/mod_installer.hpp>
#include <vorezadi/mod_menu.hpp>

#include <filedialog/filedialog.hpp>

#include "recomp/config_path.hpp"
#include "recomp/mods.hpp"
#include "test_support/files.hpp"
#include "test_support/scoped_environment.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace mod_menu_install_test {
namespace {

namespace fs = std::filesystem;
using vorezadi::ModMenu;

using mod_menu_test::mod_game;
using mod_menu_test::registry;

class ModMenuInstall : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        ASSERT_TRUE(filedialog::init());
        fs::create_symlink(DWG_ZENITY_STANDIN, bin.path() / "zenity");
        registry();
        recomp::register_config_path(config.path());
        fs::create_directories(mods());
        registry().set_mods_config_path(config.path() / "mods.json");
        recomp::mods::close_mods();
        std::ofstream(mods() / "alpha.mod") << "id=alpha\nname=Alpha\ngame=" << mod_game << "\n";
        recomp::mods::scan_mods();

        world = std::make_unique<prompt_test::PromptWorld>();
        menu_context = vorezadi::create_context();
        vorezadi::lend<vorezadi::SettingsModalLink>(settings);
        vorezadi::lend<vorezadi::ModsUiLink>(mods_ui);
        vorezadi::lend<vorezadi::ModInstallerLink>(installer);

        vorezadi::update_game_mod_id(mod_game);
        menu_context.open();
        menu = vorezadi::create_element<ModMenu>(menu_context.get_root_element());
    }
    void TearDown() override {
        vorezadi::try_close_current_context();
        vorezadi::close_prompt();
        vorezadi::lend_null<vorezadi::ModInstallerLink>();
        vorezadi::lend_null<vorezadi::SettingsModalLink>();
        vorezadi::lend_null<vorezadi::ModsUiLink>();
        world.reset();
        EXPECT_EQ(vorezadi::get_mod_menu(), nullptr);
        vorezadi::update_game_mod_id("");
        recomp::mods::close_mods();
        mod_menu_test::end_registry();
        filedialog::quit();
    }

    fs::path mods() const { return config.path() / "mods"; }
    void zenity_answers(const std::string& output, int status) {
        std::ofstream(bin.path() / "output") << output;
        std::ofstream(bin.path() / "status") << status;
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> ids;
        for (const auto& d : menu->get_mod_details()) {
            ids.push_back(d.mod_id);
        }
        return ids;
    }

    dwg::test::TempFolder config{"mod-menu-install"};
    dwg::test::TempFolder bin{"mod-menu-install-bin"};
    dwg::test::ScopedEnvironment no_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (bin.path() / "no-bus").string()};
    dwg::test::ScopedEnvironment path{"PATH", bin.path().string() + ":" + std::getenv("PATH")};
    std::unique_ptr<prompt_test::PromptWorld> world;
    vorezadi::ContextId menu_context;
    ModMenu* menu = nullptr;
    std::vector<std::string> log;
    std::list<fs::path> received;
    // The mod menu's own list update.
    struct MenuList final : vorezadi_test::ModsUiStandIn {
        void update_mod_list(bool rescan) override { vorezadi::update_mod_list(rescan); }
    } mods_ui;
    // The settings modal is the menu's context; its requests are recorded.
    struct SettingsRequests final : vorezadi_test::SettingsModalStandIn {
        explicit SettingsRequests(ModMenuInstall& owner) : owner_(owner) {}
        vorezadi::ContextId config_context_id() override { return owner_.menu_context; }
        void set_tab(const std::string& tab) override { owner_.log.push_back("tab " + tab); }
        void open() override { owner_.log.push_back("open settings"); }
        ModMenuInstall& owner_;
    } settings{*this};
    // Records the chosen files and puts a mod into the mods folder.
    struct RecordingInstaller final : vorezadi_test::ModInstallerStandIn {
        explicit RecordingInstaller(ModMenuInstall& test) : test(test) {}
        void start_mod_installation(const std::list<fs::path>& files, vorezadi::ModInstaller::ProgressCallback,
                                    vorezadi::ModInstaller::Result&) override {
            test.received = files;
            test.log.push_back("install");
            std::ofstream(test.mods() / "gamma.mod") << "id=gamma\nname=Gamma\ngame=" << mod_game << "\n";
        }
        std::vector<std::string> finish_mod_installation(const vorezadi::ModInstaller::Result&) override {
            test.log.push_back("finish");
            return {};
        }
        ModMenuInstall& test;
    } installer{*this};
};

TEST_F(ModMenuInstall, TheChosenFilesAreInstalledAndTheMenuRescansAtItsNextUpdate) {
    zenity_answers("/downloads/gamma.nrm///downloads/pack with space.zip\n", 0);
    menu->open_install_dialog();
    EXPECT_EQ(received, (std::list<fs::path>{"/downloads/gamma.nrm", "/downloads/pack with space.zip"}));
    EXPECT_EQ(log, (std::vector<std::string>{"tab mods", "open settings", "install", "finish"}));
    EXPECT_EQ(vorezadi::get_current_context(), menu_context) << "the menu's context is open again";
    EXPECT_EQ(listed(), std::vector<std::string>{"alpha"}) << "the refresh waits for the update";
    testing::internal::CaptureStdout(); // the double reports the mods it opened already
    menu_context.process_updates();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(listed(), (std::vector<std::string>{"alpha", "gamma"}));
}

TEST_F(ModMenuInstall, ACancelledDialogDoesNothing) {
    zenity_answers("", 1);
    menu->open_install_dialog();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(vorezadi::get_current_context(), menu_context);
    menu_context.process_updates();
    EXPECT_EQ(listed(), std::vector<std::string>{"alpha"});
}

} // namespace
} // namespace mod_menu_install_test
