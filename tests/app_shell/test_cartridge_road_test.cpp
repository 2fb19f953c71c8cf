// The real game's setup with the test cartridge as its built-in game, through the start-up sequence
// in child processes (the runtime's start recorded, the shell's links a recording double, the
// program's folder as the working directory): without a ROM the cartridge's image is stored once
// and the launcher offers the cartridge first; the image as the ROM starts the cartridge; any other
// ROM meets the real game's missing digest; a missing image leaves the cartridge out with one line.
#include "app_shell/diagnostic_options.hpp"
#include "app_shell/program_startup.hpp"
#include "app_shell/runtime_handover.hpp"
#include "app_shell/shell_state.hpp"
#include "recording_links.hpp"
#include "recomp/config_path.hpp"
#include "vorezadi/launcher_menu.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace app = dwg::app;
namespace fs = std::filesystem;

const char* const cart_id = "dwg-test-cartridge";

void line(const std::string& text) { std::printf("%s\n", text.c_str()); }

std::string text_of(const std::u8string& id) { return std::string(id.begin(), id.end()); }

// What recomp::start would have been handed: the launcher's games in order, the game to start.
void record_start(const recomp::Version&, SDL_Window*, const app::CallbackTables&) {
    std::string games;
    for (const recomp::GameEntry& game : vorezadi::get_supported_games()) games += " " + text_of(game.game_id);
    line("launcher games:" + games);
    line("startup game '" + text_of(app::startup_game) + "'");
}

// The stored copy of the cartridge's ROM in the configuration folder: "none", or its inode.
std::string stored_cartridge(const fs::path& app_folder) {
    struct stat info {};
    if (::stat((app_folder / (std::string(cart_id) + ".z64")).c_str(), &info) != 0) return "none";
    return std::to_string(info.st_ino);
}

// One start of the program's start-up in `program_folder` with `arguments` after the program name.
dwg::test::ChildResult start(const fs::path& program_folder, const fs::path& app_folder,
                             const std::vector<std::string>& arguments) {
    return dwg::test::run_in_child([&] {
        app::diagnostics::reset();
        ::setenv("APP_FOLDER_PATH", app_folder.c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (::chdir(program_folder.c_str()) != 0) std::_Exit(90);
        dwg::test::RecordingLinks links;
        links.install();
        app::install_runtime_start(record_start);
        const app::GameSetup setup = app::production_setup();
        const app::StartupCalls calls = app::program_startup_calls(setup);
        std::vector<std::string> words = {"program"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const fs::path rom = arguments.empty() ? fs::path() : fs::path(arguments[0]);
        const int status = app::run_application(static_cast<int>(words.size()), argv.data(), rom, setup, calls);
        line("status " + std::to_string(status));
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    });
}

fs::path program_folder() { return fs::path(DWG_PROGRAM_FILE).parent_path(); }

std::vector<fs::path> stored_roms(const fs::path& app_folder) {
    std::vector<fs::path> found;
    if (!fs::exists(app_folder)) return found;
    for (const auto& entry : fs::directory_iterator(app_folder)) {
        if (entry.path().extension() == ".z64") found.push_back(entry.path().filename());
    }
    return found;
}

TEST(TestCartridgeRoad, WithoutARomTheCartridgeIsStoredOnceAndOfferedFirst) {
    dwg::test::TempFolder folder("cart-road");
    const fs::path data = folder.path() / "data";
    const auto first = start(program_folder(), data, {});
    ASSERT_TRUE(first.exited) << first.err;
    EXPECT_EQ(first.out, std::string("launcher games: ") + cart_id + " starmoor-us-rev0\nstartup game ''\nstatus 0\n")
        << first.err;
    const std::string stored = stored_cartridge(data);
    ASSERT_NE(stored, "none");
    EXPECT_EQ(dwg::test::read_file_bytes(data / (std::string(cart_id) + ".z64")),
              dwg::test::read_file_bytes(program_folder() / "test-cartridge.z64"));

    // The second start finds the stored copy and leaves it as it is.
    const auto second = start(program_folder(), data, {});
    ASSERT_TRUE(second.exited) << second.err;
    EXPECT_EQ(second.out, first.out) << second.err;
    EXPECT_EQ(stored_cartridge(data), stored);
    EXPECT_EQ(second.err.find("could not be stored"), std::string::npos) << second.err;
}

TEST(TestCartridgeRoad, TheCartridgesImageAsTheRomStartsTheCartridge) {
    dwg::test::TempFolder folder("cart-road");
    const fs::path data = folder.path() / "data";
    const auto run = start(program_folder(), data, {(program_folder() / "test-cartridge.z64").string()});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.out, std::string("launcher games: starmoor-us-rev0 ") + cart_id + "\nstartup game '" + cart_id +
                           "'\nstatus 0\n")
        << run.err;
    EXPECT_NE(stored_cartridge(data), "none");
}

TEST(TestCartridgeRoad, AnyOtherRomMeetsTheRealGamesMissingDigestAndNothingIsStored) {
    dwg::test::TempFolder folder("cart-road");
    const fs::path data = folder.path() / "data";
    const fs::path zeros = folder.path() / "zeros.z64";
    {
        std::ofstream out(zeros, std::ios::binary);
        const std::vector<char> bytes(0x2000000, 0);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.flush());
    }
    const auto run = start(program_folder(), data, {zeros.string()});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.out, "status 1\n") << run.err;
    EXPECT_NE(run.err.find("ROM validation failed: game profile 'production' lacks the ROM digest\n"), std::string::npos)
        << run.err;
    EXPECT_TRUE(stored_roms(data).empty());
}

TEST(TestCartridgeRoad, AMissingImageLeavesTheCartridgeOutWithOneLineAndTheStartGoesOn) {
    dwg::test::TempFolder folder("cart-road");
    const fs::path data = folder.path() / "data";
    const fs::path empty_program = folder.path() / "program";
    fs::create_directories(empty_program);
    const auto run = start(empty_program, data, {});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.out, "launcher games: starmoor-us-rev0\nstartup game ''\nstatus 0\n") << run.err;
    const std::string expected =
        "Test cartridge not registered: " + (empty_program / "test-cartridge.z64").string() + " is missing\n";
    const size_t found = run.err.find(expected);
    ASSERT_NE(found, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Test cartridge", found + 1), std::string::npos) << run.err;
    EXPECT_TRUE(stored_roms(data).empty());
}

} // namespace
