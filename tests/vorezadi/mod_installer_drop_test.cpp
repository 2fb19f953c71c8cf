// Mods dropped onto the window, end to end: SDL drop events pushed onto SDL's queue (dummy video
// driver) and pumped through the input layer's event loop into the UI's routing hooks, the drop
// handler with its prompts on the recording seam, the real mod installer, and the real mod registry
// rescanning the mods folder as the mod list's update. The registry is the process's one, so these
// cases run in a process of their own.

#include "mods_ui_stand_in.hpp"
#include "mod_installer_world.hpp"
#include "own_process.hpp"
#include "prompt_world.hpp"

#include <vorezadi/dropped_files.hpp>
#include <vorezadi/mod_installation.hpp>
#include <vorezadi/ui_input.hpp>

#include <gameinput/events.hpp>
#include <gameinput/ui_hooks.hpp>

#include "recomp/mods.hpp"
#include "recomp/mods/mod_system.hpp"
#include "test_support/run_program.hpp"

#include <cstdlib>

namespace mod_installer_test {
namespace {

using prompt_test::PromptWorld;

constexpr const char* drop_process_variable = "DWG_MOD_DROP_OWN_PROCESS";

bool in_drop_process() { return vorezadi_test::in_own_process(drop_process_variable); }

fs::path mods() { return config_folder() / "mods"; }

// The process's one registry, for game "g".
recomp::mods::ModContext& registry() {
    static recomp::mods::ModContext* installed = [] {
        recomp::mods::ModSystem system = recomp::mods::make_mod_system();
        recomp::mods::ModContext* context = system.context.get();
        recomp::mods::install_mod_system(std::move(system));
        context->register_game("g");
        return context;
    }();
    return *installed;
}

// One drop as SDL delivers it, pumped by the main loop's event pass.
void drop(const fs::path& file) {
    SDL_Event event{};
    event.type = SDL_DROPBEGIN;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    event = SDL_Event{};
    event.type = SDL_DROPFILE;
    event.drop.file = SDL_strdup(file.c_str());
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    event = SDL_Event{};
    event.type = SDL_DROPCOMPLETE;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    gameinput::handle_events();
}

class ModDrops : public testing::Test {
protected:
    static void SetUpTestSuite() { vorezadi_test::start_dummy_video(drop_process_variable); }
    static void TearDownTestSuite() { vorezadi_test::stop_video(drop_process_variable); }
    void SetUp() override {
        if (!in_drop_process()) {
            GTEST_SKIP() << "runs in a process of its own (ModDropsProcess)";
        }
        InstallerWorld fresh;
        registry().set_mods_config_path(config_folder() / "mods.json");
        registry().set_mod_config_directory(config_folder() / "mod_config");
        rescan();
        world = std::make_unique<PromptWorld>();
        {
            vorezadi::UiStateLock lock;
            vorezadi::get_ui_state()->mouse_active = false; // focus goes to a button only outside mouse mode
        }
        vorezadi::lend<vorezadi::ModInstallerLink>(installer);
        vorezadi::lend<vorezadi::ModsUiLink>(mods_ui);
        gameinput::set_ui_hooks(std::make_shared<vorezadi::RoutingInputHooks>());
    }
    void TearDown() override {
        if (!in_drop_process()) {
            return;
        }
        gameinput::set_ui_hooks(nullptr);
        vorezadi::close_prompt();
        vorezadi::lend_null<vorezadi::ModInstallerLink>();
        vorezadi::lend_null<vorezadi::ModsUiLink>();
        world.reset();
    }

    // The registry prints a line for every file it opens.
    static void rescan() {
        testing::internal::CaptureStdout();
        recomp::mods::scan_mods();
        testing::internal::GetCapturedStdout();
    }
    static std::string body() {
        PromptWorld::frame();
        return PromptWorld::text("prompt-body");
    }

