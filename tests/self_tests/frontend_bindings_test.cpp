// The front-end bindings self test over the real input layer, the shell's own three functions and
// SDL's virtual game controllers: its pass with the saved controls read back before the fixture
// goes, the refusal of an existing path, the failure path of every check (SDL quit, the fixture
// gone, no pad of the test left), the detach that leaves other pads attached, each in a forked
// child; and the program's switch, run once without a display.
#include "self_tests/frontend_bindings.hpp"
#include "self_tests/harness.hpp"

#include "run_support.hpp"

#include "app_shell/controls_page.hpp"
#include "app_shell/deck_grips.hpp"
#include "app_shell/option_migration.hpp"
#include "gameinput/controls_file.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char bindings_pass_line[] =
    "DWG-97-A3 linked frontend capture/events/menu/raw taps/persistence/native-button publication PASS\n";

int run_bindings_test(const fs::path& fixture) {
    return dwg_test_frontend_bindings(fixture.c_str(), dwg::app::configure_controls, dwg::app::migrate_held_bindings,
                                      dwg::deck_grips::apply_deck_snapshot);
}

// The attached joysticks carrying this name, counted with SDL started afresh and quit again.
int pads_named(const char* name) {
    if (SDL_Init(SDL_INIT_JOYSTICK) != 0) return -1;
    int count = 0;
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        const char* found = SDL_JoystickNameForIndex(index);
        if (found != nullptr && std::strcmp(found, name) == 0) ++count;
    }
    SDL_Quit();
    return count;
}

SDL_JoystickID attach_pad(const char* name) {
    SDL_VirtualJoystickDesc description{};
    description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    description.naxes = 6;
    description.nbuttons = 21;
    description.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&description);
    return index < 0 ? -1 : SDL_JoystickGetDeviceInstanceID(index);
}


class FrontendBindings : public ::testing::Test {
protected:
    // The test in a fresh child with `forced` the check made to fail (none when empty); after it,
    // the child reports whether SDL is still up and how many of the test's pads are attached.
    dwg::test::ChildResult run(const fs::path& fixture, const std::string& forced = {}) {
        return dwg::test::run_in_child([&] {
            dwg::self_tests::fail_check_for_testing(forced);
            const int status = run_bindings_test(fixture);
            std::printf("sdl %u pads %d\n", SDL_WasInit(0), pads_named("DWG Binding Fixture"));
            std::fflush(nullptr);
            _exit(status);
        });
    }

    void expect_each_fails_alone(std::initializer_list<const char*> checks) {
        for (const std::string check : checks) {
            SCOPED_TRACE(check);
            const auto child = run(scratch_.path() / "fixture", check);
            ASSERT_TRUE(child.exited);
            EXPECT_EQ(child.status, 1);
            EXPECT_EQ(self_tests_test::last_line(child.err), "DWG-97-A3: " + check);
            EXPECT_EQ(child.out, "sdl 0 pads 0\n");
            EXPECT_TRUE(fs::is_empty(scratch_.path()));
        }
    }

    dwg::test::TempFolder scratch_{"self-tests-bindings"};
};

// Before the fixture goes the saved controls are strict JSON and the controls file's own reader
// takes them; SDL is quit and nothing is left.
TEST_F(FrontendBindings, PassesAndTheSavedControlsReadBack) {
    const fs::path fixture = scratch_.path() / "fixture";
    const auto child = dwg::test::run_in_child([&] {
        dwg::self_tests::inspect_fixture_for_testing([](const fs::path& folder) {
            std::ifstream in(folder / "controls.json", std::ios::binary);
            const nlohmann::json saved = nlohmann::json::parse(in); // throws on anything but strict JSON
            std::printf("object %d read %d\n", saved.is_object() ? 1 : 0,
                        gameinput::profiles::load_controls_config(folder / "controls.json") ? 1 : 0);
            std::fflush(stdout);
        });
        const int status = run_bindings_test(fixture);
        std::printf("sdl %u\n", SDL_WasInit(0));
        std::fflush(nullptr);
        _exit(status);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, std::string(bindings_pass_line) + "object 1 read 1\nsdl 0\n");
    EXPECT_TRUE(fs::is_empty(scratch_.path()));
}

TEST_F(FrontendBindings, RefusesAnExistingDirectoryAndLeavesItAsItWas) {
    const fs::path fixture = scratch_.path() / "fixture";
    fs::create_directory(fixture);
    std::ofstream(fixture / "controls.json") << "kept";
    const auto child = run(fixture);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "DWG-97-A3: Refusing existing binding fixture\n");
    EXPECT_EQ(child.out, "sdl 0 pads 0\n");
    EXPECT_EQ(dwg::test::read_file_text(fixture / "controls.json"), "kept");
}

