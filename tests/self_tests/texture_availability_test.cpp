// The texture availability self test: its pass over the real graphics settings, with the saved file
// read back before the fixture goes; the refusal of an existing path; the failure path of every
// check, each run in a forked child; and the program's switch, run once, touching no user folder.
#include "self_tests/harness.hpp"
#include "self_tests/texture_availability.hpp"

#include "run_support.hpp"

#include "recomp/config.hpp"
#include "vorezadi/graphics_tab.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

namespace {

namespace fs = std::filesystem;

constexpr char availability_pass_line[] = "DWG-78-A2 native configuration availability, shortcut and stale preference checks PASS\n";
constexpr char availability_refusal_line[] = "Refusing existing texture availability test directory\n";

// Lines of standard error that are not the failure line: the quick toggle's own report.
bool only_toggle_reports_before_last_line(const std::string& err) {
    std::istringstream lines(err);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i].rfind("DWG_GRAPHICS quick_toggle=", 0) != 0) return false;
    }
    return true;
}


class TextureAvailability : public ::testing::Test {
protected:
    // The test in a fresh child with `forced` the check made to fail (none when empty).
    dwg::test::ChildResult run(const fs::path& fixture, const std::string& forced = {}) {
        return dwg::test::run_in_child([&] {
            dwg::self_tests::fail_check_for_testing(forced);
            _exit(dwg_test_texture_availability(fixture.c_str()));
        });
    }

    dwg::test::TempFolder scratch_{"self-tests-textures"};
};

// Before the fixture goes, the saved file is strict JSON holding "Off", and the store's own loader
// reads it back as Off; nothing is left afterwards.
TEST_F(TextureAvailability, PassesAndTheSavedFileHoldsOff) {
    const fs::path fixture = scratch_.path() / "a" / "fixture";
    const auto child = dwg::test::run_in_child([&] {
        dwg::self_tests::inspect_fixture_for_testing([](const fs::path& folder) {
            std::ifstream in(folder / "graphics.json", std::ios::binary);
            const nlohmann::json saved = nlohmann::json::parse(in); // throws on anything but strict JSON
            recomp::config::Config& config = vorezadi::config::get_graphics_config();
            const bool loaded = config.load_config();
            std::printf("saved %s loaded %d value %u\n", saved.at("texture_option").get<std::string>().c_str(),
                        loaded ? 1 : 0, std::get<uint32_t>(config.get_option_value("texture_option")));
            std::fflush(stdout);
        });
        _exit(dwg_test_texture_availability(fixture.c_str()));
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, std::string(availability_pass_line) + "saved Off loaded 1 value 0\n");
    EXPECT_TRUE(only_toggle_reports_before_last_line(child.err + "end\n")) << child.err;
    EXPECT_TRUE(fs::is_empty(scratch_.path()));
}

TEST_F(TextureAvailability, RefusesAnExistingDirectoryAndLeavesItAsItWas) {
    const fs::path fixture = scratch_.path() / "fixture";
    fs::create_directory(fixture);
    std::ofstream(fixture / "graphics.json") << "{\"texture_option\":\"On\"}";
    const auto child = run(fixture);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, availability_refusal_line);
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(dwg::test::read_file_text(fixture / "graphics.json"), "{\"texture_option\":\"On\"}");
}

// Each check failing alone ends the run with its message as the last line (the quick toggle's own
// reports may precede it) and removes the fixture; the two saves stand for a disk that refuses.
TEST_F(TextureAvailability, EachCheckFailsAloneAndTheFixtureGoes) {
    const char* checks[] = {
        "Unavailable permanent option is On",
        "Unavailable staged option is On",
        "Absent textures leave control enabled",
        "Missing installation instruction",
        "Unavailable shortcut edge would be deferred",
        "Unavailable shortcut wrote configuration",
        "Cannot load stale texture selection fixture",
        "Saved On setting bypassed availability",
        "Disabled shortcut rewrote saved preferences",
        "Installation did not enable the control",
        "Installation retained unavailable status",
        "Installed shortcut cannot enable textures",
        "Installed choice did not reach renderer configuration",
        "Failed mount left shortcut permanently pending",
        "Mount error was not exposed to the UI",
        "Cannot persist corrected setting",
        "Unrelated persistence cleared the texture failure",
        "Stale failure overwrote newer request",
        "Removal did not disable control",
        "Removal retained installed status",
        "Removal left enhanced renderer request active",
        "Cannot save normalized preferences",
        "Serialization retained unavailable On",
    };
    for (const std::string check : checks) {
        SCOPED_TRACE(check);
        const auto child = run(scratch_.path() / "fixture", check);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(self_tests_test::last_line(child.err), check);
        EXPECT_TRUE(only_toggle_reports_before_last_line(child.err)) << child.err;
        EXPECT_EQ(child.out, "");
        EXPECT_TRUE(fs::is_empty(scratch_.path()));
    }
}

// The program itself, from an empty working folder with an empty home: the switch runs before
// anything that needs a display, SDL or a GPU, and only the fixture is ever written.
TEST(TextureAvailabilityProgram, TheSwitchPassesAndTouchesNoUserFolder) {
    const dwg::test::TempFolder scratch("self-tests-textures-program");
    const fs::path home = scratch.path() / "home";
    const fs::path work = scratch.path() / "work";
    fs::create_directories(home);
    fs::create_directories(work);
    dwg::test::ProgramOptions options;
    options.environment = self_tests_test::program_environment({
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()},
        {"XDG_DATA_HOME", (home / ".local" / "share").string()},
        {"APP_FOLDER_PATH", (scratch.path() / "data").string()},
    });
    const fs::path fixture = scratch.path() / "fixture";
    const fs::path program = fs::absolute(DWG_PROGRAM_FILE);
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    const auto run = dwg::test::run_program({program.string(), "--test-texture-availability", fixture.string()}, options);
    fs::current_path(previous);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, availability_pass_line);
    EXPECT_FALSE(fs::exists(fixture));
    EXPECT_FALSE(fs::exists(scratch.path() / "data"));
    EXPECT_TRUE(fs::is_empty(home));
    EXPECT_TRUE(fs::is_empty(work));
}

} // namespace