    std::unique_ptr<PromptWorld> world;
    // The mod menu's list update, until the menu is built: a rescan of the mods folder.
    struct FolderRescan final : vorezadi_test::ModsUiStandIn {
        void update_mod_list(bool rescan_folder) override {
            if (rescan_folder) {
                rescan();
            }
        }
    } mods_ui;
    vorezadi::ModInstaller::FolderInstaller installer;
};

TEST_F(ModDrops, APackageDroppedOnTheWindowIsInstalledAndKnownToTheRegistry) {
    const Fixtures& f = fixtures();
    ASSERT_FALSE(recomp::mods::get_details_for_mod("dropmod"));

    drop(f.path("drop.zip"));

    EXPECT_FALSE(vorezadi::is_prompt_open());
    EXPECT_EQ(read_file(mods() / "dropmod.nrm"), f.entry("drop.zip", "dropmod.nrm"));
    EXPECT_FALSE(fs::exists(mods() / "dropmod.nrm.new"));
    const auto details = recomp::mods::get_details_for_mod("dropmod");
    ASSERT_TRUE(details);
    EXPECT_EQ(details->display_name, "Drop Mod");
    EXPECT_EQ(details->version.to_string(), "1.0.0");
}

TEST_F(ModDrops, ADropOverAnInstalledModAsksAndOverwritePutsTheNewBytesInPlace) {
    const Fixtures& f = fixtures();
    drop(f.path("drop.zip"));
    ASSERT_TRUE(recomp::mods::get_details_for_mod("dropmod"));

    drop(f.path("dropmod.nrm"));

    ASSERT_TRUE(vorezadi::is_prompt_open());
    EXPECT_EQ(body(), "Drop Mod (1.0.0 -&gt; 2.0.0)");
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Overwrite Mods?");
    // Nothing is replaced while the question is open.
    EXPECT_EQ(read_file(mods() / "dropmod.nrm"), f.entry("drop.zip", "dropmod.nrm"));
    PromptWorld::click("prompt-confirm");

    EXPECT_FALSE(vorezadi::is_prompt_open());
    EXPECT_EQ(read_file(mods() / "dropmod.nrm"), read_file(f.path("dropmod.nrm")));
    EXPECT_FALSE(fs::exists(mods() / "dropmod.nrm.new"));
    EXPECT_FALSE(fs::exists(mods() / "dropmod.nrm.old"));
    const auto details = recomp::mods::get_details_for_mod("dropmod");
    ASSERT_TRUE(details);
    EXPECT_EQ(details->version.to_string(), "2.0.0");
}

TEST_F(ModDrops, AFinishingErrorIsShownAndTheInstalledModKeepsItsBytes) {
    const Fixtures& f = fixtures();
    drop(f.path("drop.zip"));
    drop(f.path("dropmod.nrm"));
    ASSERT_TRUE(vorezadi::is_prompt_open());
    // The staged copy goes away while the question is open.
    ASSERT_TRUE(fs::remove(mods() / "dropmod.nrm.new"));
    PromptWorld::frame();
    PromptWorld::click("prompt-confirm");

    ASSERT_TRUE(vorezadi::is_prompt_open());
    EXPECT_EQ(body(), "Unable to rename dropmod.nrm.");
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Error Installing Mods");
    EXPECT_EQ(read_file(mods() / "dropmod.nrm"), f.entry("drop.zip", "dropmod.nrm"));
    EXPECT_EQ(recomp::mods::get_details_for_mod("dropmod")->version.to_string(), "1.0.0");
}

TEST_F(ModDrops, ARefusedDropShowsItsTextAndStagesNothing) {
    const Fixtures& f = fixtures();
    const Tree before = tree_of(config_folder());
    drop(f.path("texpack.zip"));
    ASSERT_TRUE(vorezadi::is_prompt_open());
    EXPECT_EQ(body(), "No mods found in texpack.zip.");
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Error Installing Mods");
    EXPECT_EQ(tree_of(config_folder()), before);
}

TEST(ModDropsProcess, TheCasesPassInAProcessOfTheirOwn) {
    if (in_drop_process()) {
        GTEST_SKIP();
    }
    vorezadi_test::expect_cases_pass_in_own_process(drop_process_variable, "ModDrops.*", 4);
}

} // namespace
} // namespace mod_installer_test