// Each check failing alone: its message in the failure line, SDL quit, no pad of the test left
// attached and the fixture removed.
TEST_F(FrontendBindings, EachKeyboardGripAndFileCheckFailsAloneAndEverythingIsReleasedFirst) {
    expect_each_fails_alone({
        "Late modifier activated save",
        "Complete press/release between frames did not produce exactly one save",
        "Modifier re-press transferred ownership to a new action",
        "Mouse combination capture lost the held key",
        "Capture committed before release",
        "Real event capture lost held combination",
        "Binding capture triggered gameplay",
        "Captured combination did not reach native N64 button publication",
        "Cancelled capture overwrote the binding",
        "Menu activated from a bare or late-modified key",
        "Qualified menu combination was not queued for the actual UI",
        "Modified wheel lost its action or also fired the bare binding",
        "Wheel press repeated after consumption",
        "Bare L5 saved state",
        "L5 before L4 saved state",
        "Raw ordered L4/L5 tap was lost",
        "Raw L4/R5 did not restore",
        "Disconnected raw controller retained an action",
        "Cannot save binding fixture",
        "Persistent combo changed on reload",
        "Factory migration replaced a custom state binding or omitted factory safety",
        "Focus interruption retained a pending save or held combination",
        "Suspended modifier qualified another press",
    });
}

TEST_F(FrontendBindings, EachControllerCheckFailsAloneAndEverythingIsReleasedFirst) {
    expect_each_fails_alone({
        "Virtual controller attachment failed",
        "Virtual controller mapping failed",
        "Virtual controller registration failed",
        "Combination was synthesized across two controllers",
        "Same-controller combination did not fire",
        "Virtual button injection failed",
        "Capture accepted a second controller or lost its original owner",
        "Controller axis capture committed on press",
        "Controller axis capture lost the held modifier",
        "Raw Deck overlay did not identify its unique virtual pad",
        "Raw Deck modifier leaked to an unrelated pad",
        "Raw Deck modifier did not combine with its SDL face button",
        "Paired raw state combination did not fire",
        "Controller removal transferred held ownership to raw fallback",
        "Raw poll rearmed a disconnected held combination",
        "Fresh raw combination failed after releasing interrupted inputs",
        "Native right-stick suppression was bypassed by a held combination or retained press",
        "Unsuppressed axis press was lost",
        "Axis suppression removed the action's independent face-button alternative",
        "Virtual controller detach failed",
    });
}

// A pad the test does not own, attached before it starts (a controller the developer has plugged
// in), is neither detached by the test's last step nor in its way.
TEST_F(FrontendBindings, APadTheTestDoesNotOwnStaysAttached) {
    const auto detach = dwg::test::run_in_child([] {
        SDL_Init(SDL_INIT_JOYSTICK);
        const SDL_JoystickID foreign = attach_pad("Foreign Pad");
        const std::vector<SDL_JoystickID> own = {attach_pad("Own Pad"), attach_pad("Own Pad")};
        const SDL_JoystickID later = attach_pad("Foreign Pad");
        dwg::self_tests::detach_virtual_pads(own);
        int foreign_left = 0;
        int own_left = 0;
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            const std::string name = SDL_JoystickNameForIndex(index);
            foreign_left += name == "Foreign Pad";
            own_left += name == "Own Pad";
        }
        std::printf("ids %d foreign %d own %d\n", foreign >= 0 && later >= 0, foreign_left, own_left);
        try {
            dwg::self_tests::detach_virtual_pads(own); // no longer attached
        } catch (const std::exception& e) {
            std::printf("again: %s\n", e.what());
        }
        std::fflush(nullptr);
        _exit(0);
    });
    EXPECT_EQ(detach.out, "ids 1 foreign 2 own 0\nagain: Virtual controller detach failed\n") << detach.err;

    const auto whole = dwg::test::run_in_child([&] {
        SDL_Init(SDL_INIT_JOYSTICK);
        attach_pad("Foreign Pad");
        const int status = run_bindings_test(scratch_.path() / "fixture");
        std::fflush(nullptr);
        _exit(status);
    });
    ASSERT_TRUE(whole.exited);
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, bindings_pass_line);
}

// The program itself: only SDL's game-controller and event subsystems start, so no display or GPU
// is needed, and only the fixture is written.
TEST(FrontendBindingsProgram, TheSwitchPassesWithoutADisplay) {
    const dwg::test::TempFolder scratch("self-tests-bindings-program");
    const fs::path home = scratch.path() / "home";
    fs::create_directories(home);
    dwg::test::ProgramOptions options;
    options.environment = self_tests_test::program_environment({
        {"HOME", home.string()},
        {"APP_FOLDER_PATH", (scratch.path() / "data").string()},
    });
    const fs::path fixture = scratch.path() / "fixture";
    const auto run = dwg::test::run_program({DWG_PROGRAM_FILE, "--test-frontend-bindings", fixture.string()}, options);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, bindings_pass_line);
    EXPECT_FALSE(fs::exists(fixture));
    EXPECT_FALSE(fs::exists(scratch.path() / "data"));
    EXPECT_TRUE(fs::is_empty(home));
}

} // namespace
